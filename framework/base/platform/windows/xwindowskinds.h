// XWINDOWSKINDS: installs the base layer's Windows kinds as the process-wide services.
#pragma once

/// What the start-up installs of the base layer, shared by the monitor, the test programs,
/// the benchmarks and the tools so that all of them run on the same services.
class XWINDOWSKINDS {
 public:
  /// Installs XWINDOWSFACTORY as the XFACTORY instance, XWINDOWSSLEEP as the XSLEEP instance
  /// and XWINDOWSSYSTEM as the XSYSTEM instance, in this order, then sets the buffers' byte
  /// order from the hardware type that XSYSTEM reports. Stops at the first that cannot be
  /// made, keeping what it installed: false then. An instance installed before is replaced,
  /// not deleted.
  static bool Install();
};
