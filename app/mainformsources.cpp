// TMainForm: the trace sources: the server lists, and the UDP and serial streams opened around the readers.
#include <chrono>
#include <new>
#include <thread>

#include "diofactory.h"
#include "diostream.h"
#include "diostreamuartconfig.h"
#include "diostreamudpconfig.h"
#include "mainform.h"
#include "norvane_cfg.h"
#include "xstring.h"
#include "xthread.h"

namespace {

/// The UDP stream's receive buffer asked of the platform, in bytes.
constexpr XDWORD kUDPReceiveBufferSize = 10240000;
/// A closing UDP stream is given this long to report itself disconnected.
constexpr int kUDPDisconnectSeconds = 10;
/// An opening UDP stream is given this long to bind its port and leave its connecting state.
constexpr auto kUDPOpenWait = std::chrono::seconds(2);

/// Waits (bounded) until the stream's worker has set up its socket: the stream then reports
/// itself connected, or disconnected when the socket could not be set up (a port that another
/// program holds). False only for the latter; a stream still connecting at the bound counts as
/// open.
bool WaitForUDPOpen(DIOSTREAM* stream) {
  auto deadline = std::chrono::steady_clock::now() + kUDPOpenWait;
  while (stream->GetConnectStatus() == DIOSTREAMSTATUS_CONNECTING && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return stream->GetConnectStatus() != DIOSTREAMSTATUS_DISCONNECTED;
}

/// Until the thread is out of the round it is in, if any, so that no decoding of that round
/// uses the stream any more; a round that begins later is not waited for.
void WaitForRoundEnd(XTHREAD* thread) {
  while (thread && thread->IsInFunction()) thread->Wait(1);
}

/// Pauses the reader and waits for the round it was in.
void WaitOutOfRound(XTHREAD* thread) {
  if (!thread) return;
  thread->Run(false);
  WaitForRoundEnd(thread);
}

}  // namespace

void TMainForm::FillServerComboBoxes() {
  if (!cfg) return;
  for (int index = 0; index < NORVANE_CFG_NSERVERS; index++) {
    NORVANE_SERVERCFG* server = cfg->GetServer(index, NORVANE_SERVERTYPE_UNUSED);
    if (!server || server->GetConfig()->IsEmpty()) continue;
    // Each item remembers its own entry: entries without a configuration are not listed, so
    // an item's index is not the entry's among those of its type.
    if (server->GetType() == NORVANE_SERVERTYPE_UDP) {
      ServerIPComboBox->GetItems()->Add(server->GetName()->Get());
      listedudpservers.push_back(index);
    }
    if (server->GetType() == NORVANE_SERVERTYPE_UART) {
      ServerUARTComboBox->GetItems()->Add(server->GetName()->Get());
      listeduartservers.push_back(index);
    }
  }
  ServerIPComboBox->SetItemIndex(cfg->GetServerIPSelected());
  ServerUARTComboBox->SetItemIndex(cfg->GetServerUARTSelected());
}

NORVANE_SERVERCFG* TMainForm::GetListedServer(XBYTE type, int item) {
  const std::vector<int>& listed = type == NORVANE_SERVERTYPE_UART ? listeduartservers : listedudpservers;
  if (!cfg || item < 0 || static_cast<size_t>(item) >= listed.size()) return nullptr;
  return cfg->GetServer(listed[static_cast<size_t>(item)], NORVANE_SERVERTYPE_UNUSED);
}

void TMainForm::ServerIPComboBoxChange(TObject* sender) {
  if (!cfg) return;
  cfg->SetServerIPSelected(ServerIPComboBox->GetItemIndex());
  NORVANE_SERVERCFG* server = GetListedServer(NORVANE_SERVERTYPE_UDP, ServerIPComboBox->GetItemIndex());
  if (!server) return;

  XSTRING endpoint;
  endpoint.Set(*server->GetConfig());
  ServerUDPLabel->SetCaption(endpoint.Get());

  CloseUDP();
  // The start-up builds the tree with the serial origin; a user's choice keeps the one there is.
  CreateOriginsTree(sender == nullptr);
  if (isinternetactive) ResolveOriginsURL();
  OpenUDP(&endpoint);
  SaveConfiguration();
}

void TMainForm::ServerUARTComboBoxChange(TObject*) {
  if (!cfg) return;
  cfg->SetServerUARTSelected(ServerUARTComboBox->GetItemIndex());
  NORVANE_SERVERCFG* server = GetListedServer(NORVANE_SERVERTYPE_UART, ServerUARTComboBox->GetItemIndex());
  if (!server) return;

  XSTRING line;
  GetUARTText(server, line);
  ServerUARTLabel->SetCaption(line.Get());

  CloseUART();
  OpenUART(&line);
  // The serial origin takes the entry's name.
  DeleteUARTOrigin();
  CreateUARTOrigin();

  ShowUARTState(server, line);
  SaveConfiguration();
}

void TMainForm::GetUARTText(NORVANE_SERVERCFG* server, XSTRING& line) {
  line.Set(u"COM");
  if (server) line.Add(*server->GetConfig());
}

void TMainForm::ShowUARTState(NORVANE_SERVERCFG* server, const XSTRING& line) {
  AddStatusLine(u"%s %s: %s", server ? server->GetName()->Get() : u"", line.Get(), isuartopen ? u"Open" : u"Close");
  UARTBufferStatusLabel->SetEnabled(isuartopen);
  UARTBufferStatusProgressBar->SetEnabled(isuartopen);
}

void TMainForm::CheckUARTLost() {
  // The stream's worker closes its port when the device behind it goes (an adapter pulled):
  // the side is closed as the user would close it, and says so once. Nothing opens it again
  // until the user picks a serial entry.
  if (!isuartopen || !uartstream || uartstream->GetConnectStatus()) return;
  CloseUART();
  NORVANE_SERVERCFG* server = GetListedServer(NORVANE_SERVERTYPE_UART, ServerUARTComboBox->GetItemIndex());
  XSTRING line;
  GetUARTText(server, line);
  ShowUARTState(server, line);
}

bool TMainForm::OpenUDP(XSTRING* text) {
  // A stream left from an Open that failed goes too, so that it is not lost behind a new one.
  if (isudpopen || udpstream) {
    CloseUDP();
    if (isudpopen) return false;
  }

  if (!udpconfig) udpconfig = new (std::nothrow) DIOSTREAMUDPCONFIG();
  if (!udpconfig) return false;
  udpconfig->SetRemoteURL(text);
  // A server on every local address; the host name serves only the dynamic-DNS update. The
  // payloads run together in the input buffer, where the decoder finds the packets.
  udpconfig->SetMode(DIOSTREAMMODE_SERVER);
  udpconfig->SetIsUsedDatagrams(false);
  udpconfig->SetSizeBufferSO(kUDPReceiveBufferSize);
  udpconfig->SetThreadPriority(XTHREADPRIORITY_TIMECRITICAL);
  udpconfig->SetThreadWaitYield(0);

  udpstream = DIOFACTORY::GetInstance()->CreateStreamIO(udpconfig);
  ResetUDPLoss();
  // Open only starts the worker; the port is bound by the worker, so whether it could be is
  // known once the stream has left its connecting state.
  if (udpstream && udpstream->Open() && WaitForUDPOpen(udpstream)) {
    // The stream is in place before the flag tells the reader to use it.
    isudpopen = true;
    if (queue.GetUDPReader()) queue.GetUDPReader()->Run(true);
  }
  // The stream keeps no cause: the line names the endpoint only.
  if (!isudpopen) AddStatusLine(u"UDP %s could not be opened.", text ? text->Get() : u"");
  return isudpopen;
}

bool TMainForm::CloseUDP() {
  if (!udpstream) return false;
  isudpopen = false;
  WaitOutOfRound(queue.GetUDPReader());

  udpstream->Disconnect();
  udpstream->WaitToDisconnected(kUDPDisconnectSeconds);
  udpstream->Close();
  DIOFACTORY::GetInstance()->DeleteStreamIO(udpstream);
  udpstream = nullptr;
  delete udpconfig;
  udpconfig = nullptr;
  return true;
}

void TMainForm::UseUDPStream(DIOSTREAM* stream, bool open) {
  UseStream(udpstream, isudpopen, queue.GetUDPReader(), stream, open);
}

void TMainForm::UseUARTStream(DIOSTREAM* stream, bool open) {
  UseStream(uartstream, isuartopen, queue.GetUARTReader(), stream, open);
}

void TMainForm::UseStream(DIOSTREAM*& side, std::atomic<bool>& isopen, XTHREAD* reader, DIOSTREAM* stream,
                          bool open) {
  isopen = false;
  if (stream != side) {
    // A round that began before the flag went down may still read the stream; one that begins
    // after finds the flag down and leaves it alone.
    WaitForRoundEnd(reader);
    side = stream;
  }
  isopen = open && stream;
}

bool TMainForm::OpenUART(XSTRING* text) {
  if (isuartopen || uartstream) {
    CloseUART();
    if (isuartopen) return false;
  }

  if (!uartconfig) uartconfig = new (std::nothrow) DIOSTREAMUARTCONFIG();
  if (!uartconfig) return false;
  // A text that does not parse leaves the configuration as far as it got; Open decides.
  uartconfig->SetFromString(text);

  uartstream = DIOFACTORY::GetInstance()->CreateStreamIO(uartconfig);
  if (uartstream && uartstream->Open()) {
    isuartopen = true;
    if (queue.GetUARTReader()) queue.GetUARTReader()->Run(true);
  }
  return isuartopen;
}

bool TMainForm::CloseUART() {
  if (!uartstream) return false;
  isuartopen = false;
  WaitOutOfRound(queue.GetUARTReader());

  uartstream->Close();
  DIOFACTORY::GetInstance()->DeleteStreamIO(uartstream);
  uartstream = nullptr;
  delete uartconfig;
  uartconfig = nullptr;
  return true;
}
