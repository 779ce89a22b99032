// Only POSIX code for line rates outside the C library's named ones: the kernel's termios2 requests.
//
// This file includes the kernel's terminal headers, whose `struct termios` clashes with the C
// library's <termios.h>; that is why these two requests live apart from w32comm.cpp.
#include "w32commbaud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace w32 {

bool SetOwnLineRate(int fd, unsigned rate) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER;  // input rate bits left 0: the input runs at the output rate
  t.c_ospeed = rate;
  t.c_ispeed = rate;
  if (ioctl(fd, TCSETS2, &t) != 0) return false;
  struct termios2 check;
  if (ioctl(fd, TCGETS2, &check) != 0) return false;
  if ((check.c_cflag & CBAUD) != BOTHER) return false;
  // A driver sets the nearest rate it can make. Within 2% a UART at the other end still
  // reads every bit; further off, the rate was not really taken.
  unsigned got = check.c_ospeed;
  unsigned diff = got > rate ? got - rate : rate - got;
  return static_cast<unsigned long long>(diff) * 50 <= rate;
}

unsigned GetOwnLineRate(int fd) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  if ((t.c_cflag & CBAUD) != BOTHER) return 0;
  return t.c_ospeed;
}

}  // namespace w32
