// TMainForm: the start-up and the close in their settled order, the timers and the layout handlers.
#include <algorithm>
#include <new>

#include "diofactory.h"
#include "diostreamuartconfig.h"
#include "diowindowskinds.h"
#include "mainform.h"
#include "vclcopydata.h"
#include "norvane_cfg.h"
#include "xdatetime.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xpath.h"
#include "xpathsmanager.h"
#include "xsleep.h"
#include "xstring.h"
#include "xsystem.h"
#include "xwindowsplatform.h"

TMainForm* _MainForm = nullptr;

namespace {

const XCHAR kCaption[] = u"Norvane";
/// The queue grows by this many elements, so that a burst of lines rarely reallocates it.
constexpr int kQueueGrowthStep = 100000;
/// The height the resize handler gives a window made too low, and the least a window fitted
/// into the screen is given.
constexpr int kSmallestHeight = 300;

/// The configuration's status lines go to the status pane.
void ShowConfigStatus(void* param, const XSTRING& line) {
  static_cast<TMainForm*>(param)->AddStatusLine(u"%s", line.Get());
}

}  // namespace

void TMainForm::SetRootPath(const XCHAR* path) { rootpath = path ? path : u""; }

void TMainForm::SetCaptionFromCommandLine(const XCHAR* commandline) {
  if (!commandline || !commandline[0]) return;
  SetCaption(commandline);
  CheckWindowMessageListener();
}

void TMainForm::CheckWindowMessageListener() {
  // Other programs reach the window under its caption; another window of the user that holds
  // the same caption keeps this one from being reached.
  TCopyDataPort* port = GetCopyDataPort();
  if (!port || !port->IsListening())
    AddStatusLine(u"Window messages to \"%s\" cannot be received.", GetCaption().c_str());
}

void TMainForm::BindFormHandlers() {
  // As the form's resource binds them.
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  OnActivate = [this](TObject* sender) { FormActivate(sender); };
  OnCanResize = [this](TObject* sender, int& width, int& height, bool& resize) {
    FormCanResize(sender, width, height, resize);
  };
}

void TMainForm::FormCreate(TObject*) {
  iscreated = true;

  // 1. The window itself, and the hook that takes packets sent as window messages.
  isinternetactive = false;
  SetCaption(kCaption);
  queue.GetMessages().SetGrowthStep(kQueueGrowthStep);
  InternetImageList->GetBitmap(0, InternetImage);
  InternetLabel->SetCaption(u"Internet [x]");
  SetWindowHook(true);
  CheckWindowMessageListener();

  // 2. Windows Sockets 2.2. A start-up that fails is not reported: the sockets then fail on
  // their own.
  WSADATA wsadata;
  if (WSAStartup(MAKEWORD(2, 2), &wsadata) != 0 || wsadata.wVersion != MAKEWORD(2, 2)) WSACleanup();

  // 3. The base layer's process-wide services, then the byte order of the buffers; 4. the
  // data input/output factory.
  if (!DIOWINDOWSKINDS::Install()) return;

  // 5. The root path: the executable's folder, unless another was set.
  if (XPATHSMANAGER* paths = XPATHSMANAGER::GetInstance()) {
    XPATH root;
    if (!rootpath.empty()) {
      root = rootpath.c_str();
    } else {
      XPATH exe;
      exe = Application->GetExeName().c_str();
      exe.GetDriveAndPath(root);
    }
    paths->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, root);
  }

  // 6. The configuration: loads the file and writes it back whole.
  if (!CreateConfiguration()) return;
  cfg->SetStatusHandler(ShowConfigStatus, this);

  // 7. Geometry and display options. The stored place is first fitted into the screen, so
  // that this and every activation show the whole window; the close stores what was shown.
  FitStoredGeometry();
  SetBounds(fittedleft, fittedtop, fittedwidth, fittedheight);
  FilterEdit->SetText(cfg->GetTextFilter()->Get());
  FilterCheckBox->SetChecked(cfg->IsTextFilterActive());
  AddTimeMarkCheckBox->SetChecked(cfg->IsAddTimeMark());
  TextTracingCheckBox->SetChecked(cfg->IsTextTracing());
  ShowIPsCheckBox->SetChecked(cfg->IsShowIPs());
  ShowTextFilterStatus();

  // 8. The internet check, when asked for: its constructor waits for the first result.
  if (cfg->IsCheckInternetAvailable() && !CreateInternetCheck()) return;

  // 9. The time mark's date-time and the two mutexes.
  if (!CreateTimeMarkAndMutexes()) return;

  // 10. The reader threads: they run at once and idle while no stream is open.
  CreateReadThreads();

  // 11. The internet indicator's first state.
  CheckInternet();

  // 12. The sources: the lists, then both selections as if the user had made them.
  FillServerComboBoxes();
  ServerIPComboBoxChange(nullptr);
  ServerUARTComboBoxChange(nullptr);

  // 13. The level boxes.
  UpdateLevelFilterCheckBoxes();

  // 14. The timers.
  InternetUpdateTimer->SetEnabled(true);
  // The 1 ms drain runs while there is something to do, the slow tick while the window runs
  // (a departure from a drain every millisecond: an idle window then costs next to nothing).
  isdrainwakeable = true;
  AddDBMsgTimer->SetEnabled(true);
  IdleDrainTimer->SetEnabled(true);
  if (cfg->IsDynDNSChangeAvailable()) {
    ResolvedOriginTimer->SetEnabled(true);
  } else {
    ButtonDNSUpdate->SetEnabled(false);
  }

  // 15. The origins' panel.
  int treewidth = cfg->IsTreeVisible() ? cfg->GetTreeWidth() : 0;
  SplitterIPFilter->SetLeft(treewidth);
  OriginsPanel->SetWidth(treewidth);
  SplitterIPFilterMoved(nullptr);
}

bool TMainForm::CreateConfiguration() {
  cfg = new (std::nothrow) NORVANE_CFG(NORVANE_CFG_NAME);
  return cfg != nullptr;
}

void TMainForm::DeleteConfiguration() {
  delete cfg;
  cfg = nullptr;
}

bool TMainForm::CreateTimeMarkAndMutexes() {
  XFACTORY* factory = XFACTORY::GetInstance();
  timemark = factory->CreateDateTime();
  if (!timemark) return false;
  queue.SetMutex(factory->CreateMutex());
  if (!queue.GetMutex()) return false;
  originsmutex = factory->CreateMutex();
  return originsmutex != nullptr;
}

void TMainForm::DeleteTimeMarkAndMutexes() {
  if (!queue.GetMutex() && !originsmutex && !timemark) return;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (XMUTEX* queuemutex = queue.GetMutex()) factory->DeleteMutex(queuemutex);
  if (originsmutex) factory->DeleteMutex(originsmutex);
  if (timemark) factory->DeleteDateTime(timemark);
  queue.SetMutex(nullptr);
  originsmutex = nullptr;
  timemark = nullptr;
}

XDATETIME* TMainForm::SetTimeMark(XDATETIME* datetime) {
  XDATETIME* inforce = timemark;
  timemark = datetime;
  return inforce;
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
  // A second close, or one without a start-up, has nothing to take down.
  if (!iscreated) return;

  // 1. Nothing runs on the message loop's own account any more; a reader's wake starts nothing.
  isdrainwakeable = false;
  isdrainidle.store(false);
  AddDBMsgTimer->SetEnabled(false);
  IdleDrainTimer->SetEnabled(false);
  InternetUpdateTimer->SetEnabled(false);
  ResolvedOriginTimer->SetEnabled(false);
  if (Application) Application->OnIdle = nullptr;

  // 2. The readers end before anything they use goes away.
  DeleteReadThreads();

  // 3. The mutexes and the time mark's date-time.
  DeleteTimeMarkAndMutexes();

  // 4. Geometry and options into the configuration, which is saved.
  if (cfg) {
    cfg->SetXPos(GetLeft());
    cfg->SetYPos(GetTop());
    cfg->SetWidth(GetWidth());
    cfg->SetHeight(GetHeight());
    cfg->GetTextFilter()->Set(FilterEdit->GetText().c_str());
    cfg->SetIsTextFilterActive(FilterCheckBox->GetChecked());
    cfg->SetIsAddTimeMark(AddTimeMarkCheckBox->GetChecked());
    cfg->SetIsTextTracing(TextTracingCheckBox->GetChecked());
    SaveConfiguration();
  }

  // 5. The internet check.
  DeleteInternetCheck();

  // 6. The window's own procedure again.
  SetWindowHook(false);

  // 7. The paths.
  XPATHSMANAGER::DelInstance();

  // 8, 9. The sources: the UDP side closes in order; the serial stream's deletion closes its port.
  CloseUDP();
  if (uartstream) {
    isuartopen = false;
    DIOFACTORY::GetInstance()->DeleteStreamIO(uartstream);
    uartstream = nullptr;
  }
  delete uartconfig;
  uartconfig = nullptr;

  // The configuration goes while the factory that made its file object is still there; nothing
  // reads it after the close.
  DeleteConfiguration();

  // 10. The process-wide services, in the reverse order of their dependencies.
  if (DIOFACTORY::GetIsInstanced()) DIOFACTORY::DelInstance();
  if (XSLEEP::GetIsInstanced()) XSLEEP::DelInstance();
  if (XSYSTEM::GetIsInstanced()) XSYSTEM::DelInstance();
  if (XFACTORY::GetIsInstanced()) XFACTORY::DelInstance();

  // 11. The origins.
  DeleteAllOrigins();
  iscreated = false;
}

void TMainForm::EndLifeCycle() {
  TCloseAction action = caFree;
  FormClose(this, action);
}

void TMainForm::CleanLifeCycle() {
  SplitterIPFilter = nullptr;
  IPFilterImage = nullptr;
  IPFilterImageList = nullptr;
  IPFilterLabel = nullptr;
  VersionLabel = nullptr;
  InternetPanel = nullptr;
  InternetImage = nullptr;
  InternetImageList = nullptr;
  InternetLabel = nullptr;
  ButtonClear = nullptr;
  ButtonRun = nullptr;
  ButtonStop = nullptr;
  ButtonSave = nullptr;
  ButtonMinimize = nullptr;
  ButtonExit = nullptr;
  ButtonDNSUpdate = nullptr;
  ButtonCopy = nullptr;
  ServerPanel = nullptr;
  ServerUDPLabel = nullptr;
  ServerIPComboBox = nullptr;
  ServerUARTLabel = nullptr;
  ServerUARTComboBox = nullptr;
  internetcheck = nullptr;
  udpconfig = nullptr;
  uartconfig = nullptr;
  dyndnstimeoutunit = 1000;
  rootpath.clear();
  iscreated = false;
}

void TMainForm::FitStoredGeometry() {
  fittedleft = cfg ? cfg->GetXPos() : 0;
  fittedtop = cfg ? cfg->GetYPos() : 0;
  fittedwidth = cfg ? cfg->GetWidth() : 0;
  fittedheight = cfg ? cfg->GetHeight() : 0;
  int arealeft, areatop, areawidth, areaheight;
  if (!cfg || !GetWorkArea(arealeft, areatop, areawidth, areaheight) || areawidth <= 0 || areaheight <= 0) return;
  // The size the window will take: what the resize handler makes of the stored one.
  int width = fittedwidth;
  int height = fittedheight;
  bool resize = true;
  FormCanResize(this, width, height, resize);
  // A window higher than the area would hide its buttons, lists and status pane below the
  // screen, with no title-bar button to get at them: it takes the area's height, but never
  // less than the smallest height the window is given.
  if (height > areaheight) {
    height = std::max(areaheight, kSmallestHeight);
    fittedheight = height;
  }
  // A window that fits the area is moved into it. One wider than the area (the window is at
  // least 1526 pixels wide) keeps its size and starts at the area's left edge, so that as much
  // of it shows as can (a departure from the stored left edge: at 613 on a narrow screen most
  // of it, the lists, gauges and status pane, would lie beyond the right edge).
  auto fit = [](int position, int size, int start, int room) {
    if (size > room) return start;
    if (position + size > start + room) position = start + room - size;
    return position < start ? start : position;
  };
  fittedleft = fit(fittedleft, width, arealeft, areawidth);
  fittedtop = fit(fittedtop, height, areatop, areaheight);
}

void TMainForm::FormActivate(TObject*) {
  // The stored geometry as fitted into the screen at start-up.
  if (cfg) SetBounds(fittedleft, fittedtop, fittedwidth, fittedheight);
}

void TMainForm::FormCanResize(TObject*, int& newwidth, int& newheight, bool& resize) {
  if (newwidth <= 1520) newwidth = 1526;
  if (newheight <= 132) newheight = kSmallestHeight;
  resize = true;
}

void TMainForm::ActivarMensajeria1Click(TObject* sender) { ButtonStopClick(sender); }
void TMainForm::Clearmessages1Click(TObject* sender) { ButtonClearClick(sender); }
void TMainForm::Exit1Click(TObject* sender) { ButtonExitClick(sender); }
void TMainForm::Minimizewindow1Click(TObject* sender) { ButtonMinimizeClick(sender); }

void TMainForm::GenerateTab() {}

void TMainForm::SaveConfiguration() {
  if (cfg && !cfg->Save()) AddStatusLine(u"The configuration could not be saved.");
}
