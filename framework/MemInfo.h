// hxMemInfo: the record the memory-statistics command fills, one service after another, before it
// writes its report. It holds only the fields its writers fill so far.
#pragma once

#include "baselib/text/Str.h"

struct hxMemInfo {
    hxStr fileName;              // the base name of the report files, from the map name
    int collisionBytes = 0;      // filled by the collision model
    int collisionItemCount = 0;
};
