// NORVANE_CFG: binding, defaults and look-ups of the monitor's configuration; the password's store.
#include "norvane_cfg.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "diodyndns.h"
#include "hashcrc32.h"
#include "xsystem.h"
#include "xwindowsplatform.h"

namespace {

// The trace-server endpoints of the two default UDP entries. They are placeholders under a
// domain reserved for examples, which the user replaces by the host name under which the
// senders reach this machine.
const XCHAR kOldServerHost[] = u"trace-old.example.com";
const XCHAR kDefaultServerHost[] = u"trace.example.com";

// Credential targets are named after the program and the file they belong to.
const XCHAR kPasswordTargetPrefix[] = u"Norvane:dyndns:";
const XCHAR kPasswordComment[] = u"Norvane dynamic DNS password";

}  // namespace

// ---------------------------------------------------------------------------------------------
// NORVANE_SERVERCFG, NORVANE_ORIGINCFG

NORVANE_SERVERCFG::NORVANE_SERVERCFG() { Clean(); }

NORVANE_SERVERCFG::~NORVANE_SERVERCFG() { Clean(); }

void NORVANE_SERVERCFG::Clean() { type = NORVANE_SERVERTYPE_UNUSED; }

NORVANE_ORIGINCFG::NORVANE_ORIGINCFG() { Clean(); }

NORVANE_ORIGINCFG::~NORVANE_ORIGINCFG() { Clean(); }

void NORVANE_ORIGINCFG::Clean() {
  isactive = false;
  showip = false;
}

// ---------------------------------------------------------------------------------------------
// NORVANE_CFG

NORVANE_CFG::NORVANE_CFG(const XCHAR* namefile) : XFILECFG(namefile) {
  Clean();
  BindValues();
  Default();
  XPATH journal;
  if (GetJournalPathOf(xpathfile, journal)) SetJournalPath(journal);
  Ini();
}

bool NORVANE_CFG::GetJournalPathOf(const XPATH& path, XPATH& journal) {
  journal.Empty();
  XSYSTEM* system = XSYSTEM::GetInstance();
  if (!system || path.IsEmpty()) return false;
  const XCHAR* local = system->GetEnvironmentVariable(u"LOCALAPPDATA");
  const XCHAR* xdg = system->GetEnvironmentVariable(u"XDG_DATA_HOME");
  const XCHAR* home = system->GetEnvironmentVariable(u"HOME");
  if (local && *local) {
    journal.Set(local);
    journal.Add(u"/Norvane/");
  } else if (xdg && xdg[0] == u'/') {  // a relative one is no place of the user's
    journal.Set(xdg);
    journal.Add(u"/norvane/");
  } else if (home && *home) {
    journal.Set(home);
    journal.Add(u"/.local/share/norvane/");
  } else {
    return false;
  }
  HASHCRC32 crc;
  crc.Do(reinterpret_cast<const XBYTE*>(path.Get()), static_cast<XQWORD>(path.GetSize()) * sizeof(XCHAR));
  journal.AddFormat(u"Norvane.%08X.journal", crc.GetResultCRC32());
  return true;
}

NORVANE_CFG::~NORVANE_CFG() {
  pendingstatus.DeleteContents();
  pendingstatus.DeleteAll();
  Clean();
}

void NORVANE_CFG::Clean() {
  xpos = 0;
  ypos = 0;
  width = 0;
  height = 0;
  ischeckinternetavailable = false;
  isaddtimemark = false;
  istexttracing = false;
  isshowips = false;
  maxtextsize = 0;
  serveripselected = 0;
  serveruartselected = 0;
  istextfilteractive = false;
  levelfilter = 0;
  istreevisible = false;
  treewidth = 0;
  isdyndnschangeavailable = false;
  passwordstoreunread = false;
  statushandler = nullptr;
  statusparam = nullptr;
}

void NORVANE_CFG::BindValues() {
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"xpos", &xpos);
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"ypos", &ypos);
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"width", &width);
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"height", &height);
  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"general", u"ischeckinternetavailable", &ischeckinternetavailable);
  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"general", u"isaddtimemark", &isaddtimemark);
  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"general", u"istexttracing", &istexttracing);
  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"general", u"isshowips", &isshowips);
  AddValue(XFILECFG_VALUETYPE_STRING, u"general", u"rootoriginname", &rootoriginname);
  AddValue(XFILECFG_VALUETYPE_STRING, u"general", u"localnointernetoriginname", &localnointernetoriginname);
  AddValue(XFILECFG_VALUETYPE_STRING, u"general", u"windowsmessageoriginname", &windowsmessageoriginname);
  AddValue(XFILECFG_VALUETYPE_STRING, u"general", u"uartoriginname", &uartoriginname);
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"maxtextsize", &maxtextsize);
  AddValue(XFILECFG_VALUETYPE_STRING, u"general", u"savedir", &savedir);
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"serveripselected", &serveripselected);
  AddValue(XFILECFG_VALUETYPE_INT, u"general", u"serveruartselected", &serveruartselected);

  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"filters", u"istextfilteractive", &istextfilteractive);
  AddValue(XFILECFG_VALUETYPE_STRING, u"filters", u"textfilter", &textfilter);
  AddValue(XFILECFG_VALUETYPE_INT, u"filters", u"levelfilter", &levelfilter);
  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"filters", u"istreevisible", &istreevisible);
  AddValue(XFILECFG_VALUETYPE_INT, u"filters", u"treewidth", &treewidth);

  AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"dyndns", u"ischangeavailable", &isdyndnschangeavailable);
  AddValue(XFILECFG_VALUETYPE_STRING, u"dyndns", u"login", &dyndnslogin);
  AddValue(XFILECFG_VALUETYPE_STRING, u"dyndns", u"password", &dyndnspassword);

  XSTRING section;
  for (int c = 0; c < NORVANE_CFG_NSERVERS; c++) {
    section.Format(u"%s %02d", u"server", c + 1);
    AddValue(XFILECFG_VALUETYPE_INT, section.Get(), u"type", &servers[c].type);
    AddValue(XFILECFG_VALUETYPE_STRING, section.Get(), u"name", &servers[c].name);
    AddValue(XFILECFG_VALUETYPE_STRING, section.Get(), u"config", &servers[c].config);
  }
  for (int c = 0; c < NORVANE_CFG_NORIGINS; c++) {
    section.Format(u"%s %02d", u"origins", c + 1);
    AddValue(XFILECFG_VALUETYPE_BOOLEAN, section.Get(), u"isactive", &origins[c].isactive);
    AddValue(XFILECFG_VALUETYPE_BOOLEAN, section.Get(), u"showip", &origins[c].showip);
    AddValue(XFILECFG_VALUETYPE_STRING, section.Get(), u"name", &origins[c].name);
    AddValue(XFILECFG_VALUETYPE_STRING, section.Get(), u"url", &origins[c].url);
    AddValue(XFILECFG_VALUETYPE_STRING, section.Get(), u"ip", &origins[c].ip);
  }

  // The dynamic-DNS endpoints, bound after every other key so that the order of the others
  // stays as it was and a file without them keeps working with the defaults.
  AddValue(XFILECFG_VALUETYPE_STRING, u"dyndns", u"checkipurl", &dyndnscheckipurl);
  AddValue(XFILECFG_VALUETYPE_STRING, u"dyndns", u"updatehost", &dyndnsupdatehost);
}

bool NORVANE_CFG::Default() {
  xpos = 613;
  ypos = 349;
  width = 694;
  height = 381;
  ischeckinternetavailable = false;
  isaddtimemark = true;
  istexttracing = true;
  isshowips = true;
  rootoriginname.Set(u"All");
  localnointernetoriginname.Set(u"Local (no internet)");
  windowsmessageoriginname.Set(u"Windows messages");
  uartoriginname.Set(u"UART");
  maxtextsize = 512;
  savedir.Set(u"savedir");
  serveripselected = 0;
  serveruartselected = 0;

  istextfilteractive = false;
  textfilter.Empty();
  levelfilter = 255;
  istreevisible = false;
  treewidth = 264;

  isdyndnschangeavailable = false;
  dyndnslogin.Empty();
  dyndnspassword.Empty();
  dyndnscheckipurl.Set(DIODYNDNS_DEFAULTCHECKIPURL);
  dyndnsupdatehost.Set(DIODYNDNS_DEFAULTUPDATEHOST);

  servers[0].type = NORVANE_SERVERTYPE_UDP;
  servers[0].name.Set(u"Old Config Zorrel");
  servers[0].config.Format(u"%s:%d", kOldServerHost, 10021);

  servers[1].type = NORVANE_SERVERTYPE_UDP;
  servers[1].name.Set(u"KAZ Default Config");
  servers[1].config.Format(u"%s:%d", kDefaultServerHost, 10001);

  servers[2].type = NORVANE_SERVERTYPE_UART;
  servers[2].name.Set(u"UART STM32");
  servers[2].config.Set(u"0,115200,8,N,1,NONE");

  origins[0].isactive = true;
  origins[0].showip = true;
  origins[0].name.Set(u"Local");
  origins[0].url.Set(kOldServerHost);
  origins[0].ip.Empty();
  return true;
}

NORVANE_SERVERCFG* NORVANE_CFG::GetServer(int index, XBYTE type) {
  if (index < 0 || index >= NORVANE_CFG_NSERVERS) return nullptr;
  if (type == NORVANE_SERVERTYPE_UNUSED) return &servers[index];

  int found = 0;
  for (int c = 0; c < NORVANE_CFG_NSERVERS; c++) {
    if (servers[c].type != type) continue;
    if (found == index) return &servers[c];
    found++;
  }
  return nullptr;
}

NORVANE_ORIGINCFG* NORVANE_CFG::GetOrigin(int index) {
  if (index < 0 || index >= NORVANE_CFG_NORIGINS) return nullptr;
  return &origins[index];
}

// ---------------------------------------------------------------------------------------------
// The password and the credential store

void NORVANE_CFG::GetPasswordTarget(const XPATH& path, XSTRING& target) {
  target.Set(kPasswordTargetPrefix);
  target.Add(path);
}

bool NORVANE_CFG::Load(const XPATH& path) {
  // The password key is read on its own so that what the file holds there is known: an
  // empty or missing key leaves the stored password to be taken.
  if (path.IsEmpty() || !GetNValues()) return XFILECFG::Load(path);
  XSTRING before(dyndnspassword);
  dyndnspassword.Empty();
  bool loaded = XFILECFG::Load(path);
  if (IsSaveBlocked(path)) {
    // The file could not be read whole: nothing of it was taken, nothing will be written.
    dyndnspassword.Set(before);
    return loaded;
  }

  passwordfilepath.Set(path);
  passwordinfile.Set(dyndnspassword);
  // A password the file still holds in clear text wins; the next save moves it to the store.
  if (dyndnspassword.IsEmpty() && !ReadStoredPassword(path, dyndnspassword)) dyndnspassword.Set(before);
  return loaded;
}

bool NORVANE_CFG::Save(const XPATH& path) {
  // A save that is refused at once leaves the store alone too.
  if (path.IsEmpty() || !GetNValues() || IsSaveBlocked(path)) return XFILECFG::Save(path);

  XSTRING password(dyndnspassword);
  if (StorePassword(path, password)) {
    dyndnspassword.Empty();
  } else {
    // Without the store the key stays what the file held, so the password it had there is
    // not lost; nothing new goes into the file in clear text.
    if (!passwordfilepath.Compare(path))
      dyndnspassword.Set(passwordinfile);
    else
      dyndnspassword.Empty();
  }

  bool saved = XFILECFG::Save(path);
  if (saved) {
    passwordfilepath.Set(path);
    passwordinfile.Set(dyndnspassword);
  }
  dyndnspassword.Set(password);
  return saved;
}

bool NORVANE_CFG::ReadStoredPassword(const XPATH& path, XSTRING& password) {
  XSTRING target;
  GetPasswordTarget(path, target);

  PCREDENTIALW credential = nullptr;
  if (!CredReadW(reinterpret_cast<LPCWSTR>(target.Get()), CRED_TYPE_GENERIC, 0, &credential)) {
    DWORD error = GetLastError();
    // A stored password that cannot be read is unknown, not absent: no save deletes it.
    passwordstoreunread = error != ERROR_NOT_FOUND;
    if (passwordstoreunread)
      AddStatusLine(u"Configuration: the dynamic DNS password could not be read from the credential store (error %u).",
                    static_cast<unsigned>(error));
    return false;
  }
  passwordstoreunread = false;

  // The blob holds the password's UTF-16 characters without a terminating zero.
  XDWORD size = credential->CredentialBlob ? credential->CredentialBlobSize / sizeof(XCHAR) : 0;
  bool ok = password.ReAllocBuffer(size);
  if (ok && size) {
    std::memcpy(password.Get(), credential->CredentialBlob, size * sizeof(XCHAR));
    password.AdjustSize();
  }
  CredFree(credential);
  return ok && !password.IsEmpty();
}

bool NORVANE_CFG::StorePassword(const XPATH& path, XSTRING& password) {
  XSTRING target;
  GetPasswordTarget(path, target);

  if (password.IsEmpty()) {
    if (passwordstoreunread) return true;  // the store keeps what it holds until it can be read
    // A password taken away must not come back from the store at the next start.
    if (CredDeleteW(reinterpret_cast<LPCWSTR>(target.Get()), CRED_TYPE_GENERIC, 0) ||
        GetLastError() == ERROR_NOT_FOUND)
      return true;
  } else {
    CREDENTIALW credential;
    std::memset(&credential, 0, sizeof(credential));
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = reinterpret_cast<LPWSTR>(target.Get());
    credential.Comment = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(kPasswordComment));
    credential.CredentialBlobSize = password.GetSize() * sizeof(XCHAR);
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(password.Get());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!dyndnslogin.IsEmpty()) credential.UserName = reinterpret_cast<LPWSTR>(dyndnslogin.Get());
    if (CredWriteW(&credential, 0)) {
      passwordstoreunread = false;  // a fresh credential, protected, replaced the unread one
      return true;
    }
  }

  AddStatusLine(u"Configuration: the dynamic DNS password could not be kept in the credential store (error %u); "
                u"the password key of the file is kept as it was.",
                static_cast<unsigned>(GetLastError()));
  return false;
}

// ---------------------------------------------------------------------------------------------
// Status lines

void NORVANE_CFG::SetStatusHandler(NORVANE_CFG_STATUSHANDLER handler, void* param) {
  statushandler = handler;
  statusparam = param;
  if (!statushandler) return;
  for (XDWORD c = 0; c < pendingstatus.GetSize(); c++) statushandler(statusparam, *pendingstatus.GetUnchecked(c));
  pendingstatus.DeleteContents();
  pendingstatus.DeleteAll();
}

void NORVANE_CFG::AddStatusLine(const XCHAR* mask, ...) {
  XSTRING line;
  va_list arg;
  va_start(arg, mask);
  line.FormatArg(mask, &arg, false);
  va_end(arg);

  if (statushandler) {
    statushandler(statusparam, line);
    return;
  }
  XSTRING* waiting = new (std::nothrow) XSTRING(line);
  if (waiting && !pendingstatus.Add(waiting)) delete waiting;
}
