// TMainForm: construction of the window and its controls, as the form's resource lays them out.
#include "mainform.h"

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
  Clean();

  SetBounds(0, 0, 1536, 793);
  SetPosition(poScreenCenter);
  SetBorderIcons(0);

  // The bottom tool bar, with the status pane at its right edge.
  ToolbarPanel = new TPanel(this);
  ToolbarPanel->SetParent(this);
  ToolbarPanel->SetHeight(144);
  ToolbarPanel->SetAlign(alBottom);
  ToolbarPanel->Show();

  StatusPanel = new TPanel(this);
  StatusPanel->SetParent(ToolbarPanel);
  StatusPanel->SetWidth(528);
  StatusPanel->SetAlign(alRight);
  StatusPanel->SetBevelOuter(bvNone);
  StatusPanel->Show();

  StatusRichEdit = new TRichEdit(this);
  StatusRichEdit->SetParent(StatusPanel);
  StatusRichEdit->SetAlign(alClient);
  StatusRichEdit->SetColor(clBlack);
  StatusRichEdit->GetFont()->SetName(u"Courier New");
  StatusRichEdit->GetFont()->SetHeight(-11);
  StatusRichEdit->GetFont()->SetColor(clLime);
  StatusRichEdit->SetReadOnly(true);
  StatusRichEdit->SetScrollBars(ssBoth);
  StatusRichEdit->SetWordWrap(false);
  StatusRichEdit->Show();

  // The pages fill what the tool bar leaves.
  TextPanel = new TPanel(this);
  TextPanel->SetParent(this);
  TextPanel->SetAlign(alClient);
  TextPanel->SetBevelOuter(bvNone);
  TextPanel->Show();

  CreateOriginsControls();
  CreateDisplayControls();
  CreateInternetControls();
  CreateToolbarControls();
  BindFormHandlers();
}

TMainForm::~TMainForm() {
  EndLifeCycle();
  // No handler runs into a window that is going.
  if (OriginsTreeView) OriginsTreeView->OnChange = nullptr;
  // What a close left behind: no reader may still run into the window. The controls belong
  // to the form and go with it, the pages too.
  DeleteReadThreads();
  DeleteAllDBGMessages();
  pagesbudget.Clear();
  origins.DeleteContents();
  origins.DeleteAll();
  router.Clear();
  Clean();
}

void TMainForm::Clean() {
  TextPanel = nullptr;
  ToolbarPanel = nullptr;
  StatusPanel = nullptr;
  StatusRichEdit = nullptr;
  OriginsPanel = nullptr;
  OriginsTreeView = nullptr;
  PanelLevelFilter = nullptr;
  CheckLevelFilterBlack = nullptr;
  CheckLevelFilterBlue = nullptr;
  CheckLevelFilterGreen = nullptr;
  CheckLevelFilterPurple = nullptr;
  CheckLevelFilterRed = nullptr;
  CheckLevelFilterGray = nullptr;
  FilterCheckBox = nullptr;
  FilterEdit = nullptr;
  BufferStatusPanel = nullptr;
  UDPBufferStatusLabel = nullptr;
  UARTBufferStatusLabel = nullptr;
  UDPBufferStatusProgressBar = nullptr;
  UARTBufferStatusProgressBar = nullptr;
  AddTimeMarkCheckBox = nullptr;
  TextTracingCheckBox = nullptr;
  ShowIPsCheckBox = nullptr;
  AddDBMsgTimer = nullptr;
  IdleDrainTimer = nullptr;
  InternetUpdateTimer = nullptr;
  ResolvedOriginTimer = nullptr;

  cfg = nullptr;
  isinternetactive = false;
  queue.SetRunning(false);
  udpstream = nullptr;
  isudpopen = false;
  uartstream = nullptr;
  isuartopen = false;
  rootorigin = nullptr;
  localnointernetorigin = nullptr;
  uartorigin = nullptr;
  timemark = nullptr;
  queue.SetMutex(nullptr);
  originsmutex = nullptr;

  CleanLifeCycle();
}
