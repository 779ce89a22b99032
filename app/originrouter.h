// ORIGINROUTER: the origins a line goes to, found by their addresses, and the bounded making of origins for addresses
// not seen before.
#pragma once

#include "origin.h"
#include "xbase.h"
#include "xstring.h"
#include "xvector.h"

class DBGMESSAGE;
class XMUTEX;

/// Origins that the routing makes by itself for address pairs not seen before, at most, from one
/// build of the tree to the next (the configured ones do not count).
constexpr XDWORD ORIGINROUTER_LIMIT = 16384;

/// What the routing asks of the window that holds the origins, their nodes and their pages.
class ORIGINROUTER_TARGET {
 public:
  virtual ~ORIGINROUTER_TARGET() = default;
  /// The origin of an address pair not seen before, made under its parent and appended to the
  /// list and to the router (ORIGINROUTER::Add); null when it could not be made.
  virtual ORIGIN* CreateRoutedOrigin(XDWORD publicip, XDWORD localip) = 0;
  /// Shows the message on the origin's page; the origin may be null (the page of senders
  /// without a public address, before the tree has one).
  virtual void ShowRoutedMessage(ORIGIN* origin, DBGMESSAGE* message) = 0;
  /// Writes a status line of the routing.
  virtual void ShowRoutingLine(const XSTRING& line) = 0;
};

/// The routing of lines to origins. It keeps the origins by their pairs of addresses beside the
/// holder's list (ORIGININDEX), and counts the origins it had made since the tree was built:
/// a sender that makes up addresses would otherwise fill the memory with origins, nodes and
/// pages. Past the bound a line reaches the pages that exist, and the first refusal says so.
class ORIGINROUTER {
 public:
  explicit ORIGINROUTER(XDWORD limit = ORIGINROUTER_LIMIT) : limit(limit) {}

  /// Takes an origin just appended to the holder's list; an earlier one with its pair stays
  /// first.
  void Add(ORIGIN* origin) { index.Add(origin); }
  /// Indexes the holder's list anew: after origins were removed or their addresses changed.
  void Rebuild(XVECTOR<ORIGIN*>& origins) { index.Rebuild(origins); }
  /// Forgets every origin.
  void Clear() { index.Clear(); }
  /// The first origin of the list whose address texts are the dotted forms of the pair, or null.
  ORIGIN* Find(XDWORD publicip, XDWORD localip) const { return index.Find(publicip, localip); }

  /// A new tree: the routing may make its full count of origins again.
  void ResetLimit();
  /// The origins the routing made since the tree was built.
  XDWORD GetRoutedOrigins() const { return routedorigins; }
  XDWORD GetLimit() const { return limit; }

  /// Shows one message on every origin it belongs to, making those of address pairs not seen
  /// before under `originsmutex` (null: none): a serial line on `uartorigin` alone; any other
  /// on the root (the origin of 0.0.0.0, 0.0.0.0), then on its own origin (both addresses), on
  /// the origin of its public address, or on `nopublicorigin` and its own (only a local one).
  void Route(DBGMESSAGE* message, ORIGIN* uartorigin, ORIGIN* nopublicorigin, XMUTEX* originsmutex,
             ORIGINROUTER_TARGET& target);

 private:
  /// The target's new origin of a pair; null past the limit or when it could not be made.
  ORIGIN* Create(XDWORD publicip, XDWORD localip, ORIGINROUTER_TARGET& target);

  ORIGININDEX index;
  XDWORD limit;
  XDWORD routedorigins = 0;
  bool islimitreported = false;
};
