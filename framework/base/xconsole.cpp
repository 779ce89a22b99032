// XCONSOLE: the base answers, which have no console to work on.
#include "xconsole.h"

// Both outputs are set to 0 before the false, so a caller that ignores the result still reads
// zeros rather than whatever it passed in.
bool XCONSOLE::GetSize(int& width, int& height) {
  width = 0;
  height = 0;
  return false;
}

bool XCONSOLE::SetSize(int, int) { return false; }

bool XCONSOLE::GetSizeText(int& columns, int& rows) {
  columns = 0;
  rows = 0;
  return false;
}

bool XCONSOLE::Maximize() { return false; }

bool XCONSOLE::Minimize() { return false; }

bool XCONSOLE::Hide() { return false; }

bool XCONSOLE::IsHide() { return false; }

bool XCONSOLE::UnHide() { return false; }

// Only a null text fails; otherwise nothing is written.
bool XCONSOLE::Print(const XCHAR* text) { return text != nullptr; }

bool XCONSOLE::Clear() { return false; }

bool XCONSOLE::KBHit() { return false; }

int XCONSOLE::GetChar() { return 0; }
