// Conversions between the controls' types and Qt's, for the Qt implementation's own files and tests.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "vclcontrol.h"
#include "vclfont.h"
#include "vcltypes.h"

class QEvent;
class QWidget;

namespace vclqt {

// The interface holds a control's widget and its events as opaque types: here they are Qt's.
inline QWidget* Widget(TNativeControl* native) { return reinterpret_cast<QWidget*>(native); }
inline QWidget* Q(TNativeControl* native) { return reinterpret_cast<QWidget*>(native); }
inline TNativeControl* Native(QWidget* widget) { return reinterpret_cast<TNativeControl*>(widget); }
inline QEvent* Event(TNativeEvent* native) { return reinterpret_cast<QEvent*>(native); }
inline TNativeEvent* Native(QEvent* event) { return reinterpret_cast<TNativeEvent*>(event); }

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline UnicodeString FromQString(const QString& text) {
  return UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

inline QColor ToQColor(TColor color) { return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)); }

/// Makes sure the application object is initialised: Qt widgets need it before they exist.
void EnsureApplication();

/// The Qt font of a class-library font. A font name missing on this machine falls back to one
/// of the same kind (fixed-pitch names such as "Courier New" to a monospaced font).
QFont ToQFont(const TFont& font);

}  // namespace vclqt
