// Set-up shared by the benchmark programs.
#pragma once

#include "diofactory.h"
#include "diowindowsfactory.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xsleep.h"
#include "xwindowsfactory.h"
#include "xwindowsplatform.h"
#include "xwindowssleep.h"

/// Installs the Windows kinds of both framework layers and starts the sockets, once per
/// process, as the monitor's start-up does.
inline void InstallWindowsKinds() {
  static const bool done = [] {
    XFACTORY::SetInstance(new XWINDOWSFACTORY());
    XSLEEP::SetInstance(new XWINDOWSSLEEP());
    XBUFFER::SetHardwareUseLittleEndian(true);
    DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY());
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    return true;
  }();
  (void)done;
}
