// The importers: what the ASE and Maya ASCII readers build in memory, and the static model's entry
// points that read a file and convert it into the model's surfaces (false when nothing was read).
#pragma once

#include "baselib/math/Vector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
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
// Reads a model file whole and hands its text and time stamp to `parse`; false when the file
// cannot be read. The text is freed when `parse` returns.
bool R_ReadImportedModelText(const char* fileName, const std::function<void(const char*, uint32_t)>& parse);

hxAseModel* Ase_LoadModel(const char* fileName);
hxAseModel* Ase_ParseText(const char* text, bool verbose);
void Ase_FreeModel(hxAseModel* model);

// Appends the parsed model's surfaces; false (nothing appended) without objects.
bool ConvertASEToModelSurfaces(hxRenderModelStatic& model, const hxAseModel* ase);

struct hxMaFace {
    int32_t edgeIndexes[3] = {0, 0, 0};
    int32_t vertexIndexes[3] = {0, 0, 0};
    int32_t tvertexIndexes[3] = {0, 0, 0};
    int32_t colorIndexes[3] = {-1, -1, -1};
    hxVec3 vertexNormals[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

struct hxMaTransform {
    hxVec3 translate{0.0f, 0.0f, 0.0f};
    hxVec3 rotate{0.0f, 0.0f, 0.0f};   // degrees
    hxVec3 scale{1.0f, 1.0f, 1.0f};
    const hxMaTransform* parent = nullptr;
};

struct hxMaTweak {
    hxVec3 offset;
    int32_t vertex;
};

// One mesh node. Each array takes the element count of the first statement that fills it.
struct hxMaObject {
    std::string name;           // at most 127 characters
    std::string materialName;   // the shading engine of its "iog" connection
    int32_t materialRef = -1;
    const hxMaTransform* transform = nullptr;
    std::vector<hxVec3> vertexes;
    bool hasVertexes = false;
    std::vector<hxMaTweak> tweaks;
    size_t tweakCapacity = 0;
    bool hasTweaks = false;
    std::vector<hxVec2> tvertexes;
    bool hasTVertexes = false;
    std::vector<hxVec3> edges;
    bool hasEdges = false;
    std::vector<std::array<uint8_t, 4>> colors;
    bool hasColors = false;
    std::vector<hxMaFace> faces;
    bool hasFaces = false;
    std::vector<hxVec3> normals;
    bool hasNormalList = false;
    bool hasNormals = false;
    int32_t nextNormal = 0;
};

struct hxMaMaterial {
    std::string name;   // the texture path made relative, at most 127 characters
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uTiling = 0.0f;
    float vTiling = 0.0f;
    float angle = 0.0f;
};

struct hxMaFileNode {
    std::string name;   // at most 127 characters
    std::string path;   // at most 1023 characters
};

struct hxMaMaterialNode {
    std::string name;
    const hxMaMaterialNode* connected = nullptr;
    const hxMaFileNode* file = nullptr;
};

struct hxMaModel {
    uint32_t timeStamp = 0;
    std::vector<std::unique_ptr<hxMaMaterial>> materials;
    std::vector<std::unique_ptr<hxMaObject>> objects;
    // Node name to record; a name set again points at the new record and the old one stays owned.
    std::map<std::string, hxMaTransform*> transforms;
    std::map<std::string, hxMaFileNode*> fileNodes;
    std::map<std::string, hxMaMaterialNode*> materialNodes;
    std::vector<std::unique_ptr<hxMaTransform>> ownedTransforms;
    std::vector<std::unique_ptr<hxMaFileNode>> ownedFileNodes;
    std::vector<std::unique_ptr<hxMaMaterialNode>> ownedMaterialNodes;
};

// Faults throw hxException naming the source; the partly built model is released on the way out.
hxMaModel* Ma_LoadModel(const char* fileName);
hxMaModel* Ma_ParseText(const char* text, const char* sourceName, bool verbose);
void Ma_FreeModel(hxMaModel* model);

bool ConvertMAToModelSurfaces(hxRenderModelStatic& model, const hxMaModel* ma);

bool R_LoadASEModel(hxRenderModelStatic& model, const char* fileName);
bool R_LoadLWOModel(hxRenderModelStatic& model, const char* fileName);
bool R_LoadMAModel(hxRenderModelStatic& model, const char* fileName);
