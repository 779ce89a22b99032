// TFont: font attributes and the point size derived from the pixel height.
#include "vclfont.h"

TFont::TFont() { Clean(); }

TFont::~TFont() { Clean(); }

void TFont::SetName(std::u16string_view newname) {
  name.assign(newname);
  Changed();
}

void TFont::SetHeight(int newheight) {
  height = newheight;
  Changed();
}

int TFont::GetSize() const {
  // Points = pixels x 72 / 96, rounded to the nearest as the platform's MulDiv does.
  int pixels = height < 0 ? -height : height;
  return (pixels * 72 + 48) / 96;
}

void TFont::SetSize(int points) {
  height = -((points * 96 + 36) / 72);
  Changed();
}

void TFont::SetColor(TColor newcolor) {
  color = newcolor;
  Changed();
}

void TFont::Assign(const TFont& other) {
  name = other.name;
  height = other.height;
  color = other.color;
  Changed();
}

void TFont::Clean() {
  name = u"Tahoma";
  height = -11;
  color = clBlack;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}
