// Comparing secrets (passwords) without telling a guesser, by the time taken, how much of a
// guess was right.
#pragma once

// Equal texts, compared in time that depends only on their lengths; a null text is empty.
bool ConstantTimeEquals(const char* a, const char* b);
