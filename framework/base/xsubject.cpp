// XSUBJECT: the sender's side of the event bus, forwarded to the XPUBLISHER instance.
#include "xsubject.h"

#include "xpublisher.h"

bool XSUBJECT::RegisterEvent(XDWORD type) {
  XPUBLISHER* publisher = XPUBLISHER::GetInstance();
  return publisher ? publisher->RegisterEvent(type, this) : false;
}

bool XSUBJECT::DeRegisterEvent(XDWORD type) {
  XPUBLISHER* publisher = XPUBLISHER::GetInstance();
  return publisher ? publisher->DeRegisterEvent(type, this) : false;
}

bool XSUBJECT::PostEvent(XEVENT* event) {
  XPUBLISHER* publisher = XPUBLISHER::GetInstance();
  return publisher ? publisher->PostEvent(event, this) : false;
}
