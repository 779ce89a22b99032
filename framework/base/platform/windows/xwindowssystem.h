// XWINDOWSSYSTEM: the Windows kind of XSYSTEM.
#pragma once

#include "xsystem.h"

/// Answers from the platform: hardware type 1, the version's platform id, physical memory,
/// environment variables (kept also in the registry for the user and for the machine) and
/// shut-down through the shut-down privilege.
class XWINDOWSSYSTEM : public XSYSTEM {
 public:
  XWINDOWSSYSTEM() { Clean(); }
  ~XWINDOWSSYSTEM() override { Clean(); }

  signed char GetTypeHardware(int* revision = nullptr) override;
  XWORD GetSO() override;
  /// The user's language: the English name the platform gives it, looked up in the language table.
  int GetLanguage() override;
  bool GetMemoryInfo(int& total, int& free) override;
  /// The variable's text in the process environment; null when it is not set.
  XCHAR* GetEnvironmentVariable(const XCHAR* name) override;
  /// Sets the variable for the process and writes it to the user's and the machine's
  /// environment keys where they can be opened (an existing REG_EXPAND_SZ stays one). Only
  /// the process change decides the result; a null or empty name, a name holding '=' and a
  /// null value are refused, as they would set a variable other than the one named.
  bool SetEnvironmentVariable(const XCHAR* name, const XCHAR* value) override;
  /// Removes the variable from both environment keys where they open, and from the process;
  /// only the process change decides the result. Names are refused as for Set.
  bool DelEnvironmentVariable(const XCHAR* name) override;
  bool ShutDown(XBYTE type) override;

 private:
  void Clean() {}
};
