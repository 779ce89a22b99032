// Only the stand-in's line rates that the C library's termios cannot name (the kernel's termios2), for w32comm.cpp.
#pragma once

namespace w32 {

/// Sets both line rates of the terminal `fd` to `rate` bits per second through the kernel's
/// own-rate form; false when the kernel or the driver refuses it.
bool SetOwnLineRate(int fd, unsigned rate);
/// The output rate when the terminal runs at an own rate; 0 when it runs at a named one.
unsigned GetOwnLineRate(int fd);

}  // namespace w32
