// TPanel, TImage, TProgressBar and TSplitter on Win32 windows: the ones drawn here and comctl32's gauge.
#include "vclimage.h"
#include "vclpanel.h"
#include "vclprogressbar.h"
#include "vclsplitter.h"
#include "vclwin32.h"

using vclwin::H;

// ---------------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner, vclwin::Native(vclwin::CreateChild(vclwin::WindowClass(), WS_CLIPCHILDREN))) {
  Clean();
}

TPanel::~TPanel() { Clean(); }

void TPanel::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  // The panel draws its caption itself in WM_PAINT rather than holding it as window text, so a
  // change only invalidates the window.
  if (GetNative()) InvalidateRect(H(GetNative()), nullptr, TRUE);
}

void TPanel::ApplyBevels() {
  if (GetNative()) InvalidateRect(H(GetNative()), nullptr, TRUE);
}

bool TPanel::HandleNativeEvent(TNativeEvent* event) {
  if (event->msg != WM_PAINT) return TWinControl::HandleNativeEvent(event);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(event->hwnd, &paint);
  RECT client{};
  GetClientRect(event->hwnd, &client);
  // The outer bevel is used when it is set, otherwise the inner one. Only lowered and raised draw
  // an edge: a lowered bevel gives BDR_SUNKENOUTER, a raised one BDR_RAISEDINNER.
  TBevelCut bevel = bevelouter != bvNone ? bevelouter : bevelinner;
  if (bevel == bvLowered || bevel == bvRaised) DrawEdge(dc, &client, bevel == bvLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  if (!caption.empty()) {
    std::wstring text = vclwin::W(caption);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetFont()->GetColor());
    // This is the font that ApplyFont stored as a window property. Without one, the DC's default
    // font draws the caption, and a selected font is swapped back out before EndPaint.
    auto font = reinterpret_cast<HFONT>(GetPropW(event->hwnd, L"NorvaneFont"));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    // DT_VCENTER takes effect only with DT_SINGLELINE, so the caption is centred as one line in
    // the client area.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) SelectObject(dc, old);
  }
  EndPaint(event->hwnd, &paint);
  event->result = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* owner) : TControl(owner, vclwin::Native(vclwin::CreateChild(vclwin::WindowClass(), 0))) {
  Clean();
}

TImage::~TImage() { Clean(); }

void TImage::PictureChanged() {
  if (GetNative()) InvalidateRect(H(GetNative()), nullptr, TRUE);
}

void TImage::Repaint() {
  if (GetNative()) {
    InvalidateRect(H(GetNative()), nullptr, TRUE);
    UpdateWindow(H(GetNative()));
  }
}

bool TImage::HandleNativeEvent(TNativeEvent* event) {
  if (event->msg != WM_PAINT) return TControl::HandleNativeEvent(event);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(event->hwnd, &paint);
  // With no pixels, BeginPaint and EndPaint still validate the region, so WM_PAINT is not sent
  // again and again.
  if (!pixels.empty()) {
    RECT client{};
    GetClientRect(event->hwnd, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picturewidth;
    // A negative height makes a top-down DIB.
    info.bmiHeader.biHeight = -pictureheight;  // rows from the top, as the pixels are given
    info.bmiHeader.biPlanes = 1;
    // The call reads pixels as 32-bit values, picturewidth by pictureheight of them.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The picture is centred. A client 200 wide with a picture 120 wide gives left 40; a picture
    // wider than the client gets a negative offset and is clipped on both sides.
    int left = (client.right - picturewidth) / 2;
    int top = (client.bottom - pictureheight) / 2;
    SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(picturewidth), static_cast<DWORD>(pictureheight), 0, 0, 0,
                      static_cast<UINT>(pictureheight), pixels.data(), &info, DIB_RGB_COLORS);
  }
  EndPaint(event->hwnd, &paint);
  event->result = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TControl(owner, vclwin::Native(vclwin::CreateChild(PROGRESS_CLASSW, 0))) {
  Clean();
  // Apply sends the range and position that Clean reset to the new bar.
  Apply();
}

TProgressBar::~TProgressBar() { Clean(); }

void TProgressBar::SetOrientation(TProgressBarOrientation neworientation) {
  orientation = neworientation;
  if (!GetNative()) return;
  HWND bar = H(GetNative());
  // PBS_VERTICAL is cleared first, so switching back to horizontal removes it.
  LONG style = GetWindowLongW(bar, GWL_STYLE) & ~PBS_VERTICAL;
  if (orientation == pbVertical) style |= PBS_VERTICAL;
  SetWindowLongW(bar, GWL_STYLE, style);
  InvalidateRect(bar, nullptr, TRUE);
}

void TProgressBar::Apply() {
  if (!GetNative()) return;
  // PBM_SETRANGE32 takes full int bounds. The range goes in before the position so the position is
  // not clamped to the old range.
  SendMessageW(H(GetNative()), PBM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
  SendMessageW(H(GetNative()), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// ---------------------------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* owner) : TControl(owner, vclwin::Native(vclwin::CreateChild(vclwin::WindowClass(), 0))) {
  Clean();
}

bool TSplitter::HandleNativeEvent(TNativeEvent* event) {
  switch (event->msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32644))  /* IDC_SIZEWE */);
      // Returning TRUE keeps the default procedure from replacing this sizing cursor with the
      // class cursor.
      event->result = TRUE;
      return true;
    case WM_LBUTTONDOWN: {
      POINT at{static_cast<short>(LOWORD(event->lparam)), static_cast<short>(HIWORD(event->lparam))};
      // Screen coordinates are used because the splitter moves during the drag, and client
      // coordinates would shift under the mouse.
      ClientToScreen(event->hwnd, &at);
      // Capture keeps mouse messages coming when the cursor leaves the narrow splitter.
      SetCapture(event->hwnd);
      dragging = true;
      dragstart = at.x;
      dragleft = GetLeft();
      return true;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!dragging) return false;
      POINT at{static_cast<short>(LOWORD(event->lparam)), static_cast<short>(HIWORD(event->lparam))};
      ClientToScreen(event->hwnd, &at);
      // The new left is the start left plus the mouse's travel: dragleft 100, dragstart 500, x 530
      // gives 130. Both moving and releasing resize.
      ResizeTo(FindResizedControl(), dragleft + at.x - dragstart);
      if (event->msg == WM_LBUTTONUP) {
        dragging = false;
        ReleaseCapture();
        // Moved runs only once the drag has ended and capture is released.
        Moved();
      }
      return true;
    }
    default:
      return TControl::HandleNativeEvent(event);
  }
}
