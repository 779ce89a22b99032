// TRichEdit on its own Qt view: the widget, its selection, the clipboard, saving through the wide-path open.
#include "vclrichedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "vclqt.h"
#include "vclricheditview.h"
#include "norvane_win32.h"

// ---------------------------------------------------------------------------------------------
// TRichEdit: the widget's part

bool TRichEdit::WriteDocument(std::u16string_view path, const std::string& document) {
  // Through the program's own wide-path open, as every file: a folder name whose host bytes
  // are no UTF-8 reaches the host unchanged (Qt would spell them U+FFFD, another folder).
  const std::u16string zeroended(path);
  FILE* file = _wfopen(zeroended.c_str(), u"wb");
  if (!file) return false;
  const bool written = _fwrite_nolock(document.data(), 1, document.size(), file) == document.size();
  const bool flushed = _fflush_nolock(file) == 0;
  const bool closed = _fclose_nolock(file) == 0;
  return written && flushed && closed;
}

void TRichEdit::ViewSelection(size_t& anchor, size_t& caret) const {
  if (TRichEditView* view = View()) {
    anchor = view->GetAnchor();
    caret = view->GetCaret();
  }
}

// The view draws straight from the control's lines: it keeps none of its own.
void TRichEdit::ViewCleared() {}

// ---------------------------------------------------------------------------------------------
// TRichEdit: the control and its view

// The widget is made when the control is first shown (or placed, drawn, asked for): a window
// may hold thousands of pages that nobody looks at, and each widget costs a great deal more
// than the lines the control keeps itself.
TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner, WIDGETLATER{}), strings(this), selattributes(this) {
  Clean();
  SetScrollBars(scrollbars);
  SetBorderStyle(borderstyle);
  TControl::GetFont()->SetColor(clBlack);
  SetColor(clWhite);
}

TRichEdit::~TRichEdit() {
  if (TRichEditView* view = View()) view->Attach(nullptr);
  Clean();
}

TRichEditView* TRichEdit::View() const { return static_cast<TRichEditView*>(vclqt::Widget(ExistingNative())); }

TNativeControl* TRichEdit::MakeNative() {
  vclqt::EnsureApplication();
  return vclqt::Native(new TRichEditView(this));
}

void TRichEdit::WidgetMade() {
  TRichEditView* view = View();
  if (!view) return;
  SetScrollBars(scrollbars);
  SetBorderStyle(borderstyle);
  view->SetSelection(lateranchor, latercaret);
  if (latercaretrequest) view->NoteCaretRequest();
  latercaretrequest = false;
  view->LookChanged();
  // The new view has not seen the lines yet: it catches up when it is shown.
  viewbehind = true;
}

void TRichEdit::SetSelection(size_t anchor, size_t caret) {
  if (TRichEditView* view = View()) {
    view->SetSelection(anchor, caret);
  } else {
    lateranchor = anchor;
    latercaret = caret;
  }
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: the view

void TRichEdit::ViewChanged() {
  TRichEditView* view = View();
  if (!view) return;
  if (GetVisible())
    view->LinesChanged();
  else
    viewbehind = true;
}

void TRichEdit::Update() {
  if (auto* view = static_cast<TRichEditView*>(vclqt::Widget(GetNative()))) view->Refresh();
  viewbehind = false;
}

int TRichEdit::GetFirstVisibleLine() const { return View() ? View()->GetFirstVisibleLine() : 0; }

// ---------------------------------------------------------------------------------------------
// TRichEdit: clipboard and caret

void TRichEdit::CopyToClipboard() {
  if (GetSelLength() == 0) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto* data = new QMimeData();
  UnicodeString selected = GetSelText();
  QString plain = vclqt::ToQString(selected);
  // The platform's own line end on this clipboard.
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  data->setText(plain);
  std::string rtf = SelectionAsRtf();
  data->setData(QStringLiteral("text/rtf"), QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  clipboard->setMimeData(data);
}

void TRichEdit::ScrollCaret() {
  TRichEditView* view = View();
  if (!view) {
    // Without its widget yet: the view scrolls when it is made and shown.
    latercaretrequest = true;
    viewbehind = true;
    return;
  }
  if (GetVisible()) {
    view->RequestCaretVisible();
  } else {
    // A hidden control's view starts no frame: it scrolls when it is shown again. (A window may
    // hold very many hidden pages, and every running frame timer costs the whole GUI thread.)
    view->NoteCaretRequest();
    viewbehind = true;
  }
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: look

void TRichEdit::SetScrollBars(TScrollStyle value) {
  scrollbars = value;
  if (TRichEditView* view = View()) {
    view->setHorizontalScrollBarPolicy(value == ssHorizontal || value == ssBoth ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(value == ssVertical || value == ssBoth ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
  }
}

void TRichEdit::SetHideSelection(bool value) {
  hideselection = value;
  if (TRichEditView* view = View()) view->LookChanged();
}

void TRichEdit::SetBorderStyle(TBorderStyle value) {
  borderstyle = value;
  if (TRichEditView* view = View()) {
    if (value == bsNone)
      view->setFrameStyle(QFrame::NoFrame);
    else
      view->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
}

void TRichEdit::SetColor(TColor newcolor) {
  TWinControl::SetColor(newcolor);
  if (TRichEditView* view = View()) view->LookChanged();
}

void TRichEdit::FontChanged() {
  TWinControl::FontChanged();
  if (TRichEditView* view = View()) view->LookChanged();
}
