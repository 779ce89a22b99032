// TMainForm: the queue drain, the routing of lines to origins and their display with prefixes, time marks, colours and filters.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "diostream.h"
#include "diostreamudp.h"
#include "displayline.h"
#include "mainform.h"
#include "norvane_cfg.h"
#include "tracepacket.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xmutex.h"
#include "xstring.h"

void TMainForm::CreateDisplayControls() {
  PanelLevelFilter = new TPanel(this);
  PanelLevelFilter->SetParent(ToolbarPanel);
  PanelLevelFilter->SetBounds(150, 4, 120, 134);
  PanelLevelFilter->OnClick = [this](TObject* sender) { PanelLevelFilterClick(sender); };
  PanelLevelFilter->Show();

  struct {
    TCheckBox** box;
    const char16_t* caption;
    void (TMainForm::*handler)(TObject*);
  } levels[] = {
      {&CheckLevelFilterBlack, u"0 - Black", &TMainForm::CheckLevelFilterBlackClick},
      {&CheckLevelFilterBlue, u"1 - Blue", &TMainForm::CheckLevelFilterBlueClick},
      {&CheckLevelFilterGreen, u"2 - Green", &TMainForm::CheckLevelFilterGreenClick},
      {&CheckLevelFilterPurple, u"3 - Purple", &TMainForm::CheckLevelFilterPurpleClick},
      {&CheckLevelFilterRed, u"4 - Red", &TMainForm::CheckLevelFilterRedClick},
      {&CheckLevelFilterGray, u"5 - Gray", &TMainForm::CheckLevelFilterGrayClick},
  };
  int top = 16;
  for (auto& level : levels) {
    TCheckBox* box = new TCheckBox(this);
    box->SetParent(PanelLevelFilter);
    box->SetBounds(8, top, 104, 18);
    box->SetCaption(level.caption);
    auto handler = level.handler;
    box->OnClick = [this, handler](TObject* sender) { (this->*handler)(sender); };
    box->Show();
    *level.box = box;
    top += 19;
  }

  struct {
    TCheckBox** box;
    const char16_t* caption;
    int top;
    void (TMainForm::*handler)(TObject*);
  } options[] = {
      {&FilterCheckBox, u"Enable text filter", 8, &TMainForm::FilterCheckBoxClick},
      {&AddTimeMarkCheckBox, u"Add time mark", 62, &TMainForm::AddTimeMarkCheckBoxClick},
      {&TextTracingCheckBox, u"Text tracing", 84, &TMainForm::TextTracingCheckBoxClick},
      {&ShowIPsCheckBox, u"Show IPs", 106, &TMainForm::ShowIPsCheckBoxClick},
  };
  for (auto& option : options) {
    TCheckBox* box = new TCheckBox(this);
    box->SetParent(ToolbarPanel);
    box->SetBounds(280, option.top, 160, 20);
    box->SetCaption(option.caption);
    auto handler = option.handler;
    box->OnClick = [this, handler](TObject* sender) { (this->*handler)(sender); };
    box->Show();
    *option.box = box;
  }

  FilterEdit = new TEdit(this);
  FilterEdit->SetParent(ToolbarPanel);
  FilterEdit->SetBounds(280, 32, 160, 22);
  FilterEdit->Show();

  // The fill gauges of the two input buffers, vertical, under their labels.
  BufferStatusPanel = new TPanel(this);
  BufferStatusPanel->SetParent(ToolbarPanel);
  BufferStatusPanel->SetBounds(900, 4, 70, 134);
  BufferStatusPanel->Show();
  struct {
    TLabel** label;
    TProgressBar** gauge;
    const char16_t* caption;
    int left;
  } gauges[] = {{&UDPBufferStatusLabel, &UDPBufferStatusProgressBar, u"UDP ", 6},
                {&UARTBufferStatusLabel, &UARTBufferStatusProgressBar, u"UART", 38}};
  for (auto& entry : gauges) {
    TLabel* label = new TLabel(this);
    label->SetParent(BufferStatusPanel);
    label->SetBounds(entry.left, 4, 30, 16);
    label->SetCaption(entry.caption);
    label->Show();
    *entry.label = label;
    TProgressBar* gauge = new TProgressBar(this);
    gauge->SetParent(BufferStatusPanel);
    gauge->SetBounds(entry.left + 4, 22, 18, 106);
    gauge->SetOrientation(pbVertical);
    gauge->SetRange(0, 100);
    gauge->Show();
    *entry.gauge = gauge;
  }

  // The drain's two timers start disabled; the start-up enables them.
  AddDBMsgTimer = new TTimer(this);
  AddDBMsgTimer->SetEnabled(false);
  AddDBMsgTimer->SetInterval(1);
  AddDBMsgTimer->OnTimer = [this](TObject* sender) { AddDBMsgTimerTimer(sender); };
  IdleDrainTimer = new TTimer(this);
  IdleDrainTimer->SetEnabled(false);
  IdleDrainTimer->SetInterval(MAINFORM_IDLETICKINTERVAL);
  IdleDrainTimer->OnTimer = [this](TObject* sender) { IdleDrainTimerTimer(sender); };
}

// ---------------------------------------------------------------------------------------------
// Drain and routing

void TMainForm::AddDBMsgTimerTimer(TObject* sender) {
  (void)sender;
  ProcessDBGMessages();
  // A thousand empty ticks a second would cost a few percent of a core while nothing
  // arrives: the timer stops until the slow tick finds something or a window message's line
  // wakes it (readers never wake it).
  if (drainworked)
    drainidleticks = 0;
  else if (++drainidleticks >= MAINFORM_DRAINIDLETICKS)
    StopIdleDrain();
}

void TMainForm::IdleDrainTimerTimer(TObject* sender) {
  (void)sender;
  if (AddDBMsgTimer && AddDBMsgTimer->GetEnabled()) return;
  ProcessDBGMessages();
  if (drainworked) StartDrain();
}

void TMainForm::StopIdleDrain() {
  if (!AddDBMsgTimer || !isdrainwakeable) return;
  AddDBMsgTimer->SetEnabled(false);
  isdrainidle.store(true);
  // A line queued or a bad packet counted since the last tick is drained now, not at the next
  // slow tick (a window message's line that came before the flag was up found no one to wake).
  if (queue.IsQueued() || nbadpackets.load() != badpacketline.GetWritten()) {
    isdrainidle.store(false);
    StartDrain();
  }
}

void TMainForm::StartDrain() {
  if (!AddDBMsgTimer || !isdrainwakeable) return;
  isdrainidle.store(false);
  drainidleticks = 0;
  AddDBMsgTimer->SetEnabled(true);
}

void TMainForm::WakeDrain() {
  // Only the GUI thread starts the timer at once (a window message's line). A reader's line is
  // found by the slow tick within its interval: a call posted from the reader's thread would
  // hand a closure across threads that the thread checkers cannot see ordered.
  if (!TThread::IsMainThread()) return;
  if (!isdrainidle.load() || !isdrainidle.exchange(false)) return;
  StartDrain();
}

void TMainForm::SetClock(std::function<std::chrono::steady_clock::time_point()> newclock) { clock = std::move(newclock); }

std::chrono::steady_clock::time_point TMainForm::Now() const {
  return clock ? clock() : std::chrono::steady_clock::now();
}

int TMainForm::GetBufferGauge(XDWORD size) {
  XQWORD kb = size / 1024;
  XQWORD position = kb * 100 / 1024;
  return position > 100 ? 100 : static_cast<int>(position);
}

static_assert(MAINFORM_BUFFERPURGESIZE == TRACEPACKET_STREAMSIZELIMIT,
              "the decoder gives up on sizes that the purge would never let complete");

bool TMainForm::CheckInputBuffer(DIOSTREAM* stream, TProgressBar* gauge, const XCHAR* overflowline,
                                 MAINFORM_PURGELINE& purgeline, bool& locked) {
  XBUFFER* buffer = stream ? stream->GetInXBuffer() : nullptr;
  if (!buffer) return false;
  XDWORD size = buffer->GetSize();
  bool moved = false;
  if (gauge) {
    int position = GetBufferGauge(size);
    moved = gauge->GetPosition() != position;
    gauge->SetPosition(position);
  }
  if (size < MAINFORM_BUFFERPURGESIZE) return moved;
  // The purge throws the queue away with the buffer: from here on the drain holds the queue.
  if (!locked) locked = queue.Lock();
  // Packets that straddle the purge are lost; the decoder finds the next magic number. The
  // storage stays for the bytes that keep coming.
  buffer->Clear(MAINFORM_BUFFERPURGESIZE, true);
  ShowPurgeLine(overflowline, purgeline.Purged(Now()));
  if (locked) DeleteAllDBGMessages();
  return true;
}

void TMainForm::ShowPurgeLine(const XCHAR* overflowline, XDWORD purges) {
  if (!purges) return;
  if (purges == 1)
    AddStatusLine(u"%s", overflowline);
  else
    AddStatusLine(u"%s%d times.", overflowline, static_cast<int>(purges));
}

XDWORD MAINFORM_PURGELINE::Purged(std::chrono::steady_clock::time_point now) {
  pending++;
  return GetDue(now);
}

XDWORD MAINFORM_PURGELINE::GetDue(std::chrono::steady_clock::time_point now) {
  if (!pending || (haswritten && now - writtenat < MAINFORM_PURGELINEINTERVAL)) return 0;
  XDWORD purges = pending;
  pending = 0;
  haswritten = true;
  writtenat = now;
  return purges;
}

bool MAINFORM_LOSSLINE::IsDue(XDWORD count) {
  if (count == written) return false;
  auto now = std::chrono::steady_clock::now();
  if (haswritten && now - writtenat < std::chrono::seconds(1)) return false;
  haswritten = true;
  writtenat = now;
  written = count;
  return true;
}

void MAINFORM_LOSSLINE::Reset() {
  written = 0;
  haswritten = false;
}

void TMainForm::CheckUDPLoss() {
  auto* stream = dynamic_cast<DIOSTREAMUDP*>(udpstream);
  if (!stream) return;
  XDWORD oversized = stream->GetNOversizedDatagrams();
  XDWORD dropped = stream->GetNDroppedDatagrams();
  // At most one line a second, however many datagrams go: the next tick after that tells.
  if (!udploss.IsDue(oversized + dropped)) {
    if (oversized + dropped != udploss.GetWritten()) drainworked = true;
    return;
  }
  AddStatusLine(u"UDP input lost %d datagrams (%d too long).", static_cast<int>(oversized + dropped),
                static_cast<int>(oversized));
}

void TMainForm::ResetUDPLoss() { udploss.Reset(); }

void TMainForm::ProcessDBGMessages() {
  drainworked = false;
  if (!queue.GetMutex()) return;
  CheckPacketErrors();
  // A count whose line waits for its second keeps the drain going, so the line comes on time.
  if (nbadpackets.load() != badpacketline.GetWritten()) drainworked = true;
  // The queue is locked only when there is something to take from it or to purge: a tick with
  // nothing to do moves the gauges and returns.
  bool locked = false;
  const XCHAR* udpline = u"Buffer UDP messages overlapped: Buffers deleted! ";
  const XCHAR* uartline = u"Buffer UART messages overlapped: Buffers deleted! ";
  if (isudpopen) {
    if (CheckInputBuffer(udpstream, UDPBufferStatusProgressBar, udpline, udppurgeline, locked)) drainworked = true;
    // Datagrams the stream could not take (too long, or dropped by the system for want of
    // room) would otherwise be lost without a word.
    CheckUDPLoss();
  }
  CheckUARTLost();
  if (isuartopen && CheckInputBuffer(uartstream, UARTBufferStatusProgressBar, uartline, uartpurgeline, locked))
    drainworked = true;
  // Purges counted since the last line are told once their interval is over, also when the
  // purges have stopped.
  const std::chrono::steady_clock::time_point now = Now();
  ShowPurgeLine(udpline, udppurgeline.GetDue(now));
  ShowPurgeLine(uartline, uartpurgeline.GetDue(now));
  if (!locked) {
    if (!queue.IsQueued()) return;
    locked = queue.Lock();
    if (!locked) return;
  }
  drainworked = true;
  XVECTOR<DBGMESSAGE*>& messages = queue.GetMessages();
  for (XDWORD c = 0; c < messages.GetSize(); c++) {
    DBGMESSAGE* message = messages.GetUnchecked(c);
    if (!message) break;
    if (queue.IsRunning()) RouteDBGMessage(message);
  }
  DeleteAllDBGMessages();
  queue.UnLock();
}

void TMainForm::RouteDBGMessage(DBGMESSAGE* message) {
  router.Route(message, uartorigin, localnointernetorigin, originsmutex, *this);
}

ORIGIN* TMainForm::CreateRoutedOrigin(XDWORD publicip, XDWORD localip) {
  ORIGIN* origin = CreateIPOrigin(publicip, localip);
  if (!origin) return nullptr;
  AddOrigin(origin);
  return origin;
}

void TMainForm::ShowRoutedMessage(ORIGIN* origin, DBGMESSAGE* message) { ShowDBGMessage(origin, message); }

void TMainForm::ShowRoutingLine(const XSTRING& line) { AddStatusLine(u"%s", line.Get()); }

// ---------------------------------------------------------------------------------------------
// One line on one page

bool TMainForm::IsLevelActive(XBYTE level) { return cfg && DISPLAYLINE::IsLevelActive(level, cfg->GetLevelFilter()); }

bool TMainForm::ShowDBGMessage(ORIGIN* origin, DBGMESSAGE* message) {
  if (!origin || !message || !timemark || !cfg) return false;
  TRichEdit* page = origin->page;
  if (!page) return false;

  if (message->level && !IsLevelActive(DISPLAYLINE::GetLevel(message->level))) return false;
  const TColor color = message->level ? DISPLAYLINE::GetColor(message->level) : clBlack;

  // The line is built before the limits are looked at, so that they count it.
  DISPLAYLINE_PREFIX prefix = DISPLAYLINE_PREFIX::NONE;
  if (cfg->IsShowIPs()) {
    TTreeNode* rootnode = rootorigin ? rootorigin->node : nullptr;
    if (origin == rootorigin)
      prefix = DISPLAYLINE_PREFIX::BOTH;
    else if (rootnode && origin->node && origin->node->GetParent() == rootnode)
      prefix = DISPLAYLINE_PREFIX::LOCAL;
  }
  // The moment of display, not the sender's date-time.
  if (cfg->IsAddTimeMark()) timemark->Read();
  const std::u16string& line = displayline.Build(*message, prefix, cfg->IsAddTimeMark() ? timemark : nullptr);

  page->GetSelAttributes()->SetColor(color);

  // Only a text filter that is on needs the line as an XSTRING for its search.
  if (FilterCheckBox && FilterCheckBox->GetChecked() && FilterEdit && !FilterEdit->GetText().empty()) {
    XSTRING filtered;
    filtered.Set(line.data(), static_cast<XDWORD>(line.size()));
    if (!CheckFilterLine(filtered)) return true;
  }

  // Only a line that is appended counts against the limits: one that the filters hide leaves
  // the pages as they are. A page that this line and its break would take past its limit is
  // cleared before it; the limit lies below the page's own maximum.
  if (page->GetTextLen() + static_cast<long long>(line.size()) + 2 > GetPageClearLimit(cfg->GetMaxTextSize()))
    ClearPageForLimit(origin);
  CutToPage(origin);
  MakeRoomInPages(static_cast<long long>(line.size()) + 2);

  page->GetLines()->Add(line);
  pagesbudget.SetLength(origin, page->GetTextLen(), true);
  if (cfg->IsTextTracing()) {
    page->SetSelStart(page->GetTextLen());
    page->ScrollCaret();
  }
  return true;
}

bool TMainForm::CheckFilterLine(const XSTRING& line) {
  if (!FilterCheckBox || !FilterCheckBox->GetChecked() || !FilterEdit) return true;
  return DISPLAYLINE::PassesFilter(line, FilterEdit->GetText().c_str());
}

// ---------------------------------------------------------------------------------------------
// Filters and options

void TMainForm::SetLevelFilterBit(TCheckBox* box, XBYTE bit) {
  if (!box || !cfg) return;
  int levelfilter = cfg->GetLevelFilter();
  if (box->GetChecked())
    levelfilter |= bit;
  else
    levelfilter &= ~static_cast<int>(bit);
  cfg->SetLevelFilter(levelfilter);
}

void TMainForm::UpdateLevelFilterCheckBoxes() {
  if (!cfg) return;
  TCheckBox* boxes[DISPLAYLINE_LEVELS] = {CheckLevelFilterBlack, CheckLevelFilterBlue, CheckLevelFilterGreen,
                                   CheckLevelFilterPurple, CheckLevelFilterRed, CheckLevelFilterGray};
  // Each box runs its handler when its state changes, which sets its bit as it already is.
  int levelfilter = cfg->GetLevelFilter();
  for (XBYTE c = 0; c < DISPLAYLINE_LEVELS; c++) {
    if (boxes[c]) boxes[c]->SetChecked((levelfilter & DISPLAYLINE::GetLevelBit(c)) != 0);
  }
}

void TMainForm::CheckLevelFilterBlackClick(TObject*) { SetLevelFilterBit(CheckLevelFilterBlack, DISPLAYLINE::GetLevelBit(0)); }
void TMainForm::CheckLevelFilterBlueClick(TObject*) { SetLevelFilterBit(CheckLevelFilterBlue, DISPLAYLINE::GetLevelBit(1)); }
void TMainForm::CheckLevelFilterGreenClick(TObject*) { SetLevelFilterBit(CheckLevelFilterGreen, DISPLAYLINE::GetLevelBit(2)); }
void TMainForm::CheckLevelFilterPurpleClick(TObject*) { SetLevelFilterBit(CheckLevelFilterPurple, DISPLAYLINE::GetLevelBit(3)); }
void TMainForm::CheckLevelFilterRedClick(TObject*) { SetLevelFilterBit(CheckLevelFilterRed, DISPLAYLINE::GetLevelBit(4)); }
void TMainForm::CheckLevelFilterGrayClick(TObject*) { SetLevelFilterBit(CheckLevelFilterGray, DISPLAYLINE::GetLevelBit(5)); }

void TMainForm::PanelLevelFilterClick(TObject*) {
  // One toggle for the whole process: the first click switches every level off, the next on.
  static bool allon = false;
  if (cfg) cfg->SetLevelFilter(allon ? 255 : 0);
  UpdateLevelFilterCheckBoxes();
  allon = !allon;
}

bool TMainForm::ShowTextFilterStatus() {
  if (FilterCheckBox && FilterCheckBox->GetChecked())
    AddStatusLine(u"Activated filter with \"%s\".", FilterEdit ? FilterEdit->GetText().c_str() : u"");
  else
    AddStatusLine(u"Deactivated filter.");
  return true;
}

void TMainForm::FilterCheckBoxClick(TObject*) {
  ShowTextFilterStatus();
  if (cfg && FilterCheckBox) cfg->SetIsTextFilterActive(FilterCheckBox->GetChecked());
}

void TMainForm::AddTimeMarkCheckBoxClick(TObject*) {
  if (cfg && AddTimeMarkCheckBox) cfg->SetIsAddTimeMark(AddTimeMarkCheckBox->GetChecked());
}

void TMainForm::TextTracingCheckBoxClick(TObject*) {
  if (cfg && TextTracingCheckBox) cfg->SetIsTextTracing(TextTracingCheckBox->GetChecked());
}

void TMainForm::ShowIPsCheckBoxClick(TObject*) {
  if (cfg && ShowIPsCheckBox) cfg->SetIsShowIPs(ShowIPsCheckBox->GetChecked());
}
