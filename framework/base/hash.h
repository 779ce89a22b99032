// HASH: the base of the framework's hash functions, fed in pieces, read as bytes or a value.
#pragma once

#include "xbase.h"

class XBUFFER;

/// The kind of a hash object.
enum HASHTYPE {
  HASHTYPE_NONE = 0,
  HASHTYPE_CRC32 = 3,
};

/// Data goes in through Do, one piece after another; the result is read through GetResult.
/// The base hashes nothing: Do is false and the result stays empty. The result buffer is
/// made thread-safe, but one hash object is meant for one thread at a time.
class HASH {
 public:
  HASH();
  virtual ~HASH();

  /// Feeds `size` bytes; false when nothing could be fed.
  virtual bool Do(const XBYTE* data, XQWORD size);
  /// Empties the result (a kind also starts its computation afresh); false without a buffer.
  virtual bool ResetResult();
  /// The size of the kind's result in bytes; 0 in the base.
  virtual XDWORD GetDefaultSize();
  /// The result buffer (null when it could not be made).
  virtual XBUFFER* GetResult();
  /// The result's bytes and their count; null and 0 without a buffer or result.
  virtual XBYTE* GetResult(XDWORD& size);

  /// Do of the buffer's bytes.
  bool Do(XBUFFER& buffer);

  XBYTE GetType() const { return type; }

  HASH(const HASH&) = delete;
  HASH& operator=(const HASH&) = delete;

 protected:
  XBYTE type;
  XBUFFER* result;

 private:
  void Clean();
};
