// The monitor's main window for tests, benchmarks and tools: a real window started as the program starts it, in a temporary folder of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mainform.h"
#include "testsupport.h"

namespace testsupport {

/// Leads the window's per-user places (HOME, XDG_DATA_HOME, the COM map NORVANE_COMPORTS)
/// into the folder `dir`, which is the window's root path, and puts them back when it goes.
/// Start makes the window through FormCreate, as the program does; Close closes it. A window
/// not closed is closed by its destructor (TMainForm's); `form` may also be made otherwise.
class MONITORWINDOW {
 public:
  MONITORWINDOW() {
    Keep("HOME", 0);
    Keep("XDG_DATA_HOME", 1);
    Keep("NORVANE_COMPORTS", 2);
    SetEnv("HOME", dir.File("home").c_str());
    SetEnv("XDG_DATA_HOME", dir.File("data").c_str());
    std::filesystem::create_directories(dir.File("comports"));
    SetEnv("NORVANE_COMPORTS", dir.File("comports").c_str());
    Application->Initialize();
  }
  ~MONITORWINDOW() {
    delete form;
    form = nullptr;
    for (int i = 0; i < 3; i++) Restore(i);
  }
  MONITORWINDOW(const MONITORWINDOW&) = delete;
  MONITORWINDOW& operator=(const MONITORWINDOW&) = delete;

  std::string IniPath() const { return dir.File("Norvane.ini"); }

  /// Writes `ini` (unless empty) as the configuration file and starts a window.
  void Start(const std::string& ini) {
    if (!ini.empty()) Spit(IniPath(), ini);
    form = new TMainForm(nullptr);
    form->SetRootPath(Wide(dir.Path()).c_str());
    form->FormCreate(form);
  }

  void Close() {
    TCloseAction action = caFree;
    form->FormClose(form, action);
  }

  TempDir dir;
  TMainForm* form = nullptr;

 private:
  void Keep(const char* name, int slot) {
    names[slot] = name;
    const char* value = std::getenv(name);
    had[slot] = value != nullptr;
    if (value) values[slot] = value;
  }
  void Restore(int slot) {
    if (!names[slot]) return;
    if (had[slot])
      SetEnv(names[slot], values[slot].c_str());
    else
      UnsetEnv(names[slot]);
  }
  const char* names[3] = {nullptr, nullptr, nullptr};
  std::string values[3];
  bool had[3] = {false, false, false};
};

}  // namespace testsupport
