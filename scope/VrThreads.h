#pragma once

// The scope family's timer: TVrTimer and its worker, TVrTimerThread.
#include "VrTimer.h"
#include "VrTimerThread.h"
#include "VrTimerTypes.h"
