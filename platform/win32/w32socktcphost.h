// Only the host side of the stand-in's TCP sockets: POSIX connect, listen and accept behind plain types.
//
// The same border as w32sockhost.h: the file implementing the Winsock TCP operations
// (w32socktcp.cpp) never includes the host's socket headers and calls the host through
// these functions. Each returns what the host returned; on failure -1 with the host's errno
// in `*error`. A call the host interrupts with a signal is repeated, or, for a connect, which
// goes on by itself, waited for.
#pragma once

#include "w32sockhost.h"

namespace w32host {

/// Connects to `remote`. On a non-blocking socket a connect that cannot finish at once
/// fails with EINPROGRESS and goes on.
int Connect(int fd, const HOSTADDRESS& remote, int* error);
/// True when the descriptor is in non-blocking mode (false also when it cannot be asked).
bool IsNonBlocking(int fd);
int Listen(int fd, int backlog, int* error);
/// Takes the next connection of a listening socket into a new descriptor (close-on-exec)
/// that inherits the listening socket's non-blocking mode, as Winsock's accepted sockets
/// do; `peer` gets the remote end when it is not null.
int Accept(int fd, HOSTADDRESS* peer, int* error);

}  // namespace w32host
