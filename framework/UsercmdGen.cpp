// The program's user-command generator pointer.
#include "framework/UsercmdGen.h"

hxUsercmdGen* usercmdGen = nullptr;
