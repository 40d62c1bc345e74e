// The one seam of hxMatX::Test: a test may damage the result of one routine under check, to see
// that check name it. Null everywhere else; the library never sets it.
#pragma once

class hxMatX;

using hxMatXTestTamper = void (*)(const char* routine, hxMatX& result);
extern hxMatXTestTamper hxMatXTestTamperHook;

// A test may turn off the factorisations' AVX loops, to see that the two-lane ones give the same
// answer to the bit. On everywhere else where the processor has AVX.
void hxMatXAllowWideLanes(bool allow);
