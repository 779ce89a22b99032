// Large inputs: text files, XML, JSON, long strings and HTTP downloads, each beside a plain baseline where one exists.
//
// Every figure is for one whole input per iteration; bytes_per_second is the size of that input
// (the file, the text built, the body). The baselines do the same work with the standard
// library or plain sockets in the same run: read the file with std::getline, append to a
// std::u16string, receive the HTTP response with recv. The inputs are written once into a
// temporary folder; the HTTP server runs on 127.0.0.1 in a thread of its own and sends a body
// of the asked size from a pattern block, with a Content-Length.
//
// Page faults are what a large input costs most on some virtual machines (50 us a page on the
// one the README's figures come from), and glibc gives freed memory back to the system at
// once. Unless NORVANE_BENCH_COLD is set, malloc is told to keep what is freed, so that after
// the first of the three repetitions of each benchmark the figures show the work and not the
// first touch of fresh pages (the median is the figure to read); with NORVANE_BENCH_COLD
// every run pays for its pages as a one-off load does.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "benchsupport.h"
#include "diohttptestserver.h"
#include "diowebclient.h"
#include "diowindowsfactory.h"
#include "xbuffer.h"
#include "testsockets.h"
#include "xfactory.h"
#include "xfileini.h"
#include "xfilejson.h"
#include "xfiletxt.h"
#include "xfilexml.h"
#include "xpath.h"
#include "xsleep.h"
#include "xstring.h"
#include "xwindowsfactory.h"
#include "xwindowsplatform.h"
#include "xwindowssleep.h"

namespace {

void Install() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!getenv("NORVANE_BENCH_COLD")) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
  }
  InstallWindowsKinds();
}

/// The folder of the inputs, made once and removed at exit.
const std::string& Folder() {
  static std::string folder;
  if (folder.empty()) {
    char name[] = "/tmp/norvane_largeinput_XXXXXX";
    folder = mkdtemp(name) ? name : "/tmp";
    std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return folder;
}

/// The path of input `name`, written by `make` the first time it is asked for.
template <class F>
std::string Input(const std::string& name, F make) {
  std::string path = Folder() + "/" + name;
  if (!std::filesystem::exists(path)) {
    std::ofstream out(path, std::ios::binary);
    make(out);
  }
  return path;
}

XSTRING Path(const std::string& path) {
  XSTRING s;
  s.Set(path.c_str());
  return s;
}

int64_t FileSize(const std::string& path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }

const int TEXTLINES = 200000;
const int XMLITEMS = 800000;
const int JSONLINES = 200000;
const int ADDS = 100000;
const XCHAR ADDLINE[] = u"one line of 27 characters\r\n";  // 27 characters and CR LF

std::string TextFile() {
  return Input("lines.txt", [](std::ofstream& out) {
    for (int c = 0; c < TEXTLINES; c++) out << "line " << c << " of the text file\r\n";
  });
}

// ---------------------------------------------------------------------------------------------
// Text file of 200,000 lines

void BM_TextFile_XFILETXT(benchmark::State& state) {
  Install();
  const std::string path = TextFile();
  for (auto _ : state) {
    XFILETXT txt;
    if (!txt.Open(Path(path), true)) state.SkipWithError("setting up the input failed");
    txt.ReadAllFile();
    if (!txt.Close()) state.SkipWithError("setting up the input failed");
    if (txt.GetNLines() != TEXTLINES) state.SkipWithError("lines missing");
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}
BENCHMARK(BM_TextFile_XFILETXT)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_TextFile_StdGetline(benchmark::State& state) {
  Install();
  const std::string path = TextFile();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    if (lines.size() != TEXTLINES) state.SkipWithError("lines missing");
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}
BENCHMARK(BM_TextFile_StdGetline)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// INI file of 40,000 keys in one section, and of 40,000 keys over 4,000 sections met twice each

const int INIKEYS = 40000;

std::string IniOneSection() {
  return Input("one.ini", [](std::ofstream& out) {
    out << "[GENERAL]\r\n";
    for (int c = 0; c < INIKEYS; c++) out << "key" << c << "=value " << c << "\r\n";
  });
}

std::string IniManySections() {
  return Input("many.ini", [](std::ofstream& out) {
    for (int c = 0; c < INIKEYS; c++) {
      if (c % 5 == 0) out << "[SECTION" << (c / 5) % 4000 << "]\r\n";
      out << "key" << c << "=value " << c << "\r\n";
    }
  });
}

void ReadIni(benchmark::State& state, const std::string& path, XDWORD sections) {
  Install();
  for (auto _ : state) {
    XFILEINI ini;
    if (!ini.Open(Path(path), true)) state.SkipWithError("the file does not open");
    if (ini.GetNSections() != sections) state.SkipWithError("sections missing");
    (void)ini.XFILETXT::Close();  // read only: nothing is written back
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_IniFile_OneSection(benchmark::State& state) { ReadIni(state, IniOneSection(), 1); }
BENCHMARK(BM_IniFile_OneSection)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_IniFile_ManySections(benchmark::State& state) { ReadIni(state, IniManySections(), 4000); }
BENCHMARK(BM_IniFile_ManySections)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// A start's look-ups (376 keys, as the monitor binds) in a file of 1,000,000 empty sections
// before the real ones: each look-up finds its section through the index.
const int EMPTYSECTIONS = 1000000;
const int BINDINGS = 376;

std::string IniEmptySectionsFirst() {
  return Input("emptyfirst.ini", [](std::ofstream& out) {
    for (int c = 0; c < EMPTYSECTIONS; c++) out << "[EMPTY" << c << "]\r\n";
    for (int c = 0; c < BINDINGS; c++) out << "[SERVER " << c << "]\r\nname=entry " << c << "\r\n";
  });
}

void BM_IniFile_LookUpsAfterManyEmptySections(benchmark::State& state) {
  Install();
  const std::string path = IniEmptySectionsFirst();
  XFILEINI ini;
  if (!ini.Open(Path(path), true)) state.SkipWithError("the file does not open");
  (void)ini.XFILETXT::Close();
  for (auto _ : state) {
    for (int c = 0; c < BINDINGS; c++) {
      XSTRING section;
      section.Format(u"server %d", c);
      XSTRING value;
      if (!ini.ReadValue(section, XSTRING(u"name"), value)) state.SkipWithError("a key is missing");
    }
  }
  state.SetItemsProcessed(state.iterations() * BINDINGS);
}
BENCHMARK(BM_IniFile_LookUpsAfterManyEmptySections)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// XML of 800,000 children and of 800,000 attributes in one tag, read from a file

void DecodeXML(benchmark::State& state, const std::string& path) {
  Install();
  for (auto _ : state) {
    XFILEXML xml;
    if (!xml.Open(Path(path), true)) state.SkipWithError("setting up the input failed");
    if (!xml.ReadAndDecodeAllLines()) state.SkipWithError("not decoded");
    if (!xml.Close()) state.SkipWithError("setting up the input failed");
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_XML_Children(benchmark::State& state) {
  DecodeXML(state, Input("children.xml", [](std::ofstream& out) {
              out << "<?xml version=\"1.0\"?>\n<a>\n";
              for (int c = 0; c < XMLITEMS; c++) out << "<b/>";
              out << "\n</a>\n";
            }));
}
BENCHMARK(BM_XML_Children)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_XML_Attributes(benchmark::State& state) {
  DecodeXML(state, Input("attributes.xml", [](std::ofstream& out) {
              out << "<?xml version=\"1.0\"?>\n<a";
              for (int c = 0; c < XMLITEMS; c++) out << " x" << c << "=\"v\"";
              out << "/>\n";
            }));
}
BENCHMARK(BM_XML_Attributes)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// JSON of 200,000 lines, read from a file

void BM_JSON_Lines(benchmark::State& state) {
  Install();
  const std::string path = Input("lines.json", [](std::ofstream& out) {
    out << "{\n";
    for (int c = 0; c < JSONLINES; c++) out << "\"member" << c << "\": " << c << ",\n";
    out << "\"last\": \"end\"\n}\n";
  });
  for (auto _ : state) {
    XFILEJSON json;
    if (!json.Open(Path(path), true)) state.SkipWithError("setting up the input failed");
    json.ReadAllFile();
    if (!json.Close()) state.SkipWithError("setting up the input failed");
    if (!json.DecodeAllLines()) state.SkipWithError("not decoded");
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}
BENCHMARK(BM_JSON_Lines)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 100,000 Adds of a 29-character line to one string

void BM_Add_XSTRING(benchmark::State& state) {
  Install();
  for (auto _ : state) {
    XSTRING text;
    for (int c = 0; c < ADDS; c++) text.Add(ADDLINE);
    benchmark::DoNotOptimize(text.GetSize());
  }
  state.SetBytesProcessed(state.iterations() * ADDS * static_cast<int64_t>(XSTRING::GetSize(ADDLINE) * sizeof(XCHAR)));
}
BENCHMARK(BM_Add_XSTRING)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_Add_StdU16String(benchmark::State& state) {
  Install();
  for (auto _ : state) {
    std::u16string text;
    for (int c = 0; c < ADDS; c++) text += ADDLINE;
    benchmark::DoNotOptimize(text.size());
  }
  state.SetBytesProcessed(state.iterations() * ADDS * static_cast<int64_t>(XSTRING::GetSize(ADDLINE) * sizeof(XCHAR)));
}
BENCHMARK(BM_Add_StdU16String)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// HTTP downloads from a local server

/// The size given as the request's path ("/<bytes>"): a 200 response with a body that long.
void AnswerWithSize(SOCKET s, const std::string& request) {
  static const std::vector<char> pattern = [] {
    std::vector<char> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i % 251);
    return bytes;
  }();
  size_t at = request.find(' ');
  unsigned long long size = at == std::string::npos ? 0 : std::strtoull(request.c_str() + at + 2, nullptr, 10);
  std::string header = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
  bool ok = send(s, header.data(), static_cast<int>(header.size()), 0) == static_cast<int>(header.size());
  for (unsigned long long sent = 0; ok && sent < size;) {
    size_t n = pattern.size();
    if (size - sent < n) n = static_cast<size_t>(size - sent);
    int got = send(s, pattern.data(), static_cast<int>(n), 0);
    if (got <= 0) break;
    sent += static_cast<unsigned long long>(got);
  }
}

httptest::SERVER& Server() {
  static httptest::SERVER* server = nullptr;
  if (!server) {
    Install();
    server = new httptest::SERVER();
    server->AnswerWith(AnswerWithSize);
  }
  return *server;
}

std::u16string URL(int64_t size) {
  std::string url = "http://127.0.0.1:" + std::to_string(Server().Port()) + "/" + std::to_string(size);
  return std::u16string(url.begin(), url.end());
}

const int64_t MEMORYBODY = 16LL * 1024 * 1024;
const int64_t FILEBODY = 256LL * 1024 * 1024;

void BM_HTTP_ToMemory_DIOWEBCLIENT(benchmark::State& state) {
  const std::u16string url = URL(MEMORYBODY);  // the server first: it installs the factories
  DIOWEBCLIENT client(65536);
  for (auto _ : state) {
    XBUFFER body(false);
    XSTRING text(url.c_str());
    if (!client.Get(text, &body, nullptr, 30) || body.GetSize() != MEMORYBODY) state.SkipWithError("body missing");
  }
  state.SetBytesProcessed(state.iterations() * MEMORYBODY);
}
BENCHMARK(BM_HTTP_ToMemory_DIOWEBCLIENT)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same request for a body of one byte: the cost of a request apart from its body (the
// stream's worker steps through its states one 10 ms cycle at a time).
void BM_HTTP_OneByte_DIOWEBCLIENT(benchmark::State& state) {
  const std::u16string url = URL(1);
  DIOWEBCLIENT client(65536);
  for (auto _ : state) {
    XBUFFER body(false);
    XSTRING text(url.c_str());
    if (!client.Get(text, &body, nullptr, 30) || body.GetSize() != 1) state.SkipWithError("body missing");
  }
}
BENCHMARK(BM_HTTP_OneByte_DIOWEBCLIENT)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HTTP_ToMemory_PlainRecv(benchmark::State& state) {
  const int port = Server().Port();
  const std::string request = "GET /" + std::to_string(MEMORYBODY) + " HTTP/1.0\r\nConnection: close\r\n\r\n";
  std::vector<char> block(65536);
  for (auto _ : state) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN a = testsupport::Address("127.0.0.1", port);
    connect(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a));
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string response;
    for (int n; (n = recv(s, block.data(), static_cast<int>(block.size()), 0)) > 0;) {
      response.append(block.data(), static_cast<size_t>(n));
    }
    closesocket(s);
    if (response.size() < static_cast<size_t>(MEMORYBODY)) state.SkipWithError("body missing");
  }
  state.SetBytesProcessed(state.iterations() * MEMORYBODY);
}
BENCHMARK(BM_HTTP_ToMemory_PlainRecv)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HTTP_ToFile_DIOWEBCLIENT(benchmark::State& state) {
  const std::u16string url = URL(FILEBODY);
  DIOWEBCLIENT client(65536);
  const std::string path = Folder() + "/download.bin";
  for (auto _ : state) {
    XSTRING text(url.c_str());
    if (!client.Get(text, XPATH(path.c_str()), nullptr, 30)) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * FILEBODY);
  std::filesystem::remove(path);
}
BENCHMARK(BM_HTTP_ToFile_DIOWEBCLIENT)->Repetitions(3)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
