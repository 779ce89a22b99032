// XWINDOWSFILE: files on the C library's wide-path streams with 64-bit offsets.
#include "xwindowsfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "xbuffer.h"
#include "xwindowsplatform.h"

namespace {

FILE* Stream(void* handle) { return static_cast<FILE*>(handle); }

// The longest name of a folder entry, in bytes of its UTF-8 form (the host's measure; in
// UTF-16 units, Windows' measure, such a name is never longer).
const XDWORD NAMEMAX = 255;
// What AsideName adds to a name: "." 16 hexadecimal digits ".tmp".
const XDWORD ASIDETAIL = 21;
// The most entries a save looks at for stale aside files of its target.
const int STALEBOUND = 1024;
// How often a swap meeting a sharing violation is tried.
const int SWAPATTEMPTS = 5;
// How often a save whose new file another save's clean-up took is made again.
const int SAVEROUNDS = 3;
// How long ago, in 100 ns units, an aside file must last have been written for a clean-up to
// take it: one written more recently may be another save's in the moment before its swap,
// when it holds no lock.
const ULONGLONG STALEAGE = 60ull * 10000000ull;

// The bytes of the UTF-8 form of the character at `text[at]`, and in `units` how many UTF-16
// units it takes (2 for a surrogate pair).
XDWORD Utf8Size(const XCHAR* text, XDWORD at, XDWORD size, XDWORD& units) {
  units = 1;
  const XCHAR c = text[at];
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xD800 && c <= 0xDBFF && at + 1 < size && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
    units = 2;
    return 4;
  }
  return 3;
}

// A name beside `path` that no one can foresee: the new file is made under it exclusively,
// so whatever another user planted there (a file, a link) only makes the next name be tried.
// A name too long to take the tail is cut by whole characters first; the random tail stays.
void AsideName(const XPATH& path, XPATH& aside) {
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}()};
  unsigned long long tag;
  {
    std::lock_guard<std::mutex> guard(lock);
    tag = generator();
  }
  const XCHAR* text = path.Get();
  const XDWORD size = path.GetSize();
  XDWORD start = size;
  while (start > 0 && text[start - 1] != u'/' && text[start - 1] != u'\\') start--;
  XDWORD end = start;
  XDWORD bytes = 0;
  while (end < size) {
    XDWORD units = 1;
    const XDWORD more = Utf8Size(text, end, size, units);
    if (bytes + more + ASIDETAIL > NAMEMAX) break;
    bytes += more;
    end += units;
  }
  aside.Set(text, end);
  aside.AddFormat(u".%08X%08X.tmp", static_cast<XDWORD>(tag >> 32), static_cast<XDWORD>(tag));
}

// A file time as one count of 100 ns units.
ULONGLONG WrittenAt(const FILETIME& time) { return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The file a path leads to, every symbolic link on its way resolved, from an open handle.
bool FinalPath(HANDLE handle, XPATH& path) {
  DWORD need = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (!need) return false;
  XSTRING room;
  if (!room.AdjustSize(need)) return false;
  DWORD got = GetFinalPathNameByHandleW(handle, WinText(const_cast<XCHAR*>(room.Get())), need,
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (!got || got >= need) return false;
  room.AdjustSize();
  path.Set(room);
  return true;
}

}  // namespace

XWINDOWSFILE::XWINDOWSFILE() { Clean(); }

XWINDOWSFILE::~XWINDOWSFILE() {
  if (isopen) Close();
  Clean();
}

void XWINDOWSFILE::Clean() {
  filehandle = nullptr;
  lastaccess = LASTACCESS_NONE;
  lastwritefailed = false;
}

bool XWINDOWSFILE::OpenStream(const XCHAR* path, const XCHAR* mode) {
  if (isopen) Close();
  lastfault = XFILEFAULT_NONE;
  if (!path) {
    xpathfile.Empty();
    lastfault = XFILEFAULT_OPEN;
    return false;
  }
  xpathfile.Set(path);

  errno = 0;
  FILE* stream = _wfopen(WinText(path), WinText(mode));
  if (!stream) {
    // Only a missing file may lead a caller to create one; any other refusal (rights,
    // sharing, too many open files) must leave the file as it is.
    lastfault = errno == ENOENT ? XFILEFAULT_NOTFOUND : XFILEFAULT_OPEN;
    return false;
  }
  filehandle = stream;
  isopen = true;
  lastaccess = LASTACCESS_NONE;
  lastwritefailed = false;
  ActualizeSize();
  return true;
}

bool XWINDOWSFILE::Exist(const XCHAR* path) {
  if (!Open(path, true)) return false;
  Close();
  return true;
}

bool XWINDOWSFILE::Open(const XCHAR* path, bool readonly) { return OpenStream(path, readonly ? u"rb" : u"r+b"); }

bool XWINDOWSFILE::Create(const XCHAR* path) { return OpenStream(path, u"w+b"); }

bool XWINDOWSFILE::SetSize(XQWORD size) {
  if (!IsReady()) return false;
  if (size > static_cast<XQWORD>(INT64_MAX)) return false;
  // Bytes still in the stream's buffer would land after the cut.
  if (!Flush()) return false;
  if (_chsize_s(_fileno(Stream(filehandle)), static_cast<LONGLONG>(size)) != 0) {
    lastfault = XFILEFAULT_WRITE;
    return false;
  }
  return ActualizeSize();
}

bool XWINDOWSFILE::GetPosition(XQWORD& position) {
  if (!IsReady()) return false;
  LONGLONG offset = _ftelli64(Stream(filehandle));
  if (offset < 0) return false;
  position = static_cast<XQWORD>(offset);
  return true;
}

bool XWINDOWSFILE::SetPosition(XQWORD position) {
  if (!IsReady()) return false;
  if (position == XFILE_SEEKEND) position = cachedsize;
  if (position > cachedsize) return false;
  if (_fseeki64(Stream(filehandle), static_cast<LONGLONG>(position), SEEK_SET) != 0) return false;
  lastaccess = LASTACCESS_NONE;
  return true;
}

bool XWINDOWSFILE::PrepareAccess(LASTACCESS access) {
  // The C library needs a positioning call between a write and a read on one stream, and
  // between a read and a write; a seek by 0 keeps the position.
  if (lastaccess != LASTACCESS_NONE && lastaccess != access) {
    if (_fseeki64(Stream(filehandle), 0, SEEK_CUR) != 0) {
      lastfault = access == LASTACCESS_READ ? XFILEFAULT_READ : XFILEFAULT_WRITE;
      return false;
    }
  }
  lastaccess = access;
  return true;
}

XDWORD XWINDOWSFILE::ReadStream(XBYTE* buffer, XDWORD size, CIPHER* cipher, bool& ciphered) {
  ciphered = true;
  lastfault = XFILEFAULT_NONE;
  if (!size) return 0;
  if (!PrepareAccess(LASTACCESS_READ)) return 0;
  FILE* stream = Stream(filehandle);
  clearerr(stream);
  XDWORD got = static_cast<XDWORD>(_fread_nolock(buffer, 1, size, stream));
  // A short read is the end of the file only when the stream says so.
  if (got < size && (ferror(stream) || !feof(stream))) lastfault = XFILEFAULT_READ;
  if (cipher && got) {
    XBUFFER* result = cipher->GetResult();
    if (!cipher->Uncipher(buffer, got) || !result || result->GetSize() < got) {
      ciphered = false;
    } else {
      std::memcpy(buffer, result->Get(), got);
    }
  }
  return got;
}

bool XWINDOWSFILE::Read(XBYTE* buffer, XDWORD size, CIPHER* cipher) {
  if (!IsReady() || (!buffer && size)) return false;
  bool ciphered = true;
  XDWORD got = ReadStream(buffer, size, cipher, ciphered);
  return ciphered && got == size && lastfault == XFILEFAULT_NONE;
}

bool XWINDOWSFILE::Read(XBYTE* buffer, XDWORD* size, CIPHER* cipher) {
  if (!IsReady() || !size || (!buffer && *size)) return false;
  bool ciphered = true;
  XDWORD wanted = *size;
  *size = ReadStream(buffer, wanted, cipher, ciphered);
  return ciphered && *size == wanted && lastfault == XFILEFAULT_NONE;
}

bool XWINDOWSFILE::Write(const XBYTE* buffer, XDWORD size, CIPHER* cipher) {
  if (!IsReady() || (!buffer && size)) return false;
  lastfault = XFILEFAULT_NONE;
  if (!size) return true;
  const XBYTE* data = buffer;
  if (cipher) {
    XBUFFER* result = cipher->GetResult();
    if (!cipher->Cipher(buffer, size) || !result || result->GetSize() < size) return false;
    data = result->Get();
  }
  if (!PrepareAccess(LASTACCESS_WRITE)) {
    lastwritefailed = true;
    return false;
  }
  if (_fwrite_nolock(data, 1, size, Stream(filehandle)) != size) {
    lastfault = XFILEFAULT_WRITE;
    lastwritefailed = true;
    return false;
  }
  lastwritefailed = false;
  return ActualizeSize();
}

bool XWINDOWSFILE::Flush() {
  if (!IsReady()) return false;
  if (_fflush_nolock(Stream(filehandle)) != 0) {
    // Bytes a write handed to the stream did not reach the file: the write that gave them
    // failed, whether it was Write's own size update, a resize or this call that found out.
    lastfault = XFILEFAULT_WRITE;
    lastwritefailed = true;
    return false;
  }
  // After a flush the stream may be read or written.
  lastaccess = LASTACCESS_NONE;
  return true;
}

bool XWINDOWSFILE::Close() {
  if (!IsReady()) return false;
  // A file whose last write was cut short holds less than its writer gave it.
  bool result = Flush() && !lastwritefailed;
  if (_fclose_nolock(Stream(filehandle)) != 0) {
    lastfault = XFILEFAULT_WRITE;
    result = false;
  }
  filehandle = nullptr;
  isopen = false;
  lastaccess = LASTACCESS_NONE;
  lastwritefailed = false;
  return result;
}

bool XWINDOWSFILE::Erase(const XCHAR* path, bool overwrite) {
  if (!Exist(path)) return false;
  if (overwrite && !OverwriteContent(path)) return false;
  return DeleteFileW(WinText(path)) != FALSE;
}

bool XWINDOWSFILE::Rename(const XCHAR* pathold, const XCHAR* pathnew) {
  if (!pathold || !pathnew) return false;
  // Replacing in one step lets a caller write a file aside and swap it in whole.
  return MoveFileExW(WinText(pathold), WinText(pathnew), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void* XWINDOWSFILE::GetFileStructHandle() { return IsReady() ? filehandle : nullptr; }

bool XWINDOWSFILE::ActualizeSize() {
  if (!IsReady()) return false;
  if (!Flush()) return false;
  FILE* stream = Stream(filehandle);
  LONGLONG position = _ftelli64(stream);
  if (position < 0) return false;
  if (_fseeki64(stream, 0, SEEK_END) != 0) return false;
  LONGLONG end = _ftelli64(stream);
  bool result = end >= 0;
  if (result) cachedsize = static_cast<XQWORD>(end);
  if (_fseeki64(stream, position, SEEK_SET) != 0) result = false;
  return result;
}

bool XWINDOWSFILE::Replace(const XCHAR* path, XFILEWRITER writer, void* param, bool inplace) {
  if (isopen) Close();
  lastfault = XFILEFAULT_NONE;
  if (!path || !writer) {
    lastfault = XFILEFAULT_OPEN;
    return false;
  }

  // The open that a write in place would need decides whether the file may be replaced,
  // and tells the file behind a link. A file whose name went while it was open (another
  // process swapped its own in) has no final path: the path given leads to the file now.
  XPATH target(path);
  bool existed = false;
  HANDLE old = CreateFile2(WinText(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                           nullptr);
  if (old != INVALID_HANDLE_VALUE) {
    existed = true;
    if (!FinalPath(old, target)) target.Set(path);
    CloseHandle(old);
  } else {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      lastfault = error == ERROR_PATH_NOT_FOUND ? XFILEFAULT_NOTFOUND : XFILEFAULT_OPEN;
      return false;
    }
  }

  for (int round = 0;; round++) {
    XPATH aside;
    HANDLE fresh = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && fresh == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; attempt++) {
      AsideName(target, aside);
      // This handle holds the file's lock while it is written: it only reads, and shares
      // everything, so that the writer opens the file again by its name.
      fresh = CreateFile2(WinText(aside.Get()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW,
                          nullptr);
      if (fresh == INVALID_HANDLE_VALUE) {
        error = GetLastError();
      } else if (!LockAside(fresh) || GetFileAttributesW(WinText(aside.Get())) == INVALID_FILE_ATTRIBUTES) {
        // Another save's clean-up took the file between its making and its lock: a new name.
        CloseHandle(fresh);
        fresh = INVALID_HANDLE_VALUE;
        error = ERROR_FILE_EXISTS;
      }
    }
    if (fresh == INVALID_HANDLE_VALUE) {
      // A folder that takes no new file: only an existing file may then be written in place.
      if (inplace && existed && error == ERROR_ACCESS_DENIED) {
        replacinginplace = true;
        const bool written = writer(target, param);
        replacinginplace = false;
        if (written) return true;
        lastfault = XFILEFAULT_WRITE;
        return false;
      }
      lastfault = XFILEFAULT_OPEN;
      return false;
    }

    // A writer that reports success but left its file empty wrote nothing that reached it
    // (it opened another file than this one): no save.
    bool result = writer(aside, param) && FlushAside(aside) && AsideHoldsContent(aside);
    // The clean-up measures the age of what it finds against this file, just written, on the
    // file system's own clock.
    if (result) RemoveStaleAsideFiles(target, aside);
    // Windows swaps in no file that a handle holds: the lock goes now. Should another save's
    // clean-up take the file in the moment before the swap, the save is made once more.
    CloseHandle(fresh);
    bool keepaside = false;
    if (result) {
      if (existed) {
        result = SwapIn(target, aside, keepaside);
      } else {
        result = MoveFileExW(WinText(aside.Get()), WinText(target.Get()), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
      }
    }
    const bool vanished = !result && !keepaside && GetFileAttributesW(WinText(aside.Get())) == INVALID_FILE_ATTRIBUTES &&
                          GetFileAttributesW(WinText(target.Get())) != INVALID_FILE_ATTRIBUTES;
    if (!result && !keepaside) DeleteFileW(WinText(aside.Get()));
    if (vanished && round < SAVEROUNDS - 1) continue;
    if (!result) lastfault = XFILEFAULT_WRITE;
    return result;
  }
}

bool XWINDOWSFILE::FlushAside(const XPATH& aside) {
  // A flush needs a handle that writes; it goes before the swap, which no writer may hold.
  HANDLE writing = CreateFile2(WinText(aside.Get()), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, nullptr);
  if (writing == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(writing) != FALSE;
  CloseHandle(writing);
  return flushed;
}

bool XWINDOWSFILE::AsideHoldsContent(const XPATH& aside) {
  if (!Open(aside, true)) return false;
  const bool written = GetSize() > 0;
  (void)Close();
  return written;
}

bool XWINDOWSFILE::SwapIn(const XPATH& target, const XPATH& aside, bool& keepaside) {
  keepaside = false;
  XPATH backup;
  AsideName(target, backup);
  // A sharing violation (a scanner or an indexer holding a file for a moment) is waited out
  // a few times: about a third of a second in all.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < SWAPATTEMPTS; attempt++) {
    if (attempt) Sleep(static_cast<DWORD>(10 << attempt));
    if (ReplaceFileW(WinText(target.Get()), WinText(aside.Get()), WinText(backup.Get()), 0, nullptr, nullptr)) {
      DeleteFileW(WinText(backup.Get()));
      return true;
    }
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) break;
  }
  // What is left where, by Microsoft's account of each result: with a backup name given, the
  // old content is under the target's name or the backup's (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2),
  // and the new one under the aside name. The old content goes back into place; where none is
  // left at all, the new one takes its place, or stays aside when it cannot.
  if (GetFileAttributesW(WinText(target.Get())) == INVALID_FILE_ATTRIBUTES) {
    if (GetFileAttributesW(WinText(backup.Get())) != INVALID_FILE_ATTRIBUTES) {
      if (!MoveFileExW(WinText(backup.Get()), WinText(target.Get()), MOVEFILE_WRITE_THROUGH)) {
        keepaside = true;  // neither moves: both contents stay under their names
        return false;
      }
    } else {
      if (MoveFileExW(WinText(aside.Get()), WinText(target.Get()), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
      keepaside = true;
      return false;
    }
  }
  DeleteFileW(WinText(backup.Get()));
  return false;
}

void XWINDOWSFILE::RemoveStaleAsideFiles(const XPATH& target, const XPATH& own) {
  // The aside files of this target are its name (as AsideName cuts it), a dot, 16 hex digits
  // and ".tmp". One that no save holds locked, written a while before this save's own, was
  // left by a save that was killed. A save lets its lock go just before its swap (Windows
  // swaps in no file a handle holds): the age keeps a clean-up away from it in that moment.
  WIN32_FIND_DATAW mine;
  HANDLE self = FindFirstFileW(WinText(own.Get()), &mine);
  if (self == INVALID_HANDLE_VALUE) return;
  FindClose(self);
  const ULONGLONG now = WrittenAt(mine.ftLastWriteTime);

  XPATH sample;
  AsideName(target, sample);
  if (sample.GetSize() < ASIDETAIL) return;
  const XDWORD prefixsize = sample.GetSize() - ASIDETAIL;
  XPATH pattern;
  pattern.Set(sample.Get(), prefixsize);
  pattern.Add(u".*.tmp");
  XDWORD folder = prefixsize;
  while (folder > 0 && sample.Get()[folder - 1] != u'/' && sample.Get()[folder - 1] != u'\\') folder--;
  const XCHAR* name = sample.Get() + folder;
  const XDWORD namesize = prefixsize - folder;

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WinText(pattern.Get()), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  int examined = 0;
  do {
    const XCHAR* entry = reinterpret_cast<const XCHAR*>(found.cFileName);
    if (!IsAsideOf(entry, name, namesize)) continue;
    if (WrittenAt(found.ftLastWriteTime) + STALEAGE > now) continue;
    XPATH stale;
    stale.Set(sample.Get(), folder);
    stale.Add(entry);
    HANDLE file = CreateFile2(WinText(stale.Get()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              OPEN_EXISTING, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    if (LockAside(file)) DeleteFileW(WinText(stale.Get()));
    CloseHandle(file);
  } while (++examined < STALEBOUND && FindNextFileW(search, &found));
  FindClose(search);
}

bool XWINDOWSFILE::IsAsideOf(const XCHAR* entry, const XCHAR* name, XDWORD namesize) {
  const XDWORD size = XSTRING::GetSize(entry);
  if (size != namesize + ASIDETAIL) return false;
  for (XDWORD c = 0; c < namesize; c++)
    if (entry[c] != name[c]) return false;
  const XCHAR* tail = entry + namesize;
  if (tail[0] != u'.' || tail[17] != u'.' || tail[18] != u't' || tail[19] != u'm' || tail[20] != u'p') return false;
  for (int c = 1; c <= 16; c++) {
    const XCHAR d = tail[c];
    if (!((d >= u'0' && d <= u'9') || (d >= u'A' && d <= u'F') || (d >= u'a' && d <= u'f'))) return false;
  }
  return true;
}

bool XWINDOWSFILE::LockAside(HANDLE file) {
  // One byte far past any content: the lock keeps other saves' clean-ups away and never
  // stands in the way of the writer's own reads and writes.
  OVERLAPPED where = {};
  where.Offset = 0;
  where.OffsetHigh = 0x40000000u;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != FALSE;
}
