// TFont: the name, height and colour of a control's text.
#pragma once

#include <functional>

#include "vcltypes.h"

/// A font as the class library describes it. A negative height is in pixels (the character
/// height), a positive one in pixels of the whole cell; the size is in points at 96 pixels
/// per inch. The control that owns the font applies every change at once.
class TFont {
 public:
  TFont();
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const UnicodeString& GetName() const { return name; }
  void SetName(std::u16string_view newname);
  int GetHeight() const { return height; }
  void SetHeight(int newheight);
  /// Points, from the height as the class library rounds it (11 pixels give 8 points).
  int GetSize() const;
  void SetSize(int points);
  TColor GetColor() const { return color; }
  void SetColor(TColor newcolor);
  /// Takes name, height and colour of another font.
  void Assign(const TFont& other);

  /// Called after every change; set by the owning control.
  std::function<void()> OnChange;

 private:
  void Clean();
  void Changed();

  UnicodeString name;
  int height;
  TColor color;
};
