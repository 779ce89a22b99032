// The monitor end to end, offscreen: trace packets over UDP from other threads into the window's
// own UDP source, through the reader thread, the queue and the 1 ms drain onto the pages.
//
// Each case starts a real window (FormCreate in a temp folder of its own, shown offscreen) on a
// UDP port the system picked, runs its message loop as the program does (waiting for events)
// and wraps the drain's timer handler to measure every tick. Counters:
// - packets_sent, packets_shown, packets_lost: a packet counts as shown when a drain took it from
//   the queue while the display ran and no overflow purge threw the queue away;
// - lines_per_s: lines appended to pages per second of sending; a packet from a sender with both
//   addresses becomes three lines (the root's page, its public address's page, its own page);
// - longest_tick_ms: the longest drain; longest_gap_ms: the longest time between two drains
//   (how long the window stood still); purges: overflow purges of the input buffer.
// Cases:
// - Senders/5/<rate>: five senders with an address pair each, together at <rate> packets per
//   second (0: each as fast as it can send), for two seconds;
// - Storm/10000: 10,000 packets in one second, each from an address pair not seen before;
// - StormDrain/10000: 10,000 messages of new address pairs queued at once and taken by one drain
//   (no network): the GUI thread's time, the heap kept and the fresh pages touched per origin;
// - BadBeforeGood/0: a forged size (a 12-byte datagram claiming 1,048,000 bytes), then 50 good
//   lines; BadBeforeGood/1: 500 damaged packets (one datagram each), then one good line: the
//   time from the first datagram until the good lines are shown (show_ms; -1: not within 30 s);
// - NewPairs/100000: 100,000 messages of new address pairs queued a thousand at a time and
//   drained (no network): the origins the routing makes, the process's resident memory and its
//   growth, and the GUI thread's time;
// - Idle: the default configuration without traffic for ten seconds, the drain's timers running
//   the window's own handlers; the process's CPU, the GUI thread's and the UDP worker's, in
//   percent of one core.
// - Soak/0: 10 million whole packets from five ordinary senders (mixed levels and text lengths)
//   put into the UDP source's input buffer a hundred at a time and decoded from it and queued
//   as the reader does, as fast as the drain takes them (no socket, no purge), through the
//   queue and the drain onto the pages;
//   Soak/1: the same with a new address pair every 10th packet and a line of 4,000 characters
//   every 20th. The figure: the growth of resident memory per million packets after the first
//   million (rss_growth_mb_per_million), beside the pages' characters and their budget.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <arpa/inet.h>
#include <dirent.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "diostream.h"
#include "mainform.h"
#include "monitorwindow.h"
#include "testsupport.h"
#include "tracepacket.h"
#include "tracepacketwriter.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xmutex.h"
#include "xstring.h"
#include "xthread.h"

namespace {

using CLOCK = std::chrono::steady_clock;

[[maybe_unused]] const int kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0);

std::vector<std::uint8_t> Packet(std::uint32_t publicip, std::uint32_t localip, const std::string& text) {
  return tracepacketwriter::Packet(publicip, localip, 0x82, text);
}

int PickPort() { return testsupport::FreeUdpPort(); }

/// CPU time of one thread of this process, in seconds.
double ThreadCPU(pid_t tid) {
  // The kernel's clock of a thread: its id, inverted, shifted, with the per-thread scheduler bits.
  clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return t.tv_sec + t.tv_nsec / 1e9;
}

double ClockCPU(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/// The thread that runs at the time-critical priority: the UDP stream's worker (the one thread
/// of the monitor asked to run 10 below the process's nice value). 0 when none is found.
pid_t FindTimeCriticalThread() {
  int base = getpriority(PRIO_PROCESS, 0);
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(dir)) {
    pid_t tid = static_cast<pid_t>(atoi(entry->d_name));
    if (tid <= 0) continue;
    std::ifstream in("/proc/self/task/" + std::string(entry->d_name) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // Fields after the name: state(3) ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime cutime cstime priority nice(19).
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size() && fields.size() < 17) {
      size_t blank = stat.find(' ', at);
      fields.push_back(stat.substr(at, blank - at));
      if (blank == std::string::npos) break;
      at = blank + 1;
    }
    if (fields.size() >= 17 && atoi(fields[16].c_str()) == std::max(base - 10, -20)) found = tid;
  }
  closedir(dir);
  return found;
}

/// One monitor window with the measurements of its drain.
class MONITOR {
 public:
  /// `ini`: the configuration file's text; its UDP server entry 01 listens on `port`.
  MONITOR(const std::string& ini) {
    window.Start(ini);
    form = window.form;
    form->Show();
    form->AddDBMsgTimer->OnTimer = [this](TObject* sender) { Tick(sender, false); };
    // The slow tick of an idle window drains too: what it takes counts as well.
    form->IdleDrainTimer->OnTimer = [this](TObject* sender) { Tick(sender, true); };
  }

  ~MONITOR() { window.Close(); }

  /// Runs the message loop for `ms` milliseconds, waiting for events as the program does.
  void Run(int ms) {
    CLOCK::time_point end = CLOCK::now() + std::chrono::milliseconds(ms);
    while (CLOCK::now() < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  /// Runs the message loop until nothing has been shown for `quietms` (after `atleastms`).
  void RunUntilQuiet(int atleastms, int quietms) {
    Run(atleastms);
    long last = -1;
    CLOCK::time_point since = CLOCK::now();
    while (CLOCK::now() - since < std::chrono::milliseconds(quietms)) {
      Run(10);
      long now = shown.load();
      if (now != last) {
        last = now;
        since = CLOCK::now();
      }
    }
  }

  void Measure() {
    longesttick = 0;
    longestgap = 0;
    lasttick = CLOCK::time_point();
  }

  testsupport::MONITORWINDOW window;
  TMainForm* form = nullptr;
  std::atomic<long> shown{0};
  long purges = 0;
  double longesttick = 0;
  double longestgap = 0;

 private:
  void Tick(TObject* sender, bool slow) {
    // While the 1 ms timer runs the slow tick does nothing.
    if (slow && form->AddDBMsgTimer->GetEnabled()) return;
    CLOCK::time_point start = CLOCK::now();
    if (lasttick != CLOCK::time_point())
      longestgap = std::max(longestgap, std::chrono::duration<double, std::milli>(start - lasttick).count());
    // The queue mutex is re-entrant: held across the count and the drain, nothing slips between.
    XMUTEX* mutex = form->GetQueue().GetMutex();
    if (mutex) mutex->Lock();
    long pending = static_cast<long>(form->GetQueue().GetMessages().GetSize());
    XBUFFER* input = form->IsUDPOpen() && form->GetUDPStream() ? form->GetUDPStream()->GetInXBuffer() : nullptr;
    bool purge = input && input->GetSize() >= MAINFORM_BUFFERPURGESIZE;
    if (slow)
      form->IdleDrainTimerTimer(sender);
    else
      form->AddDBMsgTimerTimer(sender);
    if (mutex) mutex->UnLock();
    if (purge)
      purges++;
    else if (form->IsRunning())
      shown += pending;
    lasttick = CLOCK::now();
    longesttick = std::max(longesttick, std::chrono::duration<double, std::milli>(lasttick - start).count());
  }

  CLOCK::time_point lasttick;
};

std::string Ini(int port) {
  return "[general]\nserveripselected=0\n[server 01]\ntype=1\nname=Bench\nconfig=127.0.0.1:" + std::to_string(port) +
         "\n[origins 01]\nisactive=no\n";
}

/// Sends `packets[i % size]` for i in 0..count at `rate` per second (0: as fast as it goes).
void Send(int port, const std::vector<std::vector<std::uint8_t>>& packets, long count, long rate) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  CLOCK::time_point start = CLOCK::now();
  for (long n = 0; n < count; n++) {
    if (rate) {
      CLOCK::time_point due = start + std::chrono::nanoseconds(n * 1000000000LL / rate);
      if (CLOCK::now() < due) std::this_thread::sleep_until(due);
    }
    const auto& packet = packets[static_cast<size_t>(n) % packets.size()];
    sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  close(s);
}

void Report(benchmark::State& state, MONITOR& monitor, long sent, double seconds, int linesperpacket) {
  long shown = monitor.shown.load();
  state.counters["packets_sent"] = static_cast<double>(sent);
  state.counters["packets_shown"] = static_cast<double>(shown);
  state.counters["packets_lost"] = static_cast<double>(sent - shown);
  state.counters["lines_per_s"] = seconds > 0 ? shown * linesperpacket / seconds : 0;
  state.counters["longest_tick_ms"] = monitor.longesttick;
  state.counters["longest_gap_ms"] = monitor.longestgap;
  state.counters["purges"] = static_cast<double>(monitor.purges);
}

/// Arguments: senders, their packets per second together (0: as fast as each can).
void Senders(benchmark::State& state) {
  const int senders = static_cast<int>(state.range(0));
  const long rate = state.range(1);
  const long persender = rate ? rate * 2 / senders : 100000;
  for (auto _ : state) {
    int port = PickPort();
    MONITOR monitor(Ini(port));
    monitor.Run(200);
    monitor.Measure();
    std::vector<std::thread> threads;
    std::atomic<int> running{senders};
    CLOCK::time_point start = CLOCK::now();
    std::atomic<long> sendingns{0};
    for (int i = 0; i < senders; i++) {
      threads.emplace_back([&, i] {
        std::vector<std::vector<std::uint8_t>> packets{
            Packet(0xCB007100u + static_cast<std::uint32_t>(i), 0xC0A80100u + static_cast<std::uint32_t>(i),
                   "sender " + std::to_string(i) + " reports its state")};
        Send(port, packets, persender, rate / senders);
        long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(CLOCK::now() - start).count();
        long seen = sendingns.load();
        while (ns > seen && !sendingns.compare_exchange_weak(seen, ns)) {
        }
        running--;
      });
    }
    while (running > 0) monitor.Run(10);
    for (auto& thread : threads) thread.join();
    monitor.RunUntilQuiet(100, 500);
    Report(state, monitor, persender * senders, sendingns.load() / 1e9, 3);
  }
}

/// Argument: new address pairs in one second.
void Storm(benchmark::State& state) {
  const long count = state.range(0);
  for (auto _ : state) {
    int port = PickPort();
    MONITOR monitor(Ini(port));
    monitor.Run(200);
    std::vector<std::vector<std::uint8_t>> packets;
    for (long i = 0; i < count; i++) {
      // Every packet a public address and a local address behind it that nobody sent before.
      std::uint32_t n = static_cast<std::uint32_t>(i);
      packets.push_back(Packet(0x0B000000u + n, 0x0A000000u + n, "hello from a new sender"));
    }
    monitor.Measure();
    std::atomic<bool> done{false};
    CLOCK::time_point start = CLOCK::now();
    std::thread sender([&] {
      Send(port, packets, count, count);
      done = true;
    });
    while (!done) monitor.Run(10);
    double seconds = std::chrono::duration<double>(CLOCK::now() - start).count();
    sender.join();
    monitor.RunUntilQuiet(100, 1000);
    Report(state, monitor, count, seconds, 3);
    state.counters["origins"] = static_cast<double>(monitor.form->GetOrigins().GetSize());
  }
}

/// Queues the messages of the address pairs `from` to `to` (not included), as a reader queues
/// them: pair n is a public address and a local address behind it, both new.
void QueueNewPairs(TMainForm* form, long from, long to) {
  XDATETIME datetime;
  datetime.SetToZero();
  XSTRING text(u"hello from a new sender");
  for (long i = from; i < to; i++) {
    std::uint32_t n = static_cast<std::uint32_t>(i);
    form->AddDBGMessage(0x0B000000u + n, 0x0A000000u + n, 0x82, 7, &datetime, &text);
  }
}

/// Argument: new address pairs queued at once (as a reader queues them) and taken by one drain,
/// without the network: the GUI thread's own cost of a new origin.
void StormDrain(benchmark::State& state) {
  const long count = state.range(0);
  for (auto _ : state) {
    int port = PickPort();
    MONITOR monitor(Ini(port));
    monitor.Run(100);
    size_t heap0 = mallinfo2().uordblks;
    const double origins0 = monitor.form->GetOrigins().GetSize();
    QueueNewPairs(monitor.form, 0, count);
    rusage usage0{};
    getrusage(RUSAGE_THREAD, &usage0);
    double cpu0 = ClockCPU(CLOCK_THREAD_CPUTIME_ID);
    monitor.form->ProcessDBGMessages();
    double cpu = ClockCPU(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    rusage usage1{};
    getrusage(RUSAGE_THREAD, &usage1);
    // Past the routing's bound on origins a pair makes none: the costs are of those made.
    const double origins = std::max(1.0, monitor.form->GetOrigins().GetSize() - origins0);
    state.counters["origins"] = static_cast<double>(monitor.form->GetOrigins().GetSize());
    state.counters["drain_cpu_ms"] = cpu * 1000;
    state.counters["us_per_origin"] = cpu * 1e6 / origins;
    // What the drain keeps (origins, nodes, pages and their lines; the queue is gone) and the
    // fresh memory pages it touched for the first time.
    state.counters["heap_bytes_per_origin"] = (static_cast<double>(mallinfo2().uordblks) - heap0) / origins;
    state.counters["page_faults_per_origin"] = (usage1.ru_minflt - usage0.ru_minflt) / origins;
  }
}

/// Argument 0: a forged size followed by 50 good lines; 1: 500 damaged packets followed by one.
void BadBeforeGood(benchmark::State& state) {
  const bool forged = state.range(0) == 0;
  const long good = forged ? 50 : 1;
  for (auto _ : state) {
    int port = PickPort();
    MONITOR monitor(Ini(port));
    monitor.Run(200);
    std::vector<std::vector<std::uint8_t>> datagrams;
    if (forged) {
      datagrams.push_back({0xAA, 0xDE, 0xB0, 0x55, 0x00, 0x0F, 0xFD, 0xC0, 0x01, 0x02, 0x03, 0x04});
    } else {
      for (int i = 0; i < 500; i++) {
        auto damaged = Packet(0xCB007107u, 0xC0A80114u, "damaged on its way");
        damaged[60] ^= 0x01;
        datagrams.push_back(damaged);
      }
    }
    for (long i = 0; i < good; i++) datagrams.push_back(Packet(0xCB007107u, 0xC0A80114u, "good line " + std::to_string(i)));
    monitor.Measure();
    CLOCK::time_point start = CLOCK::now();
    Send(port, datagrams, static_cast<long>(datagrams.size()), 0);
    CLOCK::time_point limit = start + std::chrono::seconds(30);
    while (monitor.shown.load() < good && CLOCK::now() < limit) monitor.Run(1);
    double ms = std::chrono::duration<double, std::milli>(CLOCK::now() - start).count();
    state.counters["show_ms"] = monitor.shown.load() >= good ? ms : -1;
    state.counters["lines_shown"] = static_cast<double>(monitor.shown.load());
    state.counters["longest_tick_ms"] = monitor.longesttick;
  }
}

/// The process's resident memory, in bytes.
double ResidentBytes() {
  long pages = 0;
  long resident = 0;
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(file);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

/// Argument: messages of new address pairs (each a public and a local address nobody sent
/// before), queued a thousand at a time as a reader queues them and taken by one drain each,
/// without the network: the origins the routing makes and the memory the process keeps.
void NewPairs(benchmark::State& state) {
  const long count = state.range(0);
  const long batch = 1000;
  for (auto _ : state) {
    int port = PickPort();
    MONITOR monitor(Ini(port));
    monitor.Run(100);
    const double origins0 = monitor.form->GetOrigins().GetSize();
    const double resident0 = ResidentBytes();
    const double heap0 = static_cast<double>(mallinfo2().uordblks);
    const double cpu0 = ClockCPU(CLOCK_THREAD_CPUTIME_ID);
    for (long i = 0; i < count; i += batch) {
      QueueNewPairs(monitor.form, i, std::min(count, i + batch));
      monitor.form->ProcessDBGMessages();
    }
    const double cpu = ClockCPU(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    state.counters["origins_made"] = monitor.form->GetOrigins().GetSize() - origins0;
    state.counters["drain_cpu_ms"] = cpu * 1000;
    state.counters["process_rss_mb"] = ResidentBytes() / 1e6;
    state.counters["rss_growth_mb"] = (ResidentBytes() - resident0) / 1e6;
    state.counters["heap_growth_mb"] = (static_cast<double>(mallinfo2().uordblks) - heap0) / 1e6;
  }
}

/// The default configuration (its UDP entry on a port the system picked), no traffic.
void Idle(benchmark::State& state) {
  for (auto _ : state) {
    int port = PickPort();
    MONITOR monitor("[server 01]\nconfig=127.0.0.1:" + std::to_string(port) + "\n");
    // The window's own drain, without the measuring wrapper, which would cost more than an
    // idle tick does.
    TMainForm* form = monitor.form;
    form->AddDBMsgTimer->OnTimer = [form](TObject* sender) { form->AddDBMsgTimerTimer(sender); };
    form->IdleDrainTimer->OnTimer = [form](TObject* sender) { form->IdleDrainTimerTimer(sender); };
    monitor.Run(500);
    pid_t worker = FindTimeCriticalThread();
    const double seconds = 10;
    double process0 = ClockCPU(CLOCK_PROCESS_CPUTIME_ID);
    double gui0 = ClockCPU(CLOCK_THREAD_CPUTIME_ID);
    double worker0 = worker ? ThreadCPU(worker) : 0;
    CLOCK::time_point start = CLOCK::now();
    monitor.Run(static_cast<int>(seconds * 1000));
    double wall = std::chrono::duration<double>(CLOCK::now() - start).count();
    state.counters["process_cpu_pct"] = 100 * (ClockCPU(CLOCK_PROCESS_CPUTIME_ID) - process0) / wall;
    state.counters["gui_cpu_pct"] = 100 * (ClockCPU(CLOCK_THREAD_CPUTIME_ID) - gui0) / wall;
    state.counters["udp_worker_cpu_pct"] = worker ? 100 * (ThreadCPU(worker) - worker0) / wall : -1;
  }
}

/// A source whose input buffer the benchmark fills, read by the window's UDP reader thread as it
/// reads the bytes of a socket.
class FEDSTREAM : public DIOSTREAM {
 public:
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }
};

/// Argument 0: ordinary senders; 1: new addresses and long lines mixed in.
void Soak(benchmark::State& state) {
  const bool mixed = state.range(0) == 1;
  const long total = 10000000;
  const long million = 1000000;
  const std::uint8_t levels[] = {0x00, 0x81, 0x82, 0x83, 0x84, 0x85, 0x01, 0x04};
  for (auto _ : state) {
    FEDSTREAM fed;
    int port = PickPort();
    MONITOR monitor(Ini(port));
    TMainForm* form = monitor.form;
    monitor.Run(100);
    // The window's own UDP source gives way to the fed one: the drain's gauge and purge look
    // at it, and the feeder decodes it and queues its lines as the reader does (without the
    // reader's pause between rounds, which would set the pace here).
    form->CloseUDP();
    form->UseUDPStream(&fed, true);
    // Ordinary senders: five pairs, each with a few texts of their own.
    std::vector<std::vector<std::uint8_t>> ordinary;
    for (int n = 0; n < 1000; n++) {
      const std::uint32_t sender = static_cast<std::uint32_t>(n % 5);
      std::string text = "sender " + std::to_string(sender) + " state " + std::to_string(n) + " ";
      text.append(static_cast<size_t>(10 + (n * 37) % 190), static_cast<char>('a' + n % 26));
      ordinary.push_back(tracepacketwriter::Packet(0xCB007100u + sender, 0xC0A80100u + sender,
                                                   levels[static_cast<size_t>(n) % std::size(levels)], text));
    }
    const std::string longtext(4000, 'L');
    std::atomic<long> sent{0};
    std::atomic<bool> stop{false};
    std::thread feeder([&]() {
      XBUFFER* input = fed.GetInXBuffer();
      std::vector<std::uint8_t> chunk;
      for (long n = 0; n < total && !stop;) {
        // The feeder keeps to what the window takes: the input buffer stays far from its purge
        // and the queue from growing without end.
        if (n - monitor.shown.load() > 50000) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        chunk.clear();
        for (int c = 0; c < 100 && n < total; c++, n++) {
          if (mixed && n % 10 == 0) {
            const std::uint32_t pair = static_cast<std::uint32_t>(n / 10);
            auto packet = tracepacketwriter::Packet(0x0B000000u + pair, 0x0A000000u + pair, 0x82, "from a new sender");
            chunk.insert(chunk.end(), packet.begin(), packet.end());
          } else if (mixed && n % 20 == 5) {
            auto packet = tracepacketwriter::Packet(0xCB007100u + static_cast<std::uint32_t>(n % 5),
                                                    0xC0A80100u + static_cast<std::uint32_t>(n % 5), 0x84, longtext);
            chunk.insert(chunk.end(), packet.begin(), packet.end());
          } else {
            const auto& packet = ordinary[static_cast<size_t>(n) % ordinary.size()];
            chunk.insert(chunk.end(), packet.begin(), packet.end());
          }
        }
        if (!input->Add(chunk.data(), static_cast<XDWORD>(chunk.size()))) break;
        sent = n;
        DIOSTREAM* stream = &fed;
        while (true) {
          XDWORD publicip = 0, localip = 0, value = 0;
          XBYTE level = 0;
          XDATETIME datetime;
          datetime.SetToZero();
          XSTRING text;
          int result = DecodeTracePacketFromStream(stream, &publicip, &localip, &level, &value, &datetime, &text);
          if (result == TRACEPACKET_INCOMPLETE) break;
          if (result == TRACEPACKET_DECODED) form->AddDBGMessage(publicip, localip, level, value, &datetime, &text);
        }
      }
    });
    CLOCK::time_point start = CLOCK::now();
    double resident1 = 0;
    double resident5 = 0;
    CLOCK::time_point limit = start + std::chrono::minutes(10);
    while (monitor.shown.load() < total && CLOCK::now() < limit) {
      monitor.Run(10);
      if (!resident1 && monitor.shown.load() >= million) resident1 = ResidentBytes();
      if (!resident5 && monitor.shown.load() >= 5 * million) resident5 = ResidentBytes();
    }
    const double seconds = std::chrono::duration<double>(CLOCK::now() - start).count();
    const double resident10 = ResidentBytes();
    stop = true;
    feeder.join();
    const double shown = static_cast<double>(monitor.shown.load());
    state.counters["packets_shown"] = shown;
    state.counters["packets_per_s"] = shown / seconds;
    state.counters["purges"] = static_cast<double>(monitor.purges);
    state.counters["rss_at_1M_mb"] = resident1 / 1e6;
    state.counters["rss_at_5M_mb"] = resident5 / 1e6;
    state.counters["rss_at_end_mb"] = resident10 / 1e6;
    state.counters["rss_growth_mb_per_million"] =
        shown > million ? (resident10 - resident1) / 1e6 / ((shown - million) / million) : 0;
    state.counters["pages_mchars"] = static_cast<double>(form->GetPagesLength()) / 1e6;
    state.counters["pages_budget_mchars"] = static_cast<double>(TMainForm::GetPagesBudget(512)) / 1e6;
    state.counters["origins"] = static_cast<double>(form->GetOrigins().GetSize());
    // The fed source goes before the window's close, which would delete a stream of its own
    // (once the reader is out of it).
    form->UseUDPStream(nullptr, false);
  }
}

}  // namespace

BENCHMARK(Senders)->Args({5, 50000})->Args({5, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Storm)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StormDrain)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BadBeforeGood)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NewPairs)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Idle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Soak)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
