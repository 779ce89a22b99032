// DIODNSRESOLVED: the host table, the server list and the resolution that asks the servers in turn.
#include "diodnsresolved.h"

#include <cstdlib>
#include <new>

#include "diodeadline.h"
#include "diodnsprotocol.h"

namespace {

const XCHAR LOCALHOST[] = u"localhost";
const XCHAR LOCALHOSTIP[] = u"127.0.0.1";

/// The servers of an empty list: two public resolvers, on the DNS port.
const XCHAR* const BUILTINSERVERS[] = {u"8.8.8.8", u"1.1.1.1"};

/// Longest address text AddDNSServer scans, terminator included.
const int SERVERTEXTSIZE = 256;

/// What one attempt needs of a server, copied out of the list so that the list's mutex is
/// not held while the server is asked.
struct SERVERCOPY {
  XSTRING IP;
  XWORD port = 0;
};

}  // namespace

DIODNSRESOLVED::DIODNSRESOLVED() {
  Clean();
  for (const XCHAR* server : BUILTINSERVERS) AddDefaultDNSServer(server);
}

DIODNSRESOLVED::~DIODNSRESOLVED() {
  DeleteAllDNSServers();
  DeleteAllHostsResolved();
  DeleteAllDefaultDNSServers();
  Clean();
}

DIODNSRESOLVED* DIODNSRESOLVED::GetInstance() {
  // Made once even when two threads come first at the same moment; never deleted, since
  // workers may still resolve while the process ends.
  static DIODNSRESOLVED* instance = new (std::nothrow) DIODNSRESOLVED();
  return instance;
}

bool DIODNSRESOLVED::ResolveURL(const XCHAR* host, DIOIPADDRESS* address, int type, unsigned int timeout) {
  // Counted in whole seconds: it ends once more whole seconds than the time-out have passed.
  return ResolveURLWithin(host, address, type, (static_cast<XQWORD>(timeout) + 1) * 1000 - 1, nullptr);
}

bool DIODNSRESOLVED::ResolveURLWithin(const XCHAR* host, DIOIPADDRESS* address, int type, XQWORD milliseconds,
                                      const std::atomic<bool>* cut) {
  if (!host || !address) return false;

  XVECTOR<SERVERCOPY*> attempts;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (hosts.IsEmpty()) AddHostResolvedLocked(LOCALHOST, LOCALHOSTIP);
    if (FindHostResolvedLocked(host, address)) return true;
  }

  // One bound for the whole resolution, the attempt under way included: the servers are
  // asked only while it lasts, and an attempt that is waiting ends when it passes.
  DIODEADLINE deadline(milliseconds);

  {
    std::lock_guard<std::mutex> lock(mutex);
    if (servers.IsEmpty()) {
      for (XDWORD c = 0; c < defaultservers.GetSize(); c++) {
        XSTRING* server = defaultservers.Get(c);
        if (server) AddDNSServerLocked(server->Get());
      }
    }
    for (XDWORD c = 0; c < servers.GetSize(); c++) {
      DIODNSRESOLVED_DNSSERVER* server = servers.Get(c);
      if (!server) continue;
      SERVERCOPY* copy = new (std::nothrow) SERVERCOPY();
      if (!copy) continue;
      server->GetIP()->GetXString(copy->IP);
      copy->port = server->GetPort();
      if (!attempts.Add(copy)) delete copy;
    }
  }

  bool resolved = false;
  DIODNSPROTOCOL* protocol = new (std::nothrow) DIODNSPROTOCOL();
  if (protocol) {
    // With no server at all only a dotted address can come through: the protocol takes it
    // as it is and fails every name.
    if (attempts.IsEmpty()) resolved = protocol->ResolveURL(host, address, type);

    for (XDWORD c = 0; c < attempts.GetSize() && !resolved; c++) {
      if (deadline.HasPassed() || (cut && cut->load())) break;
      SERVERCOPY* server = attempts.Get(c);
      // A server whose address did not parse (0.0.0.0) is not asked; the protocol would
      // otherwise keep the previous server and ask it again.
      if (!protocol->SetServer(server->IP.Get(), server->port)) continue;
      resolved = protocol->ResolveURL(host, address, type, &deadline, cut);
    }
    delete protocol;
  }

  attempts.DeleteContents();
  return resolved;
}

bool DIODNSRESOLVED::AddDNSServer(const XCHAR* server) {
  std::lock_guard<std::mutex> lock(mutex);
  return AddDNSServerLocked(server);
}

bool DIODNSRESOLVED::DeleteAllDNSServers() {
  std::lock_guard<std::mutex> lock(mutex);
  DeleteAllDNSServersLocked();
  return true;
}

XDWORD DIODNSRESOLVED::GetNDNSServers() {
  std::lock_guard<std::mutex> lock(mutex);
  return servers.GetSize();
}

bool DIODNSRESOLVED::GetDNSServer(XDWORD index, DIOIP& ip, XWORD& port) {
  std::lock_guard<std::mutex> lock(mutex);
  DIODNSRESOLVED_DNSSERVER* server = servers.Get(index);
  if (!server) return false;
  ip.Set(server->GetIP()->Get());
  port = server->GetPort();
  return true;
}

bool DIODNSRESOLVED::AddDefaultDNSServer(const XCHAR* server) {
  if (!server) return false;
  XSTRING* text = new (std::nothrow) XSTRING(server);
  if (!text) return false;
  std::lock_guard<std::mutex> lock(mutex);
  if (defaultservers.Add(text)) return true;
  delete text;
  return false;
}

bool DIODNSRESOLVED::DeleteAllDefaultDNSServers() {
  std::lock_guard<std::mutex> lock(mutex);
  DeleteAllDefaultDNSServersLocked();
  return true;
}

XDWORD DIODNSRESOLVED::GetNDefaultDNSServers() {
  std::lock_guard<std::mutex> lock(mutex);
  return defaultservers.GetSize();
}

bool DIODNSRESOLVED::GetDefaultDNSServer(XDWORD index, XSTRING& server) {
  std::lock_guard<std::mutex> lock(mutex);
  XSTRING* text = index < defaultservers.GetSize() ? defaultservers.Get(index) : nullptr;
  if (!text) return false;
  server.Set(text->Get());
  return true;
}

bool DIODNSRESOLVED::AddHostResolved(const XCHAR* host, const XCHAR* IP) {
  std::lock_guard<std::mutex> lock(mutex);
  return AddHostResolvedLocked(host, IP);
}

bool DIODNSRESOLVED::FindHostResolved(const XCHAR* host, DIOIPADDRESS* address) {
  std::lock_guard<std::mutex> lock(mutex);
  return FindHostResolvedLocked(host, address);
}

bool DIODNSRESOLVED::DeleteAllHostsResolved() {
  std::lock_guard<std::mutex> lock(mutex);
  DeleteAllHostsResolvedLocked();
  return true;
}

XDWORD DIODNSRESOLVED::GetNHostsResolved() {
  std::lock_guard<std::mutex> lock(mutex);
  return hosts.GetSize();
}

bool DIODNSRESOLVED::AddDNSServerLocked(const XCHAR* server) {
  if (!server) return false;

  DIODNSRESOLVED_DNSSERVER* entry = new (std::nothrow) DIODNSRESOLVED_DNSSERVER();
  if (!entry) return false;

  XCHAR IPtext[SERVERTEXTSIZE] = {0};
  int port = 0;
  XSTRING text(server);
  // Without ":port" the scan stops after the address and the port stays 0 (the DNS port).
  text.UnFormat(u"%s:%d", IPtext, &port);
  // A port that does not fit in 16 bits would be cut to some other port: refused.
  if (port < 0 || port > 0xFFFF) {
    delete entry;
    return false;
  }
  entry->GetIP()->Set(IPtext);
  entry->SetPort(static_cast<XWORD>(port));

  if (servers.Add(entry)) return true;
  delete entry;
  return false;
}

bool DIODNSRESOLVED::AddHostResolvedLocked(const XCHAR* host, const XCHAR* IP) {
  if (!host || !IP) return false;
  DIODNSRESOLVED_HOSTRESOLVED* entry = new (std::nothrow) DIODNSRESOLVED_HOSTRESOLVED();
  if (!entry) return false;
  entry->GetHost()->Set(host);
  entry->GetIP()->Set(IP);
  if (hosts.Add(entry)) return true;
  delete entry;
  return false;
}

bool DIODNSRESOLVED::FindHostResolvedLocked(const XCHAR* host, DIOIPADDRESS* address) {
  if (!host || !address) return false;
  for (XDWORD c = 0; c < hosts.GetSize(); c++) {
    DIODNSRESOLVED_HOSTRESOLVED* entry = hosts.Get(c);
    if (!entry || entry->GetHost()->Compare(host, true)) continue;
    return address->Set(*entry->GetIP());
  }
  return false;
}

void DIODNSRESOLVED::DeleteAllDNSServersLocked() {
  servers.DeleteContents();
  servers.DeleteAll();
}

void DIODNSRESOLVED::DeleteAllHostsResolvedLocked() {
  hosts.DeleteContents();
  hosts.DeleteAll();
}

void DIODNSRESOLVED::DeleteAllDefaultDNSServersLocked() {
  defaultservers.DeleteContents();
  defaultservers.DeleteAll();
}
