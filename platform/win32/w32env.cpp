// Only POSIX code that stands in for the C library's wide-character getenv and putenv.
#include "w32env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "w32fault.h"

namespace {

std::mutex g_lock;

// The UTF-16 copies handed out by _wgetenv, one per name. A copy is replaced only when a
// later _wgetenv finds the value changed, so a pointer stays good at least that long.
std::map<std::u16string, std::unique_ptr<std::u16string>>& Copies() {
  static auto* copies = new std::map<std::u16string, std::unique_ptr<std::u16string>>();
  return *copies;
}

bool CrtFault(const char* operation) {
  DWORD error = 0;
  if (!w32::ShouldFail(operation, &error)) return false;
  errno = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ENOMEM : EINVAL;
  return true;
}

void PutUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

namespace w32 {

bool HostText(const WCHAR* text, size_t length, bool strict, std::string* out) {
  out->clear();
  for (size_t i = 0; i < length; i++) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      c = 0xFFFD;
    }
    PutUtf8(c, out);
  }
  return true;
}

std::u16string FromHostText(const char* text, size_t length) {
  std::u16string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned char b = s[i];
    uint32_t c = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else {
      size_t extra = 0;
      if (b >= 0xC2 && b <= 0xDF) extra = 1;
      else if (b >= 0xE0 && b <= 0xEF) extra = 2;
      else if (b >= 0xF0 && b <= 0xF4) extra = 3;
      if (extra) {
        uint32_t v = b & (0x3F >> extra);
        bool good = true;
        for (size_t k = 1; k <= extra; k++) {
          if (i + k >= length || (s[i + k] & 0xC0) != 0x80) {
            good = false;
            break;
          }
          v = (v << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (good && v >= least[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          c = v;
          n = extra + 1;
        }
      }
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

}  // namespace w32

WCHAR* _wgetenv(const WCHAR* name) {
  if (CrtFault("_wgetenv")) return nullptr;
  if (!name || !name[0]) return nullptr;
  std::u16string key(name);
  std::string host;
  if (!w32::HostText(key.data(), key.size(), true, &host)) return nullptr;

  std::lock_guard<std::mutex> guard(g_lock);
  const char* value = std::getenv(host.c_str());
  auto& copies = Copies();
  if (!value) {
    copies.erase(key);
    return nullptr;
  }
  std::u16string text = w32::FromHostText(value, std::strlen(value));
  auto it = copies.find(key);
  if (it == copies.end() || *it->second != text) {
    it = copies.insert_or_assign(key, std::make_unique<std::u16string>(std::move(text))).first;
  }
  return it->second->data();
}

int _wputenv(const WCHAR* assignment) {
  if (CrtFault("_wputenv")) return -1;
  if (!assignment) {
    errno = EINVAL;
    return -1;
  }
  std::u16string text(assignment);
  size_t equals = text.find(u'=');
  if (equals == std::u16string::npos || equals == 0) {
    errno = EINVAL;
    return -1;
  }
  std::string name, value;
  if (!w32::HostText(text.data(), equals, true, &name) ||
      !w32::HostText(text.data() + equals + 1, text.size() - equals - 1, true, &value)) {
    errno = EINVAL;
    return -1;
  }

  std::lock_guard<std::mutex> guard(g_lock);
  // setenv and unsetenv copy the text, unlike POSIX putenv, which would keep our buffer.
  int result = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
  return result == 0 ? 0 : -1;
}
