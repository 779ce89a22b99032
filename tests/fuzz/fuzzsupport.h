// Shared pieces of the fuzz targets: the process-wide kinds the framework expects, a check that
// stops the run with a message, and a reader that takes values off the fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xbuffer.h"
#include "xfiletxt.h"
#include "xsleep.h"
#include "xwindowskinds.h"

/// Stops the run with the failed condition, so libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

/// Installs the Windows kinds once per process, by the monitor's start-up code. The sleep
/// service then goes back to the base one, which returns at once: waits of the code under
/// test cost nothing, and every input is read from memory that is already complete.
inline void FuzzInstallKinds() {
  static const bool done = [] {
    FUZZ_CHECK(XWINDOWSKINDS::Install());
    XSLEEP::DelInstance();
    XSLEEP::SetInstance(new XSLEEP());
    return true;
  }();
  (void)done;
}

/// Takes values off the front of the fuzzer's bytes; past their end every value is 0.
class FUZZREADER {
 public:
  FUZZREADER(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Left() const { return size_ - at_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  /// The next `count` bytes (fewer at the end); `taken` tells how many.
  const uint8_t* Bytes(size_t count, size_t& taken) {
    taken = count < Left() ? count : Left();
    const uint8_t* p = data_ + at_;
    at_ += taken;
    return p;
  }
  /// What is left, as it is.
  const uint8_t* Rest(size_t& taken) { return Bytes(Left(), taken); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

/// The text-file targets' input: the first byte picks the format, the rest become the lines
/// of `file` as read from a file in that format.
template <class FILE_T>
void FuzzAddLines(FUZZREADER& in, FILE_T& file) {
  const auto format = static_cast<XFILETXTFORMATCHAR>(in.Byte() % 4 + 1);
  size_t taken = 0;
  const uint8_t* rest = in.Rest(taken);
  XBUFFER bytes(false);
  if (taken) FUZZ_CHECK(bytes.Add(rest, static_cast<XDWORD>(taken)));
  file.AddBufferLines(format, bytes);
}
