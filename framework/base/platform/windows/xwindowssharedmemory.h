// XWINDOWSSHAREDMEMORY: the Windows kind of XSHAREDMEMORY, a named file mapping of the paging file.
#pragma once

#include "xsharedmemory.h"
#include "xwindowsplatform.h"

/// A block in a named mapping. A block that this object created keeps its view after Close,
/// so its memory lives on until the process ends; an opened one is unmapped. The name goes
/// once the last handle of every process is closed.
class XWINDOWSSHAREDMEMORY : public XSHAREDMEMORY {
 public:
  XWINDOWSSHAREDMEMORY() { Clean(); }
  /// Gives back a block still held, so its handle does not outlive the object.
  ~XWINDOWSSHAREDMEMORY() override;

  /// Null also when the object already holds a block, when the size leaves no room for the
  /// header, and when a block of that name exists already (it is somebody else's, of a size
  /// this object did not choose).
  XBYTE* Create(const XCHAR* name, XDWORD size, bool ispublic) override;
  /// Null also when the object already holds a block and for a header smaller than itself.
  XBYTE* Open(const XCHAR* name, XDWORD& size) override;
  bool Close() override;

 private:
  void Clean() { mappinghandle = nullptr; }
  /// Closes the mapping handle (when there is one) and forgets the block.
  void Abandon();

  HANDLE mappinghandle;
};
