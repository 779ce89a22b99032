// TMainForm: the monitor's main window, its controls and the operations its handlers share.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbgmessage.h"
#include "dbgmessagequeue.h"
#include "displayline.h"
#include "origin.h"
#include "originrouter.h"
#include "pagesbudget.h"
#include "statuslinequeue.h"
#include "vcl.h"
#include "xbase.h"
#include "xvector.h"

class DIOCHECKINTERNETCONNECTION;
class DIOSTREAM;
class DIOSTREAMUARTCONFIG;
class DIOSTREAMUDPCONFIG;
class NORVANE_CFG;
class NORVANE_ORIGINCFG;
class NORVANE_SERVERCFG;
class XDATETIME;
class XMUTEX;
class XSTRING;
class XTHREAD;

/// Characters the status pane holds before it is cleared for the next line.
constexpr int MAINFORM_STATUSPANE_LIMIT = 5120;
/// The configuration's page size (units of 1024 characters) when nothing else is set.
constexpr int MAINFORM_DEFAULT_MAXTEXTSIZE = 512;
/// Thread group of the two reader threads.
constexpr XBYTE MAINFORM_READTHREADGROUP = DBGMESSAGEQUEUE_READTHREADGROUP;
/// An input buffer of this many bytes or more is emptied by the drain, with the whole queue.
constexpr XDWORD MAINFORM_BUFFERPURGESIZE = 1024 * 1024;

/// Characters that all pages together hold at most, line breaks counted as two (unless four page
/// limits are more): a sender that makes up addresses and fills each new page would otherwise
/// take the memory. Past it the pages longest without a new line are cleared.
constexpr long long MAINFORM_PAGESBUDGET = 64LL * 1024 * 1024;
/// Ticks of the drain in a row with nothing to do after which its 1 ms timer stops until the
/// slow tick finds a reader's line (or a count) or a window message's line starts it again.
constexpr int MAINFORM_DRAINIDLETICKS = 50;
/// The slow tick of an idle window (ms): the queue, the gauges, the counts behind status lines
/// and a serial port that went are looked at this often while nothing arrives.
constexpr unsigned int MAINFORM_IDLETICKINTERVAL = 20;
/// The reader threads' pause between rounds (ms) while their stream is open, and while it is
/// closed: a closed source looks for its opening less often.
constexpr XDWORD MAINFORM_READERWAIT = 10;
constexpr XDWORD MAINFORM_CLOSEDREADERWAIT = 50;
/// The least time between two status lines of overflow purges of one stream.
constexpr std::chrono::seconds MAINFORM_PURGELINEINTERVAL{10};

/// When a status line about overflow purges is due: the first purge's at once; while purges go
/// on, at most one line every MAINFORM_PURGELINEINTERVAL, which gives the purges since the last
/// line.
class MAINFORM_PURGELINE {
 public:
  /// A purge at `now`; the purges the line due now gives (0: no line now).
  XDWORD Purged(std::chrono::steady_clock::time_point now);
  /// The purges a line due now gives (0: none waits, or not yet).
  XDWORD GetDue(std::chrono::steady_clock::time_point now);
  /// Purges not yet written.
  XDWORD GetPending() const { return pending; }

 private:
  XDWORD pending = 0;
  bool haswritten = false;
  std::chrono::steady_clock::time_point writtenat;
};

/// When a status line about a count of losses is due: on the first drain tick after the count
/// changed, and at most once a second, so that a flood of losses gives a line a second.
class MAINFORM_LOSSLINE {
 public:
  /// True when `count` differs from the count last written and no line was written in the last
  /// second; `count` then counts as written.
  bool IsDue(XDWORD count);
  XDWORD GetWritten() const { return written; }
  /// Nothing written yet, at a count of 0.
  void Reset();

 private:
  XDWORD written = 0;
  bool haswritten = false;
  std::chrono::steady_clock::time_point writtenat;
};

/// The main window. Its controls are built by the constructor, as the form's resource
/// describes them; the handlers of each area live in a file of their own.
class TMainForm : public TForm, private ORIGINROUTER_TARGET {
 public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  /// Formats a status line in the manner of printf (XSTRING::Format) and appends it to the
  /// status pane; true. From any thread: a line from another thread reaches the pane at the
  /// GUI thread's next turn, every line in the order produced.
  bool AddStatusLine(const XCHAR* mask, ...);
  /// Shows the status lines posted so far (GUI thread).
  void ShowPendingStatusLines();
  /// Saves the configuration; a save that fails (the previous file stays) says so in the
  /// status pane, as the settings changed since the last save are then not kept.
  void SaveConfiguration();

  /// A new page: hidden, filling TextPanel, which owns it.
  TRichEdit* CreateRichEdit();
  /// The most characters a page takes for a page size of `maxtextsize` units:
  /// (maxtextsize + 4) x 1204, at most the largest int.
  static int GetPageMaxLength(int maxtextsize);
  /// The length of a page's text (line breaks counted as two) past which a line that would
  /// take it there clears it first: (maxtextsize - 10) x 1024, below the page's maximum.
  static long long GetPageClearLimit(int maxtextsize);
  /// The characters all pages hold together, as the window counts them while they change.
  long long GetPagesLength() const { return pagesbudget.GetTotal(); }
  /// The budget of all pages together for a page size of `maxtextsize` units:
  /// MAINFORM_PAGESBUDGET, or four page limits when those are more.
  static long long GetPagesBudget(int maxtextsize);
  /// The budget in force: GetPagesBudget of the configuration's page size, unless
  /// SetPagesBudget set another (above 0).
  long long GetPagesBudgetInForce() const;
  void SetPagesBudget(long long characters) { pagesbudgetset = characters; }

  // --- Message queue, reader threads and window hook (mainformqueue.cpp) -------------------

  /// Queues one decoded line (a copy of the date-time and the text) under the queue mutex.
  /// False when it could not be stored or there is no queue mutex: the line is lost silently.
  /// From any thread.
  bool AddDBGMessage(XDWORD publicip, XDWORD localip, XBYTE level, XDWORD value, XDATETIME* datetime,
                     XSTRING* text);
  /// The reader threads' functions, one round per call; `param` is the window.
  static void ReadUDP(void* param);
  static void ReadUART(void* param);
  /// The window procedure while the hook is in place: decodes and queues the packet of a
  /// WM_COPYDATA while the display runs; everything else goes to the window's own procedure.
  void HandleWindowMessage(TMessage& message);
  /// Puts HandleWindowMessage in place of the window procedure (true) or gives the window its
  /// own procedure back (false).
  void SetWindowHook(bool on);
  /// Creates the two reader threads through XFACTORY (group 5, "TMainForm::ReadUDP" and
  /// "TMainForm::ReadUART") and starts them; they idle until their stream is open. False when
  /// either could not be created or started.
  bool CreateReadThreads();
  /// Ends both reader threads (waiting up to 10 s each) and deletes them through XFACTORY.
  void DeleteReadThreads();
  /// Deletes every queued message and releases the queue's storage (queue mutex held).
  void DeleteAllDBGMessages();
  /// The status line of the bad packets counted since the last one, when it is due (GUI thread).
  void CheckPacketErrors();
  /// Starts the drain's 1 ms timer again when it stopped for want of work, when called on the
  /// GUI thread; from other threads (a reader) it leaves that to the slow tick. Cheap.
  void WakeDrain();
  /// The queue with its mutex, the two reader threads and the running flag.
  DBGMESSAGEQUEUE& GetQueue() { return queue; }
  /// The display runs: lines are queued and shown (the readers read it without a lock).
  bool IsRunning() const { return queue.IsRunning(); }
  void SetRunning(bool running) { queue.SetRunning(running); }
  /// Counts one bad packet of a reader or the window hook (any thread).
  void CountBadPacket() { nbadpackets.fetch_add(1); }
  /// Bad packets of the readers and the window hook since the start.
  XDWORD GetBadPackets() const { return nbadpackets.load(); }
  /// The bad packets that the last status line covered.
  XDWORD GetBadPacketsWritten() const { return badpacketline.GetWritten(); }

  // --- Origins (mainformorigins.cpp) -------------------------------------------------------

  /// "%d.%d.%d.%d", most significant byte first (IPADDRESSTEXT::GetDotted).
  static void IPToString(XDWORD ip, XSTRING& out);
  /// The first origin whose address texts are the dotted forms of the two addresses.
  ORIGIN* FindOrigin(XDWORD publicip, XDWORD localip);
  ORIGIN* FindOriginByNode(TTreeNode* node);
  ORIGIN* GetSelectedOrigin();
  /// One origin with its node (under the parent's, or at the top level) and page; not added
  /// to `origins`. Null for a missing, inactive or unnamed entry.
  ORIGIN* CreateOrigin(ORIGIN* parent, NORVANE_ORIGINCFG* origincfg);
  /// Builds the tree anew from the configuration; the serial origin stays. True.
  bool CreateOriginsTree(bool withuart);
  /// The origin of an address pair under its parent; not added to `origins`.
  ORIGIN* CreateIPOrigin(XDWORD publicip, XDWORD localip);
  bool CreateUARTOrigin();
  bool DeleteUARTOrigin();
  /// The origin's name for status lines and file names; true.
  bool GetOriginName(ORIGIN* origin, XSTRING& out);
  /// Resolves the host names of the configured origins again (when the internet is up).
  void ResolveOriginsURL();
  void OriginsTreeViewChange(TObject* sender, TTreeNode* node);
  /// Deletes every origin with its node and page and forgets the fixed ones.
  void DeleteAllOrigins();
  /// Appends an origin to `origins` and to its index.
  void AddOrigin(ORIGIN* origin);
  /// Indexes `origins` anew: after origins were removed or their addresses changed.
  void IndexOrigins();

  // --- Drain, routing and display (mainformdisplay.cpp) ------------------------------------

  /// The drain: gauges and overflow purge of both input buffers, then every queued message
  /// routed to its origins (while the display runs) and deleted.
  void ProcessDBGMessages();
  void AddDBMsgTimerTimer(TObject* sender);
  /// The slow tick: a drain, and the 1 ms timer again when it found something to do.
  void IdleDrainTimerTimer(TObject* sender);
  /// The clock of the status lines' rate rules (the steady clock unless a test sets another).
  void SetClock(std::function<std::chrono::steady_clock::time_point()> clock);
  /// Appends the message as a line on the origin's page; false when something is missing or
  /// the level filter drops it.
  bool ShowDBGMessage(ORIGIN* origin, DBGMESSAGE* message);
  /// Whether the text filter lets the line through.
  bool CheckFilterLine(const XSTRING& line);
  /// The level's bit is set in the level filter; false for levels without a bit (6 to 15).
  bool IsLevelActive(XBYTE level);
  void SetLevelFilterBit(TCheckBox* box, XBYTE bit);
  void UpdateLevelFilterCheckBoxes();
  /// Writes the text filter's state as a status line; true.
  bool ShowTextFilterStatus();
  /// The gauge position (0 to 100) of an input buffer holding `size` bytes.
  static int GetBufferGauge(XDWORD size);

  void CheckLevelFilterBlackClick(TObject* sender);
  void CheckLevelFilterBlueClick(TObject* sender);
  void CheckLevelFilterGreenClick(TObject* sender);
  void CheckLevelFilterPurpleClick(TObject* sender);
  void CheckLevelFilterRedClick(TObject* sender);
  void CheckLevelFilterGrayClick(TObject* sender);
  void PanelLevelFilterClick(TObject* sender);
  void FilterCheckBoxClick(TObject* sender);
  void AddTimeMarkCheckBoxClick(TObject* sender);
  void TextTracingCheckBoxClick(TObject* sender);
  void ShowIPsCheckBoxClick(TObject* sender);

  // Controls of the form.
  TPanel* TextPanel;
  TPanel* ToolbarPanel;
  TPanel* StatusPanel;
  TRichEdit* StatusRichEdit;
  TPanel* OriginsPanel;
  TTreeView* OriginsTreeView;
  TPanel* PanelLevelFilter;
  TCheckBox* CheckLevelFilterBlack;
  TCheckBox* CheckLevelFilterBlue;
  TCheckBox* CheckLevelFilterGreen;
  TCheckBox* CheckLevelFilterPurple;
  TCheckBox* CheckLevelFilterRed;
  TCheckBox* CheckLevelFilterGray;
  TCheckBox* FilterCheckBox;
  TEdit* FilterEdit;
  TPanel* BufferStatusPanel;
  TLabel* UDPBufferStatusLabel;
  TLabel* UARTBufferStatusLabel;
  TProgressBar* UDPBufferStatusProgressBar;
  TProgressBar* UARTBufferStatusProgressBar;
  TCheckBox* AddTimeMarkCheckBox;
  TCheckBox* TextTracingCheckBox;
  TCheckBox* ShowIPsCheckBox;
  TTimer* AddDBMsgTimer;
  /// Runs while the window runs; the 1 ms timer runs only while there is something to do.
  TTimer* IdleDrainTimer;
  TTimer* InternetUpdateTimer;
  TTimer* ResolvedOriginTimer;

  // The window's state. The start-up creates the configuration, the date-time, the mutexes
  // and the threads; the sources open and close the streams.
  /// The start-up's step of the configuration: loads the file of the root path section and
  /// writes it back whole. False when it could not be made. Its status lines wait in it until
  /// the start-up hands them to the status pane.
  bool CreateConfiguration();
  /// The close's step that deletes it (when there is one); nothing reads it afterwards.
  void DeleteConfiguration();
  /// Null before the start-up and after the close.
  NORVANE_CFG* GetConfiguration() const { return cfg; }
  /// What the internet indicator last found, or what SetInternetActive said since: the host
  /// names are resolved only while it holds.
  bool IsInternetActive() const { return isinternetactive; }
  /// The internet's state as known by other means than the window's own check (which may not
  /// run at all), until the check says otherwise.
  void SetInternetActive(bool active) { isinternetactive = active; }
  /// The UDP side: its stream (null while there is none) and whether the reader and the drain
  /// use it.
  DIOSTREAM* GetUDPStream() const { return udpstream; }
  bool IsUDPOpen() const { return isudpopen.load(); }
  /// The serial side, as the UDP side.
  DIOSTREAM* GetUARTStream() const { return uartstream; }
  bool IsUARTOpen() const { return isuartopen.load(); }
  /// A stream opened elsewhere as the UDP side (or the serial side), such as one whose input
  /// buffer is fed by hand, `open` telling whether the reader and the drain use it. Not owned:
  /// it is given back with null and false before the side is closed, as CloseUDP, CloseUART and
  /// the close delete the stream in place. The flag is lowered before the stream changes and
  /// raised after it, and a stream that goes waits until its reader is out of the round that
  /// may still use it; the reader is not paused.
  void UseUDPStream(DIOSTREAM* stream, bool open);
  void UseUARTStream(DIOSTREAM* stream, bool open);
  /// The origin of every line (the tree's root), that of senders without a public address and
  /// the serial port's; null while there is none.
  ORIGIN* GetRootOrigin() const { return rootorigin; }
  ORIGIN* GetLocalNoInternetOrigin() const { return localnointernetorigin; }
  ORIGIN* GetUARTOrigin() const { return uartorigin; }
  /// Every origin exactly once; the window deletes them.
  const XVECTOR<ORIGIN*>& GetOrigins() const { return origins; }

  /// The start-up's step of the time mark's date-time and the two mutexes, through XFACTORY;
  /// false at the first that could not be made (what was made stays for the close).
  bool CreateTimeMarkAndMutexes();
  /// The close's step that deletes them (those that exist).
  void DeleteTimeMarkAndMutexes();
  /// Read for every time mark; null before the start-up and after the close.
  XDATETIME* GetTimeMark() const { return timemark; }
  /// Another date-time for the time marks (not owned; a clock of a test); the one in force back.
  XDATETIME* SetTimeMark(XDATETIME* datetime);
  /// Guards `origins` and the tree; only the GUI thread takes it.
  XMUTEX* GetOriginsMutex() const { return originsmutex; }

  // --- Life cycle, trace sources, page commands, internet indicator ------------------------
  // (mainformlifecycle.cpp, mainformtoolbar.cpp, mainformsources.cpp, mainformpages.cpp,
  // mainforminternet.cpp)

  /// The folder that the start-up registers as the root path section, in place of the
  /// executable's folder (a monitor whose configuration lives elsewhere, and the tests). Takes
  /// effect at the next FormCreate; empty: the executable's folder.
  void SetRootPath(const XCHAR* path);
  /// Makes the command line (what follows the program's name) the caption when it is not empty.
  void SetCaptionFromCommandLine(const XCHAR* commandline);
  /// Writes a status line when other programs cannot reach the window under its caption.
  void CheckWindowMessageListener();

  /// OnCreate: the start-up, step by step; a step that fails ends it there.
  void FormCreate(TObject* sender);
  /// OnClose: takes everything down again in the settled order and saves the configuration.
  void FormClose(TObject* sender, TCloseAction& action);
  void FormActivate(TObject* sender);
  /// Fits the stored window position into the screen's work area, into fittedleft and so on;
  /// the configuration keeps what it holds until the close stores what was shown.
  void FitStoredGeometry();
  void FormCanResize(TObject* sender, int& newwidth, int& newheight, bool& resize);
  void ButtonMinimizeClick(TObject* sender);
  void ButtonExitClick(TObject* sender);
  void ButtonCopyClick(TObject* sender);
  void IPFilterImageClick(TObject* sender);
  void SplitterIPFilterMoved(TObject* sender);
  void InternetUpdateTimerTimer(TObject* sender);
  void ResolvedOriginTimerTimer(TObject* sender);
  /// Enables or disables the tool-bar buttons; the DynDNS button only when dynamic DNS is
  /// offered.
  void EnableButtons(bool enabled);
  /// "Stop" shows while the display runs, "Run" while it is stopped.
  void SetRunButtons(bool running);
  void UpdateIPFilterImage();
  // Published for menus that no control binds; each calls its button's handler.
  void ActivarMensajeria1Click(TObject* sender);
  void Clearmessages1Click(TObject* sender);
  void Exit1Click(TObject* sender);
  void Minimizewindow1Click(TObject* sender);
  /// Published, called by nothing; does nothing.
  void GenerateTab();

  /// Fills both server lists from the configuration and selects the stored entries (no
  /// handler runs).
  void FillServerComboBoxes();
  /// The lists' OnChange; the start-up calls them once with no sender.
  void ServerIPComboBoxChange(TObject* sender);
  void ServerUARTComboBoxChange(TObject* sender);
  /// The server entry that item `item` of the list of servers of `type` (UDP or serial) shows;
  /// null for an item outside the list.
  NORVANE_SERVERCFG* GetListedServer(XBYTE type, int item);
  /// Opens the UDP server of an endpoint text; gives IsUDPOpen.
  bool OpenUDP(XSTRING* text);
  /// False when there is no UDP stream; else closes and deletes it with its configuration.
  bool CloseUDP();
  /// Opens the serial line of a text such as "COM0,115200,8,N,1,NONE"; gives IsUARTOpen.
  bool OpenUART(XSTRING* text);
  bool CloseUART();
  /// The serial text of an entry: "COM" followed by its configuration.
  static void GetUARTText(NORVANE_SERVERCFG* server, XSTRING& line);
  /// The serial side's status line ("%s %s: %s" with the entry's name, its serial text and
  /// "Open" or "Close"), and its gauge enabled exactly while it is open.
  void ShowUARTState(NORVANE_SERVERCFG* server, const XSTRING& line);
  /// Closes the serial side, with its status line, once its stream has lost its port (the
  /// drain asks at every tick).
  void CheckUARTLost();

  /// Writes the selected origin's page as RTF into the save folder.
  void ButtonSaveClick(TObject* sender);
  void ButtonClearClick(TObject* sender);
  /// Bound to both "Run" and "Stop": switches the display on or off.
  void ButtonStopClick(TObject* sender);

  /// The internet indicator; gives IsInternetActive.
  bool CheckInternet();
  void ButtonDNSUpdateClick(TObject* sender);

  TSplitter* SplitterIPFilter;
  TImage* IPFilterImage;
  TImageList* IPFilterImageList;
  TLabel* IPFilterLabel;
  TLabel* VersionLabel;
  TPanel* InternetPanel;
  TImage* InternetImage;
  TImageList* InternetImageList;
  TLabel* InternetLabel;
  TBitBtn* ButtonClear;
  TBitBtn* ButtonRun;
  TBitBtn* ButtonStop;
  TBitBtn* ButtonSave;
  TBitBtn* ButtonMinimize;
  TBitBtn* ButtonExit;
  TBitBtn* ButtonDNSUpdate;
  TBitBtn* ButtonCopy;
  TPanel* ServerPanel;
  TLabel* ServerUDPLabel;
  TComboBox* ServerIPComboBox;
  TLabel* ServerUARTLabel;
  TComboBox* ServerUARTComboBox;

  /// The internet check, when the configuration asks for one; from the start-up to the close.
  DIOCHECKINTERNETCONNECTION* GetInternetCheck() const { return internetcheck; }
  /// Live exactly as long as their streams.
  DIOSTREAMUDPCONFIG* GetUDPConfig() const { return udpconfig; }
  DIOSTREAMUARTCONFIG* GetUARTConfig() const { return uartconfig; }
  /// How long one second of the DynDNS press's time-outs lasts, in milliseconds (see
  /// DIODYNDNS::SetTimeOutUnit): 1000 unless a test shortens it.
  XDWORD GetDynDNSTimeOutUnit() const { return dyndnstimeoutunit; }
  void SetDynDNSTimeOutUnit(XDWORD milliseconds) { dyndnstimeoutunit = milliseconds; }

 private:
  ORIGIN* rootorigin;
  ORIGIN* localnointernetorigin;
  ORIGIN* uartorigin;
  XVECTOR<ORIGIN*> origins;
  XDATETIME* timemark;
  XMUTEX* originsmutex;
  /// Bad packets of the readers and the window hook since the start.
  std::atomic<XDWORD> nbadpackets{0};
  /// The bad packets that the last status line covered.
  MAINFORM_LOSSLINE badpacketline;
  /// The geometry that the start-up and every activation apply.
  int fittedleft = 0;
  int fittedtop = 0;
  int fittedwidth = 0;
  int fittedheight = 0;
  NORVANE_CFG* cfg;
  bool isinternetactive;
  /// Each side's stream is set before its flag is raised and its flag lowered before the
  /// stream goes: a reader uses the stream only after it found the flag raised.
  DIOSTREAM* udpstream;
  std::atomic<bool> isudpopen;
  DIOSTREAM* uartstream;
  std::atomic<bool> isuartopen;
  DIOCHECKINTERNETCONNECTION* internetcheck;
  DIOSTREAMUDPCONFIG* udpconfig;
  DIOSTREAMUARTCONFIG* uartconfig;
  XDWORD dyndnstimeoutunit;

  // Life cycle, sources, page commands, internet indicator.
  void CleanLifeCycle();
  /// The tool bar's controls and the splitter.
  void CreateToolbarControls();
  /// OnCreate, OnClose, OnActivate and OnCanResize.
  void BindFormHandlers();
  /// The internet indicator's timer.
  void CreateInternetControls();
  /// What the destructor does for the life cycle: the close, when it did not happen.
  void EndLifeCycle();
  /// Set by SetRootPath; empty: the executable's folder.
  UnicodeString rootpath;
  /// The entry (0 to 9) of each item of the UDP and the serial list, in list order.
  std::vector<int> listedudpservers;
  std::vector<int> listeduartservers;
  /// From the start of FormCreate to the end of FormClose: there is something to take down.
  bool iscreated;
  /// Creates the internet check (waiting for its first result) and takes it; false when it
  /// could not be created.
  bool CreateInternetCheck();
  void DeleteInternetCheck();

 private:
  void Clean();
  void CreateOriginsControls();
  void CreateDisplayControls();
  /// One reader round on a stream; `isuart` queues the lines with the serial addresses.
  void ReadStream(DIOSTREAM** stream, std::atomic<bool>& isopen, bool isuart);
  /// UseUDPStream and UseUARTStream on one side with its reader.
  static void UseStream(DIOSTREAM*& side, std::atomic<bool>& isopen, XTHREAD* reader, DIOSTREAM* stream, bool open);
  /// Routes one message to its origins (queue mutex held).
  void RouteDBGMessage(DBGMESSAGE* message);
  /// `origins` by their pairs of addresses (FindOrigin's answer, kept in step by AddOrigin and
  /// by IndexOrigins after origins went or changed their addresses), and the routing of lines
  /// with its bound on the origins it makes.
  ORIGINROUTER router;
  // What the routing asks of the window (originsmutex held while it makes origins).
  ORIGIN* CreateRoutedOrigin(XDWORD publicip, XDWORD localip) override;
  void ShowRoutedMessage(ORIGIN* origin, DBGMESSAGE* message) override;
  void ShowRoutingLine(const XSTRING& line) override;
  /// Gauge and overflow purge of one stream's input buffer; true when it purged or moved the
  /// gauge. A purge takes the queue mutex unless `locked` says the drain holds it already, and
  /// sets `locked` when it took it; its status line follows `purgeline`'s rule.
  bool CheckInputBuffer(DIOSTREAM* stream, TProgressBar* gauge, const XCHAR* overflowline, MAINFORM_PURGELINE& purgeline,
                        bool& locked);
  /// Writes an overflow purge's status line for `purges` purges (none for 0).
  void ShowPurgeLine(const XCHAR* overflowline, XDWORD purges);
  MAINFORM_PURGELINE udppurgeline;
  MAINFORM_PURGELINE uartpurgeline;
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::chrono::steady_clock::time_point Now() const;
  /// Set by the drain when it found something to do (a line, a gauge that moved, a purge, a
  /// count waiting for its line); its timers read it.
  bool drainworked = false;
  int drainidleticks = 0;
  /// Raised while the 1 ms timer is stopped for want of work.
  std::atomic<bool> isdrainidle{false};
  /// Between the start-up's timers and the close's: the slow tick or a wake may start the drain.
  bool isdrainwakeable = false;
  /// Stops the 1 ms timer after idle ticks, unless something arrived meanwhile (GUI thread).
  void StopIdleDrain();
  /// Starts the 1 ms timer (GUI thread).
  void StartDrain();
  /// Characters of the pages together and the pages by their last new line.
  PAGESBUDGET pagesbudget;
  long long pagesbudgetset = 0;
  /// Clears the page of `origin` for a limit, keeping its visibility, with its status line.
  void ClearPageForLimit(ORIGIN* origin);
  /// Clears the pages longest without a new line (never the page on screen nor the root's)
  /// until `length` more characters fit into the pages' budget, or only those are left.
  void MakeRoomInPages(long long length);
  /// The status line of UDP datagrams lost since the stream opened, when that count grew (at
  /// most once a second).
  void CheckUDPLoss();
  /// A new UDP stream starts with nothing lost.
  void ResetUDPLoss();
  /// Cuts the line being built when it is longer than the origin's page takes (even empty),
  /// with a status line.
  void CutToPage(ORIGIN* origin);
  /// The line being built for a page.
  DISPLAYLINE displayline;
  /// The UDP datagrams lost that the last loss line gave.
  MAINFORM_LOSSLINE udploss;
  /// Deletes one origin with its node and page (not from `origins`).
  void DeleteOrigin(ORIGIN* origin);
  /// The origins of the nodes below `node` (not its own) forget their nodes, which are about to
  /// go with it.
  void ForgetNodesBelow(TTreeNode* node);
  /// Node text: the name, with " [%s]" and `ip` behind it when `showip` is set.
  static void GetNodeText(const XSTRING& name, bool showip, const XSTRING& ip, XSTRING& out);
  /// The page size of the configuration.
  int GetMaxTextSize() const;
  /// Appends one status line to the pane, clearing it first when it is full (GUI thread).
  void ShowStatusLine(const std::u16string& line);

  STATUSLINEQUEUE statuslines;
  /// The lines between the producers and the drain; the start-up gives it its mutex.
  DBGMESSAGEQUEUE queue;
};

/// The application's main form, once WinMain has created it.
extern TMainForm* _MainForm;
