// The stand-in's one public header: our POSIX implementation of the Win32 operations the
// Windows kinds call. Only the W-suffixed names are declared, never aliases such as
// CreateFile, which would rename the factory slots of the same names.
#pragma once

#include "w32types.h"
#include "w32kernel.h"
#include "w32comm.h"
#include "w32commmap.h"
#include "w32console.h"
#include "w32event.h"
#include "w32cred.h"
#include "w32dir.h"
#include "w32env.h"
#include "w32file.h"
#include "w32find.h"
#include "w32io.h"
#include "w32iphlp.h"
#include "w32locale.h"
#include "w32registry.h"
#include "w32shm.h"
#include "w32sock.h"
#include "w32socktcp.h"
#include "w32sync.h"
#include "w32system.h"
#include "w32text.h"
#include "w32time.h"
#include "w32user.h"
#include "w32thread.h"
