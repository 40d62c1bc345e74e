// The one seam of the LCP solvers: a test may turn off their eight-lane loops, to see that the
// four-lane ones give the same answer to the bit. On everywhere else where the processor has AVX2.
#pragma once

void hxLCPAllowWideLanes(bool allow);
