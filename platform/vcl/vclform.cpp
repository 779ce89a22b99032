// TForm without a toolkit: caption, guarded resizing, centring, closing and the window procedure.
#include "vclform.h"

#include "vclapplication.h"
#include "vclcopydata.h"

TForm::TForm(TComponent* owner) : TWinControl(owner, NewWindow()) {
  Clean();
  copydataport = new TCopyDataPort(this);
  WindowProc = [this](TMessage& message) { WndProc(message); };
  lastwidth = GetWidth();
  lastheight = GetHeight();
}

TForm::~TForm() {
  // No other program's block reaches a window that is going.
  delete copydataport;
  copydataport = nullptr;
  if (Application) Application->FormDeleted(this);
  Clean();
}

void TForm::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (GetNative()) ShowCaption();
  // A caption that another window of the user already holds leaves this one unreachable, as
  // the platform finds only one window of a caption.
  if (copydataport) copydataport->Listen(caption);
}

bool TForm::CanResize(int& width, int& height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, width, height, resize);
  return resize;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (width != GetWidth() || height != GetHeight()) {
    if (!CanResize(width, height)) {
      width = GetWidth();
      height = GetHeight();
    }
  }
  resizing = true;
  TWinControl::SetBounds(left, top, width, height);
  resizing = false;
  lastwidth = GetWidth();
  lastheight = GetHeight();
}

void TForm::BoundsChanged() {
  if (!resizing && GetNative() && (GetWidth() != lastwidth || GetHeight() != lastheight)) {
    // A size that came from outside (the user dragging the border): the handler may still
    // change it, as it would before the change on the platform.
    int width = GetWidth();
    int height = GetHeight();
    if (!CanResize(width, height)) {
      width = lastwidth;
      height = lastheight;
    }
    if (width != GetWidth() || height != GetHeight()) {
      resizing = true;
      ResizeWindow(width, height);
      resizing = false;
    }
    lastwidth = GetWidth();
    lastheight = GetHeight();
  }
  TWinControl::BoundsChanged();
}

void TForm::SetVisible(bool newvisible) {
  if (newvisible && !shownonce && GetNative()) {
    shownonce = true;
    int left, top, width, height;
    if (position == poScreenCenter && GetWorkArea(left, top, width, height))
      SetBounds(left + (width - GetWidth()) / 2, top + (height - GetHeight()) / 2, GetWidth(), GetHeight());
  }
  TWinControl::SetVisible(newvisible);
  if (newvisible && GetNative()) BringToFront();
}

void TForm::Close() {
  if (closing) return;
  closing = true;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action != caNone) {
    if (Application && Application->GetMainForm() == this) {
      Hide();
      Application->Terminate();
    } else if (action == caMinimize) {
      SetWindowState(wsMinimized);
    } else {
      Hide();
      // Freed at the loop's next turn, as the platform releases a form: its handlers may
      // still be running further up this call.
      if (action == caFree) DeleteLater();
    }
  }
  closing = false;
}

std::intptr_t TForm::Perform(unsigned int msg, std::uintptr_t wparam, std::intptr_t lparam) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wparam;
  message.LParam = lparam;
  if (WindowProc)
    WindowProc(message);
  else
    WndProc(message);
  return message.Result;
}

void TForm::WndProc(TMessage& message) {
  message.Result = 0;
  switch (message.Msg) {
    case vclmsg::Close:
      Close();
      break;
    case vclmsg::Activate:
      if (message.WParam != 0 && OnActivate) OnActivate(this);
      break;
    default:
      break;
  }
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Clean() {
  caption.clear();
  copydataport = nullptr;
  position = poDesigned;
  bordericons = biSystemMenu | biMinimize | biMaximize;
  shownonce = false;
  closing = false;
  resizing = false;
  lastwidth = 0;
  lastheight = 0;
}
