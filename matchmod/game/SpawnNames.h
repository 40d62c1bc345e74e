// The words that name a spawning entity in a spawn warning, shared by the entity and the
// client-side spawns.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/text/Str.h"

// " on 'name'" for the entity the spawn arguments describe, to follow a warning; empty when it
// has no name.
hxStr SpawnNameSuffix(const hxDict& spawnArgs);
