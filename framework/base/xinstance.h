// XPROCESSINSTANCE: the install/answer/uninstall protocol shared by the process-wide services.
#pragma once

#include <new>

/// Base of a process-wide service T (the factories, sleep and system services). One instance
/// pointer per T, null at program start. GetInstance with nothing installed installs an
/// object of T itself, whose operations do nothing and report failure.
template <class T>
class XPROCESSINSTANCE {
 public:
  /// True when an instance is installed.
  static bool GetIsInstanced() { return instance != nullptr; }
  /// The installed instance; when none is installed, installs and returns a base object
  /// (null only when that allocation fails).
  static T* GetInstance() {
    if (!instance) instance = new (std::nothrow) T();
    return instance;
  }
  /// Installs `newinstance` (null is refused). A previous instance is not deleted.
  static bool SetInstance(T* newinstance) {
    if (!newinstance) return false;
    instance = newinstance;
    return true;
  }
  /// Deletes the installed instance through its virtual destructor and clears it; false
  /// when none is installed.
  static bool DelInstance() {
    if (!instance) return false;
    delete instance;
    instance = nullptr;
    return true;
  }

 private:
  // Set and cleared by the GUI thread at start-up and close only, while no worker runs.
  static inline T* instance = nullptr;
};
