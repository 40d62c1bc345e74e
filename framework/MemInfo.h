// hxMemInfo: the record the memory-statistics command fills, one service after another, before it
// writes its report. The game module fills part of it, so the field order is shared.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>

struct hxMemInfo {
    hxStr fileName;              // the base name of the report files, from the map name
    int32_t memoryFigure = 0;    // not printed
    int32_t assetTotal = 0;      // the report adds every category's bytes to it
    int32_t imageBytes = 0;
    int32_t modelBytes = 0;
    int32_t soundBytes = 0;
    int32_t collisionBytes = 0;  // filled by the collision model
    int32_t animBytes = 0;
    int32_t aasBytes = 0;
    int32_t imageItemCount = 0;
    int32_t modelItemCount = 0;
    int32_t soundItemCount = 0;
    int32_t collisionItemCount = 0;
    int32_t animItemCount = 0;
    int32_t aasItemCount = 0;
};
