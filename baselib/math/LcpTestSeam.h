// The seams of the LCP solvers: a test may turn off their eight-lane loops, to see that the
// four-lane ones give the same answer to the bit. On everywhere else where the processor has AVX2.
#pragma once

void hxLCPAllowWideLanes(bool allow);
// The same for the sixteen-lane loops alone (processors with AVX-512), to see that the eight-lane
// ones give their answer to the bit.
void hxLCPAllowWidestLanes(bool allow);
