// XSYSTEM: the process-wide service that reports facts about the machine.
#pragma once

#include "xbase.h"
#include "xinstance.h"
#include "xstring.h"

/// Facts about the machine (hardware type, operating-system code, language, memory),
/// environment variables and shut-down. The base knows nothing and reports failure; a
/// platform kind installed at start-up answers.
class XSYSTEM : public XPROCESSINSTANCE<XSYSTEM> {
 public:
  XSYSTEM();
  virtual ~XSYSTEM();


  /// Hardware type (0 to 10 distinguished; 0, 3 and 7 store numbers big-endian). The base
  /// gives 0 and leaves `revision` untouched.
  virtual signed char GetTypeHardware(int* revision = nullptr);
  /// Operating-system code (0x100, 0x102, 0x103); 0 in the base.
  virtual XWORD GetSO();
  /// The user's language as an id of the language table; 0 when unknown.
  virtual int GetLanguage();
  /// The information text (the member itself; it stays empty).
  virtual XSTRING* GetInfoText();
  /// Physical memory in KiB; the base sets both to 0 and gives false.
  virtual bool GetMemoryInfo(int& total, int& free);
  /// The variable's text; the base gives an empty text.
  virtual XCHAR* GetEnvironmentVariable(const XCHAR* name);
  virtual bool SetEnvironmentVariable(const XCHAR* name, const XCHAR* value);
  virtual bool DelEnvironmentVariable(const XCHAR* name);
  /// 1 reboot, 5 log off, 8 power off; false in the base.
  virtual bool ShutDown(XBYTE type);

  /// False for the big-endian hardware types 0, 3 and 7, true for every other type.
  bool HardwareUseLittleEndian();

  XSYSTEM(const XSYSTEM&) = delete;
  XSYSTEM& operator=(const XSYSTEM&) = delete;

 private:
  void Clean();

  XSTRING infotext;  ///< no kind fills it

};
