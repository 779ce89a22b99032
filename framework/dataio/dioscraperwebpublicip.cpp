// DIOSCRAPERWEBPUBLICIP: the scraper that finds the machine's public IPv4 address.
#include "dioscraperwebpublicip.h"

#include <new>

#include "dioipaddress.h"
#include "diowebclient.h"
#include "xmutex.h"

DIOSCRAPERWEBPUBLICIP::DIOSCRAPERWEBPUBLICIP() {
  Clean();
  if (webclient) webclient->SetMaxBodySize(DIOSCRAPERWEBPUBLICIP_MAXPAGESIZE);
}

bool DIOSCRAPERWEBPUBLICIP::Get(DIOIPADDRESS* address, int timeout, XSTRING* localIP, bool usecache) {
  return Find(address, timeout > 0 ? static_cast<XQWORD>(timeout) * 1000 : 0, false, localIP, usecache);
}

bool DIOSCRAPERWEBPUBLICIP::GetWithin(DIOIPADDRESS* address, XQWORD milliseconds, XSTRING* localIP, bool usecache) {
  return Find(address, milliseconds, true, localIP, usecache);
}

bool DIOSCRAPERWEBPUBLICIP::Find(DIOIPADDRESS* address, XQWORD milliseconds, bool shared, XSTRING* localIP,
                                 bool usecache) {
  if (!address) return false;
  // Held for the whole run, so concurrent calls on one scraper run one after the other.
  if (mutex) mutex->Lock();

  XSTRING key(u"public IP ID");
  bool status = false;

  DIOPUBLICIP_RESULT* kept = (usecache && cache) ? static_cast<DIOPUBLICIP_RESULT*>(cache->GetResult(key)) : nullptr;
  if (kept) {
    address->Set(kept->Get()->Get());
    status = true;
  } else if (Load(DIOSCRAPERWEBPUBLICIP_NAMEFILE) && Run(DIOSCRAPERWEBPUBLICIP_NAMESERVICE, milliseconds, shared, localIP)) {
    XSTRING IP(GetValue(u"IP"));
    IP.DeleteCharacter(u' ', XSTRINGCONTEXT_ALLSTRING);
    // A value that is no IPv4 address is no answer: it is neither given nor cached.
    DIOIPADDRESS found;
    if (!IP.IsEmpty() && found.Set(IP)) {
      address->Set(found.Get());
      if (usecache && cache) {
        DIOPUBLICIP_RESULT* result = new (std::nothrow) DIOPUBLICIP_RESULT();
        if (result) {
          result->Get()->Set(address->Get());
          if (!cache->AddResult(key, result)) delete result;
        }
      }
      status = true;
    }
  }

  if (mutex) mutex->UnLock();
  return status;
}
