// hxMegaTexture: a very large texture kept on disk as a pyramid of 128 x 128 tiles in a ".mega"
// file, of which each level holds a window of 4 x 4 tiles around the viewer; and its builder,
// the "MakeMegaTexture" command.
#pragma once

#include <cstdint>

class hxCmdArgs;
class hxDrawVert;
class hxFile;
class hxImage;
class hxMegaTexture;

// A tile upload as the back end would make it: level, mip level, pixel position and side, and
// the RGBA pixels. Without a back end nobody listens.
struct hxMegaTileUpload {
    const hxMegaTexture* megaTexture = nullptr;
    int level = 0;
    int mip = 0;
    int x = 0;
    int y = 0;
    int size = 0;
    const uint8_t* pixels = nullptr;
};
using hxMegaTileUploadHook = void (*)(const hxMegaTileUpload& upload);
extern hxMegaTileUploadHook r_megaTileUploadHook;

struct hxTextureLevel {
    hxMegaTexture* owner = nullptr;
    int tileOffset = 0;
    int tilesWide = 0;
    int tilesHigh = 0;
    hxImage* image = nullptr;
    int tileMap[4][4][2] = {};
    float parms[4] = {};

    void UpdateForCenter(const float center[2]);
    void UpdateTile(int localX, int localY, int globalX, int globalY);
    void Invalidate();
};

// The surface whose vertices fix the texture mapping.
struct hxMegaSurface {
    const hxDrawVert* verts = nullptr;
    int numVerts = 0;
};

class hxMegaTexture {
public:
    static constexpr int MAX_LEVELS = 12;
    static constexpr int TILE_SIZE = 128;
    static constexpr int TILE_BYTES = TILE_SIZE * TILE_SIZE * 4;
    // Blocks of the file are one tile each; block 0 is the header.
    static constexpr int64_t BLOCK_BYTES = 65536;

    hxMegaTexture() = default;
    hxMegaTexture(const hxMegaTexture&) = delete;
    hxMegaTexture& operator=(const hxMegaTexture&) = delete;
    ~hxMegaTexture();

    bool InitFromMegaFile(const char* fileBase);
    void SetMappingForSurface(const hxMegaSurface* surface);
    void BindForViewOrigin(const float viewOrigin[3]);
    void SetViewOrigin(const float viewOrigin[3]);
    void Unbind();

    int NumLevels() const { return numLevels; }
    const hxTextureLevel& Level(int index) const { return levels[index]; }
    const float* Mapping(int axis) const { return localViewToTextureCenter[axis]; }
    // Tiles read from the file so far, for the tests and the statistics.
    int TilesRead() const { return tilesRead; }
    // What the last bind put on texture units 0-7 and in vertex-program parameters 0-8, as the
    // back end hands them to OpenGL.
    hxImage* BoundImage(int unit) const { return boundImages[unit]; }
    const float* BoundParm(int index) const { return boundParms[index]; }

    // The builder (MegaTextureBuilder.cpp).
    static void MakeMegaTexture_f(const hxCmdArgs& args);
    static void GenerateMegaMipMaps(const int32_t header[3], hxFile* out);
    static void GenerateMegaPreview(const char* fileName);

private:
    friend struct hxTextureLevel;

    hxFile* fileHandle = nullptr;
    const hxMegaSurface* currentTriMapping = nullptr;
    float currentViewOrigin[3] = {};
    float localViewToTextureCenter[2][4] = {};
    int numLevels = 0;
    hxTextureLevel levels[MAX_LEVELS];
    int32_t fileHeader[3] = {};
    int64_t fileLength = 0;
    int tilesRead = 0;
    hxImage* boundImages[8] = {};
    float boundParms[9][4] = {};
};

// The megaTextures-folder name of a file base: "megaTextures/" + base without extension + ext.
void R_MegaTextureFileName(const char* fileBase, const char* extension, char* out, int outSize);
