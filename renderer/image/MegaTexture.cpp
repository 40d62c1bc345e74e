// hxMegaTexture: the ".mega" header and its levels, the texture axes of a surface, the window of
// tiles each level keeps around the viewer, and the tile reads with their mip levels.
#include "renderer/image/MegaTexture.h"

#include "baselib/Lib.h"
#include "baselib/geometry/DrawVert.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/image/ImageManager.h"

#include <cmath>
#include <cstring>
#include <vector>

// Opens a tile pyramid on disk and keeps, for each of its levels, a 4 x 4 window of tiles that
// follows the viewer. InitFromMegaFile must succeed first: it checks the header and lays out the
// level table that the rest walks up to numLevels. SetMappingForSurface then derives two plane
// equations from a surface, and SetViewOrigin uses them to turn the viewer's position into a
// texture centre for the levels. A level works out which slots changed, reads those tiles through
// the owner's file handle and hands the pixels, with their mip levels, to the upload hook.
// BindForViewOrigin runs this update before it records images and parameters.
hxCVar r_megaTextureLevel("r_megaTextureLevel", "0", CVF_RENDERER | CVF_INTEGER, "draw only a specific level");
hxCVar r_showMegaTexture("r_showMegaTexture", "0", CVF_RENDERER | CVF_BOOL, "display all the level images");
hxCVar r_showMegaTextureLabels("r_showMegaTextureLabels", "0", CVF_RENDERER | CVF_BOOL,
                               "draw colored blocks in each tile");
hxCVar r_skipMegaTexture("r_skipMegaTexture", "0", CVF_RENDERER | CVF_INTEGER, "only use the lowest level image");
hxCVar r_terrainScale("r_terrainScale", "3", CVF_RENDERER | CVF_INTEGER, "vertically scale USGS data");

hxMegaTileUploadHook r_megaTileUploadHook = nullptr;

namespace {

// Marks a slot that holds no tile. Tiles inside a level count from 0, so the equality test in
// UpdateTile cannot take this value for one of them.
constexpr int kInvalidTile = -99999;
// Stored as the view origin after loading, so that the first real position differs from it and
// SetViewOrigin does its update.
constexpr float kNoOrigin = -100000000.0f;

const uint8_t levelColours[7][4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255},   {255, 255, 0, 255}, {0, 0, 255, 255},
    {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255},
};

int32_t ReadLe32(const uint8_t* p) {
    // Built from single bytes, so the result does not depend on the host's byte order; the
    // unsigned casts keep a top byte of 128 or more from being shifted into the sign bit of an
    // int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The level number is the last "_%i" of the image's name.
void R_MegaTextureLevelImage(hxImage* image) {
    const char* name = image->name.Text();
    const char* underscore = std::strrchr(name, '_');
    // The last underscore is taken because the file base may contain some itself: "MEGA_a_b_3"
    // gives level 3.
    const int level = underscore != nullptr ? std::atoi(underscore + 1) : 0;
    // Levels past the seven colours are grey.
    static const uint8_t grey[4] = {128, 128, 128, 255};
    const uint8_t* colour = level >= 0 && level < 7 ? levelColours[level] : grey;
    // 512 pixels a side is the window of 4 tiles of 128 pixels.
    std::vector<uint8_t> pixels(512u * 512u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], colour, 4);
    image->UploadPixels(pixels.data(), 512, 512, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY, 0);
}

// Seeks to a 64-bit offset through the file's 32-bit seek, in steps from the start.
bool SeekFromStart(hxFile* file, int64_t offset) {
    if (file->Seek(0, FS_SEEK_SET) != 0) return false;
    while (offset > 0) {
        // Steps of at most 1 GiB fit the 32-bit seek: an offset of 2.5 GiB is reached in two full
        // steps and one of half a GiB.
        const int32_t step = offset > 0x40000000 ? 0x40000000 : static_cast<int32_t>(offset);
        if (file->Seek(step, FS_SEEK_CUR) != 0) return false;
        offset -= step;
    }
    return true;
}

// The pixels still belong to the caller, and UpdateTile overwrites them for the next mip level, so
// a hook must use or copy them before it returns.
void Upload(const hxMegaTexture* owner, int level, int mip, int x, int y, int size, const uint8_t* pixels) {
    if (r_megaTileUploadHook == nullptr) return;
    hxMegaTileUpload upload;
    upload.megaTexture = owner;
    upload.level = level;
    upload.mip = mip;
    upload.x = x;
    upload.y = y;
    upload.size = size;
    upload.pixels = pixels;
    r_megaTileUploadHook(upload);
}

}  // namespace

void R_MegaTextureFileName(const char* fileBase, const char* extension, char* out, int outSize) {
    hxStr name = "megaTextures/";
    name.AppendText(fileBase);
    // The old extension goes before the new one is added, so "land" and "land.tga" both give
    // "megaTextures/land.mega" for ".mega".
    name.RemoveExtension();
    name.AppendText(extension);
    hxStr::snPrintf(out, outSize, "%s", name.Text());
}

hxMegaTexture::~hxMegaTexture() {
    if (fileHandle != nullptr && hxLib::fileService != nullptr) hxLib::fileService->CloseFile(fileHandle);
    fileHandle = nullptr;
}

bool hxMegaTexture::InitFromMegaFile(const char* fileBase) {
    char name[512];
    R_MegaTextureFileName(fileBase, ".mega", name, sizeof(name));
    fileHandle = hxLib::fileService != nullptr ? hxLib::fileService->OpenFileRead(name, true, nullptr) : nullptr;
    if (fileHandle == nullptr) {
        hxLib::commonService->Printf("hxMegaTexture: failed to open %s\n", name);
        return false;
    }
    fileLength = fileHandle->Length();
    // Three little-endian int32 values, read as bytes.
    uint8_t header[12] = {};
    const int got = fileHandle->Read(header, 12);
    // A short read turns the whole header into zeros, which the range check below then refuses.
    for (int i = 0; i < 3; i++) fileHeader[i] = got == 12 ? ReadLe32(header + 4 * i) : 0;

    // More than 12 levels (over 8192 tiles a side) would pass the end of the level table.
    auto levelsNeeded = [](int64_t w, int64_t h) {
        // Counts with the same halving as the loop that fills the table, so the two must stay in
        // step. 64 x 64 tiles pass through 64, 32, 16, 8 and 4, which is 5 levels. The 64-bit
        // arguments keep w + 1 from overflowing on a huge header value.
        int n = 1;
        while (w > 4 || h > 4) {
            w = (w + 1) >> 1;
            h = (h + 1) >> 1;
            n++;
        }
        return n;
    };
    if (fileHeader[0] < 64 || fileHeader[1] < 1 || fileHeader[2] < 1 ||
        levelsNeeded(fileHeader[1], fileHeader[2]) > MAX_LEVELS) {
        hxLib::commonService->Printf("hxMegaTexture: bad header on %s\n", name);
        hxLib::fileService->CloseFile(fileHandle);
        fileHandle = nullptr;
        return false;
    }

    currentTriMapping = nullptr;
    numLevels = 0;
    for (hxTextureLevel& level : levels) level = hxTextureLevel{};
    // Counted in blocks, not bytes, and starting after the header block. With 16 x 8 tiles, level
    // 0 starts at block 1, level 1 (8 x 4) at 1 + 128 = 129 and level 2 (4 x 2) at 129 + 32 = 161.
    int64_t tileOffset = 1;
    int w = fileHeader[1];
    int h = fileHeader[2];
    const bool images = imageManager != nullptr && imageManager->DefaultImage() != nullptr;
    for (;;) {
        hxTextureLevel& level = levels[numLevels];
        level.owner = this;
        level.tileOffset = static_cast<int>(tileOffset);
        level.tilesWide = w;
        level.tilesHigh = h;
        level.parms[0] = -1.0f;
        level.parms[1] = 0.0f;
        level.parms[2] = 0.0f;
        // The level's width measured in windows of 4 tiles: 16 tiles give 4. UpdateForCenter
        // multiplies the texture centre by it.
        level.parms[3] = static_cast<float>(w) * 0.25f;
        // The reset above left the tile map at zeros, which would read as tile (0, 0) already
        // being in slot (0, 0), and that tile would not be loaded.
        level.Invalidate();
        tileOffset += static_cast<int64_t>(w) * h;
        if (images) {
            char imageName[600];
            hxStr::snPrintf(imageName, sizeof(imageName), "MEGA_%s_%i", fileBase, numLevels);
            level.image = imageManager->ImageFromGenerator(imageName, R_MegaTextureLevelImage);
        }
        numLevels++;
        // A level of at most 4 x 4 tiles fits its window whole, so no smaller one is needed.
        if (w <= 4 && h <= 4) break;
        w = (w + 1) >> 1;
        h = (h + 1) >> 1;
    }
    for (float& v : currentViewOrigin) v = kNoOrigin;
    return true;
}

void hxMegaTexture::SetMappingForSurface(const hxMegaSurface* surface) {
    // Surfaces are told apart by address alone: vertices changed in place under the same pointer
    // do not renew the mapping.
    if (surface == currentTriMapping) return;
    currentTriMapping = surface;
    if (surface == nullptr || surface->verts == nullptr) return;

    // Looks for the vertices nearest three corners of the texture square: low s and t, high s with
    // low t, and low s with high t. Each search starts at the opposite corner, and ties go to the
    // later vertex.
    hxDrawVert origin{};
    hxDrawVert axisS{};
    hxDrawVert axisT{};
    origin.texCoords = hxVec2(1.0f, 1.0f);
    axisS.texCoords = hxVec2(0.0f, 1.0f);
    axisT.texCoords = hxVec2(1.0f, 0.0f);
    for (int i = 0; i < surface->numVerts; i++) {
        const hxDrawVert& v = surface->verts[i];
        const float s = v.texCoords.x;
        const float t = v.texCoords.y;
        if (s <= origin.texCoords.x && t <= origin.texCoords.y) origin = v;
        if (s >= axisS.texCoords.x && t <= axisS.texCoords.y) axisS = v;
        if (s <= axisT.texCoords.x && t >= axisT.texCoords.y) axisT = v;
    }
    for (int i = 0; i < 2; i++) {
        const hxDrawVert& axis = i == 0 ? axisS : axisT;
        hxVec3 dir = axis.position - origin.position;
        const float lengthSqr = dir.LengthSqr();
        const float delta = axis.texCoords[i] - origin.texCoords[i];
        // A zero-length axis maps every point to the origin's coordinate.
        const float scale = lengthSqr > 0.0f ? delta / lengthSqr : 0.0f;
        // Dividing by the squared length makes the dot product with dir give the change in texture
        // coordinate. For an axis 1000 units along x over which s runs from 0 to 1, dir becomes
        // (0.001, 0, 0); with the origin at x = 200 the constant is -0.2, so x = 700 maps to 0.5.
        dir *= scale;
        localViewToTextureCenter[i][0] = dir.x;
        localViewToTextureCenter[i][1] = dir.y;
        localViewToTextureCenter[i][2] = dir.z;
        localViewToTextureCenter[i][3] = -((origin.position * dir) - origin.texCoords[i]);
    }
}

void hxMegaTexture::SetViewOrigin(const float v[3]) {
    if (r_showMegaTextureLabels.IsModified()) {
        r_showMegaTextureLabels.ClearModified();
        // Moved off the new position on purpose, so that the equality test below does not return
        // early and the emptied levels are filled again, with or without labels.
        currentViewOrigin[0] = v[0] + 0.1f;
        for (int i = 0; i < numLevels; i++) levels[i].Invalidate();
    }
    if (v[0] == currentViewOrigin[0] && v[1] == currentViewOrigin[1] && v[2] == currentViewOrigin[2]) return;
    // Tested before the origin is stored, so a move made while skipping is still seen as a move
    // once the variable is back at 0.
    if (r_skipMegaTexture.IntegerValue() != 0) return;
    for (int i = 0; i < 3; i++) currentViewOrigin[i] = v[i];
    float center[2];
    for (int i = 0; i < 2; i++) {
        const float* l = localViewToTextureCenter[i];
        center[i] = v[0] * l[0] + v[1] * l[1] + v[2] * l[2] + l[3];
    }
    for (int i = 0; i < numLevels; i++) levels[i].UpdateForCenter(center);
}

void hxMegaTexture::BindForViewOrigin(const float v[3]) {
    SetViewOrigin(v);
    auto setParm = [this](int index, float a, float b, float c, float d) {
        boundParms[index][0] = a;
        boundParms[index][1] = b;
        boundParms[index][2] = c;
        boundParms[index][3] = d;
    };
    // Without OpenGL the units are bound in name only: the images' own bind records the use.
    auto bind = [this](int unit, hxImage* image) {
        boundImages[unit] = image;
        if (image != nullptr) image->BindTexture();
    };
    bind(0, imageManager != nullptr ? imageManager->BorderClampImage() : nullptr);
    for (int i = 0; i < 7; i++) {
        if (i < numLevels) {
            // Levels go on in reverse, coarsest first: with 3 levels, unit 1 gets level 2 and unit
            // 3 gets level 0, while units 4 to 7 take the white filler. The parameter index is one
            // below the unit's.
            const hxTextureLevel& level = levels[numLevels - 1 - i];
            hxImage* image = level.image;
            if (r_showMegaTexture.BoolValue() && imageManager != nullptr) {
                image = (i & 1) == 0 ? imageManager->WhiteImage() : imageManager->BlackImage();
            }
            bind(i + 1, image);
            setParm(i, level.parms[0], level.parms[1], level.parms[2], level.parms[3]);
        } else {
            bind(i + 1, imageManager != nullptr ? imageManager->WhiteImage() : nullptr);
            setParm(i, -2.0f, -2.0f, 0.0f, 1.0f);
        }
    }
    setParm(7, 0.0f, 0.0f, 0.0f, 1.0f);
    setParm(8, 1.0f, 1.0f, static_cast<float>(r_terrainScale.IntegerValue()), 1.0f);
}

void hxMegaTexture::Unbind() {
    if (imageManager == nullptr) return;
    for (int i = 1; i <= numLevels; i++) imageManager->UnbindCurrentTexture();
}

// ---- one level ----

void hxTextureLevel::Invalidate() {
    for (auto& column : tileMap) {
        for (auto& slot : column) slot[0] = slot[1] = kInvalidTile;
    }
}

// Places the window so that the centre falls in its middle, then maps it onto the slots by the low
// two bits of the tile coordinates. A tile therefore keeps its slot while the window slides, and a
// move by one tile reloads one row or column of 4 instead of 16.
void hxTextureLevel::UpdateForCenter(const float center[2]) {
    int global[2] = {0, 0};
    int local[2] = {0, 0};
    if (tilesWide <= 4 && tilesHigh <= 4) {
        // The window holds the whole level, so it stays at tile (0, 0) and its tiles are loaded
        // only once unless invalidated.
        parms[0] = parms[1] = parms[3] = 0.25f;
    } else {
        for (int i = 0; i < 2; i++) {
            // Half a window is taken off to get from the centre to the first tile, and the last
            // 0.5 rounds. At 16 tiles wide and a centre of 0.5 this is (2 - 0.5) * 4 + 0.5 = 6.5,
            // so the window covers tiles 6 to 9.
            const float f = (center[i] * parms[3] - 0.5f) * 4.0f + 0.5f;
            // Truncated toward zero and held well inside the int range.
            const float held = std::isnan(f) ? 0.0f : f > 1e9f ? 1e9f : f < -1e9f ? -1e9f : f;
            global[i] = static_cast<int>(held);
            // The mask gives 0 to 3 for negative tiles too, as -1 & 3 is 3; the % operator would
            // give a negative slot.
            local[i] = global[i] & 3;
            parms[i] = static_cast<float>(-global[i]) * 0.25f;
        }
    }
    if (image != nullptr) image->BindTexture();
    for (int x = 0; x < 4; x++) {
        for (int y = 0; y < 4; y++) {
            // With the window at tile 6 the local start is 2, so slots 0, 1, 2 and 3 take tiles 8,
            // 9, 6 and 7.
            UpdateTile(x, y, global[0] + ((x - local[0]) & 3), global[1] + ((y - local[1]) & 3));
        }
    }
}

void hxTextureLevel::UpdateTile(int localX, int localY, int globalX, int globalY) {
    if (tileMap[localX][localY][0] == globalX && tileMap[localX][localY][1] == globalY) return;
    if ((globalX & 3) != localX || (globalY & 3) != localY) {
        hxLib::commonService->Error("hxTextureLevel::UpdateTile: bad coordinate mod");
        return;
    }
    // Recorded before the read, so a tile that could not be read is not tried again until its slot
    // changes or is invalidated.
    tileMap[localX][localY][0] = globalX;
    tileMap[localX][localY][1] = globalY;

    // A window near the edge reaches past the level; tiles out there are uploaded as zeros, alpha
    // included.
    std::vector<uint8_t> data(hxMegaTexture::TILE_BYTES, 0);
    if (globalX >= 0 && globalX < tilesWide && globalY >= 0 && globalY < tilesHigh && owner->fileHandle != nullptr) {
        std::memset(data.data(), 0x80, data.size());
        // Tiles lie row by row: in a level 8 wide that starts at block 129, tile (3, 2) is block
        // 129 + 16 + 3 = 148.
        const int64_t block = static_cast<int64_t>(tileOffset) + static_cast<int64_t>(globalY) * tilesWide + globalX;
        const int64_t offset = block * hxMegaTexture::BLOCK_BYTES;
        // Only what the file holds is read; the rest of the tile stays grey.
        const int64_t available = owner->fileLength - offset;
        if (available > 0 && SeekFromStart(owner->fileHandle, offset)) {
            const int want = available < hxMegaTexture::TILE_BYTES ? static_cast<int>(available) : hxMegaTexture::TILE_BYTES;
            owner->fileHandle->Read(data.data(), want);
        }
        owner->tilesRead++;
    }
    // Drawn before the mip levels are made, so the mark shows in them as well. Its colour tells
    // the slot, not the tile: slot 3 gives 191.
    if (r_showMegaTextureLabels.BoolValue()) {
        for (int y = 60; y < 68; y++) {
            for (int x = 60; x < 68; x++) {
                uint8_t* p = &data[(static_cast<size_t>(y) * hxMegaTexture::TILE_SIZE + x) * 4u];
                p[0] = static_cast<uint8_t>(localX * 255 / 4);
                p[1] = static_cast<uint8_t>(localY * 255 / 4);
                p[2] = 0;
                p[3] = 0;
            }
        }
    }
    // The level number is the position in the owner's table, so this works only on an element of
    // that array, not on a copy.
    const int level = static_cast<int>(this - owner->levels);
    int size = hxMegaTexture::TILE_SIZE;
    Upload(owner, level, 0, localX * size, localY * size, size, data.data());
    // Seven halvings take 128 down to 1. The upload position shrinks with the size: slot 3 starts
    // at pixel 384 in mip 0 and at 192 in mip 1.
    for (int mip = 1; mip < 8; mip++) {
        // A 2 x 2 box filter in place: each output row is read from two input rows further on.
        const int half = size / 2;
        for (int y = 0; y < half; y++) {
            for (int x = 0; x < half; x++) {
                for (int c = 0; c < 4; c++) {
                    const uint8_t* in = &data[(static_cast<size_t>(2 * y) * size + 2 * x) * 4u + c];
                    const int sum = in[0] + in[4] + in[size * 4] + in[size * 4 + 4];
                    data[(static_cast<size_t>(y) * half + x) * 4u + c] = static_cast<uint8_t>(sum >> 2);
                }
            }
        }
        size = half;
        Upload(owner, level, mip, localX * size, localY * size, size, data.data());
    }
}
