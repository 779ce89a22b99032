// XFILE: what every file kind shares (buffer writes, zero-fill before erasing); XFILECONTAINER.
#include "xfile.h"

#include <cstring>
#include <new>

#include "xbuffer.h"
#include "xfactory.h"

XFILE::XFILE() { Clean(); }

XFILE::~XFILE() { Clean(); }

void XFILE::Clean() {
  isopen = false;
  cachedsize = 0;
  lastfault = XFILEFAULT_NONE;
  replacinginplace = false;
}

// The base Close always fails, so OverwriteContent reports failure for a kind that does not
// override it.
bool XFILE::Close() { return false; }

bool XFILE::Replace(const XCHAR*, XFILEWRITER, void*, bool) { return false; }

bool XFILE::Write(XBUFFER& buffer) { return Write(buffer.Get(), buffer.GetSize(), nullptr); }

bool XFILE::OverwriteContent(const XCHAR* path) {
  if (!Open(path, false)) return false;

  // Example: a cachedsize of 2500 gives 2 full blocks and a rest of 452, so there are three Writes
  // from the same zeroed 1024-byte block.
  const XQWORD blocks = cachedsize / 1024;
  const XQWORD rest = cachedsize % 1024;
  XBYTE* block = new (std::nothrow) XBYTE[1024];
  if (!block) {
    (void)Close();  // nothing written yet; the overwrite fails whatever the close does
    return false;
  }
  std::memset(block, 0, 1024);

  // The loop stops at the first failed Write. A size of 0 writes nothing but still needs the Close
  // below to succeed.
  bool result = SetPosition(0);
  for (XQWORD c = 0; result && c < blocks; c++) result = Write(block, 1024, nullptr);
  if (result && rest) result = Write(block, static_cast<XDWORD>(rest), nullptr);

  delete[] block;
  if (!Close()) result = false;  // zeros that never reached the disk do not count
  return result;
}

XFILECONTAINER::XFILECONTAINER() { Clean(); }

XFILECONTAINER::~XFILECONTAINER() { Clean(); }

void XFILECONTAINER::Clean() {
  file = nullptr;
  isowned = false;
}

bool XFILECONTAINER::CreatePrimaryFile() {
  // An owned file is given back before a new one is taken; a borrowed one is only let go.
  if (file && isowned) DeletePrimaryFile();
  XFACTORY* factory = XFACTORY::GetInstance();
  file = factory ? factory->CreateFile() : nullptr;
  if (!file) return false;
  isowned = true;
  return true;
}

bool XFILECONTAINER::DeletePrimaryFile() {
  // A borrowed file is never deleted; without a factory the pointer is still dropped.
  if (!file || !isowned) return false;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) factory->DeleteFile(file);
  file = nullptr;
  isowned = false;
  return true;
}
