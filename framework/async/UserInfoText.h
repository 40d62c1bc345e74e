// The size rule of a client's user info, which the server applies to what it takes and the
// client to what it sends, so that a player's long settings cost it keys, never its name.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/text/Str.h"

#include <cstdint>

// Keys and values together; a player's settings need a few hundred characters, and every other
// client's queue holds a copy.
constexpr int MAX_USER_INFO_TEXT = 1024;

// The characters of every key and value.
int64_t UserInfoText(const hxDict& info);

// The user info cut to at most limit characters: "ui_name" first (its value cut if it alone is
// longer), then the other keys in order, each whole or not at all. leftOut gets the names of the
// keys that did not fit, separated by blanks; the info comes back as it is when it fits.
hxDict FitUserInfo(const hxDict& info, int64_t limit, hxStr& leftOut);
