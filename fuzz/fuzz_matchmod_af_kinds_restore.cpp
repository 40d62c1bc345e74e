// A figure entity restored from arbitrary bytes: the save's head names one entity of the figure
// kinds (gibbable and map figures, attachments and heads, chains, steam pipes, claws, animated
// map objects and wheeled figures; the first byte picks), and everything its class chain reads
// comes from the input.
// Copy-joint counts, handles and the links a chain builds from its keys are checked; a damaged
// record ends in a game error, and nothing is left behind.
#include "fuzz/support/FuzzEntityRestore.h"

#include <cstddef>
#include <cstdint>

namespace {

const char* const classes[] = {"hxAFEntity_Gibbable", "hxAFEntity_Generic", "hxAFAttachment",
                               "hxAFEntity_WithAttachedHead", "hxMultiModelAF", "hxChain",
                               "hxAFEntity_SteamPipe", "hxAFEntity_ClawFourFingers", "wzAFAttractor", "hxAnimated",
                               // Wheeled figures look their wheels, joints and hinges up from their keys.
                               "hxAFEntity_VehicleFourWheels", "hxAFEntity_VehicleSixWheels"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRestoreOneEntity(classes, sizeof(classes) / sizeof(classes[0]), data, size);
    return 0;
}
