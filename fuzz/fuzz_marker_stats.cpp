// Arbitrary bytes as a demo's statistics file: the records read stay whole and within the
// limit, none is negative, and their picture is painted.
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "gui/MarkerWindow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    FuzzStartLibrary();
    hxFile_Memory file("stats");
    file.Write(data, static_cast<int>(size));
    file.Rewind();
    const std::vector<hxMarkerWindow::StatRecord> stats = hxMarkerWindow::ReadStats(&file);
    if (stats.size() > static_cast<size_t>(hxMarkerWindow::MAX_STATS)) __builtin_trap();
    if (!stats.empty() && size < 4 + stats.size() * 8) __builtin_trap();
    for (const hxMarkerWindow::StatRecord& r : stats) {
        for (int16_t v : r) {
            if (v < 0) __builtin_trap();
        }
    }
    std::vector<uint8_t> image;
    hxMarkerWindow::PaintStats(stats, image);
    if (image.size() != static_cast<size_t>(hxMarkerWindow::IMAGE_WIDTH) * hxMarkerWindow::IMAGE_HEIGHT * 4) __builtin_trap();
    return 0;
}
