// Decoder throughput: back-to-back packets of 57 bytes and of 1 KiB, a long run of noise, and a
// megabyte of forged headers.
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

// One call of the decoder, as a reader makes it (outputs made afresh, then thrown away); its result.
int DecodeOne(XBUFFER& buffer) {
  XDWORD publicip, localip, value;
  XBYTE level;
  XDATETIME datetime;
  XSTRING text;
  const int result = DecodeTracePacket(&buffer, &publicip, &localip, &level, &value, &datetime, &text);
  benchmark::DoNotOptimize(text.Get());
  return result;
}

// Decodes every packet of a buffer that holds `count` back-to-back packets of `size` bytes.
// Argument 1 uses a self-locking buffer (as a stream's input buffer), 0 one without a mutex.
/// Puts `bytes` into an emptied buffer, outside the measured time.
void Refill(benchmark::State& state, XBUFFER& buffer, const BYTES& bytes) {
  state.PauseTiming();
  buffer.Delete();
  if (!buffer.Add(bytes.data(), static_cast<XDWORD>(bytes.size()))) state.SkipWithError("setting up the input failed");
  state.ResumeTiming();
}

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
    Refill(state, buffer, all);
    int decoded = 0;
    while (DecodeOne(buffer) == TRACEPACKET_DECODED) decoded++;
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
    Refill(state, buffer, all);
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

// 1 MiB of forged headers, one every 8 bytes, each claiming the bytes up to the buffer's end
// (whole, with a wrong CRC), followed by one packet: every header is bad on its own (one call
// each) and the packet decodes. Against BM_Decode1MiBNoiseThenPacket: what a sender that means
// harm costs beyond noise.
void BM_Decode1MiBForgedHeadersThenPacket(benchmark::State& state) {
  InstallWindowsKinds();
  auto put32 = [](BYTES& out, XDWORD v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<XBYTE>(v >> shift));
  };
  const XDWORD total = 1 << 20;
  // A header checks by chance when the CRC of the headers from it on comes back to 0xFFFF
  // (about 2 in 131,072 do): `gap` bytes between the headers and the packet, which every size
  // counts, change them until none does.
  const BYTES p = Packet(57, 1);
  BYTES all;
  for (XDWORD gap = 0;; gap++) {
    all.clear();
    for (XDWORD at = 0; at < total; at += 8) {
      put32(all, TRACEPACKET_MAGIC);
      put32(all, total - at + gap + static_cast<XDWORD>(p.size()));
    }
    all.resize(all.size() + gap, 0);
    all.insert(all.end(), p.begin(), p.end());
    XBUFFER trial(false);
    if (!trial.Add(all.data(), static_cast<XDWORD>(all.size()))) state.SkipWithError("setting up the input failed");
    XDWORD bad = 0;
    while (DecodeOne(trial) == TRACEPACKET_BAD) bad++;
    if (bad == total / 8) break;
  }
  XBUFFER buffer(state.range(0) != 0);
  for (auto _ : state) {
    Refill(state, buffer, all);
    int result;
    long bad = 0;
    while ((result = DecodeOne(buffer)) != TRACEPACKET_INCOMPLETE) {
      if (result == TRACEPACKET_BAD) bad++;
    }
    if (buffer.GetSize() != 0) state.SkipWithError("the packet behind the headers was not reached");
    state.counters["bad"] = static_cast<double>(bad);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

}  // namespace

BENCHMARK(BM_Decode57BytePackets)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1KiBPackets)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode1MiBNoiseThenPacket)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode1MiBForgedHeadersThenPacket)->ArgName("locked")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
