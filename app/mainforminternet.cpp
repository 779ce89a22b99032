// TMainForm: the internet indicator and the dynamic-DNS update (not yet wired to the connectivity check and the update client).
#include "diostreamudpconfig.h"
#include "mainform.h"
#include "xstring.h"

bool TMainForm::CheckInternet() {
  // NOT YET WIRED: the connectivity check does not exist yet, so `internetcheck` is never
  // created and the indicator keeps image 0 and "Internet [x]" from the start-up. Once it
  // exists: show "Check Internet" with image 1 and repaint, take its Check, then show image 2
  // or 0 with "Internet ON" or "Internet OFF".
  if (!internetcheck) return false;
  return isinternetactive;
}

void TMainForm::ButtonDNSUpdateClick(TObject*) {
  ORIGIN* origin = GetSelectedOrigin();
  if (!udpconfig || !origin) return;

  if (origin->page) origin->page->GetSelAttributes()->SetColor(clBlack);
  XSTRING server;
  XSTRING login;
  XSTRING password;
  udpconfig->GetRemoteURL()->GetHTTPServer(server, login, password);
  AddStatusLine(u"Resolving DNS change of %s ...", server.Get());

  // NOT YET WIRED: the dynamic-DNS client does not exist yet. Once it does: ask it with the
  // configuration's login and password whether the public IP differs from what the host name
  // resolves to (5 s), update it when it does (5 s) and report "DNS changed to Public IP: %s."
  // (then ResolveOriginsURL), "Failed to change the DNS." or "DNS was already changed.". Until
  // then the public IP cannot be obtained, which is what the status line says.
  EnableButtons(false);
  AddStatusLine(u"Error to obtain the local IP.");
  EnableButtons(true);
}
