// HASHCRC32: the standard CRC-32 (reflected 0xEDB88320, all-ones start and final inversion).
#pragma once

#include "hash.h"

/// The CRC-32 of ISO 3309, Ethernet and zlib: "123456789" gives 0xCBF43926. The running
/// value survives GetResultCRC32, so data fed after a read continues the same computation;
/// ResetResult starts a new one.
class HASHCRC32 : public HASH {
 public:
  HASHCRC32();
  ~HASHCRC32() override;

  using HASH::Do;

  /// Feeds the bytes in order; false for no bytes (nothing changes).
  bool Do(const XBYTE* data, XQWORD size) override;
  /// Empties the result and sets the running value back to all ones.
  bool ResetResult() override;
  XDWORD GetDefaultSize() override { return 4; }
  /// GetResultCRC32, then the result buffer.
  XBUFFER* GetResult() override;
  /// GetResultCRC32, then the result's 4 bytes.
  XBYTE* GetResult(XDWORD& size) override;

  /// The CRC of everything fed so far; the result buffer then holds it as one 32-bit value
  /// in the buffers' byte order. 0 when the running value could not be kept.
  XDWORD GetResultCRC32();

 private:
  void Clean();
  bool GetRunning(XDWORD& value);
  bool SetRunning(XDWORD value);

  /// The running value, kept as the one 32-bit value in a thread-safe buffer of its own.
  XBUFFER* running;
  XDWORD table[256];
};
