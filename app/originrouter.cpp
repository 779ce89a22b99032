// ORIGINROUTER: the routing rules of a line, and the count of the origins it makes against its bound.
#include "originrouter.h"

#include "dbgmessage.h"
#include "xmutex.h"

void ORIGINROUTER::ResetLimit() {
  routedorigins = 0;
  islimitreported = false;
}

void ORIGINROUTER::Route(DBGMESSAGE* message, ORIGIN* uartorigin, ORIGIN* nopublicorigin, XMUTEX* originsmutex,
                         ORIGINROUTER_TARGET& target) {
  const XDWORD publicip = message->publicip;
  const XDWORD localip = message->localip;
  if (message->IsFromUART()) {
    if (uartorigin) target.ShowRoutedMessage(uartorigin, message);
    return;
  }

  if (ORIGIN* root = Find(0, 0)) target.ShowRoutedMessage(root, message);

  if (publicip && localip) {
    ORIGIN* own = Find(publicip, localip);
    if (!own) {
      {
        // The tree keeps its nodes sorted by text: each new node is put at its place, the
        // tree as a whole is not sorted again.
        XMUTEXLOCK lock(originsmutex);
        if (!Find(publicip, 0)) Create(publicip, 0, target);
        Create(publicip, localip, target);
      }
      own = Find(publicip, localip);
    }
    if (own) target.ShowRoutedMessage(own, message);
  }

  if (publicip) {
    if (ORIGIN* origin = Find(publicip, 0)) target.ShowRoutedMessage(origin, message);
  } else if (localip) {
    target.ShowRoutedMessage(nopublicorigin, message);
    ORIGIN* own = Find(0, localip);
    if (!own) {
      XMUTEXLOCK lock(originsmutex);
      own = Create(0, localip, target);
    }
    if (own) target.ShowRoutedMessage(own, message);
  } else {
    target.ShowRoutingLine(XSTRING(u"Origin of the message Unknown!"));
  }
}

ORIGIN* ORIGINROUTER::Create(XDWORD publicip, XDWORD localip, ORIGINROUTER_TARGET& target) {
  if (routedorigins >= limit) {
    if (!islimitreported) {
      islimitreported = true;
      XSTRING line;
      line.Format(u"Origin limit of %d reached: lines of further new addresses go only to the pages that exist.",
                  static_cast<int>(limit));
      target.ShowRoutingLine(line);
    }
    return nullptr;
  }
  ORIGIN* origin = target.CreateRoutedOrigin(publicip, localip);
  if (!origin) return nullptr;
  routedorigins++;
  return origin;
}
