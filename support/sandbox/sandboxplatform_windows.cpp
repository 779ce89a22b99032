// The sandbox on Windows: the registry and the shut-down are the platform's own.
#include "sandboxplatform.h"

namespace sandbox {

// The Windows build's tests run under Wine in a prefix of the build's own, whose registry
// is that prefix's; no test there asks for a shut-down (those cases need the stand-in).
void SetUpPlatform() {}

}  // namespace sandbox
