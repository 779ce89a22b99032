// The sandbox on the POSIX stand-in: the registry store in a folder of the process, shut-down refused.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sandboxplatform.h"
#include "w32testseams.h"

namespace {

// Plain data, set before main by the sandbox's set-up: no constructor of this file may run
// after it and clear them.
char g_folder[4096];
pid_t g_owner = 0;

/// Removes the folder at exit, only in the process that made it: a forked child that exits
/// must not take its parent's store away.
void RemoveFolder() {
  if (!g_folder[0] || getpid() != g_owner) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

namespace sandbox {

void SetUpPlatform() {
  w32::RefuseShutDown(true);

  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/norvane-run-XXXXXX";
  if (pattern.size() >= sizeof(g_folder) || !mkdtemp(pattern.data())) {
    // Without a folder of its own the program must not fall back to the user's store.
    std::perror("norvane sandbox: no temporary folder for the registry store");
    std::_Exit(70);
  }
  std::snprintf(g_folder, sizeof(g_folder), "%s", pattern.c_str());
  g_owner = getpid();
  std::atexit(RemoveFolder);
  setenv("NORVANE_REGISTRY", (pattern + "/registry").c_str(), 1);
}

}  // namespace sandbox
