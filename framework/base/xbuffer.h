// XBUFFER: a growable byte buffer with a read position and an optional mutex of its own.
#pragma once

#include "xbase.h"

class XMUTEX;

/// What a reader has learnt of a buffer's bytes (where packets begin, running checksums),
/// kept with the buffer so that it follows the bytes: the buffer owns it, tells it of every
/// removal at the front, and deletes it whenever it loses bytes in any other way (Delete,
/// Empty, Clear, a shrinking Resize, an Extract behind the front, destruction). The buffer
/// calls it with its lock held; its user reaches it with the lock held too.
class XBUFFER_ATTACHMENT {
 public:
  virtual ~XBUFFER_ATTACHMENT() {}
  /// `count` bytes went off the front: what was at `count` is at 0 now.
  virtual void FrontRemoved(XDWORD count) = 0;
};

/// Growable byte buffer. Storage grows geometrically (see GetGrownCapacity) and shrinks only
/// when freed; bytes from the size up to the capacity are always 0. 16-, 32- and 64-bit values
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

  /// The size; with `lock` false the caller holds the lock (SetLocked) or owns the buffer.
  XDWORD GetSize(bool lock = true);
  bool IsEmpty();
  int GetPosition();
  bool SetPosition(int position);
  /// The data pointer while the size is above 0, else null.
  XBYTE* Get();

  /// Sets the size to `size` (read position 0, bytes past the size zeroed); grows the
  /// storage when needed (GetGrownCapacity). With `lock` the buffer's lock is taken.
  bool Resize(XDWORD size, bool lock = true);
  /// Frees the storage; size, capacity and position 0.
  bool Delete(bool lock = true);
  bool Empty();
  /// Empties the buffer but keeps storage of up to `keep` bytes (all zero), so that a buffer
  /// that fills again does not grow from nothing; larger storage shrinks to `keep` bytes.
  bool Clear(XDWORD keep, bool lock = true);
  /// Bytes allocated (locked).
  XDWORD GetCapacity();
  /// The storage a growth from `capacity` to `size` bytes allocates: twice the capacity, or
  /// exactly `size` where that is more or where doubling would pass 0xFFFFFFFF.
  static XDWORD GetGrownCapacity(XDWORD capacity, XDWORD size);

  /// The buffer's attachment, or null; with the lock held for a shared buffer.
  XBUFFER_ATTACHMENT* GetAttachment() { return attachment; }
  /// Gives the buffer an attachment to own (deleting the one it had); with the lock held.
  void SetAttachment(XBUFFER_ATTACHMENT* attachment);

  /// Appends `size` bytes (false for null or 0). Every append resets the read position.
  [[nodiscard]] bool Add(const XBYTE* data, XDWORD size);
  [[nodiscard]] bool Add(XBUFFER& buffer);
  [[nodiscard]] bool Add(XBYTE data);
  /// Appends a 32-bit value (big-endian when the switch is set).
  [[nodiscard]] bool Add(XDWORD data);

  /// Removes up to `size` bytes at `position` (copied to `pointer` when given) and closes
  /// the gap; the number removed. With `lock` false the caller holds the lock or owns the buffer.
  XDWORD Extract(XBYTE* pointer, XDWORD position, XDWORD size, bool lock = true);
  /// Removes a 32-bit value at `position`; false unless all 4 bytes were there.
  bool Extract(XDWORD& data, XDWORD position = 0);

  /// Reads at `position` (-1: at the read position); the read position ends just after
  /// the bytes read. False unless all the bytes lie within the size. With `lock` false the
  /// caller holds the lock or owns the buffer.
  bool Get(XBYTE* pointer, XDWORD size, int position = -1, bool lock = true);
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
  /// Deletes the attachment: bytes went that it may have learnt about.
  void DropAttachment();
  /// Sets the size within the storage or grows it; keeps the attachment.
  bool SetSize(XDWORD size);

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
  XBUFFER_ATTACHMENT* attachment;

  static bool hardwareuselittleendian;
};
