// HASHCRC32: the table-driven CRC-32 with its running value kept in a buffer.
#include "hashcrc32.h"

#include <new>

#include "xbuffer.h"

namespace {

constexpr XDWORD kPolynomial = 0xEDB88320u;  // 0x04C11DB7 bit-reversed: bytes enter low bit first
constexpr XDWORD kStart = 0xFFFFFFFFu;

}  // namespace

HASHCRC32::HASHCRC32() {
  Clean();
  type = HASHTYPE_CRC32;
  for (XDWORD i = 0; i < 256; i++) {
    XDWORD v = i;
    for (int bit = 0; bit < 8; bit++) v = (v >> 1) ^ ((v & 1) ? kPolynomial : 0);
    table[i] = v;
  }
  running = new (std::nothrow) XBUFFER(true);
  SetRunning(kStart);
}

HASHCRC32::~HASHCRC32() {
  delete running;
  Clean();
}

void HASHCRC32::Clean() {
  running = nullptr;
  for (XDWORD& entry : table) entry = 0;
}

bool HASHCRC32::GetRunning(XDWORD& value) {
  if (!running) return false;
  // Extract takes the value out; every caller writes the new one back.
  return running->Extract(value, 0);
}

bool HASHCRC32::SetRunning(XDWORD value) {
  if (!running) return false;
  running->Empty();
  return running->Add(value);
}

bool HASHCRC32::Do(const XBYTE* data, XQWORD size) {
  if (!data || !size) return false;
  XDWORD v = 0;
  if (!GetRunning(v)) return false;
  for (XQWORD i = 0; i < size; i++) v = (v >> 8) ^ table[(v ^ data[i]) & 0xFF];
  return SetRunning(v);
}

bool HASHCRC32::ResetResult() {
  HASH::ResetResult();
  return SetRunning(kStart);
}

XDWORD HASHCRC32::GetResultCRC32() {
  XDWORD v = 0;
  if (!GetRunning(v)) {
    if (result) result->Empty();
    return 0;
  }
  SetRunning(v);
  const XDWORD crc = ~v;
  if (result) {
    result->Empty();
    // The returned value is the result; the buffer is a copy for callers that want bytes.
    if (!result->Add(crc)) result->Empty();
  }
  return crc;
}

XBUFFER* HASHCRC32::GetResult() {
  GetResultCRC32();
  return result;
}

XBYTE* HASHCRC32::GetResult(XDWORD& size) {
  GetResultCRC32();
  return HASH::GetResult(size);
}
