// The LightWave object reader: an IFF "LWO2" or "LWOB" file into one in-memory object with its
// layers, tags, surfaces, clips and envelopes, plus the normals and references a mesh builder needs.
#pragma once

#include "baselib/math/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class hxRenderModelStatic;

// Four ASCII bytes compared as one big-endian number.
constexpr uint32_t LwoId(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// Strings read from the file: an empty one stands for the file's "no string".
struct hxLwoPlugin {
    std::string ordinal;
    std::string name;
    int flags = 0;
    std::vector<uint8_t> data;
};

struct hxLwoKey {
    float time = 0.0f;
    float value = 0.0f;
    uint32_t shape = 0;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    float params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct hxLwoEnvelope {
    int index = 0;
    int type = 0;
    std::string name;
    int preBehavior = 0;
    int postBehavior = 0;
    std::vector<hxLwoKey> keys;   // sorted by time, equal times in file order
    std::vector<hxLwoPlugin> channelFilters;
};

struct hxLwoClip {
    uint32_t index = 0;
    uint32_t type = 0;
    // Source fields; which hold depends on the type.
    std::string name;         // STIL, ANIM, STCC file name; XREF string
    std::string prefix;       // ISEQ
    std::string suffix;       // ISEQ
    std::string serverName;   // ANIM
    std::vector<uint8_t> serverData;
    int digits = 0, sequenceFlags = 0, sequenceOffset = 0, start = 0, end = 0;
    uint32_t referenceIndex = 0;   // XREF
    int low = 0, high = 0;         // STCC
    float startTime = 0.0f, duration = 0.0f, frameRate = 0.0f;
    float contrast = 1.0f, brightness = 1.0f, saturation = 1.0f, hue = 0.0f, gamma = 1.0f;
    int contrastEnvelope = 0, brightnessEnvelope = 0, saturationEnvelope = 0, hueEnvelope = 0, gammaEnvelope = 0;
    int negative = 0;
    std::vector<hxLwoPlugin> imageFilters;
    std::vector<hxLwoPlugin> pixelFilters;
};

struct hxLwoTextureMap {
    hxVec3 size{1.0f, 1.0f, 1.0f};
    hxVec3 center{0.0f, 0.0f, 0.0f};
    hxVec3 rotation{0.0f, 0.0f, 0.0f};
    hxVec3 falloff{0.0f, 0.0f, 0.0f};
    int sizeEnvelope = 0, centerEnvelope = 0, rotationEnvelope = 0, falloffEnvelope = 0;
    int falloffType = 0;
    std::string referenceObject;
    int coordinateSystem = 0;
};

struct hxLwoGradientKey {
    float value = 0.0f;
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct hxLwoTexture {
    std::string ordinal;
    uint32_t type = 0;
    uint32_t channel = 0;
    float opacity = 1.0f;
    int opacityType = 0;
    int opacityEnvelope = 0;
    int enabled = 1;
    int negative = 0;
    int axis = 0;
    hxLwoTextureMap tmap;
    // Image map
    int clipIndex = 0;
    int projection = 0;
    std::string uvMapName;
    int imageAxis = 0;
    int wrapWidthType = 0, wrapHeightType = 0;
    float wrapWidth = 0.0f, wrapHeight = 0.0f;
    int wrapWidthEnvelope = 0, wrapHeightEnvelope = 0;
    float antialiasStrength = 0.0f;
    int antialiasFlags = 0;
    int pixelBlending = 0;
    float sticky = 0.0f;
    int stickyEnvelope = 0;
    float amplitude = 0.0f;
    int amplitudeEnvelope = 0;
    // Procedural
    int procAxis = 0;
    float procValue[3] = {0.0f, 0.0f, 0.0f};
    std::string procName;
    std::vector<uint8_t> procData;
    // Gradient
    std::string paramName, itemName;
    float rangeStart = 0.0f, rangeEnd = 0.0f;
    int repeat = 0;
    std::vector<hxLwoGradientKey> keys;
    std::vector<uint16_t> interpolations;
};

// A shading value with its envelope and, for the ten texturable channels, its textures.
struct hxLwoParam {
    hxLwoParam() = default;
    explicit hxLwoParam(float v) : value(v) {}
    float value = 0.0f;
    int envelope = 0;
    std::vector<hxLwoTexture> textures;   // sorted by ordinal
};

struct hxLwoSurface {
    std::string name;
    std::string sourceName;
    hxVec3 color{0.78431f, 0.78431f, 0.78431f};
    int colorEnvelope = 0;
    std::vector<hxLwoTexture> colorTextures;
    hxLwoParam luminosity, diffuse{1.0f}, specularity, glossiness{0.4f}, reflection, transparency, eta{1.0f}, translucency,
        bump{1.0f};
    int reflectionOptions = 0, reflectionImage = 0;
    float reflectionSeamAngle = 0.0f;
    int transparencyOptions = 0, transparencyImage = 0;
    hxLwoParam colorHighlights, colorFilter, additive, diffuseSharpness, glow;
    float smoothingAngle = 0.0f;
    int sidedness = 1;
    float alpha = 0.0f;
    int alphaMode = 0;
    bool line = false;
    int lineFlags = 0;
    float lineSize = 0.0f;
    int lineSizeEnvelope = 0;
    std::vector<hxLwoPlugin> shaders;   // sorted by ordinal
};

struct hxLwoVMapRef {
    int map;     // index into the layer's vmaps
    int entry;   // index into that map's entries
};

struct hxLwoPoint {
    hxVec3 position{0.0f, 0.0f, 0.0f};
    std::vector<int> polygonRefs;
    std::vector<hxLwoVMapRef> vmapRefs;
};

struct hxLwoPolygonVertex {
    int pointIndex = 0;
    hxVec3 normal{0.0f, 0.0f, 0.0f};
    std::vector<hxLwoVMapRef> vmadRefs;
};

struct hxLwoPolygon {
    int surfaceTag = 0;                       // tag index, as read
    const hxLwoSurface* surface = nullptr;    // after resolution; null when there were no tags
    int part = 0;
    int smoothingGroup = 0;
    int flags = 0;
    uint32_t type = 0;
    hxVec3 normal{0.0f, 0.0f, 0.0f};
    int vertexCount = 0;
    int firstVertex = 0;   // the polygon's run in the layer's polygonVertices
};

struct hxLwoVMap {
    std::string name;
    uint32_t type = 0;
    int dimension = 0;
    bool perPolygon = false;
    std::vector<int> pointIndexes;
    std::vector<int> polygonIndexes;
    std::vector<float> values;   // entryCount rows of dimension
    int EntryCount() const { return static_cast<int>(pointIndexes.size()); }
};

struct hxLwoLayer {
    int index = 0;
    int flags = 0;
    int parent = 0;
    hxVec3 pivot{0.0f, 0.0f, 0.0f};
    std::string name;
    float bbox[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<hxLwoPoint> points;
    int pointOffset = 0;
    std::vector<hxLwoPolygon> polygons;
    int polygonOffset = 0;
    std::vector<hxLwoPolygonVertex> polygonVertices;
    int vertexOffset = 0;
    std::vector<hxLwoVMap> vmaps;
};

struct hxLwoObject {
    uint32_t timeStamp = 0;
    std::vector<std::unique_ptr<hxLwoLayer>> layers;
    int layerCount = 0;
    std::vector<std::unique_ptr<hxLwoEnvelope>> envelopes;
    std::vector<std::unique_ptr<hxLwoClip>> clips;
    std::vector<std::unique_ptr<hxLwoSurface>> surfaces;
    std::vector<std::string> tags;
    int tagOffset = 0;
};

// Null on any fault, with the last chunk identifier read and the position then (when the fault
// came while reading); every output may be null.
hxLwoObject* Lwo_LoadObject(const char* fileName, uint32_t* failId, int* failPos, uint32_t* timeStamp);
// The same over bytes already in memory; an "LWOB" form is read from them too.
hxLwoObject* Lwo_ParseBytes(const uint8_t* data, size_t size, uint32_t* failId, int* failPos);
void Lwo_FreeObject(hxLwoObject* object);

bool ConvertLWOToModelSurfaces(hxRenderModelStatic& model, const hxLwoObject* lwo);
