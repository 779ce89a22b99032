// ORIGIN: one source of trace lines with its node in the origins tree and its page.
#pragma once

#include <unordered_map>

#include "xbase.h"
#include "xstring.h"
#include "xvector.h"

class TTreeNode;
class TRichEdit;

/// The dotted text of an origin's address that stands for "no address".
#define ORIGIN_NOADDRESS u"0.0.0.0"
/// The dotted text of both addresses of the serial-port origin.
#define ORIGIN_UARTADDRESS u"255.255.255.255"

/// A source of lines: all lines (the root), senders without a public address, a configured
/// site, one public address, one local address behind a public one, or the serial port. It is
/// identified by its pair of dotted addresses. The window owns the origins; an origin does not
/// own its node (the tree's) nor its page (the text panel's).
class ORIGIN {
 public:
  ORIGIN();
  virtual ~ORIGIN();

  ORIGIN(const ORIGIN&) = delete;
  ORIGIN& operator=(const ORIGIN&) = delete;

  /// The node text carries the address behind the name, as " [%s]".
  bool showip;
  XSTRING name;
  /// Host name whose current address is the origin's public address; empty for most.
  XSTRING url;
  XSTRING publiciptext;
  XSTRING localiptext;
  bool isuart;
  TTreeNode* node;
  /// Null when the node could not be made.
  TRichEdit* page;

 private:
  void Clean();
};

/// The origins by their pair of addresses, beside the window's list of origins: for each pair
/// the first origin of the list whose address texts are the dotted forms of that pair, which is
/// what a search of the list from its start finds. Only texts in the exact form
/// "%d.%d.%d.%d" (no leading zeros, no blanks; IPADDRESSTEXT) can equal a dotted form; origins with other texts
/// (an empty address after a failed resolution, an address typed with leading zeros) are never
/// found and are left out.
///
/// The holder keeps it in step with the list: Add for an origin appended to the list, Rebuild
/// after origins were removed or their address texts changed.
class ORIGININDEX {
 public:
  /// Takes an origin just appended to the list; an earlier origin with its pair stays first.
  void Add(ORIGIN* origin);
  /// Indexes the list anew, from its first origin to its last.
  void Rebuild(XVECTOR<ORIGIN*>& origins);
  void Clear() { index.clear(); }
  /// The first origin of the list with this pair, or null.
  ORIGIN* Find(XDWORD publicip, XDWORD localip) const;

 private:
  std::unordered_map<XQWORD, ORIGIN*> index;
};
