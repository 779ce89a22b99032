// UDP intake: 57-byte datagrams into the UDP stream's input buffer, side by side with a plain blocking recvfrom loop.
//
// Both receivers get an equal socket (bound on every local address, a 10240000-byte receive
// buffer, as the monitor asks) and the same sender thread on 127.0.0.1. The stream runs as the
// monitor runs it: server, byte-stream mode, no wait between the worker's passes, a reader
// that empties the input buffer every 10 ms; its worker's priority is the second argument
// (4 time-critical, as the monitor asks, or 2 normal). "Intake" lets the sender go as fast as
// the receiver takes the datagrams (at most WINDOW of them on their way); "At100k" sends at a
// steady 100000 datagrams per second; "Backlog" measures the receivers alone on datagrams that
// wait in the socket; "DatagramMode" runs the stream in datagram mode with a number of received
// datagrams already waiting unread in its queue. Counters: datagrams per second taken by each
// receiver, their ratio, and the share of datagrams lost. "IdleWorker" gives the share of one
// core an open stream with nothing to do takes; "PingLoopback" the round trips of pings to
// 127.0.0.1.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <cstdio>
#include <string>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "dioping.h"
#include "diostreamudpconfig.h"
#include "diowindowsfactory.h"
#include "diowindowsstreamudp.h"
#include "benchsupport.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xsleep.h"
#include "xwindowsfactory.h"
#include "testsockets.h"
#include "xwindowssleep.h"

namespace {

using CLOCK = std::chrono::steady_clock;

const int PACKETSIZE = 57;
const int WINDOW = 1000;
const int RECEIVEBUFFERSIZE = 10240000;

using testsupport::Address;

/// A port the system picks for a socket on every local address.
int PickPort() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN a = Address(INADDR_ANY, 0);
  bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a));
  int size = sizeof(a);
  getsockname(s, reinterpret_cast<SOCKADDR*>(&a), &size);
  closesocket(s);
  return ntohs(a.sin_port);
}

/// A UDP server stream on a port the system picked, as the monitor opens it: a large socket
/// buffer, a worker at `priority` without a wait between rounds.
void MonitorStreamConfig(DIOSTREAMUDPCONFIG& config, int priority = 4) {
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.SetRemotePort(PickPort());
  config.SetSizeBufferSO(RECEIVEBUFFERSIZE);
  config.SetThreadPriority(priority);
  config.SetThreadWaitYield(0);
}

/// What one receiver took, counted as it goes.
typedef std::function<long()> COUNTER;

struct RESULT {
  double persecond = 0;
  double loss = 0;
};

/// Sends `total` datagrams to `port`: as fast as the receiver's counter allows (at most WINDOW
/// on their way) when `rate` is 0, else at `rate` per second. The rate is measured from the
/// first send until the receiver has counted everything (or stopped counting for 500 ms).
RESULT Send(int port, long total, long rate, const COUNTER& received) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN to = Address(INADDR_LOOPBACK, port);
  char packet[PACKETSIZE];
  std::memset(packet, 0x5A, sizeof(packet));

  long known = 0;
  const CLOCK::time_point start = CLOCK::now();
  for (long n = 0; n < total; n++) {
    if (rate) {
      const CLOCK::time_point due = start + std::chrono::nanoseconds(n * 1000000000LL / rate);
      while (CLOCK::now() < due) {
      }
    } else if (n - known >= WINDOW) {
      // Asked only when the window looks full: the question takes the receiver's lock.
      while (n - (known = received()) >= WINDOW) std::this_thread::yield();
    }
    sendto(s, packet, PACKETSIZE, 0, reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
  }

  long last = received();
  CLOCK::time_point progress = CLOCK::now();
  CLOCK::time_point end = progress;
  while (last < total && CLOCK::now() - progress < std::chrono::milliseconds(500)) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    long now = received();
    if (now != last) {
      last = now;
      progress = end = CLOCK::now();
    }
  }
  if (last >= total) end = CLOCK::now();
  closesocket(s);

  RESULT result;
  double seconds = std::chrono::duration<double>(end - start).count();
  result.persecond = seconds > 0 ? last / seconds : 0;
  result.loss = static_cast<double>(total - last) / static_cast<double>(total);
  return result;
}

/// The plain receiver: one thread in a blocking recvfrom loop, counting datagrams.
RESULT RunPlain(long total, long rate) {
  int port = PickPort();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int size = RECEIVEBUFFERSIZE;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
  SOCKADDR_IN a = Address(INADDR_ANY, port);
  bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a));

  std::atomic<long> count{0};
  std::thread reader([&] {
    std::vector<char> buffer(10240);
    SOCKADDR_IN from;
    while (true) {
      int fromsize = sizeof(from);
      int n = recvfrom(s, buffer.data(), static_cast<int>(buffer.size()), 0, reinterpret_cast<SOCKADDR*>(&from),
                       &fromsize);
      if (n == SOCKET_ERROR && WSAGetLastError() != WSAEMSGSIZE) break;  // closed
      count.fetch_add(1, std::memory_order_relaxed);
    }
  });
  RESULT result = Send(port, total, rate, [&] { return count.load(std::memory_order_relaxed); });
  closesocket(s);  // wakes the reader
  reader.join();
  return result;
}

/// The stream as the monitor opens it, with a reader that drains the input buffer every
/// 10 ms as the monitor's reader thread does; datagrams counted as bytes taken or waiting.
RESULT RunStream(long total, long rate, XBYTE priority) {
  DIOSTREAMUDPCONFIG config;
  MonitorStreamConfig(config, priority);
  DIOSTREAM* stream = DIOFACTORY::GetInstance()->CreateStreamIO(&config);
  RESULT result;
  if (!stream) return result;
  if (stream->Open() && stream->WaitToConnected(5)) {
    XBUFFER* input = stream->GetInXBuffer();
    std::atomic<long> taken{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      std::vector<XBYTE> chunk(1 << 20);
      while (!stop) {
        XDWORD n;
        while ((n = input->Extract(chunk.data(), 0, static_cast<XDWORD>(chunk.size()))) != 0) taken += n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    result = Send(config.GetRemotePort(), total, rate,
                  [&] { return static_cast<long>((taken.load() + input->GetSize()) / PACKETSIZE); });
    stop = true;
    reader.join();
  }
  stream->Disconnect();
  stream->Close();
  DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
  return result;
}

/// The stream in datagram mode with `waiting` received datagrams already in its queue, as a
/// consumer that lags behind leaves them; datagrams counted as the queue grows.
RESULT RunDatagrams(long total, long waiting) {
  DIOSTREAMUDPCONFIG config;
  MonitorStreamConfig(config);
  config.SetIsUsedDatagrams(true);
  DIOSTREAMUDP* stream = static_cast<DIOSTREAMUDP*>(DIOFACTORY::GetInstance()->CreateStreamIO(&config));
  RESULT result;
  if (!stream) return result;
  if (stream->Open() && stream->WaitToConnected(5)) {
    XBYTE packet[PACKETSIZE] = {};
    for (long n = 0; n < waiting; n++) stream->AddDatagram(false, u"127.0.0.1", 1, packet, PACKETSIZE);
    result = Send(config.GetRemotePort(), total, 0,
                  [&] { return static_cast<long>(stream->GetNDatagrams()) - waiting; });
  }
  stream->Disconnect();
  stream->Close();
  DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
  return result;
}

void Report(benchmark::State& state, const RESULT& plain, const RESULT& stream) {
  state.counters["plain_dgram_per_s"] = plain.persecond;
  state.counters["stream_dgram_per_s"] = stream.persecond;
  state.counters["stream_vs_plain"] = plain.persecond > 0 ? stream.persecond / plain.persecond : 0;
  state.counters["plain_loss"] = plain.loss;
  state.counters["stream_loss"] = stream.loss;
}

/// Arguments: datagrams to send, the stream worker's priority (4 as the monitor runs it, 2 normal).
void Intake(benchmark::State& state) {
  InstallWindowsKinds();
  for (auto _ : state) {
    RESULT plain = RunPlain(state.range(0), 0);
    RESULT stream = RunStream(state.range(0), 0, static_cast<XBYTE>(state.range(1)));
    Report(state, plain, stream);
  }
}

void At100k(benchmark::State& state) {
  InstallWindowsKinds();
  for (auto _ : state) {
    RESULT plain = RunPlain(state.range(0), 100000);
    RESULT stream = RunStream(state.range(0), 100000, static_cast<XBYTE>(state.range(1)));
    Report(state, plain, stream);
  }
}


/// Receiver cost alone: `total` datagrams wait in the socket before the receiver starts.
/// The plain loop reads them; the stream's worker is held in its first append (the input
/// buffer locked by another thread) while they arrive, then let go.
void Backlog(benchmark::State& state) {
  InstallWindowsKinds();
  const long total = state.range(0);
  char packet[PACKETSIZE];
  std::memset(packet, 0x5A, sizeof(packet));
  for (auto _ : state) {
    RESULT plain, streamed;
    {
      int port = PickPort();
      SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      int size = RECEIVEBUFFERSIZE;
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
      SOCKADDR_IN a = Address(INADDR_ANY, port);
      bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a));
      SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      SOCKADDR_IN to = Address(INADDR_LOOPBACK, port);
      for (long n = 0; n < total; n++) sendto(sender, packet, PACKETSIZE, 0, reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
      std::vector<char> buffer(10240);
      ULONG on = 1;
      ioctlsocket(s, FIONBIO, &on);
      long got = 0;
      const CLOCK::time_point start = CLOCK::now();
      while (recvfrom(s, buffer.data(), 10240, 0, nullptr, nullptr) != SOCKET_ERROR) got++;
      plain.persecond = got / std::chrono::duration<double>(CLOCK::now() - start).count();
      plain.loss = static_cast<double>(total - got) / total;
      closesocket(sender);
      closesocket(s);
    }
    {
      DIOSTREAMUDPCONFIG config;
      MonitorStreamConfig(config);
      DIOSTREAM* stream = DIOFACTORY::GetInstance()->CreateStreamIO(&config);
      if (stream && stream->Open() && stream->WaitToConnected(5)) {
        XBUFFER* input = stream->GetInXBuffer();
        std::atomic<int> phase{0};
        std::thread holder([&] {
          input->SetLocked(true);
          // Room for everything up front: the buffer grows exactly to each new size, so a
          // backlog that nobody drains would otherwise be copied on every append.
          input->Resize(static_cast<XDWORD>(total * PACKETSIZE));
          input->Resize(0);
          phase = 1;
          while (phase != 2) std::this_thread::yield();
          input->SetLocked(false);
        });
        while (phase != 1) std::this_thread::yield();
        SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        SOCKADDR_IN to = Address(INADDR_LOOPBACK, config.GetRemotePort());
        for (long n = 0; n < total; n++) sendto(sender, packet, PACKETSIZE, 0, reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
        closesocket(sender);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const CLOCK::time_point start = CLOCK::now();
        phase = 2;
        holder.join();
        CLOCK::time_point last = CLOCK::now();
        XDWORD seen = 0;
        while (CLOCK::now() - last < std::chrono::milliseconds(200)) {
          XDWORD now = input->GetSize();
          if (now != seen) {
            seen = now;
            last = CLOCK::now();
          }
        }
        long got = static_cast<long>(seen / PACKETSIZE);
        streamed.persecond = got / std::chrono::duration<double>(last - start).count();
        streamed.loss = static_cast<double>(total - got) / total;
      }
      if (stream) {
        stream->Disconnect();
        stream->Close();
        DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
      }
    }
    Report(state, plain, streamed);
  }
}

/// Argument: datagrams waiting unread in the queue while 100000 more arrive.
void DatagramMode(benchmark::State& state) {
  InstallWindowsKinds();
  for (auto _ : state) {
    RESULT plain = RunPlain(100000, 0);
    RESULT stream = RunDatagrams(100000, state.range(0));
    Report(state, plain, stream);
  }
}

/// CPU time of every thread of the process, from the scheduler's own account (nanoseconds
/// in /proc/self/task/<id>/schedstat; getrusage samples at clock ticks, too coarse here).
double CPUSeconds() {
  double total = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::string path = std::string("/proc/self/task/") + entry->d_name + "/schedstat";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) continue;
    unsigned long long nanoseconds = 0;
    if (std::fscanf(file, "%llu", &nanoseconds) == 1) total += nanoseconds / 1e9;
    std::fclose(file);
  }
  closedir(tasks);
  return total;
}

/// CPU time of the whole process (nothing else runs in it meanwhile) over 3 s while an open
/// stream, as the monitor opens it, receives nothing.
void IdleWorker(benchmark::State& state) {
  InstallWindowsKinds();
  for (auto _ : state) {
    DIOSTREAMUDPCONFIG config;
    MonitorStreamConfig(config);
    DIOSTREAM* stream = DIOFACTORY::GetInstance()->CreateStreamIO(&config);
    if (!stream) continue;
    if (stream->Open() && stream->WaitToConnected(5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const double cpu = CPUSeconds();
      const CLOCK::time_point start = CLOCK::now();
      std::this_thread::sleep_for(std::chrono::seconds(3));
      const double wall = std::chrono::duration<double>(CLOCK::now() - start).count();
      state.counters["idle_core_percent"] = 100.0 * (CPUSeconds() - cpu) / wall;
    }
    stream->Disconnect();
    stream->Close();
    DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
  }
}

/// 50 pings to 127.0.0.1, one after the other: the median and the largest round trip (ms).
void PingLoopback(benchmark::State& state) {
  InstallWindowsKinds();
  for (auto _ : state) {
    DIOPING* ping = DIOFACTORY::GetInstance()->CreatePing();
    if (!ping) continue;
    ping->Set(u"127.0.0.1");
    std::vector<XDWORD> times;
    for (int n = 0; n < 50; n++) {
      if (ping->Do(1, 0, true) && ping->GetReplys()->GetSize()) times.push_back(ping->GetReplys()->Get(0)->GetTimeElapsed());
    }
    DIOFACTORY::GetInstance()->DeletePing(ping);
    std::sort(times.begin(), times.end());
    state.counters["answered"] = static_cast<double>(times.size());
    state.counters["median_ms"] = times.empty() ? -1 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? -1 : times.back();
  }
}

}  // namespace

BENCHMARK(DatagramMode)->Arg(0)->Arg(10000)->Arg(100000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IdleWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PingLoopback)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Intake)->Args({300000, 4})->Args({300000, 2})->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(At100k)->Args({300000, 4})->Args({300000, 2})->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Backlog)->Arg(10000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
