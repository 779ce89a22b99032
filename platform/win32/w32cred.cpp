// Only POSIX code that stands in for the Win32 credential store: one protected file per credential.
#include "w32cred.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "w32errno.h"
#include "w32fault.h"
#include "w32kernel.h"

namespace {

// The first line of every credential file; a file without it is not one of ours.
const char kMagic[] = "norvane-credential 1";
// A file larger than the largest record (target name of 32767 characters, blob and texts in
// hexadecimal) is damaged, not read.
const off_t kMaxFileSize = 256 * 1024;
// Room in front of a block from CredReadW for its size, so CredFree can wipe it whole.
const size_t kBlockHeader = 16;

void Wipe(std::string& bytes) {
  if (!bytes.empty()) explicit_bzero(&bytes[0], bytes.size());
}

// One credential as the file holds it. The blob is wiped when the record goes.
struct RECORD {
  DWORD type = 0;
  DWORD flags = 0;
  DWORD persist = 0;
  ULONGLONG written = 0;
  std::u16string target;
  std::u16string comment;
  std::u16string alias;
  std::u16string user;
  std::string blob;

  RECORD() = default;
  RECORD(const RECORD&) = delete;
  RECORD& operator=(const RECORD&) = delete;
  ~RECORD() { Wipe(blob); }
};

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The credential calls report a credential that is not there as ERROR_NOT_FOUND, and a store
// whose way passes through a file as a store the caller may not use.
DWORD ErrorOf(int error) {
  if (error == ENOENT) return ERROR_NOT_FOUND;
  if (error == ENOTDIR) return ERROR_ACCESS_DENIED;
  return w32::ErrorFromErrno(error);
}

size_t Length(LPCWSTR text) {
  size_t n = 0;
  if (text)
    while (text[n]) n++;
  return n;
}

// Windows matches target names without regard to case.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameTarget(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The file of a credential is named by a hash of its type and folded target name; the file
// also holds the full name, which a read compares, so two names with one hash never mix.
std::string FileName(DWORD type, const std::u16string& target) {
  unsigned long long hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  auto mix = [&hash](unsigned byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  mix(type & 0xFF);
  for (char16_t c : target) {
    char16_t f = Fold(c);
    mix(f & 0xFF);
    mix(f >> 8);
  }
  char name[48];
  std::snprintf(name, sizeof(name), "cred-%u-%016llx", static_cast<unsigned>(type), hash);
  return name;
}

bool CheckType(DWORD type) {
  if (type == CRED_TYPE_GENERIC) return true;
  if (type >= CRED_TYPE_DOMAIN_PASSWORD && type <= CRED_TYPE_DOMAIN_EXTENDED) return Fail(ERROR_NOT_SUPPORTED);
  return Fail(ERROR_INVALID_PARAMETER);
}

bool CheckTarget(LPCWSTR target) {
  size_t n = Length(target);
  if (!n || n > CRED_MAX_GENERIC_TARGET_NAME_LENGTH) return Fail(ERROR_INVALID_PARAMETER);
  return true;
}

// The user's data folder: $XDG_DATA_HOME when it is an absolute path (a relative one is
// ignored, as the base-directory rules say), else ~/.local/share.
bool DataFolder(std::string* out) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    *out = xdg;
    return true;
  }
  std::string home;
  const char* env = std::getenv("HOME");
  if (env && env[0] == '/') {
    home = env;
  } else {
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> room(16384);
    if (getpwuid_r(geteuid(), &pw, room.data(), room.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return Fail(ERROR_NO_SUCH_LOGON_SESSION);
  *out = home + "/.local/share";
  return true;
}

// Creates every missing folder of `path`, each new one with mode 0700.
bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Fail(ErrorOf(errno));
  }
  return true;
}

// The store's folder. For a write it is made when missing and closed to everybody else when
// its mode is other than 0700 (loosened since, or narrowed by a umask); it must be a real
// folder of the user's own.
bool StoreFolder(bool forwrite, std::string* out) {
  std::string base;
  if (!DataFolder(&base)) return false;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  *out = base + "/norvane/credentials";
  if (forwrite && !MakeFolders(*out)) return false;

  struct stat st;
  if (lstat(out->c_str(), &st) != 0) return Fail(ErrorOf(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return Fail(ERROR_ACCESS_DENIED);
  if (forwrite && (st.st_mode & 0777) != 0700 && chmod(out->c_str(), 0700) != 0) return Fail(ErrorOf(errno));
  return true;
}

const char kHex[] = "0123456789abcdef";

void AddHex(std::string& out, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FromHex(const char* text, size_t size, std::string& out) {
  out.clear();
  if (size % 2) return false;
  out.reserve(size / 2);
  for (size_t i = 0; i < size; i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>((high << 4) | low);
  }
  return true;
}

// UTF-16 texts are kept as their code units, low byte first.
void AddText(std::string& out, const char* key, const std::u16string& text) {
  out += key;
  out += ' ';
  for (char16_t c : text) {
    unsigned char pair[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
    AddHex(out, pair, 2);
  }
  out += '\n';
}

bool TextFromBytes(const std::string& bytes, std::u16string& out) {
  if (bytes.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < bytes.size(); i += 2)
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return true;
}

void AddNumber(std::string& out, const char* key, unsigned long long value) {
  char line[48];
  std::snprintf(line, sizeof(line), "%s %llu\n", key, value);
  out += line;
}

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& out) {
  if (text.empty() || text.size() > 20) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned long long next = out * 10 + static_cast<unsigned>(c - '0');
    if (next / 10 != out) return false;
    out = next;
  }
  return out <= max;
}

std::string Serialize(const RECORD& record) {
  std::string out;
  out += kMagic;
  out += '\n';
  AddNumber(out, "type", record.type);
  AddNumber(out, "flags", record.flags);
  AddNumber(out, "persist", record.persist);
  AddNumber(out, "written", record.written);
  AddText(out, "target", record.target);
  AddText(out, "comment", record.comment);
  AddText(out, "alias", record.alias);
  AddText(out, "user", record.user);
  out += "blob ";
  AddHex(out, record.blob.data(), record.blob.size());
  out += '\n';
  return out;
}

bool Parse(const std::string& text, RECORD& record) {
  size_t at = 0;
  bool first = true;
  bool havetype = false;
  bool havetarget = false;
  std::string value;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;  // a file cut short
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kMagic) return false;
      first = false;
      continue;
    }
    size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    std::string key = line.substr(0, blank);
    const char* data = line.data() + blank + 1;
    size_t size = line.size() - blank - 1;
    unsigned long long number = 0;
    if (key == "type" || key == "flags" || key == "persist") {
      if (!ParseNumber(std::string(data, size), 0xFFFFFFFFull, number)) return false;
      DWORD v = static_cast<DWORD>(number);
      if (key == "type") {
        record.type = v;
        havetype = true;
      } else if (key == "flags") {
        record.flags = v;
      } else {
        record.persist = v;
      }
    } else if (key == "written") {
      if (!ParseNumber(std::string(data, size), ~0ull, number)) return false;
      record.written = number;
    } else if (key == "blob") {
      if (!FromHex(data, size, record.blob)) return false;
    } else if (key == "target" || key == "comment" || key == "alias" || key == "user") {
      std::u16string* field = key == "target" ? &record.target
                              : key == "comment" ? &record.comment
                              : key == "alias"   ? &record.alias
                                                 : &record.user;
      if (!FromHex(data, size, value) || !TextFromBytes(value, *field)) return false;
      if (key == "target") havetarget = true;
    }
    // Other keys belong to a later form of the file and are passed over.
    Wipe(line);
  }
  Wipe(value);
  return !first && havetype && havetarget && !record.target.empty() &&
         record.blob.size() <= CRED_MAX_CREDENTIAL_BLOB_SIZE;
}

// Reads the credential file at `path`. Only a regular file of the user's own is opened, never
// through a symbolic link; unless `anymode`, one whose mode lets anybody else in is refused
// before a byte of it is read.
bool ReadRecord(const std::string& path, bool anymode, RECORD& record) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(ErrorOf(errno));

  struct stat st;
  if (fstat(fd, &st) != 0) {
    DWORD error = ErrorOf(errno);
    close(fd);
    return Fail(error);
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (!anymode && (st.st_mode & 077))) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (st.st_size > kMaxFileSize) {
    close(fd);
    return Fail(ERROR_INVALID_DATA);
  }

  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  while (have < text.size()) {
    ssize_t n = read(fd, &text[have], text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(have);
  bool parsed = Parse(text, record);
  Wipe(text);
  if (!parsed) return Fail(ERROR_INVALID_DATA);
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the file aside, with mode 0600 whatever the umask, and renames it into place, so a
// reader sees either the old credential or the new one, never half of one.
bool WriteRecord(const std::string& folder, const std::string& name, const RECORD& record) {
  static unsigned counter = 0;
  char suffix[64];
  std::snprintf(suffix, sizeof(suffix), ".%ld.%u.tmp", static_cast<long>(getpid()),
                __atomic_add_fetch(&counter, 1u, __ATOMIC_RELAXED));
  std::string target = folder + "/" + name;
  std::string aside = folder + "/." + name + suffix;

  int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(ErrorOf(errno));
  std::string bytes = Serialize(record);
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  Wipe(bytes);
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(aside.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(aside.c_str());
    return Fail(ErrorOf(error));
  }
  // The rename itself reaches the disk with the folder.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

ULONGLONG Now() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // File times count 100 ns from 1601; the Unix epoch is 11644473600 s later.
  return (static_cast<ULONGLONG>(now.tv_sec) + 11644473600ull) * 10000000ull +
         static_cast<ULONGLONG>(now.tv_nsec) / 100;
}

// Copies `text` into the block at `at` as a zero-terminated text; empty texts give null.
LPWSTR PlaceText(char*& at, const std::u16string& text) {
  if (text.empty()) return nullptr;
  LPWSTR out = reinterpret_cast<LPWSTR>(at);
  std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
  at += (text.size() + 1) * sizeof(char16_t);
  return out;
}

size_t TextRoom(const std::u16string& text) { return text.empty() ? 0 : (text.size() + 1) * sizeof(char16_t); }

}  // namespace

BOOL CredReadW(LPCWSTR target, DWORD type, DWORD flags, PCREDENTIALW* credential) {
  if (w32::InjectedFault("CredReadW")) return FALSE;
  if (!credential) return Fail(ERROR_INVALID_PARAMETER);
  *credential = nullptr;
  if (flags) return Fail(ERROR_INVALID_FLAGS);
  if (!CheckTarget(target) || !CheckType(type)) return FALSE;

  std::string folder;
  if (!StoreFolder(false, &folder)) return FALSE;
  std::u16string name(target);
  RECORD record;
  if (!ReadRecord(folder + "/" + FileName(type, name), false, record)) return FALSE;
  if (record.type != type || !SameTarget(record.target, name)) return Fail(ERROR_NOT_FOUND);

  // One block: size, the record, its texts and the blob, so that CredFree frees it at once.
  size_t size = kBlockHeader + sizeof(CREDENTIALW) + TextRoom(record.target) + TextRoom(record.comment) +
                TextRoom(record.alias) + TextRoom(record.user) + record.blob.size();
  char* block = static_cast<char*>(std::calloc(1, size));
  if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(block, &size, sizeof(size));
  CREDENTIALW* out = reinterpret_cast<CREDENTIALW*>(block + kBlockHeader);
  char* at = block + kBlockHeader + sizeof(CREDENTIALW);
  out->Flags = record.flags;
  out->Type = record.type;
  out->Persist = record.persist;
  out->LastWritten = w32::TicksToFileTime(record.written);
  out->TargetName = PlaceText(at, record.target);
  out->Comment = PlaceText(at, record.comment);
  out->TargetAlias = PlaceText(at, record.alias);
  out->UserName = PlaceText(at, record.user);
  out->CredentialBlobSize = static_cast<DWORD>(record.blob.size());
  out->CredentialBlob = record.blob.empty() ? nullptr : reinterpret_cast<LPBYTE>(at);
  if (!record.blob.empty()) std::memcpy(at, record.blob.data(), record.blob.size());
  *credential = out;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CredWriteW(PCREDENTIALW credential, DWORD flags) {
  if (w32::InjectedFault("CredWriteW")) return FALSE;
  if (!credential) return Fail(ERROR_INVALID_PARAMETER);
  if (flags) return Fail(ERROR_INVALID_FLAGS);
  if (!CheckTarget(credential->TargetName) || !CheckType(credential->Type)) return FALSE;
  if (credential->CredentialBlobSize > CRED_MAX_CREDENTIAL_BLOB_SIZE ||
      (credential->CredentialBlobSize && !credential->CredentialBlob))
    return Fail(ERROR_INVALID_PARAMETER);
  if (credential->Persist < CRED_PERSIST_SESSION || credential->Persist > CRED_PERSIST_ENTERPRISE)
    return Fail(ERROR_INVALID_PARAMETER);
  if (Length(credential->Comment) > CRED_MAX_STRING_LENGTH || Length(credential->TargetAlias) > CRED_MAX_STRING_LENGTH ||
      Length(credential->UserName) > CRED_MAX_USERNAME_LENGTH)
    return Fail(ERROR_INVALID_PARAMETER);
  if (credential->AttributeCount) return Fail(ERROR_NOT_SUPPORTED);

  RECORD record;
  record.type = credential->Type;
  record.flags = credential->Flags;
  record.persist = credential->Persist;
  record.written = Now();
  record.target = credential->TargetName;
  if (credential->Comment) record.comment = credential->Comment;
  if (credential->TargetAlias) record.alias = credential->TargetAlias;
  if (credential->UserName) record.user = credential->UserName;
  if (credential->CredentialBlobSize)
    record.blob.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);

  std::string folder;
  if (!StoreFolder(true, &folder)) return FALSE;
  if (!WriteRecord(folder, FileName(record.type, record.target), record)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CredDeleteW(LPCWSTR target, DWORD type, DWORD flags) {
  if (w32::InjectedFault("CredDeleteW")) return FALSE;
  if (flags) return Fail(ERROR_INVALID_FLAGS);
  if (!CheckTarget(target) || !CheckType(type)) return FALSE;

  std::string folder;
  if (!StoreFolder(false, &folder)) return FALSE;
  std::u16string name(target);
  std::string path = folder + "/" + FileName(type, name);
  // The file must be the user's own and name this target; a damaged one under this name goes
  // too, and so does one whose mode was loosened (deleting it shows nothing of it).
  RECORD record;
  if (!ReadRecord(path, true, record)) {
    if (GetLastError() != ERROR_INVALID_DATA) return FALSE;
  } else if (record.type != type || !SameTarget(record.target, name)) {
    return Fail(ERROR_NOT_FOUND);
  }
  if (unlink(path.c_str()) != 0) return Fail(ErrorOf(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void CredFree(PVOID buffer) {
  if (!buffer) return;
  char* block = static_cast<char*>(buffer) - kBlockHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  explicit_bzero(block, size);
  std::free(block);
}
