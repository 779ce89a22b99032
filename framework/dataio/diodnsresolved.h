// DIODNSRESOLVED: the process-wide resolver, its table of fixed hosts and its list of DNS servers.
#pragma once

#include <atomic>
#include <mutex>

#include "dioip.h"
#include "xbase.h"
#include "xstring.h"
#include "xvector.h"

class DIOIPADDRESS;

/// One fixed host-to-address entry of the resolver's table.
class DIODNSRESOLVED_HOSTRESOLVED {
 public:
  DIODNSRESOLVED_HOSTRESOLVED() { Clean(); }
  virtual ~DIODNSRESOLVED_HOSTRESOLVED() { Clean(); }

  XSTRING* GetHost() { return &host; }
  /// The address as dotted text.
  XSTRING* GetIP() { return &IP; }

  DIODNSRESOLVED_HOSTRESOLVED(const DIODNSRESOLVED_HOSTRESOLVED&) = delete;
  DIODNSRESOLVED_HOSTRESOLVED& operator=(const DIODNSRESOLVED_HOSTRESOLVED&) = delete;

 private:
  void Clean() {}

  XSTRING host;
  XSTRING IP;
};

/// One DNS server the resolver asks.
class DIODNSRESOLVED_DNSSERVER {
 public:
  DIODNSRESOLVED_DNSSERVER() { Clean(); }
  virtual ~DIODNSRESOLVED_DNSSERVER() { Clean(); }

  DIOIP* GetIP() { return &IP; }
  /// 0 stands for the DNS port, 53.
  XWORD GetPort() const { return port; }
  void SetPort(XWORD port) { this->port = port; }

  DIODNSRESOLVED_DNSSERVER(const DIODNSRESOLVED_DNSSERVER&) = delete;
  DIODNSRESOLVED_DNSSERVER& operator=(const DIODNSRESOLVED_DNSSERVER&) = delete;

 private:
  void Clean() { port = 0; }

  DIOIP IP;
  XWORD port;
};

/// Turns host names into IPv4 addresses: from the fixed host table when the host is there,
/// otherwise by asking the DNS servers in list order until one answers or the time-out has
/// passed. A resolution that finds the table empty puts "localhost" -> "127.0.0.1" into it;
/// one that finds the server list empty fills it from the default servers (two public
/// resolvers unless replaced with AddDefaultDNSServer / DeleteAllDefaultDNSServers).
///
/// Called from several threads (the GUI, stream workers, the connectivity check): the tables
/// are guarded by the resolver's own mutex, which is never held while a server is asked, so
/// the DNS client's own UDP stream may resolve its server address meanwhile.
class DIODNSRESOLVED {
 public:
  /// A resolver of its own (the process-wide one comes from GetInstance), with the two
  /// default servers.
  DIODNSRESOLVED();
  virtual ~DIODNSRESOLVED();

  /// The process-wide resolver, created on first use (from whichever thread comes first) and
  /// kept until the process ends.
  static DIODNSRESOLVED* GetInstance();

  /// Resolves `host` (type 1: an IPv4 address) into `address`; false, with the address as it
  /// was, when the host is unknown, no server answered with an address or the time-out
  /// passed. The time-out bounds the whole resolution, an attempt under way included: it
  /// ends once more whole seconds than `timeout` have passed.
  bool ResolveURL(const XCHAR* host, DIOIPADDRESS* address, int type, unsigned int timeout);
  /// The same within `milliseconds` of its start; `cut` (when given), set by another thread,
  /// ends it at once with false (a stream that is being closed while its worker resolves).
  bool ResolveURLWithin(const XCHAR* host, DIOIPADDRESS* address, int type, XQWORD milliseconds,
                        const std::atomic<bool>* cut = nullptr);

  /// Appends a server given as "a.b.c.d" or "a.b.c.d:port"; an address text that does not
  /// parse leaves 0.0.0.0, which is never asked. False, adding nothing, for a null text or a
  /// port outside 0..65535.
  bool AddDNSServer(const XCHAR* server);
  bool DeleteAllDNSServers();
  XDWORD GetNDNSServers();
  /// Copies the address and port of the server at `index`; false past the end.
  bool GetDNSServer(XDWORD index, DIOIP& ip, XWORD& port);

  /// The servers that fill an empty server list, in the same text form as AddDNSServer.
  bool AddDefaultDNSServer(const XCHAR* server);
  bool DeleteAllDefaultDNSServers();
  XDWORD GetNDefaultDNSServers();
  /// Copies the text of the default server at `index`; false past the end.
  bool GetDefaultDNSServer(XDWORD index, XSTRING& server);

  /// Appends a fixed entry (no check for an entry of the same host).
  bool AddHostResolved(const XCHAR* host, const XCHAR* IP);
  /// The first entry whose host equals `host`, ignoring ASCII case, sets `address`.
  bool FindHostResolved(const XCHAR* host, DIOIPADDRESS* address);
  bool DeleteAllHostsResolved();
  XDWORD GetNHostsResolved();

  DIODNSRESOLVED(const DIODNSRESOLVED&) = delete;
  DIODNSRESOLVED& operator=(const DIODNSRESOLVED&) = delete;

 private:
  void Clean() {}

  // The unlocked work of the public operations; the caller holds `mutex`.
  bool AddDNSServerLocked(const XCHAR* server);
  bool AddHostResolvedLocked(const XCHAR* host, const XCHAR* IP);
  bool FindHostResolvedLocked(const XCHAR* host, DIOIPADDRESS* address);
  void DeleteAllDNSServersLocked();
  void DeleteAllHostsResolvedLocked();
  void DeleteAllDefaultDNSServersLocked();

  XVECTOR<DIODNSRESOLVED_HOSTRESOLVED*> hosts;
  XVECTOR<DIODNSRESOLVED_DNSSERVER*> servers;
  XVECTOR<XSTRING*> defaultservers;
  // A standard mutex rather than one from XFACTORY: the process-wide resolver is made on
  // first use, possibly before the factory is installed, and outlives it.
  std::mutex mutex;
};
