// XBUFFER: the cost of taking packets and single noise bytes off the front of a full buffer, and
// of filling a buffer in datagram-sized pieces against std::vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchsupport.h"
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

// Appends of `range(0)` bytes until the buffer holds 1 MiB, from an empty buffer each time:
// std::vector<uint8_t> (kind 0), an XBUFFER without a mutex (1) and one with its own mutex, as
// a stream's input buffer (2).
void BM_AppendPiecesTo1MiB(benchmark::State& state) {
  InstallWindowsKinds();
  const size_t piece = static_cast<size_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const size_t total = 1 << 20;
  std::vector<XBYTE> data(piece, 0x5A);
  for (auto _ : state) {
    if (kind == 0) {
      std::vector<XBYTE> vector;
      while (vector.size() < total) vector.insert(vector.end(), data.begin(), data.end());
      benchmark::DoNotOptimize(vector.data());
    } else {
      XBUFFER buffer(kind == 2);
      while (buffer.GetSize() < total) buffer.Add(data.data(), static_cast<XDWORD>(piece));
      benchmark::DoNotOptimize(buffer.Get());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}

}  // namespace

BENCHMARK(BM_ExtractFront)->Args({65536, 1})->Args({65536, 120})->Args({1 << 20, 120});
BENCHMARK(BM_ExtractFrontPointerHeld)->Args({65536, 1})->Args({65536, 120})->Args({1 << 20, 120});
BENCHMARK(BM_AppendPiecesTo1MiB)
    ->ArgNames({"piece", "kind"})
    ->Args({57, 0})
    ->Args({57, 1})
    ->Args({57, 2})
    ->Args({10240, 0})
    ->Args({10240, 1})
    ->Args({10240, 2})
    ->Unit(benchmark::kMicrosecond);
