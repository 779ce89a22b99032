// DIOSTREAMICMP: the ICMP stream with its list of whole packets; DIOSTREAMICMPDATAGRAM: one packet of the list.
#pragma once

#include <atomic>

#include "diostream.h"
#include "diostreamdatagramqueue.h"
#include "xstring.h"

class DIOSTREAMICMPCONFIG;
class XBUFFER;

/// Largest packet an ICMP stream takes in one receive (IPv4 header included); a longer one
/// is dropped whole.
#define DIOSTREAMICMP_MAXPACKETSIZE 10240
/// Most received packets an ICMP stream keeps in its list, and most bytes of theirs in the
/// list and in the input buffer each (1 MiB): a raw socket is handed every ICMP packet of
/// the host, and anybody may send those. A packet beyond them is dropped and counted.
#define DIOSTREAMICMP_MAXDATAGRAMS 1024
#define DIOSTREAMICMP_MAXBYTES (1024 * 1024)

/// One packet of the list: received (with its sender) or waiting to be sent (to its
/// address, or to the stream's remote address when the address is empty).
class DIOSTREAMICMPDATAGRAM {
 public:
  DIOSTREAMICMPDATAGRAM();
  virtual ~DIOSTREAMICMPDATAGRAM();

  bool IsToSend() const { return istosend; }
  void SetIsToSend(bool on) { istosend = on; }
  /// Dotted IPv4 text ("%d.%d.%d.%d"); may be empty.
  XSTRING* GetAddress() { return &address; }
  /// Copies the text; false for null.
  bool SetAddress(const XCHAR* text);
  /// The bytes; the buffer has a mutex of its own. Null only when memory ran out.
  XBUFFER* GetData() { return data; }
  /// Replaces the bytes (the buffer emptied under its lock first); false without a buffer
  /// or when the bytes could not be stored.
  bool SetData(const XBYTE* bytes, XDWORD size);
  /// For a received packet, when the worker took it from the socket: the microsecond tick
  /// counter of XTIMER (XTIMER::GetMicroSecondsTickCounter); 0 when not known.
  XQWORD GetReceivedMicroSeconds() const { return receivedmicroseconds; }
  void SetReceivedMicroSeconds(XQWORD microseconds) { receivedmicroseconds = microseconds; }

  DIOSTREAMICMPDATAGRAM(const DIOSTREAMICMPDATAGRAM&) = delete;
  DIOSTREAMICMPDATAGRAM& operator=(const DIOSTREAMICMPDATAGRAM&) = delete;

 private:
  void Clean();

  bool istosend;
  XSTRING address;
  XBUFFER* data;
  XQWORD receivedmicroseconds;
};

/// The ICMP kind of stream: raw ICMP packets over IPv4. It knows nothing of ICMP message
/// types; its user builds and checks the messages. Every received packet (its IPv4 header
/// first) is kept whole in the list with its sender's address and its bytes are also
/// appended to the input buffer; every packet queued for sending is kept whole in the list
/// and its bytes mirrored in the output buffer, from which the worker removes them once the
/// packet has left (so WaitToFlushOutXBuffer waits for the list too).
///
/// Two threads share the list under its mutex: the worker adds received packets and deletes
/// sent ones, the user adds packets to send and takes received ones. Open, Disconnect and
/// Close come with the platform kind.
///
/// What it keeps is bounded: at most DIOSTREAMICMP_MAXDATAGRAMS received packets in the list
/// and DIOSTREAMICMP_MAXBYTES of their bytes, and as many bytes in the input buffer (a user
/// that reads by packets empties it itself, as ReadDatagram leaves it). A packet received
/// beyond a bound is kept nowhere and counted (GetNDroppedDatagrams).
class DIOSTREAMICMP : public DIOSTREAM {
 public:
  DIOSTREAMICMP();
  ~DIOSTREAMICMP() override;

  using DIOSTREAM::Read;
  using DIOSTREAM::Write;

  DIOSTREAMCONFIG* GetConfig() override;
  /// False, keeping the configuration, for null or for a configuration of another kind.
  bool SetConfig(DIOSTREAMCONFIG* config) override;

  /// Takes the first received packet: at most its first `size` bytes go to `buffer` (the rest
  /// of a longer packet is lost), the same number of bytes leaves the front of the input
  /// buffer and counts as read, and that number is the result (the whole size of a packet
  /// shorter than `size`). 0 when no packet was received.
  XDWORD Read(XBYTE* buffer, XDWORD size) override;
  /// Queues the bytes as one packet to the remote address; `size`, or 0 when it could not be
  /// queued (an empty packet is refused).
  XDWORD Write(const XBYTE* buffer, XDWORD size) override;

  /// Takes the first received packet: its sender into `address`, its bytes into `data`
  /// (emptied first) and, when `receivedmicroseconds` is not null, the time it was taken from
  /// the socket (DIOSTREAMICMPDATAGRAM::GetReceivedMicroSeconds). Its bytes stay in the input
  /// buffer. False when none was received.
  bool ReadDatagram(XSTRING* address, XBUFFER* data, XQWORD* receivedmicroseconds = nullptr);
  /// Queues one packet to `address` (a dotted text); false for an empty address or empty
  /// data, or when it could not be queued. Counters and the no-activity timer stay.
  bool WriteDatagram(XSTRING* address, const XBYTE* data, XDWORD size);

  /// Empties both buffers and, when that worked, deletes every packet; the result is then
  /// DeleteAllDatagrams'.
  bool ResetXBuffers();
  /// Deletes every packet and frees the list's storage; false when the list was empty.
  bool DeleteAllDatagrams();

  /// Queues a copy of the address and bytes (a received packet with the time it was taken,
  /// see DIOSTREAMICMPDATAGRAM); false for a null address or null data, or when the packet
  /// could not be made.
  bool AddDatagram(bool istosend, const XCHAR* address, const XBYTE* data, XDWORD size,
                   XQWORD receivedmicroseconds = 0);
  bool AddDatagram(bool istosend, const XSTRING& address, const XBYTE* data, XDWORD size,
                   XQWORD receivedmicroseconds = 0);
  /// The packet at `index`, or null. It stays valid until deleted: only the user deletes
  /// received packets and only the worker sent ones (DeleteAllDatagrams aside, which the
  /// user calls only while nothing is being sent).
  DIOSTREAMICMPDATAGRAM* GetDatagram(int index);
  /// Index of the first packet, in list order, whose is-to-send flag is `istosend`; -1.
  int GetFirstDatagram(bool istosend);
  /// Removes and deletes the packet at `index`; an index out of range changes nothing.
  /// Always true.
  bool DeleteDatagram(int index);
  XDWORD GetNDatagrams();

  /// Received packets dropped since Open because a bound was reached (see the class).
  XDWORD GetNDroppedDatagrams();
  /// Whether the worker may keep a received packet of `size` bytes now: the list and the
  /// input buffer both have room for it. A packet refused here is counted as dropped.
  bool HasRoomForReceived(XDWORD size);
  /// The counts of dropped packets back to 0 (Open does it).
  void ResetDroppedDatagrams();

  DIOSTREAMICMP(const DIOSTREAMICMP&) = delete;
  DIOSTREAMICMP& operator=(const DIOSTREAMICMP&) = delete;

 protected:
  DIOSTREAMICMPCONFIG* config;
  DIOSTREAMDATAGRAMQUEUE<DIOSTREAMICMPDATAGRAM> datagrams;
  /// Received packets the worker dropped as the list or the input buffer had no room.
  std::atomic<XDWORD> nroomdropped;

  /// Called by Write and WriteDatagram once a packet is queued to be sent: a kind whose
  /// worker may wait for its socket a while wakes it here. Nothing by default.
  virtual void WakeWorker() {}

  /// Takes the list's mutex (re-entrant); false when the factory gave none.
  bool LockDatagrams();
  void UnLockDatagrams();

 private:
  void Clean();
};
