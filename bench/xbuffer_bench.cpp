// XBUFFER: the cost of taking packets and single noise bytes off the front of a full buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "xbuffer.h"

namespace {

// A buffer of `range(0)` bytes drained from the front in pieces of `range(1)` bytes, as the
// decoders do (a packet per removal, or one byte per removal while resynchronising).
void BM_ExtractFront(benchmark::State& state) {
  const XDWORD total = static_cast<XDWORD>(state.range(0));
  const XDWORD piece = static_cast<XDWORD>(state.range(1));
  std::vector<XBYTE> data(total, 0x5A);
  std::vector<XBYTE> out(piece);
  XBUFFER buffer(false);
  for (auto _ : state) {
    if (!buffer.Add(data.data(), total)) state.SkipWithError("setting up the input failed");
    while (buffer.Extract(out.data(), 0, piece) == piece) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

// The same drain when the data pointer has been handed out, so every removal moves the rest.
void BM_ExtractFrontPointerHeld(benchmark::State& state) {
  const XDWORD total = static_cast<XDWORD>(state.range(0));
  const XDWORD piece = static_cast<XDWORD>(state.range(1));
  std::vector<XBYTE> data(total, 0x5A);
  std::vector<XBYTE> out(piece);
  XBUFFER buffer(false);
  for (auto _ : state) {
    if (!buffer.Add(data.data(), total)) state.SkipWithError("setting up the input failed");
    benchmark::DoNotOptimize(buffer.Get());
    while (buffer.Extract(out.data(), 0, piece) == piece) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

}  // namespace

BENCHMARK(BM_ExtractFront)->Args({65536, 1})->Args({65536, 120})->Args({1 << 20, 120});
BENCHMARK(BM_ExtractFrontPointerHeld)->Args({65536, 1})->Args({65536, 120})->Args({1 << 20, 120});
