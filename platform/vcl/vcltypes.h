// The class library's small shared types: colours, alignments, styles, messages and event types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TObject;

/// Text of the class library: UTF-16 code units, as the monitor's own strings hold them.
typedef std::u16string UnicodeString;

/// A colour as the class library holds it: 0x00BBGGRR (red in the low byte).
typedef std::uint32_t TColor;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

/// The colour of red, green and blue parts (each 0 to 255).
constexpr TColor ColorFromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) | (static_cast<TColor>(blue) << 16);
}
constexpr std::uint8_t ColorRed(TColor color) { return static_cast<std::uint8_t>(color & 0xFF); }
constexpr std::uint8_t ColorGreen(TColor color) { return static_cast<std::uint8_t>((color >> 8) & 0xFF); }
constexpr std::uint8_t ColorBlue(TColor color) { return static_cast<std::uint8_t>((color >> 16) & 0xFF); }

/// Where a control places itself inside its parent.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TBorderStyle { bsNone, bsSingle };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };

/// What a form does after its OnClose handler.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

/// Where a form stands when it is first shown.
enum TPosition { poDesigned, poDefault, poScreenCenter };

/// Title-bar buttons of a form, combined as bits.
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
typedef unsigned TBorderIcons;

/// One window message, as a window procedure receives it.
struct TMessage {
  unsigned int Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

/// The numbers of the window messages the controls answer themselves. They are kept in a
/// namespace of their own so that they never meet the platform's macros of the same meaning.
namespace vclmsg {
constexpr unsigned int Activate = 0x0006;  ///< WParam: 0 inactive, 1 active, 2 activated by a click
constexpr unsigned int Close = 0x0010;
/// A block of bytes from another program (see TCopyDataPort); LParam points to a TCopyData,
/// valid while the window procedure runs. The form's own procedure ignores it.
constexpr unsigned int CopyData = 0x004A;
constexpr unsigned int User = 0x0400;
}  // namespace vclmsg

/// The data block of vclmsg::CopyData, laid out as the platform's own record of that message.
struct TCopyData {
  std::uintptr_t dwData = 0;
  std::uint32_t cbData = 0;
  void* lpData = nullptr;
};

/// A window procedure: the control's own one or one that replaces it.
typedef std::function<void(TMessage&)> TWndMethod;

typedef std::function<void(TObject* sender)> TNotifyEvent;
typedef std::function<void(TObject* sender, TCloseAction& action)> TCloseEvent;
/// May change the new width and height; setting `resize` to false refuses the change.
typedef std::function<void(TObject* sender, int& newwidth, int& newheight, bool& resize)> TCanResizeEvent;
/// Runs when the message loop has nothing to do; `done` false asks to be called again at once.
typedef std::function<void(TObject* sender, bool& done)> TIdleEvent;
/// Work handed to the GUI thread.
typedef std::function<void()> TThreadProcedure;
