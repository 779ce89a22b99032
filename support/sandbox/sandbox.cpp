// The sandbox's set-up before main: the ends of the data I/O layer, then the platform's own.
#include "sandbox.h"

#include "diocheckinternetconnection.h"
#include "diodnsresolved.h"
#include "sandboxplatform.h"

namespace sandbox {

void KeepProbeTargetsLocal() {
  static const XCHAR* const LOOPBACK[DIOCHECKINTERNETCONNECTION_NPROBETARGETS] = {u"127.0.0.1", u"127.0.0.2",
                                                                                   u"127.0.0.3"};
  for (int c = 0; c < DIOCHECKINTERNETCONNECTION_NPROBETARGETS; c++)
    DIOCHECKINTERNETCONNECTION::SetProbeTarget(c, LOOPBACK[c]);
}

void KeepResolverLocal(DIODNSRESOLVED* resolver) {
  if (!resolver) resolver = DIODNSRESOLVED::GetInstance();
  if (resolver) resolver->DeleteAllDefaultDNSServers();
}

}  // namespace sandbox

namespace {

// Runs while the program's statics are made, before its main (gtest's, Google Benchmark's,
// libFuzzer's or its own). The library is linked as objects, so this is never left out.
const bool g_sandboxed = [] {
  sandbox::KeepProbeTargetsLocal();
  sandbox::KeepResolverLocal();
  sandbox::SetUpPlatform();
  return true;
}();

}  // namespace
