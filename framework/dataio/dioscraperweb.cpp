// DIOSCRAPERWEB: reads named values out of web pages as an XML description file lays them out.
#include "dioscraperweb.h"

#include <atomic>
#include <new>

#include "diodeadline.h"
#include "dioscraperwebcache.h"
#include "diourl.h"
#include "diowebclient.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xfile.h"
#include "xfilejson.h"
#include "xfiletxt.h"
#include "xfilexml.h"
#include "xmutex.h"
#include "xpathsmanager.h"

namespace {

const XCHAR USERAGENT[] = u"User-Agent: Mozilla 5.0\r\n";

/// Set once the general description was downloaded; shared by every scraper of the process.
std::atomic<bool> downloaded{false};

/// The attribute's text; a missing attribute reads as the empty text.
const XCHAR* Attribute(XFILEXMLELEMENT* element, const XCHAR* name) {
  const XCHAR* value = element ? element->GetValueAttribute(name) : nullptr;
  return value ? value : u"";
}

/// Only elements count as services, sources and values; comments and CDATA sections of the
/// description are passed over.
bool IsElement(XFILEXMLELEMENT* node) { return node && node->GetType() == XFILEXMLELEMENTTYPE_ELEMENT; }

bool IsRequired(XFILEXMLELEMENT* value) {
  XSTRING priority(Attribute(value, u"priority"));
  return priority.ConvertToInt(0, nullptr, false) != 0;
}

}  // namespace

DIOSCRAPERWEB::DIOSCRAPERWEB() {
  Clean();
  // Made in this order; the first that cannot be made leaves itself and the rest null.
  xml = new (std::nothrow) XFILEXML();
  if (!xml) return;
  mutex = XFACTORY::GetInstance()->CreateMutex();
  if (!mutex) return;
  webclient = new (std::nothrow) DIOWEBCLIENT(65536);
  if (!webclient) return;
  cache = new (std::nothrow) DIOSCRAPERWEBCACHE();
  if (!cache) return;
  downloadURL = new (std::nothrow) DIOURL();
}

DIOSCRAPERWEB::~DIOSCRAPERWEB() {
  DeleteAllValues();
  delete downloadURL;
  if (cache) {
    cache->DeleteAll();
    delete cache;
  }
  if (xml) {
    // Opened only to be read: a close that fails loses nothing.
    if (xml->IsOpen()) (void)xml->Close();
    delete xml;
  }
  delete webclient;
  if (mutex) XFACTORY::GetInstance()->DeleteMutex(mutex);
  Clean();
}

void DIOSCRAPERWEB::Clean() {
  mutex = nullptr;
  webclient = nullptr;
  cache = nullptr;
  downloadURL = nullptr;
  xml = nullptr;
}

void DIOSCRAPERWEB::GetPathFiles(XPATH& path) {
  path.Empty();
  XPATHSMANAGER* paths = XPATHSMANAGER::GetInstance();
  if (paths) paths->GetPathOfSection(DIOSCRAPERWEB_PATHSECTIONTYPE, path, true);
  if (!path.IsEmpty()) path.Slash_Add();
}

bool DIOSCRAPERWEB::Load(const XCHAR* namefile) {
  if (!xml) return false;

  XPATH path;
  GetPathFiles(path);
  path.Add(DIOSCRAPERWEB_NAMEFILE);

  if (!downloaded && downloadURL) downloaded = Download(*downloadURL, path);

  if (xml->IsOpen()) (void)xml->Close();  // read-only, as below
  if (!xml->Open(path, true)) {
    if (!namefile || !namefile[0]) return false;
    GetPathFiles(path);
    path.Add(namefile);
    if (!xml->Open(path, true)) return false;
  }
  // A document that does not decode leaves no tree, so Do then finds no service.
  xml->ReadAndDecodeAllLines();
  (void)xml->Close();  // the tree is read; closing a read-only file writes nothing
  return true;
}

namespace {

// What the writer of a description download needs.
struct DIOSCRAPERWEB_DOWNLOAD {
  DIOWEBCLIENT* client;
  DIOURL* url;
};

}  // namespace

bool DIOSCRAPERWEB::Download(const XSTRING& URL, const XPATH& pathfile) {
  if (URL.IsEmpty()) return false;
  DIOWEBCLIENT* client = new (std::nothrow) DIOWEBCLIENT(65536);
  if (!client) return false;
  DIOURL url(URL.Get());
  url.Slash_Add();
  url.Add(DIOSCRAPERWEB_NAMEFILE);
  // The download goes into a new file that replaces the local description only when it
  // arrived whole and loads: a refused request, a cut connection or a short body leaves
  // the description the scraper had.
  bool status = false;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (XFILE* file = factory ? factory->CreateFile() : nullptr) {
    DIOSCRAPERWEB_DOWNLOAD download = {client, &url};
    status = file->Replace(pathfile.Get(), FetchDescription, &download, false);
    factory->DeleteFile(file);
  }
  delete client;
  return status;
}

bool DIOSCRAPERWEB::FetchDescription(const XPATH& path, void* param) {
  DIOSCRAPERWEB_DOWNLOAD* download = static_cast<DIOSCRAPERWEB_DOWNLOAD*>(param);
  if (!download->client->Get(*download->url, path, nullptr, 8, nullptr)) return false;
  XFILEXML description;
  if (!description.Open(path, true)) return false;
  bool loads = description.ReadAndDecodeAllLines() && description.GetRoot();
  (void)description.Close();  // read only: nothing to lose
  return loads;
}

bool DIOSCRAPERWEB::Do(const XCHAR* nameservice, int timeout, XSTRING* localIP) {
  return Run(nameservice, timeout > 0 ? static_cast<XQWORD>(timeout) * 1000 : 0, false, localIP);
}

bool DIOSCRAPERWEB::DoWithin(const XCHAR* nameservice, XQWORD milliseconds, XSTRING* localIP) {
  return Run(nameservice, milliseconds, true, localIP);
}

bool DIOSCRAPERWEB::Run(const XCHAR* nameservice, XQWORD milliseconds, bool shared, XSTRING* localIP) {
  if (!xml || !webclient) return false;
  DIODEADLINE deadline(milliseconds);
  XFILEXMLELEMENT* root = xml->GetRoot();
  if (!root || !nameservice) return false;

  XFILEXMLELEMENT* service = nullptr;
  for (int c = 0; c < root->GetNElements(); c++) {
    XFILEXMLELEMENT* node = root->GetElement(c);
    if (!IsElement(node)) continue;
    XSTRING name(Attribute(node, u"name"));
    if (!name.Compare(nameservice)) {
      service = node;
      break;
    }
  }
  if (!service) return false;

  // Values found by one source stay while the later sources run.
  DeleteAllValues();

  for (int c = 0; c < service->GetNElements(); c++) {
    XFILEXMLELEMENT* source = service->GetElement(c);
    if (!IsElement(source)) continue;

    XSTRING url;
    if (!ChangeURL(Attribute(source, u"url"), url)) return false;

    XBUFFER page;
    if (shared && deadline.HasPassed()) return false;
    const XQWORD budget = shared ? deadline.GetRemainingMilliSeconds() : milliseconds;
    if (!webclient->GetWithin(url, &page, USERAGENT, budget, localIP)) continue;
    if (page.IsEmpty()) continue;

    bool requiredfound = true;
    XSTRING format(Attribute(source, u"format"));
    if (!format.Compare(u"JSON", true)) {
      if (!DoJSONSource(source, page, requiredfound)) continue;
    } else if (!format.Compare(u"HTML", true)) {
      DoHTMLSource(source, page, requiredfound);
    } else {
      // A format this scraper does not read yields nothing from the page.
      continue;
    }

    // The decoding counts within a shared time-out too: a value found after it is too late.
    if (shared && deadline.HasPassed()) return false;
    if (values.GetSize() && requiredfound) return true;
  }
  return false;
}

bool DIOSCRAPERWEB::DoJSONSource(XFILEXMLELEMENT* source, XBUFFER& page, bool& requiredfound) {
  XFILEJSON json;
  json.DeleteAllLines();
  json.AddBufferLines(XFILETXTFORMATCHAR_ASCII, page);
  // A page that does not decode has no tree: every value of it is then missing.
  json.DecodeAllLines();

  for (int c = 0; c < source->GetNElements(); c++) {
    XFILEXMLELEMENT* item = source->GetElement(c);
    if (!IsElement(item)) continue;
    XSTRING name(Attribute(item, u"name"));
    XFILEJSONVALUE* found = json.GetRoot() ? json.GetValue(Attribute(item, u"namevalue")) : nullptr;
    if (!found) {
      if (IsRequired(item)) requiredfound = false;
      continue;
    }
    XSTRING text;
    switch (found->GetType()) {
      case XFILEJSONVALUETYPE_INTEGER:
        text.ConvertFromInt(found->GetValueInteger());
        AddValue(name, text);
        break;
      case XFILEJSONVALUETYPE_FLOATING:
        text.ConvertFromFloat(found->GetValueFloating());
        AddValue(name, text);
        break;
      case XFILEJSONVALUETYPE_STRING: {
        XSTRING* string = static_cast<XSTRING*>(found->GetValueObject());
        if (string) AddValue(name, *string);
        break;
      }
      default:
        // Booleans and nulls store nothing, yet were found.
        break;
    }
  }
  return true;
}

bool DIOSCRAPERWEB::DoHTMLSource(XFILEXMLELEMENT* source, XBUFFER& page, bool& requiredfound) {
  for (int c = 0; c < source->GetNElements(); c++) {
    XFILEXMLELEMENT* item = source->GetElement(c);
    if (!IsElement(item)) continue;
    XSTRING name(Attribute(item, u"name"));
    XSTRING start(Attribute(item, u"start"));
    XSTRING end(Attribute(item, u"end"));
    name.ConvertHexFormatChars();
    start.ConvertHexFormatChars();
    end.ConvertHexFormatChars();

    XSTRING text;
    if (ExtractString(start.Get(), end.Get(), &page, false, text)) {
      if (FindValue(name) == -1) AddValue(name, text);
    } else if (IsRequired(item)) {
      requiredfound = false;
    }
  }
  return true;
}

bool DIOSCRAPERWEB::ChangeURL(const XCHAR* maskurl, XSTRING& url) {
  url.Set(maskurl);
  return !url.IsEmpty();
}

bool DIOSCRAPERWEB::AddValue(const XCHAR* name, const XCHAR* value) {
  XSTRING n(name);
  XSTRING v(value);
  return AddValue(n, v);
}

bool DIOSCRAPERWEB::AddValue(const XSTRING& name, const XSTRING& value) {
  XSTRING* n = new (std::nothrow) XSTRING();
  XSTRING* v = new (std::nothrow) XSTRING();
  if (!n || !v || !n->Set(name) || !v->Set(value)) {
    delete n;
    delete v;
    return false;
  }
  // Decoded once on the way in: decoding on every read would turn an escaped escape of the
  // page into a character on the second read.
  v->ConvertHexFormatChars();
  if (!values.Add(n, v)) {
    delete n;
    delete v;
  }
  return true;
}

int DIOSCRAPERWEB::FindValue(const XSTRING& name) const {
  for (XDWORD c = 0; c < values.GetSize(); c++) {
    XSTRING* n = values.GetKey(c);
    if (n && !n->Compare(name)) return static_cast<int>(c);
  }
  return -1;
}

const XCHAR* DIOSCRAPERWEB::GetValue(const XCHAR* name) {
  XSTRING n(name);
  return GetValue(n);
}

const XCHAR* DIOSCRAPERWEB::GetValue(const XSTRING& name) {
  int index = FindValue(name);
  if (index == -1) return nullptr;
  XSTRING* value = values.GetElement(static_cast<XDWORD>(index));
  return value ? value->Get() : nullptr;
}

bool DIOSCRAPERWEB::DeleteAllValues() {
  if (!values.GetSize()) return false;
  values.DeleteContents();
  values.DeleteAll();
  return true;
}

bool DIOSCRAPERWEB::ExtractString(const XCHAR* startmark, const XCHAR* endmark, XBUFFER* page,
                                  bool frompositionbuffer, XSTRING& out) {
  out.Empty();
  if (!page || !startmark || !startmark[0] || !endmark || !endmark[0]) return false;

  XSTRING text;
  text.Set(*page);

  int from = frompositionbuffer ? page->GetPosition() : 0;
  if (from < 0) from = 0;
  int start = text.Find(startmark, false, from);
  if (start == -1) return false;
  start += static_cast<int>(XSTRING::GetSize(startmark));
  int end = text.Find(endmark, false, start);
  if (end == -1) return false;
  if (end <= start) return false;

  text.Copy(start, end, out);
  out.DeleteNoCharacters(XSTRINGCONTEXT_ATFIRST);
  out.DeleteNoCharacters(XSTRINGCONTEXT_ATEND);
  return !out.IsEmpty();
}
