// Arbitrary bytes as a DDS file: the upload plan must stay inside the file, and the image's upload
// of it under a size limit must keep the image's description within what the plan found.
#include "fuzz/support/FuzzServices.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageDDS.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const std::vector<uint8_t>* file = nullptr;

// Reads every byte of every planned level, so a level outside the file is a sanitizer report.
void TouchLevels(const hxImage&, const uint8_t* data, const hxDDSPlan& plan, int) {
    for (int i = 0; i < plan.numLevels; i++) {
        const hxDDSLevel& level = plan.levels[i];
        if (level.offset < 0 || level.bytes < 0 || level.offset + level.bytes > static_cast<int64_t>(file->size())) {
            __builtin_trap();
        }
        uint32_t sum = 0;
        for (int64_t b = 0; b < level.bytes; b++) sum += data[level.offset + b];
        volatile uint32_t keep = sum;
        (void)keep;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > (1 << 22)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    file = &bytes;
    r_imageDDSUploadHook = TouchLevels;
    hxDDSPlan plan;
    const int limit = size > 0 ? 1 << (data[0] & 15) : 1;
    R_PlanDDSUpload(bytes.data(), static_cast<int64_t>(bytes.size()), limit, limit, plan);
    hxImage image;
    image.UploadDDSData(bytes.data(), static_cast<int>(bytes.size()), 0x0DE1, false);
    image.isPartial = true;
    image.UploadDDSData(bytes.data(), static_cast<int>(bytes.size()), 0x8515, false);
    r_imageDDSUploadHook = nullptr;
    file = nullptr;
    return 0;
}
