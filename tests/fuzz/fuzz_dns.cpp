// The DNS answer parser on hostile messages to a fixed query. Every read stays inside the bytes
// received (the message lies in a heap block of exactly its size); a message is taken as the
// answer only when it is a response with the query's identifier; an address taken comes from the
// message's own bytes; names read from anywhere in it stay inside it and within 255 bytes. Host
// names turn into labels that spell the name again.
#include <string>
#include <vector>

#include "diodnsprotocol.h"
#include "dioipaddress.h"
#include "fuzzsupport.h"
#include "xstring.h"

namespace {

const char16_t* const kHosts[] = {u"localhost.test", u"a.b", u"www.example.org", u"x"};

void CheckQName(const uint8_t* data, size_t size) {
  std::u16string host;
  for (size_t i = 0; i < size && i < 300; i++) host.push_back(data[i] % 2 ? u'.' : static_cast<char16_t>(u'a' + data[i] % 26));
  XSTRING qname;
  if (!DIODNSPROTOCOL::HostToQName(XSTRING(host.c_str()), qname)) {
    FUZZ_CHECK(qname.IsEmpty());
    return;
  }
  FUZZ_CHECK(qname.GetSize() <= DIODNSPROTOCOL_MAXNAMESIZE - 1);
  // The labels, joined by dots, are the host up to its first empty label.
  std::u16string spelled;
  for (XDWORD at = 0; at < qname.GetSize();) {
    const XDWORD length = qname.Get()[at];
    FUZZ_CHECK(length >= 1 && length <= DIODNSPROTOCOL_MAXLABELSIZE && at + 1 + length <= qname.GetSize());
    if (!spelled.empty()) spelled.push_back(u'.');
    spelled.append(qname.Get() + at + 1, length);
    at += 1 + length;
  }
  const size_t empty = host.find(u"..");
  std::u16string expected = host.substr(0, empty);
  if (!expected.empty() && expected.back() == u'.') expected.pop_back();
  if (!expected.empty() && expected.front() == u'.') expected.clear();
  FUZZ_CHECK(spelled == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  if (size < 1) return 0;
  const char16_t* host = kHosts[data[0] % 4];
  const std::vector<XBYTE> message(data + 1, data + size);  // exactly its size: reads past it are caught

  XBUFFER query(false);
  FUZZ_CHECK(DIODNSPROTOCOL::BuildQuery(XSTRING(host), 1, query, 0xAA55));
  const std::vector<XBYTE> sent(query.Get(), query.Get() + query.GetSize());

  DIOIPADDRESS address;
  const DIODNSPROTOCOL_ANSWER answer =
      DIODNSPROTOCOL::ReadAnswer(message.data(), static_cast<XDWORD>(message.size()), sent.data(),
                                 static_cast<XDWORD>(sent.size()), &address);
  FUZZ_CHECK(answer == DIODNSPROTOCOL_ANSWER_NOTFORQUERY || answer == DIODNSPROTOCOL_ANSWER_NOADDRESS ||
             answer == DIODNSPROTOCOL_ANSWER_ADDRESS);
  if (answer != DIODNSPROTOCOL_ANSWER_NOTFORQUERY) {
    FUZZ_CHECK(message.size() >= sent.size());
    FUZZ_CHECK(message[0] == sent[0] && message[1] == sent[1]);  // the query's identifier
    FUZZ_CHECK(message[2] & 0x80);                               // a response
  }
  if (answer == DIODNSPROTOCOL_ANSWER_ADDRESS) {
    bool found = false;
    for (size_t i = sent.size(); !found && i + 4 <= message.size(); i++)
      found = std::memcmp(message.data() + i, address.Get(), 4) == 0;
    FUZZ_CHECK(found);
  }

  // Names read at every place of the message.
  for (size_t at = 0; at < message.size() && at < 512; at++) {
    int used = 0;
    XSTRING text;
    if (!DIODNSPROTOCOL::ReadName(message.data() + at, message.data(), static_cast<XDWORD>(message.size()), used, &text))
      continue;
    FUZZ_CHECK(used >= 1 && at + static_cast<size_t>(used) <= message.size());
    FUZZ_CHECK(text.GetSize() <= DIODNSPROTOCOL_MAXNAMESIZE);
  }

  CheckQName(data, size);
  return 0;
}
