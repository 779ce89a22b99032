// TTreeView::CompareTexts: the one order of sorted trees, whichever implementation draws them.
#include <algorithm>

#include "vcltreeview.h"

namespace {
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

int TTreeView::CompareTexts(std::u16string_view a, std::u16string_view b) {
  size_t size = std::min(a.size(), b.size());
  for (size_t c = 0; c < size; c++) {
    char16_t x = Fold(a[c]);
    char16_t y = Fold(b[c]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t c = 0; c < size; c++) {
    if (a[c] != b[c]) return a[c] > b[c] ? -1 : 1;  // 'a' (0x61) before 'A' (0x41)
  }
  return 0;
}
