// The controls of the class library, as the monitor uses them: the one header the monitor includes.
#pragma once

#include "vclapplication.h"
#include "vclcheckbox.h"
#include "vclcomponent.h"
#include "vclcontrol.h"
#include "vcledit.h"
#include "vclfont.h"
#include "vclform.h"
#include "vclpanel.h"
#include "vclrichedit.h"
#include "vclthread.h"
#include "vcltimer.h"
#include "vcltreeview.h"
#include "vcltypes.h"
