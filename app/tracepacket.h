// The trace packet: its format constants, its CRC, its magic search and size rule, and the decoder
// that takes one packet off a buffer.
#pragma once

#include "xbase.h"

class DIOSTREAM;
class XBUFFER;
class XDATETIME;
class XSTRING;

/// First four bytes of every packet (AA DE B0 55).
constexpr XDWORD TRACEPACKET_MAGIC = 0xAADEB055u;
/// The fixed header (49 bytes) and the CRC (2): no packet is shorter.
constexpr XDWORD TRACEPACKET_MINSIZE = 51;
/// Where the UTF-16 text starts.
constexpr XDWORD TRACEPACKET_TEXTOFFSET = 49;
/// A stream's input buffer never holds this many bytes (the monitor empties it when it
/// reaches them), so a size from here on can never complete there.
constexpr XDWORD TRACEPACKET_STREAMSIZELIMIT = 1024 * 1024;

/// Whether a header's size can begin a packet: at least TRACEPACKET_MINSIZE and, when
/// `sizelimit` is not 0, below it.
constexpr bool TracePacketSizeFits(XDWORD size, XDWORD sizelimit) {
  return size >= TRACEPACKET_MINSIZE && (!sizelimit || size < sizelimit);
}

/// Results of DecodeTracePacket.
enum TRACEPACKET_RESULT {
  TRACEPACKET_DECODED = 0,     ///< one packet taken off the front; outputs filled
  TRACEPACKET_INCOMPLETE = 1,  ///< no complete packet yet; what may become one stays
  TRACEPACKET_BAD = 2,         ///< zero, too small (or, from a stream, too large) size, CRC mismatch, or a
                               ///< size beyond the buffer with a later packet that checks; its magic number is gone
};

/// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, not reflected, no final XOR):
/// 0x29B1 for the ASCII digits 1 to 9.
XWORD TracePacketCRC16(const XBYTE* data, XDWORD size);

/// Where the first whole magic number among the `size` bytes at `data` begins, or `size` when
/// they hold none.
XDWORD TracePacketFindMagic(const XBYTE* data, XDWORD size);

/// Finds, checks and decodes the packet at the front of `buffer`, skipping noise before its
/// magic number. A bad header loses only its magic number; one that claims more bytes than the
/// buffer holds is bad once a later magic number begins a whole packet whose CRC checks. Call
/// again while it returns TRACEPACKET_DECODED or TRACEPACKET_BAD to take every complete packet.
/// What it learns of the buffer (magic numbers found, CRC registers) stays with the buffer, so
/// each byte is searched once; the buffer drops it when it loses bytes by other hands.
/// The outputs are written only on TRACEPACKET_DECODED; the text's units are appended to
/// `text` (pass an empty one). A missing `datetime` gives TRACEPACKET_INCOMPLETE. Safe on a
/// buffer that another thread appends to or empties: the call holds the buffer's lock.
int DecodeTracePacket(XBUFFER* buffer, XDWORD* publicip, XDWORD* localip, XBYTE* level, XDWORD* value,
                      XDATETIME* datetime, XSTRING* text);

/// DecodeTracePacket on the input buffer of `stream`, where a size of
/// TRACEPACKET_STREAMSIZELIMIT or more is bad at once (the decoder steps past its magic number
/// as for a zero size) instead of waiting for bytes that the buffer's purge would throw
/// away. A missing stream or date-time gives TRACEPACKET_INCOMPLETE and touches nothing.
int DecodeTracePacketFromStream(DIOSTREAM* stream, XDWORD* publicip, XDWORD* localip, XBYTE* level, XDWORD* value,
                                XDATETIME* datetime, XSTRING* text);
