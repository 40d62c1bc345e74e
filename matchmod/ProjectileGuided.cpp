// hxGuidedProjectile's type record: a projectile whose guide a lock-on weapon sets.
#include "matchmod/Projectile.h"

HX_CLASS_DECLARATION(hxProjectile, hxGuidedProjectile)
