// A small stand-in for Google Benchmark's interface where it has no build (Windows): timed iterations and counters.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

/// What a case sees of its run: as many iterations as fill the minimum time, its argument and
/// the counters it reports, printed as Google Benchmark's console output prints them.
class State {
 public:
  State(std::int64_t argument, double mintime) : arg(argument), seconds(mintime) {}
  std::int64_t range(int) const { return arg; }
  std::int64_t iterations() const { return done; }
  void SetItemsProcessed(std::int64_t items) { itemsprocessed = items; }
  std::map<std::string, double> counters;

  /// What `for (auto _ : state)` names: of a kind with a destructor, so that leaving it unused
  /// is no warning.
  struct Value {
    ~Value() {}
  };
  struct iterator {
    State* state;
    bool operator!=(const iterator&) const { return state->KeepRunning(); }
    iterator& operator++() { return *this; }
    Value operator*() const { return Value(); }
  };
  iterator begin() {
    start = std::chrono::steady_clock::now();
    return iterator{this};
  }
  iterator end() { return iterator{this}; }

  double Elapsed() const { return std::chrono::duration<double>(stop - start).count(); }
  std::int64_t ItemsProcessed() const { return itemsprocessed; }

 private:
  bool KeepRunning() {
    auto now = std::chrono::steady_clock::now();
    if (started && std::chrono::duration<double>(now - start).count() >= seconds) {
      done++;
      stop = now;
      return false;
    }
    if (started) done++;
    started = true;
    return true;
  }

  std::int64_t arg;
  double seconds;
  std::int64_t done = 0;
  std::int64_t itemsprocessed = 0;
  bool started = false;
  std::chrono::steady_clock::time_point start, stop;
};

/// One registered case with its arguments.
class Registration {
 public:
  Registration(const char* casename, void (*casefunction)(State&)) : name(casename), function(casefunction) {
    All().push_back(this);
  }
  Registration* Arg(std::int64_t value) {
    args.push_back(value);
    return this;
  }
  Registration* MinTime(double value) {
    mintime = value;
    return this;
  }
  static std::vector<Registration*>& All() {
    static std::vector<Registration*> all;
    return all;
  }
  void Run() const {
    std::vector<std::int64_t> list = args.empty() ? std::vector<std::int64_t>{0} : args;
    for (std::int64_t value : list) {
      State state(value, mintime);
      function(state);
      double elapsed = state.Elapsed();
      double periteration = state.iterations() ? elapsed / static_cast<double>(state.iterations()) : 0;
      std::printf("%s/%lld  %12.0f ns  %10lld iterations", name, static_cast<long long>(value), periteration * 1e9,
                  static_cast<long long>(state.iterations()));
      if (state.ItemsProcessed() && elapsed > 0)
        std::printf("  items_per_second=%.4gk/s", static_cast<double>(state.ItemsProcessed()) / elapsed / 1000);
      for (const auto& [key, counter] : state.counters) std::printf("  %s=%g", key.c_str(), counter);
      std::printf("\n");
    }
  }

 private:
  const char* name;
  void (*function)(State&);
  std::vector<std::int64_t> args;
  double mintime = 0.5;
};

}  // namespace benchmark

#define NORVANE_MINIBENCH_CONCAT2(a, b) a##b
#define NORVANE_MINIBENCH_CONCAT(a, b) NORVANE_MINIBENCH_CONCAT2(a, b)
#define BENCHMARK(function)                                                                  \
  static ::benchmark::Registration* NORVANE_MINIBENCH_CONCAT(minibench_, __LINE__) =         \
      (new ::benchmark::Registration(#function, function))

/// The program's main: every registered case in turn.
#define NORVANE_MINIBENCH_MAIN()                                                     \
  int main() {                                                                       \
    for (const ::benchmark::Registration* r : ::benchmark::Registration::All()) r->Run(); \
    return 0;                                                                        \
  }
