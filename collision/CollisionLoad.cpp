// Loading collision models: a map's models from its collision-model file or built from its
// primitives with the area tree of its compiled map file, models of render models, and models
// made from and turned back into trace models.
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "collision/CollisionMaterial.h"
#include "collision/CollisionModelLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/Console.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "renderer/world/TriSurface.h"
#include "renderer/ModelManager.h"
#include "renderer/model/ModelMD5W.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Syntax errors become warnings; the caller then treats the file as missing.
constexpr uint32_t PROC_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_DOLLAR_EVAL | LEXF_ERRORS_AS_WARNINGS;

// Tells models named for render models from those of a map. ReleaseModel changes the reference
// count of the former only; map models are counted together by their prefix in LoadMap and
// FreeMap.
bool HasModelsPrefix(const char* name) {
    return hxStr::ComparePathsLimited(name, "models/", 7) == 0 || hxStr::ComparePathsLimited(name, "gfx/", 4) == 0;
}

void ApplyReferenceRule(hxCollisionModelLocal* model) {
    if (model != nullptr && HasModelsPrefix(model->name.Text()) && model->refCount > 0) model->refCount++;
}

}  // namespace

// ---- maps ----

void hxCollisionModelManagerLocal::FreeProcNodes() {
    delete[] procNodes;
    procNodes = nullptr;
    numProcNodes = 0;
}

// Reads the area tree from the map's .proc file into procNodes, where it stays until
// FreeProcNodes. The header must have the id, some version token and an integer CRC; a bad header
// or a bad tree returns false with no nodes held. A file without a nodes section returns true,
// also with none held.
bool hxCollisionModelManagerLocal::LoadProcBSP(const char* name, uint32_t crc) {
    hxStr fileName = name;
    fileName.ReplaceExtension("proc");
    FreeProcNodes();
    hxLexer src(fileName.Text(), PROC_LEXER_FLAGS, false);
    if (!src.IsLoaded()) {
        hxLib::commonService->DeveloperWarning("hxCollisionModelManagerLocal::LoadProcBSP: couldn't load %s", fileName.Text());
        return false;
    }
    hxToken token;
    if (!src.ReadToken(&token) || token.CompareNoCase("PROC") != 0) {
        hxLib::commonService->DeveloperWarning("hxCollisionModelManagerLocal::LoadProcBSP: bad id '%s' instead of '%s'",
                                               token.Text(), "PROC");
        return false;
    }
    if (!src.ReadToken(&token)) {
        hxLib::commonService->DeveloperWarning("%s is missing version", fileName.Text());
        return false;
    }
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER || (token.subtype & NUMBER_INTEGER) == 0) {
        hxLib::commonService->DeveloperWarning("%s has no map file CRC", fileName.Text());
        return false;
    }
    const uint32_t fileCRC = static_cast<uint32_t>(std::strtoul(token.Text(), nullptr, 0));
    if (crc != 0 && fileCRC != crc) {
        hxLib::commonService->DeveloperWarning("%s is out of date", fileName.Text());
        // A wrong CRC is not a refusal, unlike in LoadCollisionModelFile: the console is told and
        // the stale tree is still read.
        console->SetProcOutOfDate(true);
    }
    while (src.ReadToken(&token)) {
        if (token == "model" || token == "shadowModel" || token == "interAreaPortals") {
            src.SkipBracedSection(true);
            continue;
        }
        if (token == "nodes") {
            // A tree whose children leave it, or that cannot be read whole, counts as missing.
            if (!src.RequireString("{")) return false;
            const int count = src.ParseInt();
            // Every record takes more than a dozen characters, so no honest count exceeds the file.
            const int fileLength = hxLib::fileService->ReadFile(fileName.Text(), nullptr, nullptr);
            // Limits the allocation: a file of 1200 bytes allows at most 101 records.
            if (count < 0 || count > fileLength / 12 + 1) {
                src.Error("ParseProcNodes: bad numProcNodes");
                return false;
            }
            procNodes = new hxCollisionProcNode[count > 0 ? count : 1]();
            numProcNodes = count;
            for (int i = 0; i < count; i++) {
                float plane[4];
                if (!src.ParseFloatArray(4, plane)) {
                    FreeProcNodes();
                    return false;
                }
                procNodes[i].plane = hxPlane(plane[0], plane[1], plane[2], plane[3]);
                procNodes[i].children[0] = src.ParseInt();
                procNodes[i].children[1] = src.ParseInt();
                for (int k = 0; k < 2; k++) {
                    // A child index must stay inside the array, so with 10 nodes 9 passes and 10
                    // does not. Negative values pass as well, so code walking the tree must test
                    // the sign before it uses them as an index.
                    if (procNodes[i].children[k] >= count) {
                        FreeProcNodes();
                        return false;
                    }
                }
            }
            if (!src.RequireString("}") || src.HadError()) {
                FreeProcNodes();
                return false;
            }
            break;
        }
        src.Error("hxCollisionModelManagerLocal::LoadProcBSP: bad token \"%s\"", token.Text());
    }
    return true;
}

// Builds the model of one map entity in two passes over its primitives: first brushes as solids,
// from which the node tree is made, then patches and brush sides as polygons, when the tree
// already exists. With a map file the model is named and entered through AllocModelNamed; without
// one it is a loose model that the caller must delete. Returns null for an entity without
// primitives. The caller prepares the work lists and releases them afterwards, also when this
// throws.
hxCollisionModelLocal* hxCollisionModelManagerLocal::BuildEntityModel(const hxMapFile* mapFile,
                                                                      const hxMapEntity* entity, int entityIndex) {
    if (entity->GetNumPrimitives() < 1) return nullptr;
    hxCollisionModelLocal* model;
    if (mapFile != nullptr) {
        const char* key = entity->epairs.GetString("model", "");
        // The model key comes first, then name, then a fixed text, so entity 0 without either key
        // gets worldMap, the name LoadMap looks for.
        if (key[0] == '\0') key = entity->epairs.GetString("name", "");
        if (key[0] == '\0') key = entityIndex == 0 ? "worldMap" : "unnamed inline model";
        hxStr name;
        NameForModel(mapFile->GetName(), key, name);
        model = AllocModelNamed(name.Text());
        model->sourceStamp = static_cast<int>(mapFile->GetGeometryCRC());
    } else {
        model = new hxCollisionModelLocal;
    }
    model->refCount = 0;
    model->convexHull = false;
    model->root = model->AllocNode(8);
    model->nodeCount = 1;
    EstimateCapacity(entity, model->vertexCapacity, model->edgeCapacity);
    model->vertices = new hxCollisionVertex[model->vertexCapacity]();
    model->edges = new hxCollisionEdge[model->edgeCapacity]();
    vertexLookup->ResizeIndex(model->vertexCapacity);
    edgeLookup->ResizeIndex(model->edgeCapacity);

    for (int i = 0; i < entity->GetNumPrimitives(); i++) {
        const hxMapPrimitive* prim = entity->GetPrimitive(i);
        if (prim->GetType() == hxMapPrimitive::TYPE_BRUSH) AddCollisionBrush(model, static_cast<const hxMapBrush*>(prim), i);
    }
    hxBounds brushBounds;
    brushBounds.Clear();
    for (const hxCollisionBrushRef* r = model->root->brushes; r != nullptr; r = r->next) brushBounds.AddBounds(r->b->bounds);
    // Up to four brush references stay on a root that is a leaf; five or more are split into a
    // tree.
    if (model->brushRefCount > 4) {
        BuildNodeTree(model, model->root, brushBounds);
    } else {
        model->root->splitAxis = -1;
    }
    // Without brushes, as in an entity of patches only, the cleared bounds hold no volume, so a
    // fixed box of 512 units a side is used instead.
    const hxBounds lookupBounds = model->numBrushes > 0 ? brushBounds
                                                        : hxBounds(hxVec3(-256.0f, -256.0f, -256.0f), hxVec3(256.0f, 256.0f, 256.0f));
    ResetLookups(lookupBounds);
    for (int i = 0; i < entity->GetNumPrimitives(); i++) {
        const hxMapPrimitive* prim = entity->GetPrimitive(i);
        if (prim->GetType() == hxMapPrimitive::TYPE_PATCH) {
            AddPatch(model, static_cast<const hxMapPatch*>(prim), i);
        } else if (prim->GetType() == hxMapPrimitive::TYPE_BRUSH) {
            AddBrushSidePolygons(model, static_cast<const hxMapBrush*>(prim), i);
        }
    }
    model->numPrimitives = entity->GetNumPrimitives();
    CompleteModel(model, true);
    return model;
}

// Makes the map's models available and takes one reference on each. The models are read from the
// collision file when it matches the map's CRC; otherwise they are built entity by entity and the
// file is written for the next load. When the world model is already loaded and no reload is
// forced, only the references are taken. FreeMap gives them back, so each LoadMap needs a matching
// FreeMap.
void hxCollisionModelManagerLocal::LoadMap(const hxMapFile* mapFile, bool forceReload) {
    if (mapFile == nullptr) {
        hxLib::commonService->Error("hxCollisionModelManagerLocal::LoadMap: NULL mapFile");
        return;
    }
    hxStr worldName;
    NameForModel(mapFile->GetName(), "worldMap", worldName);
    hxCollisionModelLocal* world = FindModel(worldName.Text());
    if (world == nullptr || world->sourceStamp == -1 || forceReload) {
        PrepareWorkLists();
        // The corner mark tells of the map being loaded, not of one before it.
        console->SetProcOutOfDate(false);
        const auto start = std::chrono::steady_clock::now();
        SessionUpdateLoadingScreen();
        const bool loaded = !forceReload && LoadCollisionModelFile(mapFile->GetName(), mapFile->GetGeometryCRC());
        // A map without entities has nothing to build and nothing to report, yet its models
        // listed under the map's prefix still gain their references below.
        const bool empty = !loaded && mapFile->GetNumEntities() == 0;
        if (!loaded && !empty) {
            if (!LoadProcBSP(mapFile->GetName(), mapFile->GetGeometryCRC())) {
                FreeProcNodes();
                ReleaseWorkLists();
                // Ends this map load only, so one bad map in a rotation does not stop the server.
                hxLib::commonService->Error("Failed to load .PROC file for %s", mapFile->GetName());
                return;
            }
            // BuildEntityModel may throw, and the area tree and work lists must not outlive the
            // load; they are let go before the exception goes on to the caller.
            try {
                for (int i = 0; i < mapFile->GetNumEntities(); i++) BuildEntityModel(mapFile, mapFile->GetEntity(i), i);
            } catch (...) {
                FreeProcNodes();
                ReleaseWorkLists();
                throw;
            }
            FreeProcNodes();
            WriteCollisionModelsToFile(mapFile->GetName(), mapFile->GetGeometryCRC());
        }
        if (!empty) {
            SessionUpdateLoadingScreen();
            const double msec =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            hxLib::commonService->Printf("collision data:\n");
            hxLib::commonService->Printf("%6i models\n", models.Num());
            ModelInfo(-1);
            hxLib::commonService->Printf("%.0f msec to load collision data.\n", msec);
        }
        ReleaseWorkLists();
    }
    // Set for an empty map and for one already loaded, too, since the references below are taken
    // in those cases as well.
    mapLoaded = 1;
    hxStr prefix = mapFile->GetName();
    prefix.RemoveExtension();
    for (int i = 0; i < models.Num(); i++) {
        if (hxStr::ComparePathsLimited(models[i]->name.Text(), prefix.Text(), prefix.Length()) == 0) models[i]->refCount++;
    }
}

// Takes back the references LoadMap gave by the same prefix. No model is freed here, even at a
// count of 0.
void hxCollisionModelManagerLocal::FreeMap(const char* mapName) {
    hxStr prefix = mapName;
    prefix.RemoveExtension();
    for (int i = 0; i < models.Num(); i++) {
        if (hxStr::ComparePathsLimited(models[i]->name.Text(), prefix.Text(), prefix.Length()) == 0) models[i]->refCount--;
    }
}

// Resets the models without a look at their reference counts, so handles that callers still hold
// must not be used afterwards.
void hxCollisionModelManagerLocal::PurgeModels() {
    for (int i = 0; i < models.Num(); i++) ResetModel(models[i]);
}

// ---- models of render models ----

hxCollisionModelLocal* hxCollisionModelManagerLocal::BuildRenderModel(hxRenderModel* renderModel, const char* name,
                                                                      bool generate) {
    // Makes a collision model from the triangles of a render model. A null renderModel is looked
    // up by name. generate is true when the caller brought the render model along; it changes the
    // accepted file types and the warnings. Null is returned when the type is not accepted, the
    // render model is missing or no surface qualifies, all before a collision model is allocated.
    // The work lists are prepared and released in here, unlike in BuildEntityModel.
    hxStr extension;
    hxStr(name).ExtensionOf(extension);
    const bool accepted = generate ? (extension.CompareNoCase("ase") == 0 || extension.CompareNoCase("lwo") == 0 ||
                                      extension.CompareNoCase("ma") == 0)
                                   : (extension.CompareNoCase("ase") == 0 || extension.CompareNoCase("lwo") == 0 ||
                                      extension.CompareNoCase("obj") == 0);
    if (!accepted) return nullptr;
    if (renderModel == nullptr) {
        // The lookup without a default comes first, so a missing model gives null here rather than
        // collision made from a default model.
        if (renderModelManager == nullptr || renderModelManager->LookupModelNoDefault(name) == nullptr) return nullptr;
        renderModel = renderModelManager->LookupModel(name);
        if (renderModel == nullptr) return nullptr;
    }
    // A surface's material and triangles; a surface without triangles has none to give.
    struct Geometry {
        int numVerts = 0;
        const hxDrawVert* verts = nullptr;
        int numIndexes = 0;
        const int* indexes = nullptr;
    };
    auto materialOf = [&](int i) { return renderModel->SurfaceAt(i)->material; };
    auto geometryOf = [&](int i) {
        Geometry g;
        if (const hxTriangleSurface* tri = renderModel->SurfaceAt(i)->geometry) {
            g.numVerts = tri->numVerts;
            g.verts = tri->verts;
            g.numIndexes = tri->numIndexes;
            g.indexes = tri->indexes;
        }
        return g;
    };
    // Only collision surfaces take part when the model has any.
    bool anyCollisionSurface = false;
    // Looks at the whole model first, because one collision surface is enough to exclude the
    // ordinary ones, which would already have been taken in a single pass.
    for (int i = 0; i < renderModel->SurfaceCount(); i++) {
        if (CMMaterialSurfaceFlags(materialOf(i)) & SURF_COLLISION) anyCollisionSurface = true;
    }
    auto selected = [&](int i) {
        const hxMaterial* m = materialOf(i);
        if ((CMMaterialContents(m) & CONTENTS_COLLISION_MASK) == 0) return false;
        return !anyCollisionSurface || (CMMaterialSurfaceFlags(m) & SURF_COLLISION) != 0;
    };
    int64_t numVerts = 0;
    int64_t numIndexes = 0;
    for (int i = 0; i < renderModel->SurfaceCount(); i++) {
        if (!selected(i)) continue;
        const Geometry geo = geometryOf(i);
        numVerts += geo.numVerts;
        numIndexes += geo.numIndexes;
    }
    if (numVerts == 0 || numIndexes == 0) {
        if (!generate) hxLib::commonService->DeveloperWarning("No collision geometry on model %s\n", name);
        return nullptr;
    }
    hxCollisionModelLocal* model = AllocModelNamed(name);
    model->refCount = 0;
    model->sourceStamp = static_cast<int>(renderModel->FileTimestamp());
    model->root = model->AllocNode(8);
    model->nodeCount = 1;
    // The counts are cut to 16777216 so that they fit an int and limit the first allocation. The
    // index count serves for the edges, since a triangle has three indexes and three edges.
    model->vertexCapacity = static_cast<int>(std::min<int64_t>(numVerts, 1 << 24));
    model->edgeCapacity = static_cast<int>(std::min<int64_t>(numIndexes, 1 << 24));
    model->vertices = new hxCollisionVertex[model->vertexCapacity]();
    model->edges = new hxCollisionEdge[model->edgeCapacity]();
    PrepareWorkLists();
    vertexLookup->ResizeIndex(model->vertexCapacity);
    edgeLookup->ResizeIndex(model->edgeCapacity);
    ResetLookups(renderModel->GetBounds());
    // A render-mesh model gives its own polygons, from its buffers.
    if (renderModel->IsMD5WModel()) {
        static_cast<const wzRenderModelMD5W*>(renderModel)
            ->AddCollisionPolygons([&](const hxFixedWinding& w, const hxPlane& plane, const hxMaterial* material) {
                PolygonFromWinding(model, w, plane, material, 1);
            });
    } else {
        int surfaceNum = 0;
        for (int i = 0; i < renderModel->SurfaceCount(); i++) {
            if (!selected(i)) continue;
            const hxMaterial* material = materialOf(i);
            const Geometry geo = geometryOf(i);
            // Stops before an incomplete last triangle: 7 indexes give two.
            for (int j = 0; j + 2 < geo.numIndexes; j += 3) {
                hxFixedWinding w;
                w.SetNumPoints(3);
                bool valid = true;
                for (int k = 0; k < 3; k++) {
                    // All three indexes are tested before a vertex is read through them, and one
                    // bad index drops only its triangle.
                    const int index = geo.indexes[j + 2 - k];
                    if (index < 0 || index >= geo.numVerts) valid = false;
                }
                if (!valid) continue;
                for (int k = 0; k < 3; k++) {
                    const hxDrawVert& v = geo.verts[geo.indexes[j + 2 - k]];
                    w[k] = hxVec5(v.position.x, v.position.y, v.position.z, v.texCoords.x, v.texCoords.y);
                }
                hxPlane plane;
                w.GetPlane(plane);
                // Negated because the corners went in reversed, as 2, 1, 0: reversing them turns
                // the normal, and this turns it back to the side the order 0, 1, 2 gives.
                plane = hxPlane(-plane.a, -plane.b, -plane.c, -plane.d);
                PolygonFromWinding(model, w, plane, material, surfaceNum);
            }
            surfaceNum++;
        }
    }
    hxBounds bounds;
    bounds.Clear();
    // Here the tree comes after the polygons, as there are no brushes to split by, and its bounds
    // are gathered from the polygons that were really made.
    hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) { bounds.AddBounds(p->bounds); });
    BuildNodeTree(model, model->root, bounds);
    model->convexHull = false;
    CompleteModel(model, false);
    ReleaseWorkLists();
    if (generate) {
        hxLib::commonService->DeveloperWarning("GenerateCollisonModel() - generated collision model: %s", name);
    }
    return model;
}

// A model already held, or else one read from its collision file; null when it must be built.
hxCollisionModelLocal* hxCollisionModelManagerLocal::LoadedModel(const char* name) {
    hxCollisionModelLocal* model = FindModel(name);
    if (model != nullptr && model->sourceStamp != -1) {
        ApplyReferenceRule(model);
        return model;
    }
    // Passes 0, since no CRC of a source is known here; the age of the file is not checked.
    if (LoadCollisionModelFile(name, 0)) {
        // Looked up by name again because the file may hold models of other names, in which case
        // the load succeeded without the one asked for.
        model = FindModel(name);
        if (model != nullptr && model->sourceStamp != -1) {
            ApplyReferenceRule(model);
            return model;
        }
        hxLib::commonService->DeveloperWarning(
            "hxCollisionModelManagerLocal::LoadModel: collision file for '%s' contains different model", name);
    }
    return nullptr;
}

// Returns the model already loaded, one read from its collision file, or one built from the render
// model of that name, in this order, and null when none can be had.
hxCollisionModelHandle hxCollisionModelManagerLocal::LoadModel(const char* mapName, const char* modelName) {
    hxStr name;
    NameForModel(mapName, modelName, name);
    hxCollisionModelLocal* model = LoadedModel(name.Text());
    if (model != nullptr) return model;
    model = BuildRenderModel(nullptr, name.Text(), false);
    if (model != nullptr) {
        ApplyReferenceRule(model);
        if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_makingBuild")) {
            WriteCollisionModelsToFile(modelName, 0);
        }
    }
    return model;
}

// Works like the other LoadModel, but for a render model the caller already has: nothing is looked
// up among the render models, and with a null one only a loaded model or a collision file can
// answer.
hxCollisionModelHandle hxCollisionModelManagerLocal::LoadModel(hxRenderModel* renderModel, const char* modelName) {
    hxStr name;
    NameForModel("", modelName, name);
    hxCollisionModelLocal* model = LoadedModel(name.Text());
    if (model != nullptr) return model;
    if (renderModel == nullptr) return nullptr;
    model = BuildRenderModel(renderModel, name.Text(), true);
    if (model != nullptr) {
        ApplyReferenceRule(model);
        if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_makingBuild")) {
            WriteCollisionModelsToFile(name.Text(), 0);
        }
    }
    return model;
}

void hxCollisionModelManagerLocal::PreCacheModel(const char* mapName, const char* modelName) {
    hxStr name;
    NameForModel(mapName, modelName, name);
    if (FindModel(name.Text()) != nullptr) return;
    if (LoadModel(mapName, modelName) != nullptr && FindModel(name.Text()) == nullptr) {
        hxLib::commonService->DeveloperWarning(
            "hxCollisionModelManagerLocal::PreCacheModel: collision file for '%s' contains different model", name.Text());
    }
}

// Ends the use of a handle. Trace models belong to whoever made them and are deleted, so their
// handle is invalid afterwards. Other models stay loaded: one under models/ or gfx/ loses a
// reference, not going below 0, and a map model is left to FreeMap.
void hxCollisionModelManagerLocal::ReleaseModel(hxCollisionModelHandle handle) {
    hxCollisionModelLocal* model = static_cast<hxCollisionModelLocal*>(handle);
    if (model == nullptr) return;
    if (model->isTraceModel) {
        delete model;
        return;
    }
    if (HasModelsPrefix(model->name.Text()) && model->refCount > 0) model->refCount--;
}

// ---- trace models ----

hxCollisionModelHandle hxCollisionModelManagerLocal::ModelFromTraceModel(const char* mapName, const char* modelName,
                                                                         const hxTraceModel& trm,
                                                                         const hxMaterial* material) {
    // Wraps a trace model as a collision model with a single node, so that the code for collision
    // models can take it. It is not entered in the models list, and its owner frees it through
    // ReleaseModel. The trace model's data is copied, with its counts cut to the fixed limits.
    hxCollisionModelLocal* model = new hxCollisionModelLocal;
    NameForModel(mapName, modelName, model->name);
    model->isTraceModel = true;
    model->root = model->AllocNode(1);
    model->nodeCount = 1;
    model->sourceStamp = -1;
    const int numVerts = std::clamp(trm.numVerts, 0, TRACE_MAX_VERTICES);
    const int numEdges = std::clamp(trm.numEdges, 0, TRACE_MAX_EDGES);
    const int numPolys = std::clamp(trm.numPolys, 0, TRACE_MAX_POLYGONS);
    // An invalid or faceless shape still gives a model, empty and with zero bounds, so callers get
    // no null.
    if (trm.type == SHAPE_INVALID || numPolys == 0) {
        model->bounds.Zero();
        return model;
    }
    if (material == nullptr) material = CMFindMaterial("_tracemodel", false);

    model->vertexCapacity = TRACE_MAX_VERTICES;
    model->vertices = new hxCollisionVertex[TRACE_MAX_VERTICES]();
    model->numVertices = numVerts;
    for (int i = 0; i < numVerts; i++) model->vertices[i].position = trm.verts[i];

    // One more than the limit because edges count from 1. A reversed edge is written as a negative
    // number, and 0 has no negative, so entry 0 stays unused.
    model->edgeCapacity = TRACE_MAX_EDGES + 1;
    model->edges = new hxCollisionEdge[TRACE_MAX_EDGES + 1]();
    for (int i = 1; i <= numEdges; i++) {
        hxCollisionEdge& e = model->edges[i];
        e.vertexIndex[0] = std::clamp(trm.edges[i].v[0], 0, std::max(numVerts - 1, 0));
        e.vertexIndex[1] = std::clamp(trm.edges[i].v[1], 0, std::max(numVerts - 1, 0));
        e.normal = trm.edges[i].normal;
        e.useCount = 2;
    }
    model->numEdges = numEdges + 1;

    int totalEdges = 0;
    // Added up first so that polygonEdges is allocated once; the edges pointers set below lead
    // into it and would break if it moved.
    for (int i = 0; i < numPolys; i++) totalEdges += std::clamp(trm.polys[i].numEdges, 0, TRACE_MAX_POLYGON_EDGES);
    model->polygonEdgeCapacity = totalEdges;
    model->polygonEdges = new int[totalEdges > 0 ? totalEdges : 1]();
    model->polygonCapacity = numPolys;
    model->polygons = new hxCollisionPolygon[numPolys]();
    for (int i = 0; i < numPolys; i++) {
        const hxTraceModelPoly& tp = trm.polys[i];
        hxCollisionPolygon& p = model->polygons[model->numPolygons++];
        p.numEdges = std::clamp(tp.numEdges, 0, TRACE_MAX_POLYGON_EDGES);
        p.edges = model->polygonEdges + model->numPolygonEdges;
        for (int j = 0; j < p.numEdges; j++) {
            const int en = tp.edges[j];
            // With 12 edges, 12 and -12 are kept and 13 becomes 0, the unused entry, which is
            // within the array.
            p.edges[j] = std::abs(en) <= numEdges ? en : 0;
        }
        model->numPolygonEdges += p.numEdges;
        p.plane = hxPlane(tp.normal, -tp.dist);
        p.bounds = tp.bounds;
        p.material = material;
        // All bits set, so a test against a nonzero contents mask passes.
        p.contents = -1;
        p.primitiveIndex = 0;
        p.visitStamp = 0;
        hxCollisionPolygonRef* ref = model->AllocPolygonRef();
        ref->p = &p;
        ref->next = model->root->polygons;
        model->root->polygons = ref;
        model->polygonRefCount++;
    }
    // A convex shape is also the space behind all its planes, so one brush with a plane per
    // polygon describes it: a box gives 6. For a concave shape those planes would cut off part of
    // the solid, and it keeps its polygons only.
    if (trm.isConvex) {
        model->brushCapacity = 1;
        model->brushes = new hxCollisionBrush[1]();
        model->brushPlaneCapacity = numPolys;
        model->brushPlanes = new hxPlane[numPolys]();
        hxCollisionBrush& b = model->brushes[model->numBrushes++];
        b.numPlanes = numPolys;
        b.planes = model->brushPlanes;
        for (int i = 0; i < numPolys; i++) b.planes[i] = model->polygons[i].plane;
        model->numBrushPlanes = numPolys;
        b.bounds = trm.bounds;
        b.material = material;
        b.contents = -1;
        b.primitiveIndex = 0;
        b.visitStamp = 0;
        hxCollisionBrushRef* ref = model->AllocBrushRef();
        ref->b = &b;
        ref->next = model->root->brushes;
        model->root->brushes = ref;
        model->brushRefCount++;
    }
    model->bounds = trm.bounds;
    model->contents = -1;
    model->convexHull = trm.isConvex;
    model->ComputeMemory();
    return model;
}

namespace {

void ClearTrm(hxTraceModel& trm) {
    trm.type = SHAPE_CUSTOM;
    trm.numVerts = 0;
    trm.numEdges = 1;
    trm.numPolys = 0;
    trm.bounds.Clear();
}

// Copies a polygon into the next trace-model polygon; false when it cannot be held.
bool CopyPolygon(hxTraceModel& trm, const hxCollisionPolygon* p, const char* modelName, const char* tooMany) {
    if (trm.numPolys >= TRACE_MAX_POLYGONS) {
        hxLib::commonService->Printf(tooMany, modelName);
        return false;
    }
    if (p->numEdges > TRACE_MAX_POLYGON_EDGES) {
        hxLib::commonService->DeveloperWarning(
            "hxCollisionModelManagerLocal::TrmFromModel: model %s has a polygon with more than %d edges", modelName,
            TRACE_MAX_POLYGON_EDGES);
        return false;
    }
    hxTraceModelPoly& tp = trm.polys[trm.numPolys++];
    tp.normal = p->plane.Normal();
    tp.dist = -p->plane.d;
    tp.bounds = p->bounds;
    tp.numEdges = p->numEdges;
    // These are still the model's own edge numbers with their signs. TrmFromModelLocal keeps them,
    // as it copies the edge table entry by entry, and CompoundTrmFromModelLocal renumbers them.
    for (int i = 0; i < p->numEdges; i++) tp.edges[i] = p->edges[i];
    return true;
}

}  // namespace

// Copies a whole model into one trace model, keeping vertex and edge numbers. It fails when a
// fixed limit is passed or the surface is not closed, and trm may then be partly filled, so
// callers must not use it after false.
bool hxCollisionModelManagerLocal::TrmFromModelLocal(const hxCollisionModelLocal* model, hxTraceModel& trm) {
    const char* name = model->name.Text();
    if (model->numVertices > TRACE_MAX_VERTICES) {
        hxLib::commonService->Printf("hxCollisionModelManagerLocal::TrmFromModel: model %s has too many vertices (%d).\n",
                                     name, model->numVertices);
        PrintModelStats(model);
        return false;
    }
    if (model->numEdges > TRACE_MAX_EDGES + 1) {
        hxLib::commonService->Printf("hxCollisionModelManagerLocal::TrmFromModel: model %s has too many edges (%d).\n",
                                     name, model->numEdges);
        PrintModelStats(model);
        return false;
    }
    ClearTrm(trm);
    bool ok = true;
    hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
        // The walk goes on after a failure, so ok makes the remaining polygons do nothing and the
        // message appears once.
        if (ok && !CopyPolygon(trm, p, name, "hxCollisionModelManagerLocal::TrmFromModel: model %s has too many polygons.\n")) {
            ok = false;
        }
    });
    if (!ok) {
        PrintModelStats(model);
        return false;
    }
    for (int i = 0; i < model->numVertices; i++) {
        trm.verts[i] = model->vertices[i].position;
        trm.bounds.AddPoint(trm.verts[i]);
    }
    trm.numVerts = model->numVertices;
    for (int i = 0; i < model->numEdges; i++) {
        trm.edges[i].v[0] = model->edges[i].vertexIndex[0];
        trm.edges[i].v[1] = model->edges[i].vertexIndex[1];
    }
    // Trace models count without entry 0: 13 entries for a box give 12 edges.
    trm.numEdges = model->numEdges - 1;
    // Normals and convexity are worked out only for a closed surface, so this test comes first.
    if (!trm.IsClosedSurface()) {
        hxLib::commonService->DeveloperWarning(
            "hxCollisionModelManagerLocal::TrmFromModel: model %s has dangling edges, the model has to be an enclosed hull.\n",
            name);
        return false;
    }
    trm.offset = trm.bounds.GetCenter();
    trm.GenerateEdgeNormals();
    trm.TestConvexity();
    trm.ClearUnused();
    return true;
}

bool hxCollisionModelManagerLocal::TrmFromModel(const char* mapName, const char* modelName, hxTraceModel& trm) {
    // Goes through LoadModel, so asking for a trace model can load or build the collision model
    // and leaves it loaded.
    hxCollisionModelHandle model = LoadModel(mapName, modelName);
    if (model == nullptr) {
        hxLib::commonService->Printf("hxCollisionModelManagerLocal::TrmFromModel: model %s not found.\n", modelName);
        return false;
    }
    return TrmFromModelLocal(static_cast<hxCollisionModelLocal*>(model), trm);
}

// Makes one trace model per primitive of the model, skipping primitives without polygons, and
// returns how many entries of trms are filled. When a primitive passes a limit, the ones finished
// before it are kept and counted; when one is not closed, the result is 0 for the whole model.
// Edge and vertex numbers are packed anew for each trace model, as its tables have fixed sizes.
int hxCollisionModelManagerLocal::CompoundTrmFromModelLocal(const hxCollisionModelLocal* model, hxTraceModel* trms,
                                                            int maxTrms) {
    const char* name = model->name.Text();
    if (model->numPrimitives < 1) return 0;
    int count = 0;
    // edgeMap holds 0 for an edge not used by the primitive, -1 for one used but not numbered, and
    // then its new number from 1. vertexMap holds -1 for unused, 0 as a mark for used, and then
    // its new number from 0.
    std::vector<int> edgeMap(static_cast<size_t>(model->numEdges), 0);
    std::vector<int> vertexMap(static_cast<size_t>(model->numVertices), -1);
    for (int j = 0; j < model->numPrimitives && count < maxTrms; j++) {
        // Filled in place; count rises only at the end of the loop, so a primitive without
        // polygons leaves the entry to the next one.
        hxTraceModel& trm = trms[count];
        ClearTrm(trm);
        bool ok = true;
        hxCMForEachPolygon(model->root, NextVisitStamp(), [&](hxCollisionPolygon* p) {
            if (!ok || p->primitiveIndex != j) return;
            if (!CopyPolygon(trm, p, name,
                             "hxCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with too many polygons.\n")) {
                ok = false;
            }
        });
        if (!ok) {
            PrintModelStats(model);
            return count;
        }
        if (trm.numPolys == 0) continue;
        std::fill(edgeMap.begin(), edgeMap.end(), 0);
        std::fill(vertexMap.begin(), vertexMap.end(), -1);
        for (int p = 0; p < trm.numPolys; p++) {
            for (int e = 0; e < trm.polys[p].numEdges; e++) {
                const int ei = std::abs(trm.polys[p].edges[e]);
                if (ei < model->numEdges) edgeMap[ei] = -1;
            }
        }
        int numEdges = 0;
        for (int i = 1; i < model->numEdges && ok; i++) {
            if (edgeMap[i] != -1) continue;
            if (numEdges >= TRACE_MAX_EDGES) {
                hxLib::commonService->Printf(
                    "hxCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with too many edges.\n", name);
                ok = false;
                break;
            }
            // Numbers are given in the order of the model's table: if the primitive uses edges 5
            // and 9, they become 1 and 2.
            edgeMap[i] = ++numEdges;
            for (int k = 0; k < 2; k++) vertexMap[model->edges[i].vertexIndex[k]] = 0;
        }
        int numVerts = 0;
        for (int v = 0; v < model->numVertices && ok; v++) {
            if (vertexMap[v] == -1) continue;
            if (numVerts >= TRACE_MAX_VERTICES) {
                hxLib::commonService->Printf(
                    "hxCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with too many vertices.\n",
                    name);
                ok = false;
                break;
            }
            // Replaces the mark 0 by the new number. The first vertex gets 0 as well, which does
            // no harm, since the test above looks only for -1 and passes each vertex once.
            vertexMap[v] = numVerts;
            trm.verts[numVerts++] = model->vertices[v].position;
            trm.bounds.AddPoint(model->vertices[v].position);
        }
        if (!ok) {
            PrintModelStats(model);
            return count;
        }
        for (int i = 1; i < model->numEdges; i++) {
            if (edgeMap[i] <= 0) continue;
            trm.edges[edgeMap[i]].v[0] = vertexMap[model->edges[i].vertexIndex[0]];
            trm.edges[edgeMap[i]].v[1] = vertexMap[model->edges[i].vertexIndex[1]];
        }
        for (int p = 0; p < trm.numPolys; p++) {
            for (int e = 0; e < trm.polys[p].numEdges; e++) {
                const int en = trm.polys[p].edges[e];
                // The sign carries over: with edge 9 renumbered to 2, -9 becomes -2.
                trm.polys[p].edges[e] = en < 0 ? -edgeMap[-en] : edgeMap[en];
            }
        }
        trm.numVerts = numVerts;
        trm.numEdges = numEdges;
        if (!trm.IsClosedSurface()) {
            hxLib::commonService->Printf(
                "hxCollisionModelManagerLocal::CompoundTrmFromModel: model %s has a primitive with dangling edges, the "
                "primitives have to be an enclosed hulls.\n",
                name);
            PrintModelStats(model);
            return 0;
        }
        trm.offset = trm.bounds.GetCenter();
        trm.GenerateEdgeNormals();
        trm.TestConvexity();
        trm.ClearUnused();
        count++;
    }
    return count;
}

int hxCollisionModelManagerLocal::CompoundTrmFromModel(const char* mapName, const char* modelName, hxTraceModel* trms,
                                                       int maxTrms) {
    hxCollisionModelHandle model = LoadModel(mapName, modelName);
    // 0 stands for a missing model as well as for one without usable primitives, and only the
    // former prints this message.
    if (model == nullptr) {
        hxLib::commonService->Printf("hxCollisionModelManagerLocal::CompoundTrmFromModel: model %s not found.\n", modelName);
        return 0;
    }
    return CompoundTrmFromModelLocal(static_cast<hxCollisionModelLocal*>(model), trms, maxTrms);
}
