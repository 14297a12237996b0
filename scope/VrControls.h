#pragma once

// The scope family's bases: the non-visual component, the windowless control
// and the control with an off-screen image.
#include "VrComponent.h"
#include "VrGraphicControl.h"
#include "VrGraphicImageControl.h"
