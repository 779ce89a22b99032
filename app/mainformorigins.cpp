// TMainForm: the origins, their tree and pages, look-ups, names and the re-resolution of host names.
#include <new>
#include <utility>

#include "diourl.h"
#include "ipaddresstext.h"
#include "mainform.h"
#include "norvane_cfg.h"
#include "xmutex.h"
#include "xstring.h"

namespace {

const XCHAR kWindowsMessageLocalIP[] = u"1.1.1.1";
/// The url that marks a serial origin among the configured ones.
const XCHAR kUARTURL[] = u"UART";
/// How many entries of `origins` the re-resolution looks at.
const XDWORD kResolvedOrigins = 64;

/// A configured-origin record for the origins the window makes itself.
void SetOriginCfg(NORVANE_ORIGINCFG& origincfg, bool showip, const XSTRING& name, const XCHAR* url, const XCHAR* ip) {
  origincfg.SetIsActive(true);
  origincfg.SetIsShowIP(showip);
  origincfg.GetName()->Set(name);
  origincfg.GetURL()->Set(url ? url : u"");
  origincfg.GetIP()->Set(ip ? ip : u"");
}

}  // namespace

void TMainForm::ForgetNodesBelow(TTreeNode* node) {
  // Each origin's node leads back to it; a node that leads nowhere is looked for in the list.
  for (int c = 0; c < node->GetCount(); c++) {
    TTreeNode* child = node->GetItem(c);
    if (!child) continue;
    ForgetNodesBelow(child);
    ORIGIN* origin = FindOriginByNode(child);
    if (origin) origin->node = nullptr;
  }
}

void TMainForm::CreateOriginsControls() {
  OriginsPanel = new TPanel(this);
  OriginsPanel->SetParent(this);
  OriginsPanel->SetWidth(241);
  OriginsPanel->SetAlign(alLeft);
  OriginsPanel->SetBevelOuter(bvNone);
  OriginsPanel->Show();

  OriginsTreeView = new TTreeView(this);
  OriginsTreeView->SetParent(OriginsPanel);
  OriginsTreeView->SetAlign(alClient);
  OriginsTreeView->GetFont()->SetName(u"Courier New");
  OriginsTreeView->GetFont()->SetHeight(-11);
  OriginsTreeView->SetSortType(stText);
  OriginsTreeView->OnChange = [this](TObject* sender, TTreeNode* node) { OriginsTreeViewChange(sender, node); };
  OriginsTreeView->Show();

  // The host names' re-resolution, every two minutes from the start-up while the internet is up.
  ResolvedOriginTimer = new TTimer(this);
  ResolvedOriginTimer->SetEnabled(false);
  ResolvedOriginTimer->SetInterval(120000);
  ResolvedOriginTimer->OnTimer = [this](TObject* sender) { ResolvedOriginTimerTimer(sender); };
}

void TMainForm::ResolvedOriginTimerTimer(TObject*) {
  if (isinternetactive) ResolveOriginsURL();
}

void TMainForm::IPToString(XDWORD ip, XSTRING& out) { IPADDRESSTEXT::GetDotted(ip, out); }

ORIGIN* TMainForm::FindOrigin(XDWORD publicip, XDWORD localip) {
  // The first origin of the list whose texts are the dotted forms of the pair, without a walk
  // through the list: the drain asks up to five times per line.
  return router.Find(publicip, localip);
}

void TMainForm::AddOrigin(ORIGIN* origin) {
  if (!origin) return;
  origins.Add(origin);
  router.Add(origin);
}

void TMainForm::IndexOrigins() { router.Rebuild(origins); }

ORIGIN* TMainForm::FindOriginByNode(TTreeNode* node) {
  if (!node) return nullptr;
  // Every origin's node leads back to it; a node without one is looked for in the list.
  if (auto* origin = static_cast<ORIGIN*>(node->Data)) {
    if (origin->node == node) return origin;
  }
  for (XDWORD c = 0; c < origins.GetSize(); c++) {
    ORIGIN* origin = origins.GetUnchecked(c);
    if (origin && origin->node == node) return origin;
  }
  return nullptr;
}

ORIGIN* TMainForm::GetSelectedOrigin() {
  if (!OriginsTreeView) return nullptr;
  return FindOriginByNode(OriginsTreeView->GetSelected());
}

void TMainForm::GetNodeText(const XSTRING& name, bool showip, const XSTRING& ip, XSTRING& out) {
  out.Set(name);
  if (showip) out.AddFormat(u" [%s]", ip.Get());
}

ORIGIN* TMainForm::CreateOrigin(ORIGIN* parent, NORVANE_ORIGINCFG* origincfg) {
  if (!origincfg || !origincfg->IsActive() || origincfg->GetName()->IsEmpty()) return nullptr;
  ORIGIN* origin = new (std::nothrow) ORIGIN();
  if (!origin) return nullptr;
  origin->showip = origincfg->IsShowIP();
  origin->name.Set(*origincfg->GetName());
  origin->url.Set(*origincfg->GetURL());
  origin->publiciptext.Set(ORIGIN_NOADDRESS);
  origin->localiptext.Set(ORIGIN_NOADDRESS);
  origin->isuart = false;
  const XSTRING& ip = *origincfg->GetIP();
  if (!ip.IsEmpty()) {
    // With a host name the address is the public one the name resolves to, else a local one.
    if (!origin->url.IsEmpty())
      origin->publiciptext.Set(ip);
    else
      origin->localiptext.Set(ip);
  }

  XSTRING text;
  GetNodeText(origin->name, origin->showip && !ip.IsEmpty(), ip, text);
  if (OriginsTreeView) {
    TTreeNode* parentnode = parent ? parent->node : nullptr;
    origin->node = OriginsTreeView->GetItems()->AddChild(parentnode, std::u16string_view(text.Get(), text.GetSize()));
    if (origin->node) origin->node->Data = origin;
  }
  if (origin->node && TextPanel) origin->page = CreateRichEdit();
  return origin;
}

void TMainForm::DeleteOrigin(ORIGIN* origin) {
  if (!origin) return;
  if (origin->node) {
    // The node goes with every node below it: the origins there lose theirs first.
    TTreeNode* node = origin->node;
    ForgetNodesBelow(node);
    origin->node = nullptr;
    node->Delete();
  }
  // A page without its origin would never be hidden again: it goes too, and its characters
  // no longer count against the pages' budget.
  pagesbudget.Forget(origin);
  delete origin->page;
  origin->page = nullptr;
  delete origin;
}

bool TMainForm::CreateOriginsTree(bool withuart) {
  if (OriginsTreeView) {
    OriginsTreeView->SetRowSelect(false);
    OriginsTreeView->SetHideSelection(false);
  }

  // The root's subtree goes as a whole; what lies outside it (a tree built without root puts
  // the address origins at the top level) goes with its origin.
  if (rootorigin && rootorigin->node) {
    TTreeNode* rootnode = rootorigin->node;
    ForgetNodesBelow(rootnode);
    rootorigin->node = nullptr;
    rootnode->Delete();
  }
  for (XDWORD c = origins.GetSize(); c-- > 0;) {
    ORIGIN* origin = origins.GetUnchecked(c);
    if (!origin || origin == uartorigin || origin->isuart) continue;
    origins.DeleteIndex(c);
    DeleteOrigin(origin);
  }
  IndexOrigins();
  rootorigin = nullptr;
  localnointernetorigin = nullptr;
  // The address origins went with the old tree: the routing may make its full count again.
  router.ResetLimit();

  XMUTEXLOCK lock(originsmutex);
  if (cfg) {
    NORVANE_ORIGINCFG origincfg;
    SetOriginCfg(origincfg, false, *cfg->GetRootOriginName(), nullptr, nullptr);
    rootorigin = CreateOrigin(nullptr, &origincfg);
    if (rootorigin) {
      AddOrigin(rootorigin);

      XSTRING name(u"# ");
      name.Add(*cfg->GetLocalNoInternetOriginName());
      SetOriginCfg(origincfg, false, name, nullptr, nullptr);
      localnointernetorigin = CreateOrigin(rootorigin, &origincfg);
      AddOrigin(localnointernetorigin);

      for (int c = 0; c < NORVANE_CFG_NORIGINS; c++) {
        NORVANE_ORIGINCFG* configured = cfg->GetOrigin(c);
        if (!configured || !configured->IsActive()) continue;
        AddOrigin(CreateOrigin(rootorigin, configured));
      }

      if (withuart) CreateUARTOrigin();
      if (rootorigin->node) rootorigin->node->Expand(true);
    }
    SaveConfiguration();
  }

  if (rootorigin && rootorigin->node && OriginsTreeView) {
    rootorigin->node->SetSelected(true);
    rootorigin->node->SetFocused(true);
    OriginsTreeView->AlphaSort();
  }
  return true;
}

ORIGIN* TMainForm::CreateIPOrigin(XDWORD publicip, XDWORD localip) {
  ORIGIN* parent;
  if (!publicip && !localip)
    parent = rootorigin;
  else if (!publicip)
    parent = localnointernetorigin;
  else
    parent = FindOrigin(publicip, 0);

  XSTRING publictext;
  XSTRING localtext;
  IPToString(publicip, publictext);
  IPToString(localip, localtext);

  NORVANE_ORIGINCFG origincfg;
  if (!parent && publicip) {
    // A public address not seen yet: its own origin under the root.
    parent = rootorigin;
    SetOriginCfg(origincfg, true, XSTRING(u"IP"), nullptr, publictext.Get());
  } else if (localtext.Compare(kWindowsMessageLocalIP, true)) {
    SetOriginCfg(origincfg, true, XSTRING(u"IP"), nullptr, localtext.Get());
  } else {
    // Programs on the sender's machine report the local address 1.1.1.1.
    XSTRING name;
    if (cfg) name.Set(*cfg->GetWindowsMessageOriginName());
    SetOriginCfg(origincfg, true, name, nullptr, nullptr);
  }

  ORIGIN* origin = CreateOrigin(parent, &origincfg);
  if (!origin) return nullptr;
  origin->publiciptext.Set(publictext);
  origin->localiptext.Set(localtext);
  origin->isuart = false;
  return origin;
}

bool TMainForm::CreateUARTOrigin() {
  XSTRING name;
  // The list's selection, once the list exists; before, the stored one it will show.
  int selected = ServerUARTComboBox ? ServerUARTComboBox->GetItemIndex() : (cfg ? cfg->GetServerUARTSelected() : -1);
  NORVANE_SERVERCFG* server = GetListedServer(NORVANE_SERVERTYPE_UART, selected);
  if (server) name.Set(*server->GetName());
  // An entry without a name would make no origin at all: the configured fallback name serves.
  if (name.IsEmpty() && cfg) name.Set(*cfg->GetUARTOriginName());

  NORVANE_ORIGINCFG origincfg;
  SetOriginCfg(origincfg, false, name, name.Get(), ORIGIN_UARTADDRESS);
  ORIGIN* origin = CreateOrigin(nullptr, &origincfg);
  uartorigin = origin;
  if (!origin) return true;
  origin->publiciptext.Set(ORIGIN_UARTADDRESS);
  origin->localiptext.Set(ORIGIN_UARTADDRESS);
  origin->isuart = true;
  AddOrigin(origin);
  return true;
}

bool TMainForm::DeleteUARTOrigin() {
  ORIGIN* origin = FindOrigin(DBGMESSAGE_UARTADDRESS, DBGMESSAGE_UARTADDRESS);
  if (!origin) return true;
  origins.Delete(origin);
  DeleteOrigin(origin);
  IndexOrigins();
  uartorigin = nullptr;
  return true;
}

void TMainForm::DeleteAllOrigins() {
  // The nodes go without running the tree's handler on the way.
  TTVChangedEvent onchange;
  if (OriginsTreeView) std::swap(onchange, OriginsTreeView->OnChange);
  while (!origins.IsEmpty()) {
    ORIGIN* origin = origins.Get(origins.GetSize() - 1);
    origins.DeleteIndex(origins.GetSize() - 1);
    DeleteOrigin(origin);
  }
  origins.DeleteAll();
  router.Clear();
  router.ResetLimit();
  if (OriginsTreeView) std::swap(onchange, OriginsTreeView->OnChange);
  rootorigin = nullptr;
  localnointernetorigin = nullptr;
  uartorigin = nullptr;
}

bool TMainForm::GetOriginName(ORIGIN* origin, XSTRING& out) {
  out.Empty();
  if (!origin) return true;
  TTreeNode* rootnode = rootorigin ? rootorigin->node : nullptr;
  if (origin == rootorigin || (rootnode && origin->node && origin->node->GetParent() == rootnode)) {
    out.Set(origin->name);
    return true;
  }
  if (!origin->localiptext.Compare(ORIGIN_UARTADDRESS)) {
    // The serial origin is named after the UDP entry in use.
    int selected = ServerIPComboBox ? ServerIPComboBox->GetItemIndex() : (cfg ? cfg->GetServerIPSelected() : -1);
    NORVANE_SERVERCFG* server = GetListedServer(NORVANE_SERVERTYPE_UDP, selected);
    if (server) out.Set(*server->GetName());
    return true;
  }
  ORIGIN* parent = origin->node ? FindOriginByNode(origin->node->GetParent()) : nullptr;
  if (parent) out.Set(parent->name);
  out.Add(u"_");
  out.Add(origin->localiptext);
  return true;
}

void TMainForm::ResolveOriginsURL() {
  if (!isinternetactive) return;
  // The resolution blocks the GUI thread: no button may start anything meanwhile.
  EnableButtons(false);
  {
    // Origins first, then the queue: no line is shown while the addresses change.
    XMUTEXLOCK originslock(originsmutex);
    XMUTEXLOCK queuelock(queue.GetMutex());
    XDWORD count = origins.GetSize() < kResolvedOrigins ? origins.GetSize() : kResolvedOrigins;
    for (XDWORD c = 0; c < count; c++) {
      ORIGIN* origin = origins.GetUnchecked(c);
      if (!origin || origin->isuart || origin->url.IsEmpty() || !origin->url.Compare(kUARTURL)) continue;
      DIOURL url;
      url.Set(origin->url);
      // A name that does not resolve leaves the address empty: the origin then matches nothing.
      url.ResolveURL(origin->publiciptext);
      XSTRING text;
      GetNodeText(origin->name, origin->showip, origin->publiciptext, text);
      if (origin->node) origin->node->SetText(std::u16string_view(text.Get(), text.GetSize()));
    }
    // The public addresses changed: the index follows them.
    IndexOrigins();
    if (OriginsTreeView) OriginsTreeView->AlphaSort();
  }
  EnableButtons(true);
}

void TMainForm::OriginsTreeViewChange(TObject* sender, TTreeNode* node) {
  (void)sender;
  XMUTEXLOCK lock(originsmutex);
  ORIGIN* selected = FindOriginByNode(node);
  if (!selected) return;
  if (TRichEdit* page = selected->page) {
    page->Show();
    page->SetSelStart(0);
    page->ScrollCaret();
    page->SetSelStart(page->GetTextLen());
    page->ScrollCaret();
  }
  for (XDWORD c = 0; c < origins.GetSize(); c++) {
    ORIGIN* origin = origins.GetUnchecked(c);
    if (origin && origin != selected && origin->page) origin->page->Hide();
  }
}
