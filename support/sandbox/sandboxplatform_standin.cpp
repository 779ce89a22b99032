// The sandbox on the POSIX stand-in: the registry store in a folder of the process, shut-down refused.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sandboxplatform.h"
#include "w32system.h"

namespace {

std::string g_folder;
pid_t g_owner = 0;

/// Removes the folder at exit, only in the process that made it: a forked child that exits
/// must not take its parent's store away.
void RemoveFolder() {
  if (g_folder.empty() || getpid() != g_owner) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

namespace sandbox {

void SetUpPlatform() {
  w32::RefuseShutDown(true);

  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/norvane-run-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    // Without a folder of its own the program must not fall back to the user's store.
    std::perror("norvane sandbox: no temporary folder for the registry store");
    std::_Exit(70);
  }
  g_folder = pattern;
  g_owner = getpid();
  std::atexit(RemoveFolder);
  setenv("NORVANE_REGISTRY", (g_folder + "/registry").c_str(), 1);
}

}  // namespace sandbox
