// The debug HUD lives with the editing and debug interface.
#pragma once

#include "matchmod/edit/DebugHud.h"
