// XWINDOWSSYSTEM: the Windows kind of XSYSTEM.
#pragma once

#include "xsystem.h"

/// Answers from the platform: hardware type 1, the version's platform id, physical memory,
/// and shut-down through the shut-down privilege.
class XWINDOWSSYSTEM : public XSYSTEM {
 public:
  XWINDOWSSYSTEM() { Clean(); }
  ~XWINDOWSSYSTEM() override { Clean(); }

  signed char GetTypeHardware(int* revision = nullptr) override;
  XWORD GetSO() override;
  /// The user's language: the English name the platform gives it, looked up in the language table.
  int GetLanguage() override;
  bool GetMemoryInfo(int& total, int& free) override;
  bool ShutDown(XBYTE type) override;

 private:
  void Clean() {}
};
