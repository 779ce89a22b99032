// DIOWEBCLIENT: the HTTP/1.0 client over a TCP/IP stream; DIOWEBCLIENT_HEADER: a response header; DIOWEBCLIENT_XEVENT: its progress events.
#pragma once

#include "diourl.h"
#include "diowebheader.h"
#include "xbase.h"
#include "xevent.h"
#include "xpath.h"
#include "xstring.h"
#include "xsubject.h"

class DIODEADLINE;
class DIOSTREAM;
class DIOSTREAMTCPIPCONFIG;

/// Most bytes of a body a client keeps in memory unless told otherwise (64 MiB).
#define DIOWEBCLIENT_DEFAULTMAXBODYSIZE (64ULL * 1024 * 1024)
class XBUFFER;
class XFILE;
class XTIMER;

#define DIOWEBCLIENT_XEVENT_FAMILY 0x7000

enum DIOWEBCLIENT_XEVENTTYPE : XDWORD {
  DIOWEBCLIENT_XEVENTTYPE_OPENWEB = 0x7001,        ///< the connection is up
  DIOWEBCLIENT_XEVENTTYPE_WRITEHEADER = 0x7002,    ///< the request header was written to the stream
  DIOWEBCLIENT_XEVENTTYPE_SENDPOSTDATA = 0x7003,   ///< the request body was written (only when there is one)
  DIOWEBCLIENT_XEVENTTYPE_ERROR = 0x7004,          ///< a method other than GET or POST, or a status of 0 or 400 and above
  DIOWEBCLIENT_XEVENTTYPE_HEADEROK = 0x7005,       ///< the response header was read and accepted
  DIOWEBCLIENT_XEVENTTYPE_READBODYBLOCK = 0x7006,  ///< a block of the body arrived
  DIOWEBCLIENT_XEVENTTYPE_CLOSEWEB = 0x7007,       ///< the body has ended and the stream is closed
};

enum DIOWEBCLIENTMETHOD {
  DIOWEBCLIENTMETHOD_GET = 1,
  DIOWEBCLIENTMETHOD_POST = 3,
};

/// The one record a request posts all its events on, so that each post carries every field
/// set before it. Its URL is the request's with "http://" in front and without a
/// "login:password@" part: the credentials never travel in an event.
class DIOWEBCLIENT_XEVENT : public XEVENT {
 public:
  DIOWEBCLIENT_XEVENT(XSUBJECT* subject, XDWORD type) : XEVENT(subject, type, DIOWEBCLIENT_XEVENT_FAMILY) { Clean(); }
  ~DIOWEBCLIENT_XEVENT() override { Clean(); }

  DIOURL* GetURL() { return &url; }
  XBYTE GetMethod() const { return method; }
  void SetMethod(XBYTE method) { this->method = method; }
  XSTRING* GetETag() { return &etag; }
  XQWORD GetContentLength() const { return contentlength; }
  void SetContentLength(XQWORD length) { contentlength = length; }
  float GetDownloadPercent() const { return downloadpercent; }
  void SetDownloadPercent(float percent) { downloadpercent = percent; }
  XQWORD GetDownloadSize() const { return downloadsize; }
  void SetDownloadSize(XQWORD size) { downloadsize = size; }
  /// Kilobits per second.
  XDWORD GetTransferSpeed() const { return transferspeed; }
  void SetTransferSpeed(XDWORD speed) { transferspeed = speed; }

  DIOWEBCLIENT_XEVENT(const DIOWEBCLIENT_XEVENT&) = delete;
  DIOWEBCLIENT_XEVENT& operator=(const DIOWEBCLIENT_XEVENT&) = delete;

 private:
  void Clean() {
    method = 0;
    contentlength = 0;
    downloadpercent = 0;
    downloadsize = 0;
    transferspeed = 0;
  }

  DIOURL url;
  XBYTE method;
  XSTRING etag;
  XQWORD contentlength;
  float downloadpercent;
  XQWORD downloadsize;
  XDWORD transferspeed;
};

/// The header of a response.
class DIOWEBCLIENT_HEADER : public DIOWEBHEADER {
 public:
  DIOWEBCLIENT_HEADER() { Clean(); }
  ~DIOWEBCLIENT_HEADER() override {
    DeleteAllLines();
    Clean();
  }

  /// The status code of the status line; 0 when it cannot be read or lies outside 100-599.
  int GetResultServer();
  /// The first "Content-Length" field (name compared ignoring case) whose value, blanks
  /// removed, is a decimal number; 0 when the header has no such field, -1 when none of
  /// its such fields holds a number.
  long long GetContentLength();
  /// Whether the header has a "Content-Length" field that holds a number (0 included), so
  /// that a length of 0 can be told from none.
  bool HasContentLength();
  /// The value (untrimmed) of the last "ETag" field; true when it is not empty.
  bool GetETag(XSTRING& etag);

  DIOWEBCLIENT_HEADER(const DIOWEBCLIENT_HEADER&) = delete;
  DIOWEBCLIENT_HEADER& operator=(const DIOWEBCLIENT_HEADER&) = delete;

 private:
  /// GetContentLength; `present` tells whether a field held a number.
  long long ReadContentLength(bool& present);
  void Clean() {}
};

/// One HTTP/1.0 request at a time over a TCP/IP client stream made through DIOFACTORY; the
/// stream is opened and closed for every request, so each runs on a fresh worker. It
/// writes the request itself (request line, Host, the caller's extra header line, Basic
/// authorization from a "login:password@" part of the URL, Content-Length, "Connection:
/// close"), reads and checks the response header and reads the body in blocks into a
/// buffer or a file. Follows no redirects. Used by one thread at a time; events are posted
/// in that thread. Nothing is logged, least of all the credentials.
class DIOWEBCLIENT : public XSUBJECT {
 public:
  /// `blocksize`: the most bytes one body read takes (every caller uses 65536).
  explicit DIOWEBCLIENT(XDWORD blocksize);
  ~DIOWEBCLIENT() override;

  /// Sends the request and delivers the body: into `target` as an XBUFFER (emptied first)
  /// when `tobuffer`, else as an open XFILE written from its position. `url` is rewritten in
  /// place to the form the request used: "http://" put in front when missing, then
  /// [login:password@]host[/resource] (the port is kept apart). Into a buffer, `timeout`
  /// seconds bound the whole request from its start: the connect (a resolution of the host
  /// included), the header and the body, however the server trickles them. Into a file they
  /// bound the connect, the header and every pause of the body. False when the client is
  /// incomplete, the URL names no host or holds control characters, the stream does not
  /// connect, the method is not GET or POST, no complete header arrives (one cut off before
  /// its empty line fails), the status is 0 or at least 400, the body pauses for longer than
  /// the time-out, the body ends before its Content-Length, a body without Content-Length
  /// ends on a failed receive (a reset) rather than the server's close, the file cannot take a block, or
  /// a body for a buffer is larger than GetMaxBodySize (told by its Content-Length before any
  /// of it is read, else when the block that passes the limit arrives; that block is not kept
  /// and posts no event). A URL without a port connects to 80, whatever port an earlier
  /// request used; a local IP given once stays for later requests that give none (any
  /// address until one is given).
  bool Request(int method, XSTRING& url, XBUFFER* body, const XCHAR* extraheader, int timeout, XSTRING* localIP,
               bool tobuffer, void* target);

  /// GET into a buffer.
  bool Get(XSTRING& url, XBUFFER* target, const XCHAR* extraheader = nullptr, int timeout = 5,
           XSTRING* localIP = nullptr);
  /// The same on a copy of the URL.
  bool Get(const XCHAR* url, XBUFFER* target, const XCHAR* extraheader = nullptr, int timeout = 5,
           XSTRING* localIP = nullptr);
  /// GET into a buffer within `milliseconds` of its start, for callers that share one
  /// time-out among several steps.
  bool GetWithin(XSTRING& url, XBUFFER* target, const XCHAR* extraheader, XQWORD milliseconds,
                 XSTRING* localIP = nullptr);
  /// GET into the file at `path` and nowhere else: an existing file is written from its
  /// start and cut to the body's length, a missing one created. A failed download erases it.
  bool Get(XSTRING& url, const XPATH& path, const XCHAR* extraheader = nullptr, int timeout = 5,
           XSTRING* localIP = nullptr);

  /// Most bytes of a body delivered into a buffer; a larger body fails the request instead of
  /// growing the buffer without bound. Downloads into a file have no such limit.
  void SetMaxBodySize(XQWORD size) { maxbodysize = size; }
  XQWORD GetMaxBodySize() const { return maxbodysize; }

  /// The header of the last response.
  DIOWEBCLIENT_HEADER* GetHeader() { return &header; }
  /// The remote port of the last request: its URL's, or 80 when it named none.
  int GetPort() const { return port; }
  DIOSTREAMTCPIPCONFIG* GetConfig() { return config; }
  DIOSTREAM* GetStream() { return stream; }

  DIOWEBCLIENT(const DIOWEBCLIENT&) = delete;
  DIOWEBCLIENT& operator=(const DIOWEBCLIENT&) = delete;

 private:
  /// Request with a bound of `milliseconds` on the whole request (~0: none, the seconds of
  /// `timeout` then bound each step).
  bool Run(int method, XSTRING& url, XBUFFER* body, const XCHAR* extraheader, int timeout, XQWORD milliseconds,
           XSTRING* localIP, bool tobuffer, void* target);
  struct WAITS;
  /// The steps of Run, each false when the request fails there. Before the stream opens: the
  /// URL split and checked, the configuration set, the Basic authorization text made.
  bool PrepareRequest(int method, XSTRING& url, XSTRING* localIP, DIOWEBCLIENT_XEVENT& event, XSTRING& server,
                      XSTRING& resource, XSTRING& authorization);
  /// The open and the wait for the connection.
  bool Connect(WAITS& waits, DIOWEBCLIENT_XEVENT& event);
  /// The method checked, the request and its body written, the wait for them to leave.
  bool SendRequest(int method, const XSTRING& server, const XSTRING& resource, const XSTRING& authorization,
                   XBUFFER* body, const XCHAR* extraheader, WAITS& waits, DIOWEBCLIENT_XEVENT& event);
  /// The response header read whole and its status accepted; `contentlength` gets its
  /// length, -1 for none.
  bool ReadResponseHeader(WAITS& waits, DIOWEBCLIENT_XEVENT& event, long long& contentlength);
  /// The waits of a request with a deadline: for the connection (false when it failed or
  /// the deadline passed) and for the request to leave.
  bool WaitToConnected(DIODEADLINE& deadline);
  void WaitToFlush(DIODEADLINE& deadline);
  /// The body loop of Request; true when the body ended as it should. With a deadline it
  /// ends the body, else a pause longer than `timeout` seconds does.
  bool ReadBody(DIOWEBCLIENT_XEVENT& event, long long contentlength, int timeout, DIODEADLINE* deadline,
                bool tobuffer, void* target);
  void Clean();

  XDWORD blocksize;
  XTIMER* timer;
  DIOSTREAMTCPIPCONFIG* config;
  DIOSTREAM* stream;
  int port;
  DIOWEBCLIENT_HEADER header;
  XQWORD maxbodysize;
};
