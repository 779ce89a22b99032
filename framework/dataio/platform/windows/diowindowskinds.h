// DIOWINDOWSKINDS: installs the Windows kinds of both framework layers as the process-wide services.
#pragma once

/// What the start-up installs before anything else runs, shared by the monitor, the test
/// programs, the benchmarks and the tools.
class DIOWINDOWSKINDS {
 public:
  /// XWINDOWSKINDS::Install (factory, sleep, system, byte order), then DIOWINDOWSFACTORY as
  /// the DIOFACTORY instance. Stops at the first step that fails, keeping what it installed:
  /// false then. An instance installed before is replaced, not deleted.
  static bool Install();
};
