// XWINDOWSCONSOLE: the Windows kind of XCONSOLE, on the process's console window and standard output.
#pragma once

#include "xconsole.h"

/// Works on the window GetConsoleWindow gives and the screen buffer of the standard output.
/// A process without a console gets false from every window and buffer operation.
class XWINDOWSCONSOLE : public XCONSOLE {
 public:
  XWINDOWSCONSOLE() { Clean(); }
  ~XWINDOWSCONSOLE() override { Clean(); }

  bool GetSize(int& width, int& height) override;
  /// Left = (desktop right - width) / 2, top = (desktop bottom - height) / 2, rounded toward zero.
  bool SetSize(int width, int height) override;
  bool GetSizeText(int& columns, int& rows) override;
  /// A screen buffer of 150 columns by 60 rows (not reported when refused), then the window maximised.
  bool Maximize() override;
  /// A screen buffer of 120 columns by 50 rows (not reported when refused), then the window minimised.
  bool Minimize() override;
  bool Hide() override;
  bool IsHide() override;
  bool UnHide() override;
  /// False for a null or empty text and when the output refuses it.
  bool Print(const XCHAR* text) override;
  /// False while the window is hidden or when the screen buffer cannot be read.
  bool Clear() override;
  /// Key presses are not detected: always false.
  bool KBHit() override;
  int GetChar() override;

 private:
  void Clean() {}
};
