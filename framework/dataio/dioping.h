// DIOPING: ICMP echo requests to one target and the replies that belong to them; DIOPINGREPLY: one reply; DIOPING_XEVENT: its event.
#pragma once

#include "xbase.h"
#include "xevent.h"
#include "xstring.h"
#include "xsubject.h"
#include "xvector.h"

class DIOSTREAMICMP;
class DIOURL;
class XBUFFER;
class XMUTEX;
class XTIMER;

#define DIOPING_XEVENT_FAMILY 0x6000

enum DIOPING_XEVENTTYPE : XDWORD {
  DIOPING_XEVENTTYPE_DOPING = 0x6001,  ///< a reply was accepted
};

/// Size of an echo request: the 8-byte ICMP header and 41 bytes of echo data.
#define DIOPING_REQUESTSIZE 49
/// Random bytes at the end of every request; their CRC-32 must come back.
#define DIOPING_PAYLOADSIZE 32

/// One accepted echo reply.
class DIOPINGREPLY {
 public:
  DIOPINGREPLY() { Clean(); }
  virtual ~DIOPINGREPLY() { Clean(); }

  /// The replying host as dotted text.
  XSTRING* GetFromIP() { return &from; }
  XDWORD GetNBytes() const { return nbytes; }
  void SetNBytes(XDWORD size) { nbytes = size; }
  /// The round-trip time in whole milliseconds.
  XDWORD GetTimeElapsed() const { return timeelapsed; }
  void SetTimeElapsed(XDWORD milliseconds) { timeelapsed = milliseconds; }
  XBYTE GetTTL() const { return ttl; }
  void SetTTL(XBYTE value) { ttl = value; }

  DIOPINGREPLY(const DIOPINGREPLY&) = delete;
  DIOPINGREPLY& operator=(const DIOPINGREPLY&) = delete;

 private:
  void Clean() {
    from.Empty();
    nbytes = 0;
    timeelapsed = 0;
    ttl = 0;
  }

  XSTRING from;
  XDWORD nbytes;
  XDWORD timeelapsed;
  XBYTE ttl;
};

/// Posted, in the thread that runs Do, for each accepted reply; the reply lives in the ping
/// object's list (not owned by the event) until the next Do or the object's end.
class DIOPING_XEVENT : public XEVENT {
 public:
  DIOPING_XEVENT(XSUBJECT* subject, XDWORD type = DIOPING_XEVENTTYPE_DOPING, XDWORD family = DIOPING_XEVENT_FAMILY)
      : XEVENT(subject, type, family) {
    Clean();
  }
  ~DIOPING_XEVENT() override { Clean(); }

  DIOPINGREPLY* GetPingReply() const { return reply; }
  void SetPingReply(DIOPINGREPLY* value) { reply = value; }

  DIOPING_XEVENT(const DIOPING_XEVENT&) = delete;
  DIOPING_XEVENT& operator=(const DIOPING_XEVENT&) = delete;

 private:
  void Clean() { reply = nullptr; }

  DIOPINGREPLY* reply;
};

/// Pings one target: each Do opens an ICMP client stream of its own (through DIOFACTORY),
/// sends echo requests one after the other and accepts a reply only when it is an intact
/// echo reply from the target that carries this object's instance id and the request's
/// payload back. The replies of the last Do are kept in order of arrival. Made and deleted
/// through DIOFACTORY (CreatePing, DeletePing); one Do at a time per object.
class DIOPING : public XSUBJECT {
 public:
  DIOPING();
  virtual ~DIOPING();

  /// The host to ping (a dotted address or a name); always true.
  bool Set(const XCHAR* target);
  /// Sends up to `count` requests (nothing for 0 or less), waiting up to 1 s for each reply
  /// and sleeping `pause` ms after each answered one. With `stopatfirst` it stops after the
  /// first request, answered or not. True when at least one reply was accepted.
  virtual bool Do(int count, int pause, bool stopatfirst);

  /// Whether the reply list holds a reply; false without a mutex.
  bool WasConnected();
  /// The mean of the replies' times in whole milliseconds; 0 without replies.
  XDWORD CalculateMeanTime();
  /// Deletes every reply; true when there was one.
  bool DeleteAllReplys();
  /// Appends a reply with these values; false without a mutex or when it could not be made.
  bool AddReply(const XCHAR* from, XDWORD size, XDWORD elapsed, XBYTE ttl);
  /// The Internet checksum (RFC 1071) of the bytes read as 16-bit words in memory order, so
  /// it is stored in the message as it is (host order): the checksum of the finished message
  /// then comes out 0.
  static XWORD CalculateCheckSum(const XBYTE* bytes, XDWORD count);

  /// Packets the stream of the last Do dropped for want of room (DIOSTREAMICMP bounds what
  /// it keeps): a flood of other ICMP traffic shows here.
  XDWORD GetNDroppedPackets() const { return ndroppedpackets; }

  XDWORD GetInstanceID() const { return instanceid; }
  DIOURL* GetTarget() { return target; }
  /// The reply list; read it only while no Do runs.
  XVECTOR<DIOPINGREPLY*>* GetReplys() { return &replys; }

  DIOPING(const DIOPING&) = delete;
  DIOPING& operator=(const DIOPING&) = delete;

 private:
  /// Builds a request with fresh random bytes; false without a random generator or when no
  /// draw gave a checksum other than 0. `crc` gets the payload's CRC-32.
  bool BuildRequest(XWORD sequence, XBYTE* request, XDWORD& crc);
  /// Waits up to 1 s for the reply to the request whose payload has `crc`, however many
  /// other packets come meanwhile; true when one was accepted (and recorded). Other packets
  /// are passed over.
  bool WaitForReply(DIOSTREAMICMP* stream, const XSTRING& targetip, XDWORD crc);
  /// Checks one received packet (IPv4 header first) against the request; on success the
  /// send clock, the TTL and the source as text are given back.
  bool CheckReply(XBUFFER& packet, const XSTRING& targetip, XDWORD crc, XDWORD& sendclock, XBYTE& ttl, XSTRING& source);
  XDWORD Clock();
  void Clean();

  XTIMER* timer;
  XDWORD instanceid;
  DIOURL* target;
  XVECTOR<DIOPINGREPLY*> replys;
  XMUTEX* mutex;
  XDWORD ndroppedpackets;
};
