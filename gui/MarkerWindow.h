// hxMarkerWindow: a demo's time line: marker icons at the times of preview pictures, the
// chosen time, a label under the cursor and four statistics curves painted as its background.
#pragma once

#include "gui/Window.h"

#include <array>
#include <cstdint>
#include <vector>

class hxFile;

struct hxMarkerData {
    int time = 0;
    const hxMaterial* mat = nullptr;
    hxStr matName;
    hxRectangle rect = hxRectangle(0.0f, 0.0f, 0.0f, 0.0f);
};

class hxMarkerWindow : public hxWindow {
public:
    static constexpr int MAX_STATS = 7200;
    static constexpr int IMAGE_WIDTH = 512;
    static constexpr int IMAGE_HEIGHT = 64;
    using StatRecord = std::array<int16_t, 4>;

    hxMarkerWindow(hxDeviceContext* dc, hxUserInterfaceLocal* gui);
    ~hxMarkerWindow() override = default;

    bool ParseBuiltinKeyword(const char* name, hxParser* src) override;
    void SetActive(bool activate, hxStr& commands) override;
    const char* ProcessEvent(const hxSysEvent* event, bool* updateVisuals) override;
    const char* RoutePointerMove(float dx, float dy) override;
    void DrawContents(int time, float x, float y) override;

    // Reads a statistics file: a 32-bit count and records of four 16-bit values, field by field.
    // Only whole records are kept, at most MAX_STATS; negative values become 0.
    static std::vector<StatRecord> ReadStats(hxFile* file);
    // Paints the four curves of the records into a 512 x 64 RGBA picture.
    static void PaintStats(const std::vector<StatRecord>& stats, std::vector<uint8_t>& image);
    // "%.2i:%.2i" of a time in sixtieths of a second.
    static hxStr TimeLabel(int time);

    std::vector<StatRecord> statValues;
    std::vector<hxMarkerData> markers;
    hxStr statData;
    int numStats = 0;
    const hxMaterial* markerMat = nullptr;
    const hxMaterial* markerStop = nullptr;
    hxVec4 markerColor = hxVec4(1.0f, 1.0f, 1.0f, 1.0f);
    int currentMarker = -1;
    int currentTime = -1;
    int stopTime = -1;

private:
    void SetSibling(const char* window, const char* var, const char* value);
    void ShowPreview(const hxMarkerData& m);
    int LoadLength() const;
};
