// TMainForm: the internet indicator (the connectivity check) and the dynamic-DNS update of the UDP entry's host name.
#include <new>

#include "diocheckinternetconnection.h"
#include "diodyndns.h"
#include "dioip.h"
#include "diostreamudpconfig.h"
#include "diourl.h"
#include "mainform.h"
#include "norvane_cfg.h"
#include "xstring.h"

namespace {

/// Images of InternetImageList.
constexpr int kImageInternetOff = 0;
constexpr int kImageInternetChecking = 1;
constexpr int kImageInternetOn = 2;
/// Seconds each request of the update may take.
constexpr int kDynDNSTimeout = 5;

/// Overwrites a text that held a password before it is freed.
void WipeText(XSTRING& text) {
  XCHAR* characters = text.Get();
  for (XDWORD c = 0; characters && c < text.GetSize(); c++) characters[c] = 0;
  text.Empty();
}

}  // namespace

void TMainForm::CreateInternetControls() {
  // The indicator's check, every five seconds from the start-up.
  InternetUpdateTimer = new TTimer(this);
  InternetUpdateTimer->SetEnabled(false);
  InternetUpdateTimer->SetInterval(5000);
  InternetUpdateTimer->OnTimer = [this](TObject* sender) { InternetUpdateTimerTimer(sender); };
}

void TMainForm::InternetUpdateTimerTimer(TObject*) { CheckInternet(); }

bool TMainForm::CreateInternetCheck() {
  // Blocks until the first probe target has been checked, at most about 10 s.
  internetcheck = new (std::nothrow) DIOCHECKINTERNETCONNECTION(30);
  if (!internetcheck) return false;
  isinternetactive = internetcheck->Check();
  return true;
}

void TMainForm::DeleteInternetCheck() {
  delete internetcheck;
  internetcheck = nullptr;
}

bool TMainForm::CheckInternet() {
  // Without a check the indicator keeps image 0 and "Internet [x]" from the start-up.
  if (!internetcheck) return false;

  InternetLabel->SetCaption(u"Check Internet");
  InternetImageList->GetBitmap(kImageInternetChecking, InternetImage);
  InternetImage->Repaint();

  isinternetactive = internetcheck->Check();

  InternetImageList->GetBitmap(isinternetactive ? kImageInternetOn : kImageInternetOff, InternetImage);
  InternetImage->Repaint();
  InternetLabel->SetCaption(isinternetactive ? u"Internet ON" : u"Internet OFF");
  return isinternetactive;
}

void TMainForm::ButtonDNSUpdateClick(TObject*) {
  ORIGIN* origin = GetSelectedOrigin();
  if (!udpconfig || !origin || !udpconfig->GetRemoteURL()) return;

  if (origin->page) origin->page->GetSelAttributes()->SetColor(clBlack);

  // Only the host name is shown and sent: a login and password in the entry's endpoint
  // belong to nobody's status line and would make the update refuse the name.
  XSTRING server;
  XSTRING login;
  XSTRING password;
  udpconfig->GetRemoteURL()->GetHTTPServer(server, login, password);
  WipeText(password);
  AddStatusLine(u"Resolving DNS change of %s ...", server.Get());

  DIODYNDNS* dyndns = new (std::nothrow) DIODYNDNS();
  DIOURL* url = new (std::nothrow) DIOURL(server.Get());
  DIOIP* newaddress = new (std::nothrow) DIOIP();
  EnableButtons(false);

  bool changed = false;
  if (!dyndns || !url || !newaddress || !cfg) {
    AddStatusLine(u"Error to obtain the local IP.");
  } else if (!DIODYNDNS::IsValidLogin(*cfg->GetDynDNSLogin())) {
    // Basic authorization ends the login at its first ':': the service would see another one.
    AddStatusLine(u"The DynDNS login cannot hold ':'.");
  } else if (!DIODYNDNS::IsLatin1(*cfg->GetDynDNSLogin()) || !DIODYNDNS::IsLatin1(*cfg->GetDynDNSPassword())) {
    // Basic authorization carries one byte a character: such a text would reach the service
    // as another one.
    AddStatusLine(u"The DynDNS login or password cannot hold characters above U+00FF.");
  } else {
    dyndns->GetLogin()->Set(*cfg->GetDynDNSLogin());
    dyndns->GetPassword()->Set(*cfg->GetDynDNSPassword());
    // The endpoints are the configuration's, read again for every press.
    dyndns->GetCheckIPURL()->Set(*cfg->GetDynDNSCheckIPURL());
    dyndns->GetUpdateHost()->Set(*cfg->GetDynDNSUpdateHost());
    dyndns->SetTimeOutUnit(dyndnstimeoutunit);

    if (!dyndns->IsChangedPublicIP(*url, changed, newaddress, kDynDNSTimeout)) {
      AddStatusLine(u"Error to obtain the local IP.");
    } else if (changed) {
      if (dyndns->Update(*url, *newaddress, kDynDNSTimeout) == DIODYNDNS_ERROR_GOOD) {
        XSTRING IP;
        newaddress->GetXString(IP);
        AddStatusLine(u"DNS changed to Public IP: %s.", IP.Get());
        ResolveOriginsURL();
      } else {
        AddStatusLine(u"Failed to change the DNS.");
      }
    } else {
      AddStatusLine(u"DNS was already changed.");
    }
  }

  EnableButtons(true);
  delete newaddress;
  delete url;
  // The client wipes its copy of the password as it goes.
  delete dyndns;
}
