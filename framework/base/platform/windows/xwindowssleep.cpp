// XWINDOWSSLEEP: Sleep for the blocking waits, a spin on the performance counter for microseconds.
#include "xwindowssleep.h"

#include "xwindowsplatform.h"

void XWINDOWSSLEEP::Seconds(int seconds) {
  // n x 1000 would wrap in 32 bits above about 24 days and could turn into INFINITE; a
  // negative count is no wait at all. Long waits go in pieces that each fit Sleep.
  if (seconds <= 0) return;
  long long remaining = static_cast<long long>(seconds) * 1000;
  const long long piece = 0x7FFFFFFF;
  while (remaining > 0) {
    long long now = remaining < piece ? remaining : piece;
    Sleep(static_cast<DWORD>(now));
    remaining -= now;
  }
}

void XWINDOWSSLEEP::MilliSeconds(int milliseconds) {
  // A negative count would become a huge DWORD (-1 is INFINITE): no wait instead.
  if (milliseconds < 0) return;
  Sleep(static_cast<DWORD>(milliseconds));
}

void XWINDOWSSLEEP::MicroSeconds(XDWORD microseconds) {
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  QueryPerformanceFrequency(&frequency);
  const long long ticks = static_cast<long long>(static_cast<double>(frequency.QuadPart) * microseconds * 0.000001);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  QueryPerformanceCounter(&start);
  LARGE_INTEGER now;
  for (;;) {
    now.QuadPart = start.QuadPart;
    QueryPerformanceCounter(&now);
    if (now.QuadPart - start.QuadPart >= ticks) break;
  }
}
