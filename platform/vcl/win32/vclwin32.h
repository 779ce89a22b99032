// Conversions and shared services of the Win32 implementation of the controls, for its own files and tests.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>

#include "vclcontrol.h"
#include "vclfont.h"
#include "vcltypes.h"

/// A message as a control's window receives it; `result` is what the window procedure returns
/// when the control consumed it.
class TNativeEvent {
 public:
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  LRESULT result;
};

namespace vclwin {

// The interface holds a control's window as an opaque pointer: here it is the HWND.
inline HWND H(TNativeControl* native) { return reinterpret_cast<HWND>(native); }
inline TNativeControl* Native(HWND window) { return reinterpret_cast<TNativeControl*>(window); }

inline std::wstring W(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline UnicodeString U(const wchar_t* text, size_t size) { return UnicodeString(text, text + size); }

/// A control's notification (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*) handed back to the child that
/// sent it, as this message plus the original number (the parent gets the original).
constexpr UINT ReflectBase = WM_APP + 0x2000;

/// Makes the process ready for windows: the common controls, the rich edit, the class of our
/// own windows and the hidden window that holds controls without a parent. Called by every
/// control before it makes its window; later calls do nothing.
void EnsureApplication();
/// The class of the windows the controls draw themselves (forms, panels, images, splitters).
const wchar_t* WindowClass();
/// The hidden window that is the parent of controls without one, and that the message loop's
/// queued calls and timers wake.
HWND Parking();
/// A child window of `windowclass` under the parking window, hidden.
HWND CreateChild(const wchar_t* windowclass, DWORD style, DWORD exstyle = 0);
/// Ties `window` to `control`: its messages reach HandleNativeEvent; the control is told
/// when the window is destroyed. Counts windows alive.
void Hook(TControl* control, HWND window);
/// The control of a window made by Hook, or null.
TControl* ControlOf(HWND window);

/// The GDI font of a class-library font, kept as a property of `window` and deleted with it.
void ApplyFont(HWND window, const TFont& font);
/// The brush of the control's colour for its window's background, kept with the window.
HBRUSH BackgroundBrush(HWND window, TColor color);

/// Runs the calls queued by TThread::Queue (on the GUI thread).
void RunQueued();
/// Drops the queued calls whose context is `control`, which is being deleted.
void DropQueued(TControl* control);

}  // namespace vclwin
