// ORIGIN: one source of trace lines with its node in the origins tree and its page.
#pragma once

#include "xbase.h"
#include "xstring.h"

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
