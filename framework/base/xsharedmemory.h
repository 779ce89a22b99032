// XSHAREDMEMORY: a named block of memory that several processes share, its size in a header at its start.
#pragma once

#include "xbase.h"
#include "xstring.h"

/// The block is a 32-bit header holding its total size (data size + 4, in the machine's byte
/// order) followed by the data. One process creates it with a data size, others open it by
/// name and learn the size from the header. Nothing locks the bytes: the processes coordinate
/// themselves. The base creates and opens nothing; the platform kind is made by
/// XFACTORY::CreateSharedMemory.
class XSHAREDMEMORY {
 public:
  XSHAREDMEMORY() { Clean(); }
  virtual ~XSHAREDMEMORY() { Clean(); }

  /// Creates the block of `size` data bytes under `name`; `ispublic` lets other users of the
  /// machine read and write it. The data, or null.
  virtual XBYTE* Create(const XCHAR* name, XDWORD size, bool ispublic);
  /// Opens the block of that name; `size` gets its data size (0 when nothing was opened).
  virtual XBYTE* Open(const XCHAR* name, XDWORD& size);
  /// Gives the block back; false when this object holds none.
  virtual bool Close();

  XSTRING* GetName() { return &name; }
  /// Data size + 4; 0 while no block is held.
  XDWORD GetTotalSize() const { return totalsize; }
  /// The data, past the header; null while no block is held.
  XBYTE* GetPointer() const { return pointer; }
  /// True when this object created the block, false when it opened it.
  bool IsCreated() const { return created; }

  XSHAREDMEMORY(const XSHAREDMEMORY&) = delete;
  XSHAREDMEMORY& operator=(const XSHAREDMEMORY&) = delete;

 protected:
  /// Forgets the block: empties the name and zeroes sizes, pointers and the flag.
  void ResetBlock() {
    name.Empty();
    totalsize = 0;
    base = nullptr;
    pointer = nullptr;
    created = false;
  }

  XSTRING name;
  XDWORD totalsize;
  XBYTE* base;     ///< the start of the block: the header
  XBYTE* pointer;  ///< base + 4: the data
  bool created;

 private:
  void Clean() { ResetBlock(); }
};
