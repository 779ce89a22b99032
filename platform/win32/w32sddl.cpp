// Only POSIX code that stands in for SDDL security descriptors: the text parsed into the host
// permission bits a shared-memory object gets.
#include "w32sddl.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "w32fault.h"
#include "w32kernel.h"
#include "w32shm.h"

namespace {

const uint32_t DESCRIPTORMAGIC = 0x53444452;  // "SDDR"

// The block handed out as a security descriptor. DescriptorMode gives the mode back only from a
// block whose magic matches.
struct DESCRIPTOR {
  uint32_t magic;
  uint32_t mode;  // host permission bits the object gets
};

// The two-letter trustees IsSid accepts; any other SID must be in the numeric "S-1-" form.
const char* const SIDALIASES[] = {"AA", "AC", "AN", "AO", "AP", "AS", "AU", "BA", "BG", "BO", "BU", "CA", "CD", "CG",
                                  "CN", "CO", "CY", "DA", "DC", "DD", "DG", "DU", "EA", "ED", "EK", "ER", "ES", "HA",
                                  "HI", "IS", "IU", "KA", "LA", "LG", "LS", "LU", "LW", "ME", "MP", "MU", "NO", "NS",
                                  "NU", "OW", "PA", "PO", "PS", "PU", "RA", "RC", "RD", "RE", "RM", "RO", "RS", "RU",
                                  "SA", "SI", "SO", "SS", "SU", "SY", "UD", "WD", "WR"};
// Every rights code accepted here. Rights turns only the all, read and write codes of the G, F and
// K families into host bits, and the rest pass without effect.
const char* const RIGHTS[] = {"GA", "GR", "GW", "GX", "RC", "SD", "WD", "WO", "RP", "WP", "CC", "DC", "LC", "SW",
                              "LO", "DT", "CR", "FA", "FR", "FW", "FX", "KA", "KR", "KW", "KX", "NR", "NW", "NX"};
const char* const ACEFLAGS[] = {"CI", "OI", "NP", "IO", "ID", "SA", "FA", "TP", "CR"};
const char* const ACETYPES[] = {"A", "D", "OA", "OD", "AU", "AL", "OU", "OL", "ML", "XA", "XD", "ZA", "XU", "SP", "RA",
                                "SI", "CR"};

// Rights as the host sees them: reading and writing the object.
const unsigned READ = 1;
// ParseAce collects these bits as allowed or denied, and ParseSddl turns them into group and other
// permission bits.
const unsigned WRITE = 2;

// Each ASCII entry is widened and compared exactly, case kept, so "ga" is not "GA".
template <size_t N>
bool OneOf(const std::u16string& text, const char* const (&list)[N]) {
  for (const char* entry : list) {
    std::u16string wide(entry, entry + std::char_traits<char>::length(entry));
    if (wide == text) return true;
  }
  return false;
}

// An empty range is not digits, so an empty group inside a SID fails.
bool IsDigits(const std::u16string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; i++)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

// A numeric SID is "S-1-" followed by dash-separated groups of digits: "S-1-5-32-544" checks "5",
// "32" and "544". "S-1-5-" fails on its empty last group, and "S-1-" alone fails too.
bool IsSid(const std::u16string& sid) {
  if (sid.size() == 2) return OneOf(sid, SIDALIASES);
  if (sid.compare(0, 4, u"S-1-") != 0) return false;
  size_t from = 4;
  for (;;) {
    size_t dash = sid.find(u'-', from);
    size_t to = dash == std::u16string::npos ? sid.size() : dash;
    if (!IsDigits(sid, from, to)) return false;
    if (dash == std::u16string::npos) return true;
    from = dash + 1;
  }
}

/// Two-letter codes one after the other, each from `list`.
template <size_t N>
bool Pairs(const std::u16string& text, const char* const (&list)[N]) {
  // An odd length can never be whole pairs. An empty text passes, as a field without flags does.
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2)
    if (!OneOf(text.substr(i, 2), list)) return false;
  return true;
}

bool Rights(const std::u16string& text, unsigned* host) {
  *host = 0;
  // A hex mask holds one to eight digits. 0x10000000 gives both rights, 0x80000000 or
  // FILE_MAP_READ gives reading, and 0x40000000 or FILE_MAP_WRITE gives writing, so "0x80000000"
  // yields READ only.
  if (text.compare(0, 2, u"0x") == 0 || text.compare(0, 2, u"0X") == 0) {
    if (text.size() == 2 || text.size() > 10) return false;
    unsigned long value = 0;
    for (size_t i = 2; i < text.size(); i++) {
      char16_t c = text[i];
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return false;
      value = value << 4 | static_cast<unsigned long>(d);
    }
    if (value & (0x10000000ul | 0x80000000ul | FILE_MAP_READ)) *host |= READ;
    if (value & (0x10000000ul | 0x40000000ul | FILE_MAP_WRITE)) *host |= WRITE;
    return true;
  }
  if (!Pairs(text, RIGHTS)) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    std::u16string code = text.substr(i, 2);
    // Codes may repeat and add up: "GRGW" gives READ | WRITE, the same as "GA".
    if (code == u"GA" || code == u"FA" || code == u"KA") *host |= READ | WRITE;
    if (code == u"GR" || code == u"FR" || code == u"KR") *host |= READ;
    if (code == u"GW" || code == u"FW" || code == u"KW") *host |= WRITE;
  }
  return true;
}

// Only the characters are checked, not their layout, so an empty field passes.
bool IsGuid(const std::u16string& text) {
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'-')) return false;
  return true;
}

/// One "(type;flags;rights;object;inherited;trustee)" entry; what it allows or denies to the
/// users of the host at large is added to `allowed` or `denied`.
DWORD ParseAce(const std::u16string& ace, bool dacl, unsigned* allowed, unsigned* denied) {
  std::vector<std::u16string> fields;
  size_t from = 0;
  for (;;) {
    size_t semicolon = ace.find(u';', from);
    // Empty fields are kept, so "A;;GR;;;WD" splits into six fields, three of them empty.
    fields.push_back(ace.substr(from, semicolon == std::u16string::npos ? std::u16string::npos : semicolon - from));
    if (semicolon == std::u16string::npos) break;
    from = semicolon + 1;
  }
  if (fields.size() != 6) return ERROR_INVALID_PARAMETER;
  unsigned host = 0;
  if (!OneOf(fields[0], ACETYPES) || !Pairs(fields[1], ACEFLAGS) || !Rights(fields[2], &host) || !IsGuid(fields[3]) ||
      !IsGuid(fields[4]))
    return ERROR_INVALID_PARAMETER;
  // A bad trustee gives ERROR_INVALID_SID, while any other malformed field gives
  // ERROR_INVALID_PARAMETER.
  if (!IsSid(fields[5])) return ERROR_INVALID_SID;
  const std::u16string& trustee = fields[5];
  // Only these four trustees in a DACL reach the host bits, and only through an A or D entry.
  // Other trustees, other entry types and SACL entries are checked and then ignored.
  bool everybody = trustee == u"WD" || trustee == u"AU" || trustee == u"BU" || trustee == u"IU";
  if (dacl && everybody) {
    if (fields[0] == u"A") *allowed |= host;
    if (fields[0] == u"D") *denied |= host;
  }
  return ERROR_SUCCESS;
}

bool IsPartStart(const std::u16string& text, size_t at) {
  return at + 1 < text.size() && text[at + 1] == u':' &&
         (text[at] == u'O' || text[at] == u'G' || text[at] == u'D' || text[at] == u'S');
}

DWORD ParseSddl(const std::u16string& text, uint32_t* mode) {
  unsigned allowed = 0, denied = 0;
  size_t at = 0;
  if (text.empty()) return ERROR_INVALID_PARAMETER;
  while (at < text.size()) {
    // Text before the first part, or text after an ACL's entries that is neither a new part nor
    // "(", is refused.
    if (!IsPartStart(text, at)) return ERROR_INVALID_PARAMETER;
    char16_t part = text[at];
    at += 2;
    if (part == u'O' || part == u'G') {
      size_t end = at;
      while (end < text.size() && !IsPartStart(text, end)) end++;
      if (!IsSid(text.substr(at, end - at))) return ERROR_INVALID_SID;
      at = end;
      continue;
    }
    // An ACL: its flags, then its entries.
    while (at < text.size() && text[at] != u'(' && !IsPartStart(text, at)) {
      char16_t c = text[at];
      if (!((c >= u'A' && c <= u'Z') || c == u'_')) return ERROR_INVALID_PARAMETER;
      at++;
    }
    while (at < text.size() && text[at] == u'(') {
      size_t close = text.find(u')', at);
      // An entry without its closing parenthesis fails. The text passed on excludes both
      // parentheses.
      if (close == std::u16string::npos) return ERROR_INVALID_PARAMETER;
      DWORD error = ParseAce(text.substr(at + 1, close - at - 1), part == u'D', &allowed, &denied);
      if (error != ERROR_SUCCESS) return error;
      at = close + 1;
    }
  }
  // A deny outweighs an allow in either order: "D:(A;;GA;;;WD)(D;;GW;;;WD)" leaves READ, giving
  // mode 0644. Without an allow the mode is 0600, and the owner always keeps reading and writing.
  unsigned others = allowed & ~denied;
  *mode = 0600 | ((others & READ) ? 0044 : 0) | ((others & WRITE) ? 0022 : 0);
  return ERROR_SUCCESS;
}

}  // namespace

namespace w32 {

// A null pointer or a block without the magic gives false and leaves `mode` untouched.
bool DescriptorMode(const void* descriptor, uint32_t* mode) {
  const DESCRIPTOR* block = static_cast<const DESCRIPTOR*>(descriptor);
  if (!block || block->magic != DESCRIPTORMAGIC) return false;
  *mode = block->mode;
  return true;
}

}  // namespace w32

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision, PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
  // An injected fault fails at once and sets no last error.
  if (w32::InjectedFault("ConvertStringSecurityDescriptorToSecurityDescriptorW")) return FALSE;
  if (!sddl || !descriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *descriptor = nullptr;
  if (revision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  uint32_t mode = 0;
  DWORD error = ParseSddl(sddl, &mode);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  // The block comes from malloc, so LocalFree releases it with std::free.
  DESCRIPTOR* block = static_cast<DESCRIPTOR*>(std::malloc(sizeof(DESCRIPTOR)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  block->magic = DESCRIPTORMAGIC;
  block->mode = mode;
  *descriptor = block;
  if (size) *size = sizeof(DESCRIPTOR);
  return TRUE;
}

// Frees with std::free, matching the descriptor's malloc, and returns null as Windows' LocalFree
// does on success.
HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
