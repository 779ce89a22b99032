// Decoder throughput: back-to-back packets of 57 bytes and of 1 KiB, and a long run of noise.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "benchsupport.h"
#include "tracepacket.h"
#include "tracepacketwriter.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xstring.h"

namespace {

typedef std::vector<XBYTE> BYTES;

// One packet of `size` bytes (at least 53): header, a text filling the area, terminator, CRC.
BYTES Packet(XDWORD size, XDWORD value) {
  tracepacketwriter::FIELDS f;
  f.value = value;
  f.text.clear();
  for (XDWORD i = 0; i < (size - TRACEPACKET_MINSIZE) / 2 - 1; i++) f.text += static_cast<char16_t>(u'A' + i % 26);
  return tracepacketwriter::Packet(f, size);
}

// Decodes every packet of a buffer that holds `count` back-to-back packets of `size` bytes.
// Argument 1 uses a self-locking buffer (as a stream's input buffer), 0 one without a mutex.
void DecodeBackToBack(benchmark::State& state, XDWORD size) {
  // The buffers below are made as the streams make theirs: with a mutex from the Windows factory.
  InstallWindowsKinds();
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
  // The buffers below are made as the streams make theirs: with a mutex from the Windows factory.
  InstallWindowsKinds();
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
