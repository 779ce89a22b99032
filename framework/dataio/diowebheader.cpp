// DIOWEBHEADER: reading a header line by line within its bounds, and the first line's parts.
#include "diowebheader.h"

#include <new>
#include <vector>

#include "diostream.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xsleep.h"
#include "xtimer.h"

DIOWEBHEADER::~DIOWEBHEADER() {
  DeleteAllLines();
  Clean();
}

bool DIOWEBHEADER::Read(DIOSTREAM* stream, unsigned int timeout) {
  return ReadWithin(stream, timeout ? static_cast<XQWORD>(timeout) * 1000 : DIOWEBHEADER_NOLIMIT);
}

bool DIOWEBHEADER::ReadWithin(DIOSTREAM* stream, XQWORD milliseconds) {
  complete = false;
  if (!stream) return false;
  DeleteAllLines();
  XFACTORY* factory = XFACTORY::GetInstance();
  XTIMER* timer = factory ? factory->CreateTimer() : nullptr;
  if (!timer) return false;
  timer->Reset();
  XBUFFER* input = stream->GetInXBuffer();

  bool refused = false;
  while (true) {
    // Taken before the read: once the stream is down, everything it received is in its
    // input, so a failed read then means no complete line can ever come.
    const bool connected = stream->IsConnected();
    // So is the size: a failed read says only that these bytes held no line end. Bytes the
    // connection adds after the scan (a whole response may come at once) are not part of
    // an unfinished line.
    const XDWORD scanned = input ? input->GetSize() : 0;
    XSTRING line;
    if (ReadLine(stream, line)) {
      if (line.IsEmpty()) {  // the empty line that ends the header
        complete = true;
        break;
      }
      if (line.GetSize() > DIOWEBHEADER_MAXLINESIZE || lines.GetSize() >= DIOWEBHEADER_MAXLINES || !AddLine(line)) {
        refused = true;
        break;
      }
    } else {
      // No line end in what has come: all of it is one unfinished line.
      if (scanned > DIOWEBHEADER_MAXLINESIZE) {
        refused = true;
        break;
      }
      if (!connected) break;
    }
    if (milliseconds != DIOWEBHEADER_NOLIMIT && timer->GetMeasureMicroSeconds() >= milliseconds * 1000) break;
    XSLEEP::GetInstance()->MilliSeconds(1);
    if (!stream->IsConnected() && (!input || input->IsEmpty())) break;
  }

  factory->DeleteTimer(timer);
  if (refused) {
    DeleteAllLines();
    complete = false;
  }
  return !refused && !lines.IsEmpty();
}

bool DIOWEBHEADER::ReadLine(DIOSTREAM* stream, XSTRING& line) {
  XBUFFER* input = stream->GetInXBuffer();
  if (!input) return false;

  // The scan and the read are one step: nobody else may take bytes in between. Only an LF
  // ends a header line, so a CR that came without its LF yet simply waits for it, whatever
  // segment brings it; a CR anywhere else is no line end.
  input->SetLocked(true);
  const XBYTE* data = input->Get();
  const XDWORD size = input->GetSize();
  XDWORD length = 0;
  for (XDWORD c = 0; c < size; c++) {
    if (data[c] == '\n') {
      length = c + 1;
      break;
    }
  }
  if (!length) {
    input->SetLocked(false);
    return false;
  }
  std::vector<char> copy(length + 1, 0);
  const XDWORD count = stream->Read(reinterpret_cast<XBYTE*>(copy.data()), length);
  input->SetLocked(false);
  if (count < length) return false;

  XDWORD end = length - 1;                        // the LF
  if (end > 0 && copy[end - 1] == '\r') end--;   // and the CR before it
  copy[end] = 0;
  line.Empty();
  line.Set(copy.data());
  return true;
}

bool DIOWEBHEADER::AddLine(const XCHAR* line) {
  if (!line) return false;
  XSTRING* copy = new (std::nothrow) XSTRING(line);
  if (!copy) return false;
  if (!lines.Add(copy)) {
    delete copy;
    return false;
  }
  return true;
}

bool DIOWEBHEADER::AddLine(const XSTRING& line) { return AddLine(line.Get()); }

bool DIOWEBHEADER::DeleteAllLines() { return lines.DeleteContents(); }

bool DIOWEBHEADER::Scan(bool response, int numbers[4], XSTRING texts[4]) {
  XSTRING* first = lines.Get(0);
  if (!first) return false;
  for (int i = 0; i < 4; i++) {
    numbers[i] = 0;
    texts[i].Empty();
  }
  if (response) {
    XCHAR reason[DIOWEBHEADER_MAXPARTSIZE] = {0};
    first->UnFormat(u"HTTP/%d.%d %d %s", &numbers[0], &numbers[1], &numbers[2], reason);
    texts[3].Set(reason);
  } else if (first->Find(u"HTTP/") != -1) {
    XCHAR method[DIOWEBHEADER_MAXPARTSIZE] = {0};
    XCHAR resource[DIOWEBHEADER_MAXPARTSIZE] = {0};
    first->UnFormat(u"%s %s HTTP/%d.%d", method, resource, &numbers[2], &numbers[3]);
    texts[0].Set(method);
    texts[1].Set(resource);
  }
  return true;
}

bool DIOWEBHEADER::GetMethodOrStatus(bool response, int index, int* value) {
  if (!value) return false;
  int numbers[4];
  XSTRING texts[4];
  if (!Scan(response, numbers, texts)) return false;
  *value = (index >= 0 && index < 4) ? numbers[index] : 0;
  return true;
}

bool DIOWEBHEADER::GetMethodOrStatus(bool response, int index, XSTRING* text) {
  if (!text) return false;
  int numbers[4];
  XSTRING texts[4];
  if (!Scan(response, numbers, texts)) return false;
  text->Empty();
  if (index >= 0 && index < 4) text->Set(texts[index]);
  return true;
}

int DIOWEBHEADER::FindField(const XCHAR* name, XSTRING& value, XDWORD from) {
  value.Empty();
  if (!name) return -1;
  for (XDWORD c = from; c < lines.GetSize(); c++) {
    XSTRING* line = lines.GetUnchecked(c);
    if (!line) continue;
    int colon = line->FindCharacter(u':');
    if (colon <= 0) continue;
    XSTRING field;
    line->Copy(0, colon, field);
    field.DeleteNoCharacters(XSTRINGCONTEXT_ALLSTRING);
    if (field.Compare(name, true) != 0) continue;
    if (colon + 1 < static_cast<int>(line->GetSize())) line->Copy(colon + 1, value);
    return static_cast<int>(c);
  }
  return -1;
}
