// TMainForm: the message queue, the two reader threads and the WM_COPYDATA window hook.
#include <cstddef>
#include <new>

#include "diostream.h"
#include "mainform.h"
#include "tracepacket.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xstring.h"
#include "xthread.h"
#include "xwindowsplatform.h"

// The class library hands the platform's record of WM_COPYDATA through as it is.
static_assert(vclmsg::CopyData == WM_COPYDATA);
static_assert(sizeof(TCopyData) == sizeof(COPYDATASTRUCT));
static_assert(offsetof(TCopyData, dwData) == offsetof(COPYDATASTRUCT, dwData));
static_assert(offsetof(TCopyData, cbData) == offsetof(COPYDATASTRUCT, cbData));
static_assert(offsetof(TCopyData, lpData) == offsetof(COPYDATASTRUCT, lpData));

namespace {
const XCHAR kPacketLost[] = u"Message lost by packet error [code %d]. %d lost.";

/// One packet as the readers and the window hook take it off a buffer: everything 0 and the
/// date-time at zero until a packet is decoded into it.
struct DECODEDPACKET {
  DECODEDPACKET() { datetime.SetToZero(); }
  /// The packet at the front of a stream's input buffer, with the stream's size limit; a
  /// TRACEPACKET_RESULT.
  int Decode(DIOSTREAM* stream) {
    return DecodeTracePacketFromStream(stream, &publicip, &localip, &level, &value, &datetime, &text);
  }
  /// The packet at the front of a block's buffer; a TRACEPACKET_RESULT.
  int Decode(XBUFFER* buffer) {
    return DecodeTracePacket(buffer, &publicip, &localip, &level, &value, &datetime, &text);
  }
  /// Queues the decoded packet in the window; false when it is lost.
  bool Queue(TMainForm& form) { return form.AddDBGMessage(publicip, localip, level, value, &datetime, &text); }

  XDWORD publicip = 0;
  XDWORD localip = 0;
  XBYTE level = 0;
  XDWORD value = 0;
  XDATETIME datetime;
  XSTRING text;
};
}  // namespace

bool TMainForm::AddDBGMessage(XDWORD publicip, XDWORD localip, XBYTE level, XDWORD value, XDATETIME* datetime,
                              XSTRING* text) {
  DBGMESSAGE* message = new (std::nothrow) DBGMESSAGE();
  if (!message) return false;
  // Nobody else sees the message before it is in the queue, so it is filled before the lock is
  // taken: the lock is held only to append it.
  message->publicip = publicip;
  message->localip = localip;
  message->level = level;
  message->value = value;
  if (datetime) message->datetime.CopyFrom(datetime);
  if (text) message->text.Set(*text);

  // A start-up that stopped before the mutex existed leaves nothing to queue into.
  if (!queue.Add(message)) {
    delete message;
    return false;
  }
  WakeDrain();
  return true;
}

void TMainForm::DeleteAllDBGMessages() { queue.DeleteAll(); }

void TMainForm::ReadUDP(void* param) {
  auto* form = static_cast<TMainForm*>(param);
  if (form) form->ReadStream(&form->udpstream, form->isudpopen, false);
}

void TMainForm::ReadUART(void* param) {
  auto* form = static_cast<TMainForm*>(param);
  if (form) form->ReadStream(&form->uartstream, form->isuartopen, true);
}

void TMainForm::CheckPacketErrors() {
  const XDWORD written = badpacketline.GetWritten();
  const XDWORD count = nbadpackets.load();
  if (badpacketline.IsDue(count)) AddStatusLine(kPacketLost, TRACEPACKET_BAD, static_cast<int>(count - written));
}

void TMainForm::ReadStream(DIOSTREAM** stream, std::atomic<bool>& isopen, bool isuart) {
  XTHREAD* thread = isuart ? queue.GetUARTReader() : queue.GetUDPReader();
  while (true) {
    // The stream is set before the flag is raised and the flag cleared before the stream goes,
    // so the stream is read only after the flag.
    if (!isopen) {
      if (thread) thread->SetWaitYield(MAINFORM_CLOSEDREADERWAIT);
      return;
    }
    if (thread) thread->SetWaitYield(MAINFORM_READERWAIT);
    // The close waits for the round: it ends on the exit request however fast packets come.
    if (thread && thread->GetStatus() == XTHREADSTATUS_EXIT) return;
    DECODEDPACKET packet;
    int result = packet.Decode(*stream);
    if (result == TRACEPACKET_INCOMPLETE) return;
    // A bad packet is counted for the drain's line and the round goes on, as after a good one:
    // a run of bad packets does not hold up the lines behind it.
    if (result == TRACEPACKET_BAD) {
      nbadpackets.fetch_add(1);
      WakeDrain();
    }
    // While the display is stopped a round drops one packet and ends.
    if (!queue.IsRunning()) return;
    if (result != TRACEPACKET_DECODED) continue;
    if (isuart) {
      packet.publicip = DBGMESSAGE_UARTADDRESS;
      packet.localip = DBGMESSAGE_UARTADDRESS;
    }
    packet.Queue(*this);
  }
}

void TMainForm::HandleWindowMessage(TMessage& message) {
  if (message.Msg != WM_COPYDATA || !queue.IsRunning()) {
    WndProc(message);
    return;
  }
  const auto* copydata = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
  if (copydata && copydata->lpData && copydata->cbData) {
    // A block is decoded as the readers decode a stream: every packet in it, each bad part
    // counted. One of the readers' limit or more is lost whole, as a stream's input buffer is
    // emptied before it holds that much; one that cannot be copied is lost too.
    const auto* block = static_cast<const XBYTE*>(copydata->lpData);
    const XDWORD size = copydata->cbData;
    XBUFFER buffer(true);
    if (size >= TRACEPACKET_STREAMSIZELIMIT || !buffer.Add(block, size)) {
      nbadpackets.fetch_add(1);
      message.Result = 0;
      return;
    }
    for (;;) {
      DECODEDPACKET packet;
      const int result = packet.Decode(&buffer);
      if (result == TRACEPACKET_DECODED) {
        packet.Queue(*this);
        continue;
      }
      if (result == TRACEPACKET_BAD) {
        nbadpackets.fetch_add(1);
        continue;
      }
      // Nothing follows the block, so a magic number still in it begins a packet that cannot
      // complete: it is counted, and the bytes behind the magic number are decoded on. What is
      // left of the block is its tail (the decoder takes bytes off the front only).
      const XDWORD left = buffer.GetSize();
      const XDWORD at = TracePacketFindMagic(block + size - left, left);
      if (at == left) break;
      nbadpackets.fetch_add(1);
      buffer.Extract(nullptr, 0, at + 4);
    }
  }
  message.Result = 0;
}

void TMainForm::SetWindowHook(bool on) {
  if (on)
    WindowProc = [this](TMessage& message) { HandleWindowMessage(message); };
  else
    WindowProc = [this](TMessage& message) { WndProc(message); };
}

bool TMainForm::CreateReadThreads() {
  return queue.CreateReaders(u"TMainForm::ReadUDP", ReadUDP, u"TMainForm::ReadUART", ReadUART, this);
}

void TMainForm::DeleteReadThreads() { queue.DeleteReaders(); }
