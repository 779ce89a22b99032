// DIODNSPROTOCOL: a DNS client of one server (one A query over a UDP client stream).
#pragma once

#include <atomic>

#include "dioip.h"
#include "xbase.h"

class DIODEADLINE;
class DIOIPADDRESS;
class DIOSTREAM;
class DIOSTREAMUDPCONFIG;
class XBUFFER;
class XSTRING;

/// The DNS port, used while a server's port is 0.
#define DIODNSPROTOCOL_DEFAULTPORT 53
/// Longest name on the wire: its length-prefixed labels and the zero byte that ends them.
#define DIODNSPROTOCOL_MAXNAMESIZE 255
/// Longest label of a name.
#define DIODNSPROTOCOL_MAXLABELSIZE 63
/// Room for one received message.
#define DIODNSPROTOCOL_MAXMESSAGESIZE 65535

/// What a received message means for the query that was sent.
enum DIODNSPROTOCOL_ANSWER {
  DIODNSPROTOCOL_ANSWER_NOTFORQUERY = 0,  ///< not the answer to this query: ignored
  DIODNSPROTOCOL_ANSWER_NOADDRESS = 1,    ///< the answer, without a usable address (or malformed)
  DIODNSPROTOCOL_ANSWER_ADDRESS = 2,      ///< the answer, and the address was taken from it
};

/// Sends one query (a random identifier, recursion desired, one question) to one server over
/// a UDP client stream of its own and takes the first IPv4 address of the answer. A
/// protocol object is reused for each server tried; its stream is opened and closed for
/// every attempt. A host of digits and dots is used as it is, without a query.
class DIODNSPROTOCOL {
 public:
  /// Makes the UDP configuration and, through DIOFACTORY, its stream (null without a factory
  /// that makes UDP streams; every name then fails).
  DIODNSPROTOCOL();
  virtual ~DIODNSPROTOCOL();

  /// The server to ask, as a dotted address, and its port (0: 53). False, with the previous
  /// server kept, for a null text or one that is not an address.
  bool SetServer(const XCHAR* IP, XWORD port);

  /// Resolves `host` (`type` 1: an A query) into `address`. True when the host was a dotted
  /// address or the server's answer held an address of that type; otherwise false and the
  /// address stays as it was. An attempt waits at most 3 s to send and 5 s for the answer.
  bool ResolveURL(const XCHAR* host, DIOIPADDRESS* address, int type);
  /// The same, ended early once `deadline` (when given) has passed or `cut` (when given) is
  /// set by another thread: the waits to send and for the answer look at both every poll.
  bool ResolveURL(const XCHAR* host, DIOIPADDRESS* address, int type, DIODEADLINE* deadline,
                  const std::atomic<bool>* cut);

  /// The host as DNS labels: each label preceded by a character holding its length (a.bc
  /// gives 1 'a' 2 'b' 'c'), without the final zero. An empty label (trailing dot, two dots
  /// in a row) ends the name there. False, with `qname` empty, when a label is longer than 63
  /// characters or the name would not fit in 255 bytes on the wire.
  static bool HostToQName(const XSTRING& host, XSTRING& qname);

  /// Reads the name at `name` inside the message of `messagesize` bytes at `message`,
  /// following compression pointers. `size` receives the bytes the name occupies in place
  /// (up to its zero byte, or up to its first pointer plus the pointer's two bytes) and
  /// `text` (when given) the dotted name. False for a name that reaches past the message, a
  /// pointer that does not lead backwards (so pointer loops end), a reserved label kind or a
  /// name longer than 255 bytes.
  static bool ReadName(const XBYTE* name, const XBYTE* message, XDWORD messagesize, int& size,
                       XSTRING* text = nullptr);

  /// The query message for `host` and `type` (class IN) with `identifier` (in network
  /// order) in `query` (emptied first). False when the host does not make a name (see
  /// HostToQName).
  static bool BuildQuery(const XSTRING& host, int type, XBUFFER& query, XWORD identifier);
  /// A new query identifier from the system's entropy source, unrelated to the time and to
  /// earlier identifiers; false when the source cannot be had (no query is then sent).
  static bool NewIdentifier(XWORD& identifier);

  /// Reads a received message as the answer to `query`. It is the answer only when it is a
  /// response with the query's identifier and repeats its question (the name compared
  /// ignoring ASCII case); anything else is not for this query. The answer records follow
  /// the question; the first record of type 1 (A) with four bytes of data gives the address.
  /// A truncated answer (TC set) gives no address. Every read stays inside the `answersize`
  /// bytes received.
  static DIODNSPROTOCOL_ANSWER ReadAnswer(const XBYTE* answer, XDWORD answersize, const XBYTE* query,
                                          XDWORD querysize, DIOIPADDRESS* address);

  DIODNSPROTOCOL(const DIODNSPROTOCOL&) = delete;
  DIODNSPROTOCOL& operator=(const DIODNSPROTOCOL&) = delete;

 private:
  void Clean() {
    config = nullptr;
    stream = nullptr;
    serverport = 0;
  }

  /// One exchange with the server over the open stream; the result of the attempt.
  bool Exchange(XBUFFER& query, DIOIPADDRESS* address, DIODEADLINE* deadline, const std::atomic<bool>* cut);

  DIOSTREAMUDPCONFIG* config;
  DIOSTREAM* stream;
  DIOIP serverIP;
  XWORD serverport;
};
