// Only the stand-in's test seams: the setters through which tests lay out the machine and make
// calls fail. Tests and the sandbox include it; shipped code never does.
#pragma once

#include <vector>

#include "w32fault.h"
#include "w32iphlp.h"
#include "w32types.h"

namespace w32 {

/// Makes the named operation (its Win32 name, for example "recvfrom" or "ReadFile") fail
/// once with the given error code, after `skip` calls of it have succeeded.
void FailNext(const char* operation, DWORD error, int skip = 0);
/// Removes every pending fault.
void ClearFaults();

/// Makes the terminal `fd` the console (window, standard output handle and keys) in place of
/// standard output and input; -1 goes back to them. Also resets the window model.
void SetConsoleTerminal(int fd);
/// The size of the desktop in pixels.
void SetDesktopSize(int width, int height);

/// Makes GetAdaptersInfo report `adapters` (copied) instead of the host's, so tests can lay
/// out any machine; null goes back to the host's.
void SetHostAdapters(const std::vector<HOSTADAPTER>* adapters);

/// While `refused`, ExitWindowsEx fails with ERROR_ACCESS_DENIED (after its privilege check)
/// and asks the host for nothing. Off at program start.
void RefuseShutDown(bool refused);

}  // namespace w32

namespace w32host {

/// With false, IcmpSocket acts as for a process without the right to raw sockets.
void IcmpSetRawAllowed(bool allowed);

}  // namespace w32host
