// hxMarkerWindow: the statistics file and its picture, the markers from the preview pictures,
// the clicks that choose a time and the drawing of the time line.
#include "gui/MarkerWindow.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "gui/DeviceContext.h"
#include "gui/SimpleWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/WindowKeys.h"
#include "renderer/image/Image.h"
#include "renderer/image/Material.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const hxMaterial* FindGuiMaterial(const char* name) {
    const hxMaterial* material = declManager != nullptr && name[0] != '\0' ? declManager->FindMaterial(name) : nullptr;
    SetGuiSort(material);
    return material;
}

// Draws with whole-number steps: err tracks the distance from the ideal line and decides whether
// x, y or both move. From (0,0) to (3,1) it sets (0,0), (1,0), (2,1) and (3,1). Both end points
// are included, and equal end points give one pixel.
void PlotLine(std::vector<uint8_t>& image, int x0, int y0, int x1, int y1, const uint8_t colour[4]) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
        // Row 0 of the image is its top while y counts upwards, so the row is mirrored. It is
        // computed in 64 bits so that far-off points cannot overflow.
        const int64_t index = int64_t{hxMarkerWindow::IMAGE_HEIGHT - 1 - y0} * hxMarkerWindow::IMAGE_WIDTH + x0;
        // The separate test of x is needed because an x beyond the edge could still give a valid
        // index, in a neighbouring row.
        if (index < 0 || index >= int64_t{hxMarkerWindow::IMAGE_WIDTH} * hxMarkerWindow::IMAGE_HEIGHT || x0 < 0 ||
            x0 >= hxMarkerWindow::IMAGE_WIDTH) {
            hxLib::commonService->DeveloperWarning("Out of bounds on point %i : %i", x0, y0);
        } else {
            std::memcpy(&image[static_cast<size_t>(index) * 4], colour, 4);
        }
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

hxMarkerWindow::hxMarkerWindow(hxDeviceContext* context, hxUserInterfaceLocal* owner) : hxWindow(context, owner) {}

bool hxMarkerWindow::ParseBuiltinKeyword(const char* keyword, hxParser* src) {
    const bool isMat = hxStr::CompareNoCase(keyword, "markerMat") == 0;
    if (isMat || hxStr::CompareNoCase(keyword, "markerStop") == 0) {
        hxToken token;
        if (!src->ReadToken(&token)) return false;
        (isMat ? markerMat : markerStop) = FindGuiMaterial(token.Text());
        return true;
    }
    if (hxStr::CompareNoCase(keyword, "markerColor") == 0) {
        float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < 4; i++) {
            if (i > 0) {
                hxToken comma;
                // Commas between the components are optional: a token that is no comma is put back
                // to be read as the next number.
                if (src->ReadToken(&comma) && !(comma == ",")) src->UnreadToken(&comma);
            }
            c[i] = src->ParseFloat();
        }
        markerColor = hxVec4(c[0], c[1], c[2], c[3]);
        return true;
    }
    return hxWindow::ParseBuiltinKeyword(keyword, src);
}

// Reads a 32-bit count and then records of four 16-bit values. A null file, an unreadable count or
// a count of zero or less gives an empty result.
std::vector<hxMarkerWindow::StatRecord> hxMarkerWindow::ReadStats(hxFile* file) {
    std::vector<StatRecord> out;
    if (file == nullptr) return out;
    int32_t count = 0;
    if (file->ReadInt(count) != 4 || count <= 0) return out;
    // Only the whole records that follow count, whatever the count says.
    const int64_t remaining = int64_t{file->Length()} - int64_t{file->Tell()};
    const int64_t whole = std::max<int64_t>(remaining, 0) / 8;
    // The smallest of the three limits wins: a count of 100 with 20 bytes left gives 2 records.
    const int64_t n = std::min({int64_t{count}, whole, int64_t{MAX_STATS}});
    out.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) {
        StatRecord r{};
        for (int16_t& v : r) {
            // A failed read drops the record in progress and keeps the complete ones before it.
            if (file->ReadShort(v) != 2) return out;
            // Negative values become 0, so no curve drops below the bottom row of the picture.
            if (v < 0) v = 0;
        }
        out.push_back(r);
    }
    return out;
}

// Draws four curves over a fully transparent picture, each joining neighbouring records with a
// line. Fewer than two records leave the picture blank, which also keeps the division for step
// away from zero.
void hxMarkerWindow::PaintStats(const std::vector<StatRecord>& stats, std::vector<uint8_t>& image) {
    image.assign(static_cast<size_t>(IMAGE_WIDTH) * IMAGE_HEIGHT * 4, 0);
    if (stats.size() < 2) return;
    static const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    // Each factor scales one value to the height of the picture: 50 in the first column becomes 31
    // and in the second 25, with fractions cut off.
    const double factors[4] = {0.01 * 63.0, 0.008 * 63.0, (1.0 / 12.0) * 62.0, 0.01 * 63.0};
    // Spreads the records over columns 0 to 511; three records land on 0, 255 and 511.
    const float step = 511.0f / static_cast<float>(stats.size() - 1);
    for (size_t i = 0; i + 1 < stats.size(); i++) {
        const int x0 = static_cast<int>(static_cast<float>(i) * step);
        const int x1 = static_cast<int>(static_cast<float>(i + 1) * step);
        for (int c = 0; c < 4; c++) {
            const int y0 = static_cast<int>(stats[i][static_cast<size_t>(c)] * factors[c]);
            const int y1 = static_cast<int>(stats[i + 1][static_cast<size_t>(c)] * factors[c]);
            PlotLine(image, x0, y0, x1, y1, colours[c]);
        }
    }
}

hxStr hxMarkerWindow::TimeLabel(int time) {
    char text[32];
    // Times count 60 to the second and the label shows minutes and seconds, so 5400 becomes
    // "01:30".
    std::snprintf(text, sizeof(text), "%.2i:%.2i", time / 3600, (time / 60) % 60);
    return hxStr(text);
}

// Sets a variable of another window, searched from the desktop down. The entry can be a full or a
// simple window, and a missing window or variable is passed over silently, so a GUI may leave out
// the text or preview window.
void hxMarkerWindow::SetSibling(const char* window, const char* var, const char* value) {
    hxWindow* desktop = Desktop();
    hxChildEntry* entry = desktop != nullptr ? desktop->FindChild(window) : nullptr;
    if (entry == nullptr) return;
    hxWinVar* v = entry->win != nullptr ? entry->win->FindVariable(var, false)
                                        : (entry->simple != nullptr ? entry->simple->FindVariable(var) : nullptr);
    if (v != nullptr) v->SetText(value);
}

int hxMarkerWindow::LoadLength() const {
    const int length = gui != nullptr ? gui->State().GetInt("loadLength", "0") : 0;
    // Drawing divides by this length, so an absent or zero value becomes 1.
    return length == 0 ? 1 : length;
}

// Each activation starts over: markers, chosen time and statistics are cleared before the file
// named by "statData" is read. The preview pictures and the painted curves follow only when there
// are at least two records and a background.
void hxMarkerWindow::SetActive(bool activate, hxStr& commands) {
    hxWindow::SetActive(activate, commands);
    if (!activate) return;
    SetSibling("markerText", "text", "");
    markers.clear();
    currentMarker = currentTime = stopTime = -1;
    statData = gui != nullptr ? gui->State().GetString("statData", "") : "";
    numStats = 0;
    statValues.clear();
    if (statData.Length() > 0 && hxLib::fileService != nullptr) {
        if (hxFile* file = hxLib::fileService->OpenFileRead(statData.Text(), true, nullptr)) {
            statValues = ReadStats(file);
            hxLib::fileService->CloseFile(file);
        }
        numStats = static_cast<int>(statValues.size());
    }
    // Passing this test also means that the file service exists, since records can only have come
    // from it; the calls below rely on that.
    if (numStats <= 1 || background == nullptr) return;
    hxStr folder = statData;
    // The extension is cut to get the folder of previews, so "demos/run.stat" leads to
    // "demos/run". A dot followed by a slash belongs to a folder name and is kept.
    if (const char* dot = std::strrchr(folder.Text(), '.'); dot != nullptr && std::strchr(dot, '/') == nullptr) {
        hxStr cut;
        cut.AppendCounted(folder.Text(), static_cast<int32_t>(dot - folder.Text()));
        folder = cut;
    }
    if (hxFileNameList* list = hxLib::fileService->ListFiles(folder.Text(), ".tga", false, true, nullptr)) {
        for (int i = 0; i < list->GetNumFiles(); i++) {
            hxMarkerData m;
            m.matName = list->GetFile(i);
            m.mat = FindGuiMaterial(m.matName.Text());
            const char* base = std::strrchr(m.matName.Text(), '/');
            // The picture's file name is its time: "demos/run/1200.tga" marks 1200. A name that
            // does not start with a number gives 0.
            m.time = std::atoi(base != nullptr ? base + 1 : m.matName.Text());
            markers.push_back(m);
        }
        hxLib::fileService->FreeFileList(list);
    }
    std::vector<uint8_t> image;
    PaintStats(statValues, image);
    if (background->GetNumStages() > 0 && background->GetStage(0)->image != nullptr) {
        // Puts the curves into the image of the background's first stage, so they appear when the
        // background is drawn.
        background->GetStage(0)->image->UploadFrame(image.data(), IMAGE_WIDTH, IMAGE_HEIGHT);
    }
}

void hxMarkerWindow::ShowPreview(const hxMarkerData& m) {
    SetSibling("markerBackground", "background", m.matName.Text());
    SetSibling("markerBackground", "matcolor", "1 1 1 1");
    SetSibling("markerBackground", "text", "");
}

// Handles key presses only and does not pass them to the base class. The answer is a command for
// the caller, empty when nothing needs doing.
const char* hxMarkerWindow::ProcessEvent(const hxSysEvent* event, bool*) {
    if (event == nullptr || event->type != SE_KEY || event->value2 == 0 || gui == nullptr) return "";
    if (event->value == guikey::MOUSE1) {
        SetSibling("markerText", "text", "");
        const float cx = gui->CursorPosX();
        const float cy = gui->CursorPosY();
        // Markers get their rectangles when first drawn. The lowest index wins where two overlap.
        int hit = -1;
        for (size_t i = 0; i < markers.size() && hit < 0; i++) {
            if (markers[i].rect.Contains(cx, cy)) hit = static_cast<int>(i);
        }
        if (hit >= 0) {
            const hxMarkerData& m = markers[static_cast<size_t>(hit)];
            currentMarker = hit;
            gui->SetStateInteger("currentMarker", m.time);
            stopTime = m.time;
            ShowPreview(m);
        } else {
            currentMarker = -1;
            // A click beside the markers takes the time under the cursor, which DrawContents has
            // kept in currentTime.
            gui->SetStateInteger("currentMarker", currentTime);
            stopTime = currentTime;
            SetSibling("markerBackground", "matcolor", "0 0 0 0");
            SetSibling("markerBackground", "text", "No Preview");
        }
        const hxStr label = hxStr("Marker set at ") + TimeLabel(stopTime);
        SetSibling("markerText", "text", label.Text());
        SetSibling("markerText", "visible", "1");
        const float loaded = static_cast<float>(gui->State().GetInt("loadLength", "0")) * gui->State().GetFloat("loadPct", "0");
        // Compares the chosen time with the part already loaded: with a length of 6000 and a share
        // of 0.5, a stop at 4000 asks for the jump and one at 2000 returns nothing.
        return loaded < static_cast<float>(stopTime) ? "cmdDemoGotoMarker" : "";
    }
    if (event->value == guikey::MOUSE2) {
        // The right button removes the stop: -1 hides its picture, and the same value is published
        // before the command is returned.
        stopTime = -1;
        SetSibling("markerText", "text", "");
        gui->SetStateInteger("currentMarker", -1);
        return "cmdDemoGotoMarker";
    }
    if (event->value == guikey::SPACE) return "cmdDemoPauseFrame";
    return "";
}

// Shows the preview of the marker under the cursor. Away from them all it goes back to the chosen
// marker, or to the "No Preview" text when none is chosen.
const char* hxMarkerWindow::RoutePointerMove(float dx, float dy) {
    const char* answer = hxWindow::RoutePointerMove(dx, dy);
    if (gui == nullptr) return answer;
    for (const hxMarkerData& m : markers) {
        if (m.rect.Contains(gui->CursorPosX(), gui->CursorPosY())) {
            ShowPreview(m);
            return answer;
        }
    }
    if (currentMarker < 0 || static_cast<size_t>(currentMarker) >= markers.size()) {
        SetSibling("markerBackground", "matcolor", "0 0 0 0");
        SetSibling("markerBackground", "text", "No Preview");
    } else {
        ShowPreview(markers[static_cast<size_t>(currentMarker)]);
    }
    return answer;
}

void hxMarkerWindow::DrawContents(int, float x, float y) {
    if (dc == nullptr || gui == nullptr) return;
    const hxRectangle r(innerRect.x + x, innerRect.y + y, innerRect.w, innerRect.h);
    const float length = static_cast<float>(LoadLength());
    if (numStats > 1) {
        for (hxMarkerData& m : markers) {
            // A width of 0 means not placed yet. At time 3600 of 7200, in an area 400 wide
            // starting at 100, the left edge is 200 + 100 - 8 = 292, which centres the 16 wide
            // picture on its time. The result is kept for the hit tests.
            if (m.rect.w == 0.0f) {
                m.rect = hxRectangle(static_cast<float>(m.time) / length * r.w + r.x - 8.0f, r.y + r.h - 20.0f, 16.0f, 16.0f);
            }
            dc->DrawMaterial(m.rect.x, m.rect.y, m.rect.w, m.rect.h, markerMat, markerColor);
        }
    }
    const float cx = gui->CursorPosX();
    const float cy = gui->CursorPosY();
    if (r.w > 0.0f && hxRectangle(r.x, r.y + 10.0f, r.w, r.h).Contains(cx, cy)) {
        const float t = (cx - r.x) / r.w * length;
        // Turns the cursor's place on the line back into a time, limited before the conversion to
        // int. ProcessEvent uses this value for a click beside the markers, so it must be kept
        // even if the label is not wanted.
        currentTime = static_cast<int>(std::clamp(t, -1.0e9f, 1.0e9f));
        // Near the right edge the label moves to the left of the cursor so that its 40 units stay
        // inside.
        const float labelX = cx > r.x + r.w - 40.0f ? cx - 40.0f : cx;
        dc->DrawText(TimeLabel(currentTime).Text(), 0.25f, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f),
                     hxRectangle(labelX, cy - 15.0f, 40.0f, 20.0f), false, -1);
    }
    // A negative time means that no stop is set. The picture is 32 wide, and taking off 16 centres
    // it on its time.
    if (stopTime >= 0 && markerStop != nullptr) {
        dc->DrawMaterial(static_cast<float>(stopTime) / length * r.w - 16.0f + r.x, (r.h - 32.0f) * 0.5f + r.y, 32.0f, 32.0f,
                         markerStop, hxVec4(1.0f, 1.0f, 1.0f, 0.65f));
    }
}
