// XCONSOLE: the framework's abstract text console (window size and placement, printing, clearing, keys).
#pragma once

#include "xbase.h"

/// A text console. Made and given back only through XFACTORY (CreateConsole, DeleteConsole).
/// The base does nothing: GetSize and GetSizeText give 0 and false, Print is true exactly
/// when a text is given, every other operation gives false or 0.
class XCONSOLE {
 public:
  XCONSOLE() { Clean(); }
  virtual ~XCONSOLE() { Clean(); }

  /// The console window's outer size in pixels.
  virtual bool GetSize(int& width, int& height);
  /// Gives the console window this size in pixels, centred on the desktop.
  virtual bool SetSize(int width, int height);
  /// The visible part of the console's text, in columns and rows.
  virtual bool GetSizeText(int& columns, int& rows);
  virtual bool Maximize();
  virtual bool Minimize();
  virtual bool Hide();
  /// True while there is a console window and it is hidden.
  virtual bool IsHide();
  virtual bool UnHide();
  /// Writes the text to the standard output as it is, nothing added.
  virtual bool Print(const XCHAR* text);
  /// Blanks the whole console and puts the cursor at its top left corner.
  virtual bool Clear();
  /// Whether a key is waiting.
  virtual bool KBHit();
  /// The next key typed, read without echo; waits for one.
  virtual int GetChar();

  XCONSOLE(const XCONSOLE&) = delete;
  XCONSOLE& operator=(const XCONSOLE&) = delete;

 private:
  void Clean() {}
};
