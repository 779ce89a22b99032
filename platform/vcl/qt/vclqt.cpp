// Conversions between the controls' types and Qt's.
#include "vclqt.h"

#include "vclapplication.h"

namespace vclqt {

void EnsureApplication() {
  if (Application) Application->Initialize();
}

QFont ToQFont(const TFont& font) {
  QString family = ToQString(font.GetName());
  QFont qfont(family);
  if (family.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ||
      family.contains(QLatin1String("Mono"), Qt::CaseInsensitive) ||
      family.contains(QLatin1String("Consolas"), Qt::CaseInsensitive)) {
    qfont.setStyleHint(QFont::TypeWriter);
    qfont.setFixedPitch(true);
  }
  int height = font.GetHeight();
  // A negative height is the character height, which is what Qt's pixel size measures.
  if (height != 0) qfont.setPixelSize(height < 0 ? -height : height);
  return qfont;
}

}  // namespace vclqt
