// The texture-usage tracker behind hxRenderSystem::TrackTextureUsage: one bit per image and
// update, read from the images' bind counters, and the "cinlog" of runs written at the finish.
#include "renderer/backend/TextureUsage.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Records which images are bound between successive updates and writes the result as runs of
// consecutive updates. Track steers it: a start sizes the bit table and clears the bind counters,
// each update turns the counters into one column of bits, and the finish scans the columns, writes
// the log and frees the table. Updates and finishes without a start do nothing. The bit table
// always keeps one column unused, on which the finish relies to close runs still open.
extern hxCVar r_trackTextureUsage;

hxTextureUsageTracker textureUsage;

namespace {

// Rows are kept small: a length of 2730 (over ten minutes at 240 updates a second) is plenty.
constexpr int MAX_LENGTH = 2730;

hxCommon* Common() { return hxLib::commonService; }

void WriteLine(hxFile* file, const char* text) {
    file->Write(text, static_cast<int>(std::strlen(text)));
    file->Flush();
}

}  // namespace

// Whole 32-bit words are counted, so the length is rounded down, and one update is held back. A
// length of 10 gives 2400 bits in 75 words and allows 2399 updates; a length of 0 gives -1, so
// none.
int hxTextureUsageTracker::AllowedUpdates(int length) {
    const int clamped = std::clamp(length, 0, MAX_LENGTH);
    return ((clamped * 240) >> 5) * 32 - 1;
}

void hxTextureUsageTracker::Track(int kind, int number, const char* trackName) {
    switch (kind) {
        case 0:
            Start(number, trackName);
            break;
        case 1:
            Update(number);
            break;
        case 2:
            Finish(number);
            break;
        default:
            break;
    }
}

// A start during a running track is ignored, so the first one keeps its name and table.
void hxTextureUsageTracker::Start(int length, const char* trackName) {
    if (tracking || !r_trackTextureUsage.BoolValue() || imageManager == nullptr) return;
    name = trackName != nullptr && trackName[0] != '\0' ? trackName : "unknown";
    Common()->Printf("Starting texture tracking: %s\n", name.Text());
    words = (std::clamp(length, 0, MAX_LENGTH) * 240) >> 5;
    // The number of rows is fixed here; images added later get no row and are not tracked.
    numImages = imageManager->NumImages();
    usage.assign(static_cast<size_t>(numImages) * static_cast<size_t>(words), 0u);
    updateCount = 0;
    lastTime = -1;
    // Binds from before the start must not show up in the first update.
    for (int i = 0; i < numImages; i++) {
        if (hxImage* image = imageManager->ImageAt(i); image != nullptr) image->bindCount = 0;
    }
    tracking = true;
}

void hxTextureUsageTracker::Update(int time) {
    if (!tracking) return;
    // Time has to move forward; the first update may be at 0. A repeated time is dropped without
    // clearing the counters, so those binds go to the next accepted update. The 64-bit sum can't
    // overflow at the largest int.
    if (static_cast<int64_t>(time) < static_cast<int64_t>(lastTime) + 1) return;
    // Stops one bit short of the row's end, so that column updateCount stays clear for Finish.
    if (updateCount >= words * 32 - 1) return;
    Common()->Printf("Update @ %d\n", time);
    const int count = std::min(numImages, imageManager->NumImages());
    for (int i = 0; i < count; i++) {
        hxImage* image = imageManager->ImageAt(i);
        // A count that stays zero leaves the bit clear, as the table starts zeroed.
        if (image == nullptr || image->bindCount <= 0) continue;
        // Rows are per image: with 75 words, image 3 at update 70 sets bit 6 of word 3 * 75 + 2 =
        // 227.
        usage[static_cast<size_t>(i) * static_cast<size_t>(words) + static_cast<size_t>(updateCount >> 5)] |=
            1u << (updateCount & 31);
        image->bindCount = 0;
    }
    updateCount++;
    lastTime = time;
}

bool hxTextureUsageTracker::Used(int image, int update) const {
    // Covers a table of zero words, where Finish still asks for update 0. The image index is not
    // checked and must be below numImages.
    if (update >= words * 32) return false;
    const uint32_t word = usage[static_cast<size_t>(image) * static_cast<size_t>(words) + static_cast<size_t>(update >> 5)];
    return (word & (1u << (update & 31))) != 0;
}

void hxTextureUsageTracker::Reset() {
    tracking = false;
    // Swapping with an empty vector gives the memory back, which clear() would keep; at the
    // longest length each image takes 81900 bytes.
    std::vector<uint32_t>().swap(usage);
    words = numImages = updateCount = 0;
    lastTime = -1;
}

void hxTextureUsageTracker::Finish(int finalTime) {
    if (!tracking) return;
    const hxStr trackName = name;
    // The tracking name comes from map data: it may not leave the save folder.
    if (!hxIsSafeRelativePath(trackName.Text())) {
        // Reset comes before Error, so the tracker is idle again even if that call doesn't return.
        Reset();
        Common()->Error("Couldn't write %s.", trackName.Text());
        return;
    }
    hxFileSystem* fs = hxLib::fileService;
    hxStr logName = fs != nullptr && fs->GetAssetLogName() != nullptr ? fs->GetAssetLogName() : "";
    // An asset log "logs/map.txt" and the track "intro" give "logs/map_intro.cinlog".
    logName.RemoveExtension();
    logName.AppendText("_");
    logName.AppendText(trackName.Text());
    logName.AppendText(".cinlog");
    hxFile* file = fs != nullptr ? fs->OpenFileWrite(logName.Text(), "fs_savepath", false) : nullptr;
    if (file == nullptr) {
        Reset();
        Common()->Error("Couldn't write %s.", logName.Text());
        return;
    }
    const int count = std::min(numImages, imageManager->NumImages());
    char line[512];
    std::snprintf(line, sizeof(line), "%d\n", count);
    WriteLine(file, line);
    // Every image gets a line, even a null one, so that the indices in the run lines match this
    // list.
    for (int i = 0; i < count; i++) {
        const hxImage* image = imageManager->ImageAt(i);
        hxStr dds;
        if (image != nullptr) image->DDSFileName(image->name.Text(), dds);
        std::snprintf(line, sizeof(line), "%04d %d %s\n", i, image != nullptr ? image->StorageBytes() : 0, dds.Text());
        WriteLine(file, line);
    }
    std::snprintf(line, sizeof(line), "%d\n", finalTime);
    WriteLine(file, line);

    std::vector<int> runs(static_cast<size_t>(count), 0);
    // Going one column past the last update closes the open runs, since that column is clear.
    // Lines therefore come out in the order in which runs end.
    for (int u = 0; u <= updateCount; u++) {
        for (int i = 0; i < count; i++) {
            const hxImage* image = imageManager->ImageAt(i);
            if (image == nullptr || image->generator != nullptr) continue;
            int& run = runs[static_cast<size_t>(i)];
            if (Used(i, u)) {
                run++;
                continue;
            }
            if (run == 0) continue;
            // Writes first update, length and image: image 5 used in updates 10 to 12 is closed at
            // u = 13 with run 3, giving "00000010 00000003 5".
            std::snprintf(line, sizeof(line), "%08d %08d %d\n", u - run, run, i);
            WriteLine(file, line);
            Common()->Printf("%s", line);
            run = 0;
        }
    }
    fs->CloseFile(file);
    Reset();
    Common()->Printf("Stopped texture tracking: %s\n", trackName.Text());
}

void hxRenderSystemLocal::TrackTextureUsage(int kind, int number, const char* trackName) {
    textureUsage.Track(kind, number, trackName);
}
