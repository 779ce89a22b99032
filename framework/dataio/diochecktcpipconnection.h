// DIOCHECKTCPIPCONNECTION: one probe target of the connectivity check; DIOCHECKTCPIPCONNECTION_CUT: one recorded connection cut.
#pragma once

#include "xbase.h"

class DIOURL;
class XDATETIME;
class XTIMER;

/// A host the connectivity check pings, with what its checks found. Its id is the CRC-32 of
/// its URL text, so it is 0 (no valid id) only for an empty text. The pool that holds it
/// guards it with its mutex.
class DIOCHECKTCPIPCONNECTION {
 public:
  DIOCHECKTCPIPCONNECTION();
  virtual ~DIOCHECKTCPIPCONNECTION();

  XDWORD GetID() const { return id; }
  DIOURL* GetURL() { return url; }
  /// Whether the last ping of this target was answered.
  bool IsConnected() const { return isconnected; }
  void SetIsConnected(bool on) { isconnected = on; }
  XDWORD GetNChecks() const { return nchecks; }
  /// One more check; the new number.
  XDWORD IncNChecks() { return ++nchecks; }
  /// The URL becomes `text` without trailing "\" and "/", and the id its CRC-32; false
  /// without a URL object or when the id comes out 0.
  bool SetURL(const XCHAR* text);
  /// Milliseconds of the last check, 0 when it was not answered.
  XDWORD GetMeanReplyTime() const { return meanreplytime; }
  void SetMeanReplyTime(XDWORD milliseconds) { meanreplytime = milliseconds; }
  /// Measures the time since the connected state last changed.
  XTIMER* GetTimer() { return timer; }
  /// Restarts that time; false without a timer.
  bool ResetTimer();
  /// The CRC-32 of the URL text, one byte (the low 8 bits) per character; 0 when it cannot
  /// be computed.
  XDWORD GenerateID();

  DIOCHECKTCPIPCONNECTION(const DIOCHECKTCPIPCONNECTION&) = delete;
  DIOCHECKTCPIPCONNECTION& operator=(const DIOCHECKTCPIPCONNECTION&) = delete;

 private:
  void Clean();

  XDWORD id;
  DIOURL* url;
  bool isconnected;
  XDWORD nchecks;
  XDWORD meanreplytime;
  XTIMER* timer;
};

/// One cut of the internet connection: when it began and how long it lasted.
class DIOCHECKTCPIPCONNECTION_CUT {
 public:
  /// The start comes from XFACTORY::CreateDateTime (null when there is none); duration 0.
  DIOCHECKTCPIPCONNECTION_CUT();
  virtual ~DIOCHECKTCPIPCONNECTION_CUT();

  XDATETIME* GetStartDateTime() { return startdatetime; }
  /// Seconds; -1 while the cut lasts.
  int GetDuration() const { return duration; }
  void SetDuration(int seconds) { duration = seconds; }
  /// Copies the start's fields and the duration into `cut`; false for null or when either
  /// cut has no start date-time.
  bool CopyTo(DIOCHECKTCPIPCONNECTION_CUT* cut);
  /// `cut`'s CopyTo into this one; false for null.
  bool CopyFrom(DIOCHECKTCPIPCONNECTION_CUT* cut);

  DIOCHECKTCPIPCONNECTION_CUT(const DIOCHECKTCPIPCONNECTION_CUT&) = delete;
  DIOCHECKTCPIPCONNECTION_CUT& operator=(const DIOCHECKTCPIPCONNECTION_CUT&) = delete;

 private:
  void Clean();

  XDATETIME* startdatetime;
  int duration;
};
