// DIOSCRAPERWEB: reads named values out of web pages as an XML description file lays them out.
#pragma once

#include "xbase.h"
#include "xmap.h"
#include "xpath.h"
#include "xstring.h"

class DIOSCRAPERWEBCACHE;
class DIOURL;
class DIOWEBCLIENT;
class XBUFFER;
class XFILEXML;
class XFILEXMLELEMENT;
class XMUTEX;

/// The general description file, looked for first.
#define DIOSCRAPERWEB_NAMEFILE u"scraperweb.xml"
/// Path section of XPATHSMANAGER, below the root, that holds the description files.
#define DIOSCRAPERWEB_PATHSECTIONTYPE 5

/// A description lists services; a service lists sources (attributes "url" and "format",
/// "JSON" or "HTML"), tried in order; a source lists values ("name", "priority", and
/// "namevalue" for JSON or "start" and "end" for HTML). Element names are never looked at.
/// Running a service (Do) fetches its sources until one yields every required value; the
/// values found stay in the scraper. Pages are untrusted: they are only searched, nothing
/// in them chooses a path, a host or code to run. Used by one thread at a time.
class DIOSCRAPERWEB {
 public:
  DIOSCRAPERWEB();
  virtual ~DIOSCRAPERWEB();

  /// Loads the description: "scraperweb.xml" of the scraper's folder, or, when that cannot
  /// be opened, `namefile` of the same folder. False when neither opens.
  bool Load(const XCHAR* namefile);
  /// Fetches "scraperweb.xml" below `URL` into the file at `pathfile` (8 s); false for an
  /// empty URL, a failed fetch or a description that does not load, and the file at
  /// `pathfile` then stays as it was.
  bool Download(const XSTRING& URL, const XPATH& pathfile);
  /// Runs the service named exactly `nameservice`, each source's fetch within `timeout`
  /// seconds; true when a source yielded every required value and at least one value is stored.
  bool Do(const XCHAR* nameservice, int timeout = 5, XSTRING* localIP = nullptr);
  /// The same with one bound for the whole run: every source within `milliseconds` of its
  /// start; once they have passed no further source is fetched.
  bool DoWithin(const XCHAR* nameservice, XQWORD milliseconds, XSTRING* localIP = nullptr);

  /// The URL to fetch for a source's "url": the text unchanged; false when it is empty.
  virtual bool ChangeURL(const XCHAR* maskurl, XSTRING& url);

  /// Stores copies of the pair after the values found so far; the value's "\xHH" escapes
  /// are decoded once, here. True when both copies could be made.
  bool AddValue(const XCHAR* name, const XCHAR* value);
  bool AddValue(const XSTRING& name, const XSTRING& value);
  /// The value of the first pair named exactly `name`, or null.
  const XCHAR* GetValue(const XCHAR* name);
  const XCHAR* GetValue(const XSTRING& name);
  /// False when there were no values.
  bool DeleteAllValues();

  /// `out` = the text between `startmark` and the next `endmark` of the page (bytes taken
  /// one character each, marks case-sensitive), blanks at both ends removed; the search
  /// starts at the page's read position when `frompositionbuffer`, else at its start. True
  /// when that text is not empty.
  bool ExtractString(const XCHAR* startmark, const XCHAR* endmark, XBUFFER* page, bool frompositionbuffer,
                     XSTRING& out);

  XMUTEX* GetMutex() { return mutex; }
  DIOWEBCLIENT* GetWebClient() { return webclient; }
  DIOSCRAPERWEBCACHE* GetCache() { return cache; }
  /// Where Load downloads the general description from first, once per process; empty: never.
  DIOURL* GetDownloadURL() { return downloadURL; }
  XFILEXML* GetXFileXML() { return xml; }

  DIOSCRAPERWEB(const DIOSCRAPERWEB&) = delete;
  DIOSCRAPERWEB& operator=(const DIOSCRAPERWEB&) = delete;

 protected:
  /// Do with `milliseconds` for each source, or for them all when `shared`.
  bool Run(const XCHAR* nameservice, XQWORD milliseconds, bool shared, XSTRING* localIP);
  XMUTEX* mutex;
  DIOWEBCLIENT* webclient;
  DIOSCRAPERWEBCACHE* cache;
  DIOURL* downloadURL;
  XFILEXML* xml;
  XMAP<XSTRING*, XSTRING*> values;

 private:
  /// Fetches the description into the file at `path` and checks that it loads (the writer
  /// of Download's replace; `param` is a DIOSCRAPERWEB_DOWNLOAD).
  static bool FetchDescription(const XPATH& path, void* param);
  /// The folder of the description files, with a separator at its end.
  static void GetPathFiles(XPATH& path);
  /// Index of the first pair named exactly `name`, or -1.
  int FindValue(const XSTRING& name) const;
  /// One source of a service; `requiredfound` false when a required value is missing.
  /// False when the page could not be had.
  bool DoJSONSource(XFILEXMLELEMENT* source, XBUFFER& page, bool& requiredfound);
  bool DoHTMLSource(XFILEXMLELEMENT* source, XBUFFER& page, bool& requiredfound);
  void Clean();
};
