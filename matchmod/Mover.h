// The mover classes in one include, for the callers that test them (the player's checks, the
// push solver, projectiles striking doors).
#pragma once

#include "matchmod/mover/Door.h"
#include "matchmod/mover/Elevator.h"
#include "matchmod/mover/Mover.h"
#include "matchmod/mover/MoverBinary.h"
#include "matchmod/mover/MoverPeriodic.h"
#include "matchmod/mover/Plat.h"
#include "matchmod/mover/Pusher.h"
#include "matchmod/mover/SplinePath.h"
