// The Windows kinds' one door to the platform interface. The build puts either the
// platform's own headers or our POSIX stand-in (platform/win32) behind this name.
#pragma once

#include "norvane_win32.h"
