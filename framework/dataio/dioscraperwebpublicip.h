// DIOSCRAPERWEBPUBLICIP: the scraper that finds the machine's public IPv4 address; DIOPUBLICIP_RESULT: that address kept in a cache.
#pragma once

#include "dioip.h"
#include "dioscraperweb.h"
#include "dioscraperwebcache.h"

class DIOIPADDRESS;

/// The public-IP scraper's own description file.
#define DIOSCRAPERWEBPUBLICIP_NAMEFILE u"ws_publicip.xml"
/// The service of the description that yields the value "IP".
#define DIOSCRAPERWEBPUBLICIP_NAMESERVICE u"PUBLICIP"

/// A public address as the cache keeps it.
class DIOPUBLICIP_RESULT : public DIOSCRAPERWEBCACHE_RESULT {
 public:
  DIOPUBLICIP_RESULT() { Clean(); }
  ~DIOPUBLICIP_RESULT() override { Clean(); }

  DIOIP* Get() { return &IP; }

 private:
  void Clean() {}

  DIOIP IP;
};

/// Most bytes of a page the public-IP scraper takes (1 MiB): a page that tells an address is
/// small, and a larger one would cost the caller time and memory in its decoding.
#define DIOSCRAPERWEBPUBLICIP_MAXPAGESIZE (1024 * 1024)

class DIOSCRAPERWEBPUBLICIP : public DIOSCRAPERWEB {
 public:
  /// Its pages are bounded by DIOSCRAPERWEBPUBLICIP_MAXPAGESIZE: a larger one fails its source.
  DIOSCRAPERWEBPUBLICIP();
  ~DIOSCRAPERWEBPUBLICIP() override { Clean(); }

  /// Runs the service "PUBLICIP" under the scraper's mutex and sets `address` from its value
  /// "IP" (spaces removed). True when that value is an IPv4 address; otherwise false with the
  /// address as it was, and nothing kept. With `usecache` a kept answer is given without
  /// fetching, and a new one is kept. Each source is fetched within `timeout` seconds.
  bool Get(DIOIPADDRESS* address, int timeout = 5, XSTRING* localIP = nullptr, bool usecache = true);
  /// The same with all sources within `milliseconds` of its start.
  bool GetWithin(DIOIPADDRESS* address, XQWORD milliseconds, XSTRING* localIP = nullptr, bool usecache = true);

 private:
  /// Get with `milliseconds` for each source, or for them all when `shared`.
  bool Find(DIOIPADDRESS* address, XQWORD milliseconds, bool shared, XSTRING* localIP, bool usecache);
  void Clean() {}
};
