// DIOCHECKTCPIPCONNECTION: the target's URL, id and timer; DIOCHECKTCPIPCONNECTION_CUT: its date-time and copies.
#include "diochecktcpipconnection.h"

#include <new>
#include <vector>

#include "diourl.h"
#include "hashcrc32.h"
#include "xdatetime.h"
#include "xfactory.h"
#include "xtimer.h"

DIOCHECKTCPIPCONNECTION::DIOCHECKTCPIPCONNECTION() {
  Clean();
  // Either allocation may fail: a null url makes SetURL fail and GenerateID return 0, and a null
  // timer makes ResetTimer fail.
  url = new (std::nothrow) DIOURL();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) timer = factory->CreateTimer();
}

DIOCHECKTCPIPCONNECTION::~DIOCHECKTCPIPCONNECTION() {
  delete url;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && timer) factory->DeleteTimer(timer);
  Clean();
}

bool DIOCHECKTCPIPCONNECTION::SetURL(const XCHAR* text) {
  if (!url) return false;
  if (text) {
    url->Set(text);
  } else {
    url->Empty();
  }
  // Trailing slashes go before the id is made, so "host/" and "host" get the same id; a null text
  // empties the URL and gives id 0.
  url->Slash_Delete();
  id = GenerateID();
  return id != 0;
}

bool DIOCHECKTCPIPCONNECTION::ResetTimer() {
  if (!timer) return false;
  timer->Reset();
  return true;
}

XDWORD DIOCHECKTCPIPCONNECTION::GenerateID() {
  if (!url || url->IsEmpty()) return 0;
  const XDWORD size = url->GetSize();
  std::vector<XBYTE> bytes(size);
  const XCHAR* text = url->Get();
  // Only the low 8 bits of each character are hashed, so two texts that differ only above them get
  // the same id.
  for (XDWORD c = 0; c < size; c++) bytes[c] = static_cast<XBYTE>(text[c] & 0xFF);
  HASHCRC32 hash;
  hash.ResetResult();
  if (!hash.Do(bytes.data(), size)) return 0;
  return hash.GetResultCRC32();
}

void DIOCHECKTCPIPCONNECTION::Clean() {
  id = 0;
  url = nullptr;
  isconnected = false;
  nchecks = 0;
  meanreplytime = 0;
  timer = nullptr;
}

DIOCHECKTCPIPCONNECTION_CUT::DIOCHECKTCPIPCONNECTION_CUT() {
  Clean();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) startdatetime = factory->CreateDateTime();
}

DIOCHECKTCPIPCONNECTION_CUT::~DIOCHECKTCPIPCONNECTION_CUT() {
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && startdatetime) factory->DeleteDateTime(startdatetime);
  Clean();
}

bool DIOCHECKTCPIPCONNECTION_CUT::CopyTo(DIOCHECKTCPIPCONNECTION_CUT* cut) {
  if (!cut || !startdatetime || !cut->startdatetime) return false;
  // The fields go into the target's own date-time object rather than sharing the pointer, so each
  // cut deletes only the date-time it made.
  cut->startdatetime->CopyFrom(startdatetime);
  cut->duration = duration;
  return true;
}

bool DIOCHECKTCPIPCONNECTION_CUT::CopyFrom(DIOCHECKTCPIPCONNECTION_CUT* cut) {
  if (!cut) return false;
  // Delegates to the source's CopyTo, so the same null date-time checks apply.
  return cut->CopyTo(this);
}

void DIOCHECKTCPIPCONNECTION_CUT::Clean() {
  startdatetime = nullptr;
  duration = 0;
}
