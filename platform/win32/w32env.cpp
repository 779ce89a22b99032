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

// An injected fault on the environment calls. Windows' library reports only two errnos from
// them, ENOMEM and EINVAL, so every code the common table maps to another errno is EINVAL here.
bool EnvFault(const char* operation) {
  if (!w32::CrtFault(operation)) return false;
  if (errno != ENOMEM) errno = EINVAL;
  return true;
}

}  // namespace

WCHAR* _wgetenv(const WCHAR* name) {
  if (EnvFault("_wgetenv")) return nullptr;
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
  if (EnvFault("_wputenv")) return -1;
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
