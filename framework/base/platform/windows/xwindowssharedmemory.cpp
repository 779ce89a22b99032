// XWINDOWSSHAREDMEMORY: creating, opening and giving back a named mapping with the size header.
#include "xwindowssharedmemory.h"

#include <cstring>

namespace {

const XDWORD HEADERSIZE = 4;

// Deny built-in guests and anonymous logons, let authenticated users read, write and run,
// give built-in administrators everything; inherited by objects and containers.
const XCHAR PUBLICSDDL[] = u"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GRGWGX;;;AU)(A;OICI;GA;;;BA)";

}  // namespace

XWINDOWSSHAREDMEMORY::~XWINDOWSSHAREDMEMORY() {
  if (mappinghandle) Close();
  if (mappinghandle) CloseHandle(mappinghandle);
  Clean();
}

XBYTE* XWINDOWSSHAREDMEMORY::Create(const XCHAR* newname, XDWORD size, bool ispublic) {
  if (mappinghandle || base) return nullptr;
  if (size > 0xFFFFFFFFu - HEADERSIZE) return nullptr;  // the total size would wrap
  name.Set(newname);
  totalsize = size + HEADERSIZE;

  DWORD error = ERROR_SUCCESS;
  if (ispublic) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(WinText(PUBLICSDDL), SDDL_REVISION_1, &descriptor, nullptr)) {
      Abandon();
      return nullptr;
    }
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    mappinghandle = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, totalsize, WinText(newname));
    error = GetLastError();
    LocalFree(descriptor);
  } else {
    mappinghandle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, totalsize, WinText(newname));
    error = GetLastError();
  }
  // A block that exists already has its own size and owner: writing our header into it would
  // lie to its openers about its size.
  if (!mappinghandle || error == ERROR_ALREADY_EXISTS) {
    Abandon();
    return nullptr;
  }

  base = static_cast<XBYTE*>(MapViewOfFileEx(mappinghandle, FILE_MAP_WRITE, 0, 0, 0, nullptr));
  if (!base) {
    Abandon();  // nothing is left behind: the name goes with the handle
    return nullptr;
  }
  std::memcpy(base, &totalsize, HEADERSIZE);
  pointer = base + HEADERSIZE;
  created = true;
  return pointer;
}

XBYTE* XWINDOWSSHAREDMEMORY::Open(const XCHAR* newname, XDWORD& size) {
  size = 0;
  if (mappinghandle || base) return nullptr;
  name.Set(newname);
  totalsize = 0;

  mappinghandle = OpenFileMappingW(FILE_MAP_WRITE, FALSE, WinText(newname));
  if (!mappinghandle) {
    Abandon();
    return nullptr;
  }
  XBYTE* header = static_cast<XBYTE*>(MapViewOfFile(mappinghandle, FILE_MAP_WRITE, 0, 0, HEADERSIZE));
  if (!header) {
    Abandon();
    return nullptr;
  }
  XDWORD total = 0;
  std::memcpy(&total, header, HEADERSIZE);
  UnmapViewOfFile(header);
  // The header is another process's word: one smaller than itself would give a data size
  // near 4 GiB; one larger than the block fails the mapping below.
  if (total < HEADERSIZE) {
    Abandon();
    return nullptr;
  }

  base = static_cast<XBYTE*>(MapViewOfFile(mappinghandle, FILE_MAP_WRITE, 0, 0, total));
  if (!base) {
    Abandon();
    return nullptr;
  }
  totalsize = total;
  size = total - HEADERSIZE;
  pointer = base + HEADERSIZE;
  created = false;
  return pointer;
}

bool XWINDOWSSHAREDMEMORY::Close() {
  if (!base || !pointer) return false;
  if (!created) UnmapViewOfFile(base);
  Abandon();
  return true;
}

void XWINDOWSSHAREDMEMORY::Abandon() {
  if (mappinghandle) CloseHandle(mappinghandle);
  Clean();
  ResetBlock();
}
