// Decoder throughput: back-to-back packets of 57 bytes and of 1 KiB, and a long run of noise.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tracepacket.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xfactory.h"
#include "xstring.h"
#include "xwindowsfactory.h"

namespace {

typedef std::vector<XBYTE> BYTES;

// The buffers below are made as the streams make theirs: with a mutex from the Windows factory.
void InstallFactory() {
  if (!XFACTORY::GetIsInstanced()) XFACTORY::SetInstance(new XWINDOWSFACTORY());
  XBUFFER::SetHardwareUseLittleEndian(true);
}

void Put32(BYTES& out, XDWORD v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<XBYTE>(v >> shift));
}

// One packet of `size` bytes (at least 53): header, a text filling the area, terminator, CRC.
BYTES Packet(XDWORD size, XDWORD value) {
  BYTES out;
  Put32(out, TRACEPACKET_MAGIC);
  Put32(out, size);
  Put32(out, 0xCB007107);
  Put32(out, 0xC0A80114);
  out.push_back(0x82);
  Put32(out, value);
  for (XDWORD v : {2024u, 5u, 17u, 13u, 45u, 30u, 250u}) Put32(out, v);
  const XDWORD units = (size - TRACEPACKET_MINSIZE) / 2 - 1;
  for (XDWORD i = 0; i < units; i++) {
    out.push_back(0);
    out.push_back(static_cast<XBYTE>('A' + i % 26));
  }
  out.resize(size - 2, 0);
  const XWORD crc = TracePacketCRC16(out.data(), static_cast<XDWORD>(out.size()));
  out.push_back(static_cast<XBYTE>(crc >> 8));
  out.push_back(static_cast<XBYTE>(crc));
  return out;
}

// Decodes every packet of a buffer that holds `count` back-to-back packets of `size` bytes.
// Argument 1 uses a self-locking buffer (as a stream's input buffer), 0 one without a mutex.
void DecodeBackToBack(benchmark::State& state, XDWORD size) {
  InstallFactory();
  const int count = 100000;
  BYTES all;
  for (int i = 0; i < count; i++) {
    BYTES p = Packet(size, static_cast<XDWORD>(i));
    all.insert(all.end(), p.begin(), p.end());
  }
  XBUFFER buffer(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    buffer.Delete();
    if (!buffer.Add(all.data(), static_cast<XDWORD>(all.size()))) state.SkipWithError("setting up the input failed");
    state.ResumeTiming();
    int decoded = 0;
    for (;;) {
      XDWORD publicip, localip, value;
      XBYTE level;
      XDATETIME datetime;
      XSTRING text;
      if (DecodeTracePacket(&buffer, &publicip, &localip, &level, &value, &datetime, &text) != TRACEPACKET_DECODED) break;
      benchmark::DoNotOptimize(text.Get());
      decoded++;
    }
    if (decoded != count) state.SkipWithError("not every packet decoded");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

void BM_Decode57BytePackets(benchmark::State& state) { DecodeBackToBack(state, 57); }
void BM_Decode1KiBPackets(benchmark::State& state) { DecodeBackToBack(state, 1024); }

// 1 MiB of noise (no magic number in it) followed by one packet: one call skips the noise and
// decodes the packet.
void BM_Decode1MiBNoiseThenPacket(benchmark::State& state) {
  InstallFactory();
  std::mt19937 random(1);
  BYTES all(1 << 20);
  for (XBYTE& b : all) {
    b = static_cast<XBYTE>(random());
    if (b == 0xAA) b = 0xAB;
  }
  BYTES p = Packet(57, 1);
  all.insert(all.end(), p.begin(), p.end());
  XBUFFER buffer(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    buffer.Delete();
    if (!buffer.Add(all.data(), static_cast<XDWORD>(all.size()))) state.SkipWithError("setting up the input failed");
    state.ResumeTiming();
    XDWORD publicip, localip, value;
    XBYTE level;
    XDATETIME datetime;
    XSTRING text;
    if (DecodeTracePacket(&buffer, &publicip, &localip, &level, &value, &datetime, &text) != TRACEPACKET_DECODED) {
      state.SkipWithError("the packet behind the noise was not decoded");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

}  // namespace

BENCHMARK(BM_Decode57BytePackets)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1KiBPackets)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1MiBNoiseThenPacket)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
