// Text hot paths: a status line through Format, appending lines (also between reads), scanning an endpoint, UTF-8 lines.
#include <benchmark/benchmark.h>

#include <vector>

#include "xstring.h"

namespace {

void BM_FormatStatusLine(benchmark::State& state) {
  XSTRING line;
  for (auto _ : state) {
    line.Format(u"%s %02d:%02d:%02d.%03d [%5s] %d bytes, %.2f%%", u"server", 12, 3, 4, 56, u"UDP", 1500, 42.5);
    benchmark::DoNotOptimize(line.Get());
  }
}
BENCHMARK(BM_FormatStatusLine);

// A page grows line by line through AddFormat: the cost of formatting and appending each line.
void BM_AddLines(benchmark::State& state) {
  for (auto _ : state) {
    XSTRING page;
    for (int i = 0; i < state.range(0); i++) page.AddFormat(u"line %d of the trace page\n", i);
    benchmark::DoNotOptimize(page.Get());
  }
}
BENCHMARK(BM_AddLines)->Arg(100)->Arg(1000);

// Adds each followed by a read of the text (a Compare, a Find or a marked Copy): the reads
// must not make the next Add scan the whole text again.
void BM_AddsBetweenReads(benchmark::State& state) {
  const int adds = static_cast<int>(state.range(0));
  const int read = static_cast<int>(state.range(1));
  XSTRING found;
  for (auto _ : state) {
    XSTRING page;
    for (int i = 0; i < adds; i++) {
      page.Add(u"<line>");
      switch (read) {
        case 0: benchmark::DoNotOptimize(page.Compare(u"<line>")); break;
        case 1: benchmark::DoNotOptimize(page.Find(u"<li", false, static_cast<int>(page.GetSize()) - 6)); break;
        default: benchmark::DoNotOptimize(page.Copy(u"<", u">", false, static_cast<int>(page.GetSize()) - 6, found)); break;
      }
    }
    benchmark::DoNotOptimize(page.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * adds);
}
BENCHMARK(BM_AddsBetweenReads)
    ->ArgNames({"adds", "read"})
    ->ArgsProduct({{1000, 20000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_UnFormatEndpoint(benchmark::State& state) {
  XSTRING text(u"trace.example.org:20000");
  XCHAR host[256];
  int port = 0;
  for (auto _ : state) {
    text.UnFormat(u"%s:%d", host, &port);
    benchmark::DoNotOptimize(port);
  }
}
BENCHMARK(BM_UnFormatEndpoint);

void BM_UTF8RoundTrip(benchmark::State& state) {
  std::vector<XBYTE> bytes;
  for (int i = 0; i < 1024; i++) {
    if (i % 8 == 0) {
      bytes.push_back(0xC3);
      bytes.push_back(0xA9);
    } else {
      bytes.push_back(static_cast<XBYTE>('a' + i % 26));
    }
  }
  std::vector<XBYTE> out(bytes.size() * 3 + 1);
  XSTRING line;
  for (auto _ : state) {
    line.ConvertFromUTF8(bytes.data(), static_cast<XDWORD>(bytes.size()));
    int count = 0;
    line.ConvertToUTF8(out.data(), static_cast<XDWORD>(out.size()), count);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_UTF8RoundTrip);

}  // namespace
