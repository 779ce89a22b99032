// The sandbox that every program but the monitor runs in: no host outside this machine, no store of the user's, no shut-down.
//
// Test programs, benchmarks, the tools and the fuzz targets link the sandbox's library as a
// whole; before their main runs it sets up, through the seams the code offers:
// - the connectivity check's probe targets: 127.0.0.1, 127.0.0.2 and 127.0.0.3;
// - the process-wide resolver without default servers, so an empty server list stays empty;
// - on the stand-in, the registry store in a temporary folder of the process, removed when
//   the process ends ($NORVANE_REGISTRY), and every shut-down refused.
// A program that undoes one of these (a test of the defaults) puts it back with the calls
// below.
#pragma once

class DIODNSRESOLVED;

namespace sandbox {

/// Points the three probe targets at 127.0.0.1, 127.0.0.2 and 127.0.0.3.
void KeepProbeTargetsLocal();
/// Removes the default servers of `resolver` (one a test made, or the process-wide one when
/// null): an empty server list would otherwise be refilled with public resolvers.
void KeepResolverLocal(DIODNSRESOLVED* resolver = nullptr);

}  // namespace sandbox
