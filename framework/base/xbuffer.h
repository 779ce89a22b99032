// XBUFFER: a growable byte buffer with a read position and an optional mutex of its own.
#pragma once

#include "xbase.h"

class XMUTEX;

/// Growable byte buffer. Storage is exactly as large as the largest size since it was last
/// freed; bytes from the size up to the capacity are always 0. 16-, 32- and 64-bit values
/// travel big-endian through buffers when the process-wide byte-order switch is set (on
/// little-endian hardware). A thread-safe buffer locks itself for the operations that say
/// so; GetPosition and SetPosition never lock, nor does Get() (the data pointer) unless it
/// has to gather the content first (see below).
class XBUFFER {
 public:
  /// With `threadsafe` the buffer takes a mutex from XFACTORY; without one from the factory
  /// it works unlocked.
  explicit XBUFFER(bool threadsafe = true);
  virtual ~XBUFFER();

  /// Sets the process-wide byte-order switch (once, at start-up).
  static void SetHardwareUseLittleEndian(bool littleendian);
  static XWORD SwapWORD(XWORD data);
  static XDWORD SwapDWORD(XDWORD data);
  static XQWORD SwapQWORD(XQWORD data);

  /// Locks (true) or unlocks (false) the buffer's mutex; false without a mutex.
  bool SetLocked(bool lock);

  XDWORD GetSize();
  bool IsEmpty();
  int GetPosition();
  bool SetPosition(int position);
  /// The data pointer while the size is above 0, else null.
  XBYTE* Get();

  /// Sets the size to `size` (read position 0, bytes past the size zeroed); grows the
  /// storage to exactly `size` when needed. With `lock` the buffer's lock is taken.
  bool Resize(XDWORD size, bool lock = true);
  /// Frees the storage; size, capacity and position 0.
  bool Delete(bool lock = true);
  bool Empty();

  /// Appends `size` bytes (false for null or 0). Every append resets the read position.
  [[nodiscard]] bool Add(const XBYTE* data, XDWORD size);
  [[nodiscard]] bool Add(XBUFFER& buffer);
  [[nodiscard]] bool Add(XBYTE data);
  /// Appends a 32-bit value (big-endian when the switch is set).
  [[nodiscard]] bool Add(XDWORD data);

  /// Removes up to `size` bytes at `position` (copied to `pointer` when given) and closes
  /// the gap; the number removed.
  XDWORD Extract(XBYTE* pointer, XDWORD position, XDWORD size);
  /// Removes a 32-bit value at `position`; false unless all 4 bytes were there.
  bool Extract(XDWORD& data, XDWORD position = 0);

  /// Reads at `position` (-1: at the read position); the read position ends just after
  /// the bytes read. False unless all the bytes lie within the size.
  bool Get(XBYTE* pointer, XDWORD size, int position = -1);
  bool Get(XBYTE& data, int position = -1);
  bool Get(XWORD& data, int position = -1);
  bool Get(XDWORD& data, int position = -1);
  bool Get(XQWORD& data, int position = -1);
  /// The byte at `index` (0 past the size); the read position grows by one.
  XBYTE GetByte(XDWORD index);

  XBUFFER(const XBUFFER&) = delete;
  XBUFFER& operator=(const XBUFFER&) = delete;

 private:
  void Clean();
  /// Moves the content down to the start of the storage and zeroes what it leaves behind.
  void Compact();
  XBYTE* Data() { return buffer + offset; }

  XBYTE* buffer;
  XDWORD size;
  XDWORD capacity;
  int position;
  XMUTEX* mutex;

  // Removing bytes at the front is the decoders' hot path (one removal per packet, one per
  // skipped byte of noise). As long as nobody holds the data pointer, such a removal only
  // moves the start of the content forward (`offset`) instead of moving all the bytes
  // behind it; every byte of the storage outside the content is still 0. Get() moves the
  // content back to the start of the storage before it hands the pointer out, and from
  // then on (`exposed`) removals move the bytes as usual, so a pointer held across a
  // removal sees the remaining bytes, until the storage is reallocated or freed.
  XDWORD offset;
  bool exposed;

  static bool hardwareuselittleendian;
};
