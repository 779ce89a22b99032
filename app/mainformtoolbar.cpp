// TMainForm: the tool bar's buttons, server lists and indicators, the splitter with the tree it folds, and the pictures they show.
#include <cmath>
#include <cstdint>
#include <vector>

#include "mainform.h"
#include "norvane_cfg.h"

namespace {

/// "Version 6.5.0" is what the window has always shown.
const XCHAR kVersion[] = u"Version 6.5.0";
/// The widest the origins' panel may be dragged.
constexpr int kTreeWidthLimit = 450;

typedef std::vector<std::uint32_t> PIXELS;

std::uint32_t Argb(TColor color) {
  return 0xFF000000u | (static_cast<std::uint32_t>(ColorRed(color)) << 16) |
         (static_cast<std::uint32_t>(ColorGreen(color)) << 8) | ColorBlue(color);
}

/// A round lamp of `size` pixels in `color`, with a dark ring and a light spot, on a clear
/// background: the internet indicator's three states.
PIXELS Lamp(int size, TColor color) {
  PIXELS pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  double centre = (size - 1) / 2.0;
  double radius = size / 2.0 - 2;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double distance = std::hypot(x - centre, y - centre);
      if (distance > radius) continue;
      std::uint32_t pixel = Argb(color);
      if (distance > radius - 3) {
        pixel = Argb(clBlack);
      } else if (std::hypot(x - centre + radius / 3, y - centre + radius / 3) < radius / 4) {
        pixel = Argb(clWhite);
      }
      pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] = pixel;
    }
  }
  return pixels;
}

/// A triangle of `size` pixels pointing left (the tree is shown: a click folds it) or right.
PIXELS Arrow(int size, bool left) {
  PIXELS pixels(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  int margin = size / 4;
  for (int y = margin; y < size - margin; y++) {
    // The tip is in the middle row; each row away from it is one pixel shorter at the tip.
    int reach = (size / 2 - margin) - std::abs(y - size / 2);
    for (int x = 0; x <= reach * 2 && x < size - 2 * margin; x++) {
      int column = left ? size - margin - 1 - x : margin + x;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(column)] = Argb(clNavy);
    }
  }
  return pixels;
}

}  // namespace

void TMainForm::CreateToolbarControls() {
  // The splitter stands right of the origins' panel and resizes it.
  SplitterIPFilter = new TSplitter(this);
  SplitterIPFilter->SetParent(this);
  SplitterIPFilter->SetWidth(4);
  SplitterIPFilter->SetAlign(alLeft);
  SplitterIPFilter->OnMoved = [this](TObject* sender) { SplitterIPFilterMoved(sender); };
  SplitterIPFilter->Show();

  // Left end of the tool bar: the tree's switch and the version.
  IPFilterImageList = new TImageList(this);
  IPFilterImageList->SetSize(32, 32);
  IPFilterImageList->Add(Arrow(32, true));
  IPFilterImageList->Add(Arrow(32, false));
  IPFilterImage = new TImage(this);
  IPFilterImage->SetParent(ToolbarPanel);
  IPFilterImage->SetBounds(8, 8, 32, 32);
  IPFilterImage->OnClick = [this](TObject* sender) { IPFilterImageClick(sender); };
  IPFilterImage->Show();
  IPFilterLabel = new TLabel(this);
  IPFilterLabel->SetParent(ToolbarPanel);
  IPFilterLabel->SetBounds(46, 16, 90, 16);
  IPFilterLabel->SetCaption(u"IP Filter");
  IPFilterLabel->Show();
  VersionLabel = new TLabel(this);
  VersionLabel->SetParent(ToolbarPanel);
  VersionLabel->SetBounds(8, 118, 130, 16);
  VersionLabel->Show();

  // The internet indicator.
  InternetImageList = new TImageList(this);
  InternetImageList->SetSize(64, 64);
  InternetImageList->Add(Lamp(64, clGray));
  InternetImageList->Add(Lamp(64, clYellow));
  InternetImageList->Add(Lamp(64, clLime));
  InternetPanel = new TPanel(this);
  InternetPanel->SetParent(ToolbarPanel);
  InternetPanel->SetBounds(448, 4, 84, 134);
  InternetPanel->SetBevelOuter(bvLowered);
  InternetPanel->Show();
  InternetImage = new TImage(this);
  InternetImage->SetParent(InternetPanel);
  InternetImage->SetBounds(10, 10, 64, 64);
  InternetImage->Show();
  InternetLabel = new TLabel(this);
  InternetLabel->SetParent(InternetPanel);
  InternetLabel->SetBounds(4, 84, 76, 16);
  InternetLabel->SetCaption(u"Internet");
  InternetLabel->Show();

  // The buttons, two columns; Run and Stop share a place, and one of them shows at a time.
  struct BUTTON {
    TBitBtn** button;
    const XCHAR* caption;
    int left;
    int top;
    void (TMainForm::*handler)(TObject*);
  };
  const BUTTON buttons[] = {
      {&ButtonClear, u"Clear", 540, 8, &TMainForm::ButtonClearClick},
      {&ButtonRun, u"Run", 540, 40, &TMainForm::ButtonStopClick},
      {&ButtonStop, u"Stop", 630, 40, &TMainForm::ButtonStopClick},
      {&ButtonSave, u"Save", 630, 8, &TMainForm::ButtonSaveClick},
      {&ButtonMinimize, u"Minimize", 540, 72, &TMainForm::ButtonMinimizeClick},
      {&ButtonExit, u"Exit", 630, 72, &TMainForm::ButtonExitClick},
      {&ButtonDNSUpdate, u"DynDNS", 540, 104, &TMainForm::ButtonDNSUpdateClick},
      {&ButtonCopy, u"Copy", 630, 104, &TMainForm::ButtonCopyClick},
  };
  for (const BUTTON& entry : buttons) {
    TBitBtn* button = new TBitBtn(this);
    button->SetParent(ToolbarPanel);
    button->SetBounds(entry.left, entry.top, 84, 28);
    button->SetCaption(entry.caption);
    auto handler = entry.handler;
    button->OnClick = [this, handler](TObject* sender) { (this->*handler)(sender); };
    button->Show();
    *entry.button = button;
  }
  ButtonCopy->Hide();

  // The server lists.
  ServerPanel = new TPanel(this);
  ServerPanel->SetParent(ToolbarPanel);
  ServerPanel->SetBounds(724, 4, 172, 134);
  ServerPanel->SetBevelOuter(bvLowered);
  ServerPanel->Show();
  ServerUDPLabel = new TLabel(this);
  ServerUDPLabel->SetParent(ServerPanel);
  ServerUDPLabel->SetBounds(6, 6, 160, 16);
  ServerUDPLabel->Show();
  ServerIPComboBox = new TComboBox(this);
  ServerIPComboBox->SetParent(ServerPanel);
  ServerIPComboBox->SetBounds(6, 24, 160, 24);
  ServerIPComboBox->OnChange = [this](TObject* sender) { ServerIPComboBoxChange(sender); };
  ServerIPComboBox->Show();
  ServerUARTLabel = new TLabel(this);
  ServerUARTLabel->SetParent(ServerPanel);
  ServerUARTLabel->SetBounds(6, 72, 160, 16);
  ServerUARTLabel->Show();
  ServerUARTComboBox = new TComboBox(this);
  ServerUARTComboBox->SetParent(ServerPanel);
  ServerUARTComboBox->SetBounds(6, 90, 160, 24);
  ServerUARTComboBox->OnChange = [this](TObject* sender) { ServerUARTComboBoxChange(sender); };
  ServerUARTComboBox->Show();

  // What the constructor does once the controls exist.
  queue.SetRunning(true);
  SetRunButtons(true);
  ButtonStop->SetBounds(ButtonRun->GetLeft(), ButtonRun->GetTop(), ButtonRun->GetWidth(), ButtonRun->GetHeight());
  VersionLabel->SetCaption(kVersion);
}

void TMainForm::IPFilterImageClick(TObject*) {
  if (!cfg) return;
  // The server list keeps its own width: it lies in the tool bar, not in the panel.
  if (SplitterIPFilter->GetLeft() != 0) {
    SplitterIPFilter->SetLeft(0);
    OriginsPanel->SetWidth(0);
    cfg->SetIsTreeVisible(false);
  } else {
    SplitterIPFilter->SetLeft(cfg->GetTreeWidth());
    OriginsPanel->SetWidth(cfg->GetTreeWidth());
    cfg->SetIsTreeVisible(true);
  }
  UpdateIPFilterImage();
}

void TMainForm::SplitterIPFilterMoved(TObject*) {
  int position = SplitterIPFilter->GetLeft();
  if (position > kTreeWidthLimit) position = kTreeWidthLimit;
  if (position < 0) position = 0;
  SplitterIPFilter->SetLeft(position);
  OriginsPanel->SetWidth(position);
  // A folded tree keeps the width it is unfolded to.
  if (position != 0 && cfg) cfg->SetTreeWidth(position);
  UpdateIPFilterImage();
}

void TMainForm::UpdateIPFilterImage() {
  IPFilterImageList->GetBitmap(SplitterIPFilter->GetLeft() != 0 ? 0 : 1, IPFilterImage);
}

void TMainForm::EnableButtons(bool enabled) {
  ButtonClear->SetEnabled(enabled);
  ButtonStop->SetEnabled(enabled);
  ButtonExit->SetEnabled(enabled);
  ButtonMinimize->SetEnabled(enabled);
  ButtonRun->SetEnabled(enabled);
  ButtonCopy->SetEnabled(enabled);
  ButtonSave->SetEnabled(enabled);
  if (cfg && cfg->IsDynDNSChangeAvailable()) ButtonDNSUpdate->SetEnabled(enabled);
}

void TMainForm::SetRunButtons(bool running) {
  ButtonStop->SetVisible(running);
  ButtonRun->SetVisible(!running);
}

void TMainForm::ButtonMinimizeClick(TObject*) {
  if (Application) Application->Minimize();
}

void TMainForm::ButtonExitClick(TObject*) { Close(); }

void TMainForm::ButtonCopyClick(TObject*) {
  ORIGIN* origin = GetSelectedOrigin();
  if (origin && origin->page) origin->page->CopyToClipboard();
}
