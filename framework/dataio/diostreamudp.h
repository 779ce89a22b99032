// DIOSTREAMUDP: the UDP stream with its queue of whole datagrams; DIOSTREAMUDPDATAGRAM: one queued datagram.
#pragma once

#include <atomic>

#include "diostream.h"
#include "diostreamdatagramqueue.h"
#include "xstring.h"

class DIOSTREAMUDPCONFIG;
class XBUFFER;

/// Largest payload a UDP stream takes in one receive unless its configuration sets another
/// (DIOSTREAMUDPCONFIG::SetMaxDatagramSize); a longer datagram is dropped whole.
#define DIOSTREAMUDP_MAXDATAGRAMSIZE 10240

/// One datagram of the queue: received (with its sender) or waiting to be sent (to its
/// address, or to the configured remote when the address is empty and the port 0).
class DIOSTREAMUDPDATAGRAM {
 public:
  DIOSTREAMUDPDATAGRAM();
  virtual ~DIOSTREAMUDPDATAGRAM();

  bool IsToSend() const { return istosend; }
  void SetIsToSend(bool on) { istosend = on; }
  /// Dotted IPv4 text; may be empty.
  XSTRING* GetAddress() { return &address; }
  XWORD GetPort() const { return port; }
  void SetPort(XWORD port) { this->port = port; }
  /// The payload; the buffer has a mutex of its own. Null only when memory ran out.
  XBUFFER* GetData() { return data; }
  /// Replaces the payload; false without a buffer or when the bytes could not be stored.
  bool SetData(const XBYTE* bytes, XDWORD size);

  DIOSTREAMUDPDATAGRAM(const DIOSTREAMUDPDATAGRAM&) = delete;
  DIOSTREAMUDPDATAGRAM& operator=(const DIOSTREAMUDPDATAGRAM&) = delete;

 private:
  void Clean();

  bool istosend;
  XSTRING address;
  XWORD port;
  XBUFFER* data;
};

/// The UDP kind of stream. In byte-stream mode received payloads are appended to the input
/// buffer in arrival order and the output buffer leaves in datagrams of up to
/// DIOSTREAMUDP_MAXDATAGRAMSIZE bytes, so datagram boundaries are kept on neither side. In
/// datagram mode (DIOSTREAMUDPCONFIG::IsUsedDatagrams) every datagram is kept whole in the
/// queue: a user queues outgoing ones with AddDatagram (is-to-send true) and takes received
/// ones with GetFirstDatagram(false), GetDatagram and DeleteDatagram. The queue owns its
/// datagrams and is guarded by its own mutex. Open, Disconnect and Close come with the
/// platform kind.
class DIOSTREAMUDP : public DIOSTREAM {
 public:
  DIOSTREAMUDP();
  ~DIOSTREAMUDP() override;

  DIOSTREAMCONFIG* GetConfig() override;
  /// False, keeping the configuration, for null or for a configuration of another kind.
  bool SetConfig(DIOSTREAMCONFIG* config) override;

  /// Queues a copy of the bytes; false for a null address or null data, when memory ran
  /// out, or when the queue holds its bound of that direction (the datagram is then dropped
  /// and counted). A size of 0 queues an empty datagram.
  bool AddDatagram(bool istosend, const XCHAR* address, XWORD port, const XBYTE* data, XDWORD size);
  /// The datagram at `index`, or null. The pointer stays valid until that datagram is
  /// deleted: only its consumer deletes a received one, only the worker a sent one.
  DIOSTREAMUDPDATAGRAM* GetDatagram(int index);
  /// Index of the first datagram, in queue order, whose is-to-send flag is `istosend`; -1.
  int GetFirstDatagram(bool istosend);
  /// Removes and deletes the datagram at `index`; false when the index is out of range.
  bool DeleteDatagram(int index);
  /// Deletes every datagram; false when the queue was already empty.
  bool DeleteAllDatagrams();
  XDWORD GetNDatagrams();

  /// Empties both buffers and deletes every datagram; true only when the buffers existed
  /// and the queue held something.
  bool ResetXBuffers();

  /// Datagrams dropped whole since Open because they were longer than the configuration's
  /// DIOSTREAMUDPCONFIG::GetMaxDatagramSize.
  XDWORD GetNOversizedDatagrams() const { return noversizeddatagrams.load(); }
  /// Datagrams the system dropped since Open before the stream could take them (its receive
  /// queue was full), as far as the platform tells: the count comes with the datagrams
  /// received, so drops after the last one show with the next. Datagrams the stream took but
  /// could not keep (its input buffer could not grow, or in datagram mode the queue held its
  /// bound of DIOSTREAMDATAGRAMQUEUE_DEFAULTMAXDATAGRAMS datagrams or
  /// DIOSTREAMDATAGRAMQUEUE_DEFAULTMAXBYTES bytes) count too.
  XDWORD GetNDroppedDatagrams() const {
    return ndroppeddatagrams.load() + nunkeptdatagrams.load() + datagrams.GetNDropped(false);
  }

  DIOSTREAMUDP(const DIOSTREAMUDP&) = delete;
  DIOSTREAMUDP& operator=(const DIOSTREAMUDP&) = delete;

 protected:
  DIOSTREAMUDPCONFIG* config;
  DIOSTREAMDATAGRAMQUEUE<DIOSTREAMUDPDATAGRAM> datagrams;
  std::atomic<XDWORD> noversizeddatagrams;
  std::atomic<XDWORD> ndroppeddatagrams;
  std::atomic<XDWORD> nunkeptdatagrams;

  /// Called when something was queued to be sent: a kind whose worker may wait for its
  /// socket a while wakes it here. Nothing by default.
  virtual void WakeWorker() {}

  /// Takes the queue's mutex (re-entrant); false when the factory gave none.
  bool LockDatagrams();
  void UnLockDatagrams();

 private:
  void Clean();
};
