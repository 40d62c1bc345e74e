// The digits and fraction of a decimal number's text, with the double arithmetic a number token
// uses, so that a caller converting plain decimal text gets the token's value to the bit.
#pragma once

// Reads digits, then "." and more digits, stopping at "e" or the end; p is left there.
double DecimalMantissa(const char*& p);
