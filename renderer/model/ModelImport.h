// The importers: what the ASE and Maya ASCII readers build in memory, and the static model's entry
// points that read a file and convert it into the model's surfaces (false when nothing was read).
#pragma once

#include "baselib/math/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class hxRenderModelStatic;

struct hxAseFace {
    int32_t vertexIndexes[3] = {0, 0, 0};
    int32_t tvertexIndexes[3] = {0, 0, 0};
    hxVec3 faceNormal{0.0f, 0.0f, 0.0f};
    hxVec3 vertexNormals[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    uint8_t vertexColors[3][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
};

// Counts are as the file declares them; the arrays hold what was allocated for them, which is
// what every index is checked against.
struct hxAseMesh {
    int32_t timeValue = 0;
    int32_t numVertexes = 0;
    int32_t numTVertexes = 0;
    int32_t numCVertexes = 0;
    int32_t numFaces = 0;
    int32_t numTVFaces = 0;
    int32_t numCVFaces = 0;
    hxVec3 nodeTransform[4] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool hasColors = false;
    bool hasNormals = false;
    bool hasVertexes = false;
    bool hasTVertexes = false;
    bool hasCVertexes = false;
    bool hasFaces = false;
    std::vector<hxVec3> vertexes;
    std::vector<hxVec2> tvertexes;
    std::vector<hxVec3> cvertexes;
    std::vector<hxAseFace> faces;
};

struct hxAseMaterial {
    std::string bitmap;   // at most 127 characters
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uTiling = 1.0f;
    float vTiling = 1.0f;
    float angle = 0.0f;
};

struct hxAseObject {
    std::string nodeName;   // at most 127 characters, quotes kept
    int32_t materialRef = 0;
    hxAseMesh mesh;
    std::vector<std::unique_ptr<hxAseMesh>> animationFrames;
};

struct hxAseModel {
    uint32_t timeStamp = 0;
    std::vector<std::unique_ptr<hxAseMaterial>> materials;
    std::vector<std::unique_ptr<hxAseObject>> objects;
};

// Structural faults go through the common error (which does not return); the partly built
// model is released on the way out.
hxAseModel* Ase_LoadModel(const char* fileName);
hxAseModel* Ase_ParseText(const char* text, bool verbose);
void Ase_FreeModel(hxAseModel* model);

// Appends the parsed model's surfaces; false (nothing appended) without objects.
bool ConvertASEToModelSurfaces(hxRenderModelStatic& model, const hxAseModel* ase);

bool R_LoadASEModel(hxRenderModelStatic& model, const char* fileName);
bool R_LoadLWOModel(hxRenderModelStatic& model, const char* fileName);
bool R_LoadMAModel(hxRenderModelStatic& model, const char* fileName);
