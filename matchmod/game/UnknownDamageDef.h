// The warning for a damage definition that does not exist: given once per name, as the same
// missing name comes back on every hit of a weapon, a crash or a stomp.
#pragma once

// Warns "Unknown damageDef '<name>'" the first time a name is met; later calls say nothing.
void WarnUnknownDamageDef(const char* name);
