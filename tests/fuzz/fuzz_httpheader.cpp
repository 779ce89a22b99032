// The HTTP header reader on hostile bytes from a stream that has already closed. A header that
// is read holds 1 to 128 lines without line ends, none longer than 8192 characters and none
// empty; a refused one keeps no line. The status is 0 or a code from 100 to 599; the content
// length is -1, 0 or the digits of a line (its blanks left out); the parts of the first line fit
// their room.
#include <string>

#include "diostream.h"
#include "diowebclient.h"
#include "diowebheader.h"
#include "fuzzsupport.h"
#include "xstring.h"

namespace {

/// A stream whose peer sent everything and closed: all it got lies in its input buffer.
class CLOSEDSTREAM : public DIOSTREAM {
 public:
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  CLOSEDSTREAM stream;
  FUZZ_CHECK(stream.GetInXBuffer() && !stream.IsConnected());
  if (size) FUZZ_CHECK(stream.GetInXBuffer()->Add(data, static_cast<XDWORD>(size)));

  DIOWEBCLIENT_HEADER header;
  const bool read = header.Read(&stream, 0);
  XVECTOR<XSTRING*>* lines = header.GetLines();
  if (!read) {
    FUZZ_CHECK(lines->IsEmpty());
    return 0;
  }
  FUZZ_CHECK(lines->GetSize() >= 1 && lines->GetSize() <= DIOWEBHEADER_MAXLINES);
  for (XDWORD i = 0; i < lines->GetSize(); i++) {
    XSTRING* line = lines->Get(i);
    FUZZ_CHECK(line && !line->IsEmpty() && line->GetSize() <= DIOWEBHEADER_MAXLINESIZE);
    FUZZ_CHECK(line->FindCharacter(u'\n') < 0);
  }

  const int status = header.GetResultServer();
  FUZZ_CHECK(status == 0 || (status >= 100 && status <= 599));
  const long long length = header.GetContentLength();
  FUZZ_CHECK(length >= -1);
  if (length > 0) {
    const std::string digits = std::to_string(length);
    bool found = false;
    for (XDWORD i = 0; !found && i < lines->GetSize(); i++) {
      XSTRING* line = lines->Get(i);
      std::string narrow;
      // Blanks and tabs inside the value are taken out before its digits are read.
      for (XDWORD c = 0; c < line->GetSize(); c++)
        if (line->Get()[c] != u' ' && line->Get()[c] != u'\t') narrow.push_back(static_cast<char>(line->Get()[c]));
      found = narrow.find(digits) != std::string::npos;
    }
    FUZZ_CHECK(found);
  }
  for (bool response : {true, false}) {
    for (int part = 0; part < 4; part++) {
      XSTRING text;
      int number = 0;
      header.GetMethodOrStatus(response, part, &text);
      header.GetMethodOrStatus(response, part, &number);
      FUZZ_CHECK(text.GetSize() < DIOWEBHEADER_MAXPARTSIZE);
    }
  }
  XSTRING etag;
  header.GetETag(etag);
  return 0;
}
