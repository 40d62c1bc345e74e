// A test may turn off the 4x4 inverses' AVX-512 forms, to see that the four-lane ones give the
// same answer to the bit. On everywhere else where the processor has AVX-512.
#pragma once

void hxMat4AllowWideLanes(bool allow);
