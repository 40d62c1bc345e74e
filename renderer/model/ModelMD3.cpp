// The MD3 model: the file is checked whole when it loads and kept as one block; each snapshot
// walks it by offsets and interpolates the positions of two frames.
#include "renderer/model/ModelLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderDefs.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// InitFromFile copies the file into fileImage, checks the header and then each surface in turn,
// and adds one entry to surfaceMaterials for each surface that passes. The later readers follow
// the same chain of surface sizes without checking offsets again, so they depend on those checks
// and on the image staying unchanged after the load. A refused table or index empties both
// containers, and snapshots then come out without surfaces. InstantiateDynamicModel blends two
// frames' positions into new triangles each time it is called.
constexpr int MD3_VERSION = 15;
constexpr int MD3_MAX_VERTS = 1000;
constexpr int MD3_MAX_TRIANGLES = 2000;
constexpr int HEADER_BYTES = 108;
constexpr int FRAME_BYTES = 56;
constexpr int TAG_BYTES = 112;
constexpr int SURFACE_BYTES = 108;
constexpr int SHADER_BYTES = 68;
constexpr int TRIANGLE_BYTES = 12;
constexpr int ST_BYTES = 8;
constexpr int XYZ_BYTES = 8;
// Positions are stored as 16-bit integers in 64ths of a unit, so 64 means 1.0 and a coordinate
// reaches from -512 to just under 512.
constexpr float XYZ_SCALE = 1.0f / 64.0f;

// Header fields, by byte offset.
constexpr int H_VERSION = 4, H_NUM_FRAMES = 76, H_NUM_TAGS = 80, H_NUM_SURFACES = 84, H_OFS_FRAMES = 92,
              H_OFS_TAGS = 96, H_OFS_SURFACES = 100, H_OFS_END = 104;
// Surface header fields, from the surface's start.
constexpr int S_NAME = 4, S_NUM_FRAMES = 72, S_NUM_SHADERS = 76, S_NUM_VERTS = 80, S_NUM_TRIANGLES = 84,
              S_OFS_TRIANGLES = 88, S_OFS_SHADERS = 92, S_OFS_ST = 96, S_OFS_XYZ = 100, S_OFS_END = 104;

hxCommon* Common() { return hxLib::commonService; }

// The file is little-endian; reading byte by byte puts it into host order on any host.
int32_t ReadInt(const uint8_t* p) {
    // Each byte is widened to unsigned first, because a top byte of 128 or more shifted by 24
    // would not fit a signed int. Four bytes of 0xFF give -1.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
float ReadFloat(const uint8_t* p) { return std::bit_cast<float>(ReadInt(p)); }
// The cast to int16_t brings back the sign: the bytes C0 FF make 0xFFC0, which is -64.
int16_t ReadShort(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// A shader parameter as a frame number: truncated, and NaN or out of range taken as 0 or the limit.
int FrameNumber(float value) {
    // NaN fails this comparison too, so it is sorted out here before the cast, which is undefined
    // for NaN and for values outside int.
    if (!(value > -2.0e9f)) return value != value ? 0 : -2000000000;
    if (value > 2.0e9f) return 2000000000;
    return static_cast<int>(value);
}

// Hands the file buffer back on every way out of InitFromFile, the early returns included.
struct FileBuffer {
    void* data = nullptr;
    ~FileBuffer() {
        if (data != nullptr && hxLib::fileService != nullptr) hxLib::fileService->FreeFile(data);
    }
};

// True when [offset, offset + count x size) lies inside [0, limit).
bool Inside(int64_t offset, int64_t count, int64_t size, int64_t limit) {
    // The limit is exclusive: two records of 56 bytes at offset 108 end at 220 and fit a limit of
    // 220, but not 219. An empty table may start at the limit itself.
    return offset >= 0 && count >= 0 && offset + count * size <= limit;
}

}  // namespace

void hxRenderModelMD3::InitFromFile(const char* fileName) {
    name = fileName;
    FileBuffer file;
    const int length = hxLib::fileService != nullptr ? hxLib::fileService->ReadFile(fileName, &file.data, &timeStamp) : -1;
    // An absent or empty file returns without a message and leaves fileImage as it was.
    if (length <= 0 || file.data == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(file.data);
    if (length < HEADER_BYTES) {
        Common()->DeveloperWarning("InitFromFile: %s is damaged", fileName);
        return;
    }
    const int version = ReadInt(bytes + H_VERSION);
    if (version != MD3_VERSION) {
        Common()->DeveloperWarning("InitFromFile: %s has wrong version (%i should be %i)", fileName, version, MD3_VERSION);
        return;
    }
    const int ofsEnd = ReadInt(bytes + H_OFS_END);
    if (ofsEnd < HEADER_BYTES || ofsEnd > length) {
        Common()->DeveloperWarning("InitFromFile: %s is damaged", fileName);
        return;
    }
    dataSize += ofsEnd;
    // Only the bytes up to the header's end offset are kept, and the table checks below measure
    // against that size. The copy is also writable, which the name clean-up needs.
    fileImage.assign(bytes, bytes + ofsEnd);
    surfaceMaterials.clear();
    uint8_t* image = fileImage.data();
    const int numFrames = ReadInt(image + H_NUM_FRAMES);
    // The image stays loaded on this path, but surfaceMaterials is empty, so snapshots have no
    // surfaces and GetBounds falls back to its fixed box.
    if (numFrames < 1) {
        Common()->DeveloperWarning("InitFromFile: %s has no frames", fileName);
        return;
    }
    // Every table the snapshots read must lie inside the image; a file whose offsets or counts
    // point outside it is refused whole.
    auto damaged = [&]() {
        // Both are emptied together, because the readers use the size of surfaceMaterials to
        // decide how far to walk the image.
        fileImage.clear();
        surfaceMaterials.clear();
        Common()->DeveloperWarning("InitFromFile: %s is damaged", fileName);
    };
    const int numTags = ReadInt(image + H_NUM_TAGS);
    const int numSurfaces = ReadInt(image + H_NUM_SURFACES);
    // Tags are stored per frame, so their table holds numFrames * numTags records; a negative tag
    // count fails the check as well.
    if (!Inside(ReadInt(image + H_OFS_FRAMES), numFrames, FRAME_BYTES, ofsEnd) ||
        !Inside(ReadInt(image + H_OFS_TAGS), int64_t(numFrames) * numTags, TAG_BYTES, ofsEnd) || numSurfaces < 0) {
        return damaged();
    }
    int64_t start = ReadInt(image + H_OFS_SURFACES);
    for (int s = 0; s < numSurfaces; s++) {
        // The surface header must lie inside the image before its counts and offsets are read.
        if (!Inside(start, 1, SURFACE_BYTES, ofsEnd)) return damaged();
        uint8_t* surface = image + start;
        const int verts = ReadInt(surface + S_NUM_VERTS);
        const int triangles = ReadInt(surface + S_NUM_TRIANGLES);
        if (verts > MD3_MAX_VERTS) {
            // Emptied before the error is raised, so no half-checked image is left whether or not
            // Error comes back.
            fileImage.clear();
            surfaceMaterials.clear();
            Common()->Error("InitFromFile: %s has more than %i verts on a surface (%i)", fileName, MD3_MAX_VERTS, verts);
            return;
        }
        // Multiplied in 64 bits, as a damaged count could overflow an int. Past this test
        // triangles * 3 is at most 6000.
        if (int64_t(triangles) * 3 > MD3_MAX_TRIANGLES * 3) {
            fileImage.clear();
            surfaceMaterials.clear();
            Common()->Error("InitFromFile: %s has more than %i triangles on a surface (%i)", fileName,
                            MD3_MAX_TRIANGLES, triangles);
            return;
        }
        const int frames = ReadInt(surface + S_NUM_FRAMES);
        const int shaders = ReadInt(surface + S_NUM_SHADERS);
        const int64_t size = ReadInt(surface + S_OFS_END);
        // Tables must end inside their own surface as well as inside the image. Their offsets
        // count from the surface's start, so start is added before each check.
        const int64_t limit = std::min<int64_t>(ofsEnd, start + size);
        // A size of zero or less is refused because the walk moves on by it and would stay in
        // place or run backwards. Zero frames are allowed; snapshots skip such a surface.
        if (verts < 0 || triangles < 0 || frames < 0 || size <= 0 ||
            !Inside(start + ReadInt(surface + S_OFS_TRIANGLES), triangles, TRIANGLE_BYTES, limit) ||
            !Inside(start + ReadInt(surface + S_OFS_SHADERS), shaders, SHADER_BYTES, limit) ||
            !Inside(start + ReadInt(surface + S_OFS_ST), verts, ST_BYTES, limit) ||
            !Inside(start + ReadInt(surface + S_OFS_XYZ), int64_t(frames) * verts, XYZ_BYTES, limit)) {
            return damaged();
        }
        const uint8_t* tris = surface + ReadInt(surface + S_OFS_TRIANGLES);
        for (int i = 0; i < triangles * 3; i++) {
            const int index = ReadInt(tris + 4 * i);
            // Snapshots copy the indexes unchecked, so each must name an existing vertex: with 4
            // vertices, only 0 to 3 pass.
            if (index < 0 || index >= verts) return damaged();
        }
        std::memset(surface, 0, 4);
        // The name in lower case, a two-character ending that begins with '_' cut (head_1 is head).
        char* surfaceName = reinterpret_cast<char*>(surface + S_NAME);
        // Forces an end to the name, so that the loop and strlen below cannot run on into the
        // fields after it.
        surfaceName[63] = '\0';
        for (char* c = surfaceName; *c != '\0'; c++) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        const size_t nameLength = std::strlen(surfaceName);
        // A name of two characters or fewer is kept, so "_1" stays whole. "head_10" stays too,
        // since its '_' is third from the end.
        if (nameLength > 2 && surfaceName[nameLength - 2] == '_') surfaceName[nameLength - 2] = '\0';
        std::vector<const hxMaterial*> materials;
        const uint8_t* shader = surface + ReadInt(surface + S_OFS_SHADERS);
        for (int k = 0; k < shaders; k++, shader += SHADER_BYTES) {
            // One byte longer than the stored name and zeroed, so a name that fills all 64 bytes
            // still ends.
            char shaderName[65] = {};
            std::memcpy(shaderName, shader, 64);
            // A null is stored when there is no declManager, which keeps one entry per shader
            // record; the snapshot turns it into the default material.
            materials.push_back(declManager != nullptr ? declManager->FindMaterial(shaderName, true) : nullptr);
        }
        // Added only once the surface has passed its checks, so entry s belongs to surface s of
        // the file.
        surfaceMaterials.push_back(std::move(materials));
        start += size;
    }
}

hxStr hxRenderModelMD3::SurfaceName(int surface) const {
    if (fileImage.empty() || surface < 0 || surface >= static_cast<int>(surfaceMaterials.size())) return hxStr();
    int64_t start = ReadInt(fileImage.data() + H_OFS_SURFACES);
    // Surfaces differ in size, so the walk adds up the sizes of those before: surface 2 starts
    // after surfaces 0 and 1. A number out of range has already returned an empty string.
    for (int s = 0; s < surface; s++) start += ReadInt(fileImage.data() + start + S_OFS_END);
    return hxStr(reinterpret_cast<const char*>(fileImage.data() + start + S_NAME));
}

hxBounds hxRenderModelMD3::GetBounds(const hxRenderEntityParms* renderEntity) const {
    // The first frame's box, whatever frame the entity shows.
    if (renderEntity == nullptr || fileImage.empty() || ReadInt(fileImage.data() + H_NUM_FRAMES) < 1)
        return hxBounds(hxVec3(-10, -10, -10), hxVec3(10, 10, 10));
    const uint8_t* frame = fileImage.data() + ReadInt(fileImage.data() + H_OFS_FRAMES);
    hxBounds b;
    b.Clear();
    // A frame record begins with two opposite corners of its box, three floats each, at bytes 0
    // and 12.
    b.AddPoint(hxVec3(ReadFloat(frame), ReadFloat(frame + 4), ReadFloat(frame + 8)));
    b.AddPoint(hxVec3(ReadFloat(frame + 12), ReadFloat(frame + 16), ReadFloat(frame + 20)));
    return b;
}

hxRenderModel* hxRenderModelMD3::InstantiateDynamicModel(const hxRenderEntityParms* renderEntity, const hxViewDef*,
                                                         hxRenderModel* cachedModel, int) {
    // The old snapshot is freed first and nothing of it is reused; the caller must not touch it
    // again, even after a null result.
    delete cachedModel;
    hxRenderModelStatic* snapshot = R_NewStaticModel();
    if (snapshot == nullptr) return nullptr;
    snapshot->StartEmpty("_MD3_Snapshot_");
    snapshot->bounds.Clear();
    // Returns a snapshot without surfaces rather than null when no usable file is loaded.
    if (fileImage.empty() || surfaceMaterials.empty()) return snapshot;
    const float* parms = renderEntity != nullptr ? renderEntity->shaderParms : nullptr;
    const int frame = parms != nullptr ? FrameNumber(parms[8]) : 0;
    const int previous = parms != nullptr ? FrameNumber(parms[9]) : 0;
    const float backLerp = parms != nullptr ? parms[10] : 0.0f;
    // The scale is folded into both weights. With a back-lerp of 0.25, stored values of 640 now
    // and 320 before give 7.5 + 1.25 = 8.75 units.
    const float newScale = (1.0f - backLerp) * XYZ_SCALE;
    const float oldScale = backLerp * XYZ_SCALE;

    const uint8_t* image = fileImage.data();
    int64_t start = ReadInt(image + H_OFS_SURFACES);
    for (size_t s = 0; s < surfaceMaterials.size(); s++) {
        const uint8_t* surface = image + start;
        // Moved on before the frame test below, so a skipped surface does not hold up the walk.
        start += ReadInt(surface + S_OFS_END);
        const int frames = ReadInt(surface + S_NUM_FRAMES);
        const int verts = ReadInt(surface + S_NUM_VERTS);
        const int indexes = ReadInt(surface + S_NUM_TRIANGLES) * 3;
        // Frames outside the surface's are clamped to its first or last.
        if (frames < 1) continue;
        // Clamped per surface, as each has its own frame count: with 10 frames, 12 becomes 9 and
        // -1 becomes 0.
        const int f = std::clamp(frame, 0, frames - 1);
        const int p = std::clamp(previous, 0, frames - 1);
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, verts);
        R_AllocSurfaceIndices(tri, indexes);
        tri->bounds.Clear();
        const uint8_t* xyz = surface + ReadInt(surface + S_OFS_XYZ);
        const uint8_t* st = surface + ReadInt(surface + S_OFS_ST);
        // Each frame stores all the surface's positions in one run, so frame 2 of a surface with
        // 100 vertices starts 2 * 100 * 8 = 1600 bytes in.
        const uint8_t* now = xyz + int64_t(f) * verts * XYZ_BYTES;
        const uint8_t* before = xyz + int64_t(p) * verts * XYZ_BYTES;
        tri->numVerts = 0;
        for (int j = 0; j < verts; j++) {
            hxDrawVert& v = tri->verts[j];
            // Vertex fields not filled in below stay zero.
            std::memset(static_cast<void*>(&v), 0, sizeof(hxDrawVert));
            for (int a = 0; a < 3; a++) {
                // Three 16-bit coordinates come from each 8-byte record; its last two bytes are
                // not read.
                float value = newScale * ReadShort(now + j * XYZ_BYTES + 2 * a);
                // Without a back-lerp the previous frame is not read at all.
                if (backLerp != 0.0f) value += oldScale * ReadShort(before + j * XYZ_BYTES + 2 * a);
                v.position[a] = value;
            }
            v.texCoords.Set(ReadFloat(st + j * ST_BYTES), ReadFloat(st + j * ST_BYTES + 4));
            tri->numVerts++;
        }
        const uint8_t* tris = surface + ReadInt(surface + S_OFS_TRIANGLES);
        for (int i = 0; i < indexes; i++) tri->indexes[i] = ReadInt(tris + 4 * i);
        tri->numIndexes = indexes;
        // Needs the finished positions, so it comes after the vertex loop.
        R_ComputeSurfaceBounds(tri);
        hxModelSurface out;
        out.surfaceId = 0;
        // Of a surface's shader records only the first is drawn with; a surface without one, or
        // with a null there, gets the default material.
        out.material = !surfaceMaterials[s].empty() && surfaceMaterials[s][0] != nullptr ? surfaceMaterials[s][0]
                                                                                         : R_DefaultMaterial();
        out.geometry = tri;
        snapshot->AppendSurface(out);
    }
    return snapshot;
}
