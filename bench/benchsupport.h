// Set-up shared by the benchmark programs.
#pragma once

#include "diowindowskinds.h"
#include "xwindowsplatform.h"

/// Installs the Windows kinds of both framework layers by the monitor's start-up code and
/// starts the sockets, once per process.
inline void InstallWindowsKinds() {
  static const bool done = [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    return DIOWINDOWSKINDS::Install();
  }();
  (void)done;
}
