// The render world's map geometry, read from the map's ".MD5WProc" file when there is one and
// from its ".proc" file otherwise: the area models, the portals between the areas, the area
// tree; kept when the same unchanged map loads again.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/TriSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern hxCVar r_convertProcToMD5W;
extern hxCVar r_forceConvertMD5W;

namespace {

constexpr uint32_t PROC_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_DOLLAR_EVAL;
// No record of the file is shorter than two characters, so no count read from it can be larger
// than its length over two: a larger count is a damaged file, refused before anything is made.
constexpr int MIN_RECORD_CHARS = 2;
constexpr int MAX_PROC_VERTEX_VALUES = 12;

void ResetRefHead(hxAreaReference& head) {
    head = hxAreaReference{};
    head.areaNext = &head;
    head.areaPrev = &head;
}

// A count read from the file: a negative one is the message, one beyond what the file could hold
// is the same error.
int ReadCount(hxBinaryLexer& src, int maxCount, const char* badText) {
    const int count = src.ParseInt();
    if (count < 0 || count > maxCount) src.Error("%s", badText);
    return count;
}

// A model being read is freed when a lexer error ends the load before the model is kept.
struct hxModelUnderConstruction {
    hxRenderModel* model;
    ~hxModelUnderConstruction() {
        if (model != nullptr && renderModelManager != nullptr) renderModelManager->FreeModel(model);
    }
    hxRenderModel* Release() {
        hxRenderModel* kept = model;
        model = nullptr;
        return kept;
    }
};

}  // namespace

void hxRenderWorldLocal::ResetPortalAreas() {
    connectedAreaNum = 0;
    for (size_t i = 0; i < portalAreas.size(); i++) {
        hxPortalArea& area = portalAreas[i];
        area.areaNum = static_cast<int32_t>(i);
        ResetRefHead(area.entityRefs);
        ResetRefHead(area.lightRefs);
        ResetRefHead(area.effectRefs);
    }
}

void hxRenderWorldLocal::SetupEmptyWorld() {
    portalAreas = std::vector<hxPortalArea>(1);
    ResetPortalAreas();
    areaNodes.assign(1, hxAreaNode{});
    areaNodes[0].plane = hxPlane(0.0f, 0.0f, 0.0f, 1.0f);
    areaNodes[0].children[0] = -1;
    areaNodes[0].children[1] = -1;
    BuildAreaLookup();
}

void hxRenderWorldLocal::BuildAreaLookup() {
    areaLookup.assign(areaNodes.size(), hxAreaLookupNode{});
    for (size_t i = 0; i < areaNodes.size(); i++) {
        const hxAreaNode& node = areaNodes[i];
        hxAreaLookupNode& look = areaLookup[i];
        look.children[0] = node.children[0];
        look.children[1] = node.children[1];
        look.below[0] = std::max(node.children[0], 0);
        look.below[1] = std::max(node.children[1], 0);
        look.threshold = -node.plane.d;
        const float n[3] = {node.plane.a, node.plane.b, node.plane.c};
        for (int axis = 0; axis < 3; axis++) {
            if (n[(axis + 1) % 3] == 0.0f && n[(axis + 2) % 3] == 0.0f) {
                look.axis = axis;
                look.scale = n[axis];
                break;
            }
        }
    }
}

void hxRenderWorldLocal::FreeWorld() {
    FreeWorldDefs();
    portalWalkArea = -1;
    portalWalkIndex = -1;
    portalWalkSide = nullptr;
    // A reference left in an area is an error, raised once everything is freed, so the world is
    // empty whichever way the call ends.
    const char* remaining = nullptr;
    for (const hxPortalArea& area : portalAreas) {
        if (remaining != nullptr) break;
        if (area.lightRefs.areaNext != &area.lightRefs) remaining = "FreeWorld: unexpected remaining lightRefs";
        else if (area.entityRefs.areaNext != &area.entityRefs) remaining = "FreeWorld: unexpected remaining entityRefs";
        else if (area.effectRefs.areaNext != &area.effectRefs) remaining = "FreeWorld: unexpected remaining effectRefs";
    }
    portalSides.clear();
    portalAreas.clear();
    interAreaPortals.clear();
    areaNodes.clear();
    areaLookup.clear();
    for (hxRenderModel* model : localModels) {
        if (renderModelManager != nullptr) {
            renderModelManager->UnregisterModel(model);
            renderModelManager->FreeModel(model);
        }
    }
    localModels.clear();
    // The pools' blocks go with the map; a pool with an element still in use keeps its blocks,
    // so that no area list or light chain is left pointing into freed memory.
    if (remaining == nullptr && areaReferencePool.GetAllocCount() == 0) areaReferencePool.ReleaseAll();
    if (interactionPool.GetAllocCount() == 0) interactionPool.ReleaseAll();
    if (areaNumberPool.GetAllocCount() == 0) areaNumberPool.ReleaseAll();
    md5wBuffers.reset();
    convertedToMD5W = false;
    mapName = "<FREED>";
    if (remaining != nullptr) hxLib::Error("%s", remaining);
}

bool hxRenderWorldLocal::InitFromMap(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        FreeWorld();
        mapName.clear();
        SetupEmptyWorld();
        return true;
    }
    hxStr fileName(name);
    // Read as its binary token form, a file is stamped and measured by that form when there is
    // one, so a map shipped as token files alone loads.
    const uint32_t readMode = hxBinaryLexer::ReadModeFlags();
    auto lookUp = [&](uint32_t* stamp) {
        if (hxLib::fileService == nullptr) return -1;
        int length = -1;
        if ((readMode & LEXF_READ_TOKEN_FILE) != 0) {
            length = hxLib::fileService->ReadFile((fileName + "c").Text(), nullptr, stamp);
        }
        if (length < 0) length = hxLib::fileService->ReadFile(fileName.Text(), nullptr, stamp);
        return length;
    };
    uint32_t stamp = 0;
    int fileLength = -1;
    // The render-mesh form is read in place of the text form unless conversion is forced.
    bool md5wForm = false;
    fileName.ReplaceExtension("MD5WProc");
    if (!r_forceConvertMD5W.BoolValue()) {
        if (session != nullptr) session->PacifierUpdate();
        fileLength = lookUp(&stamp);
        md5wForm = fileLength >= 0;
    }
    if (!md5wForm) {
        fileName.ReplaceExtension("proc");
        fileLength = lookUp(&stamp);
    }
    const int32_t timeStamp = fileLength < 0 ? -1 : static_cast<int32_t>(stamp);
    procFileName = fileName.Text();

    hxStr bare(name);
    bare.RemoveExtension();
    if (mapName == bare.Text()) {
        if (timeStamp != -1 && timeStamp == mapTimeStamp) {
            hxLib::commonService->Printf("hxRenderWorldLocal::InitFromMap: retaining existing map\n");
            FreeWorldDefs();
            TouchAreaModels();
            CreateAreaModelEntities();
            ResetPortalStates();
            return true;
        }
        hxLib::commonService->Printf("hxRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
    }

    FreeWorld();
    hxBinaryLexer src(PROC_LEXER_FLAGS | readMode);
    // The length bounds the counts read: every item a count names takes two bytes or more in
    // either form.
    if (fileLength <= 0 || !src.LoadFile(fileName.Text())) {
        hxLib::commonService->Printf("hxRenderWorldLocal::InitFromMap: %s not found\n", fileName.Text());
        SetupEmptyWorld();
        return false;
    }
    mapName = bare.Text();
    WriteDemoLoadMap(RecordingDemo());
    // The stamp is kept only for a whole load: a file that failed must be read again next time,
    // not retained as the empty or half-read world it left.
    mapTimeStamp = -1;
    if (md5wForm) {
        if (session != nullptr) session->PacifierUpdate();
        if (!InitFromMD5WProcFile(src, fileLength)) return false;
    } else {
        if (!ParseProcFile(src, fileName.Text(), fileLength)) return false;
    }
    mapTimeStamp = timeStamp;
    return true;
}

bool hxRenderWorldLocal::ParseProcFile(hxBinaryLexer& src, const char* fileName, int fileLength) {
    const int maxCount = fileLength / MIN_RECORD_CHARS + 1;
    hxToken token;
    if (!src.ReadToken(&token) || token.CompareNoCase("PROC") != 0) {
        hxLib::commonService->Printf("hxRenderWorldLocal::InitFromMap: bad id '%s' instead of '%s'\n", token.Text(),
                                     "PROC");
        return false;
    }
    if (!src.ReadToken(&token)) {
        hxLib::commonService->DeveloperWarning("%s is missing version", fileName);
        return false;
    }
    hxStr version(token.Text());
    version.RemoveLeadingChar('"');
    version.RemoveTrailingChar('"');
    procVersion = std::atoi(version.Text());
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER || !(token.subtype & NUMBER_INTEGER)) {
        hxLib::commonService->DeveloperWarning("%s has no map file CRC", fileName);
        return false;
    }
    mapFileCRC = static_cast<uint32_t>(token.GetIntValue());

    const bool convert = r_convertProcToMD5W.BoolValue();
    if (session != nullptr) session->PacifierUpdate();
    while (src.ReadToken(&token)) {
        if ((token == "model" || token == "shadowModel") && renderModelManager == nullptr) {
            // Without a model manager (the game's own tests) the areas and portals are all kept.
            src.SkipBracedSection(true);
        } else if (token == "model" || token == "shadowModel") {
            hxRenderModel* model = token == "model" ? ParseModel(src, maxCount) : ParseShadowModel(src, maxCount);
            if (model == nullptr) return false;
            // Models to be converted are registered as their converted forms.
            if (!convert) renderModelManager->RegisterModel(model);
            localModels.push_back(model);
        } else if (token == "interAreaPortals") {
            ParseInterAreaPortals(src, maxCount);
        } else if (token == "nodes") {
            ParseNodes(src, maxCount);
        } else {
            src.Error("hxRenderWorldLocal::InitFromMap: bad token \"%s\"", token.Text());
        }
        if (src.HadError()) return false;
        // A map of thousands of areas reads for seconds: the load screen and a loading client's
        // connection are kept up between its sections (the session limits the rate).
        if (session != nullptr) session->PacifierUpdate();
    }

    if (convert) {
        hxStr converted(fileName);
        converted.ReplaceExtension("MD5WProc");
        procFileName = converted.Text();
        ConvertAreaModelsToMD5W();
    }
    FinishMapLoad(fileName, true);
    return true;
}

void hxRenderWorldLocal::FinishMapLoad(const char* fileName, bool progress) {
    if (portalAreas.empty()) SetupEmptyWorld();
    // The tree and the portals name only what the file declared.
    const int numAreas = NumAreas();
    for (size_t i = 0; i < areaNodes.size(); i++) {
        for (int child : areaNodes[i].children) {
            if (child > 0 && (static_cast<size_t>(child) <= i || static_cast<size_t>(child) >= areaNodes.size())) {
                hxLib::Error("hxRenderWorldLocal::InitFromMap: %s: node %zu names node %i", fileName, i, child);
            }
            if (child < 0 && -1 - static_cast<int64_t>(child) >= numAreas) {
                hxLib::Error("hxRenderWorldLocal::InitFromMap: %s: node %zu names area %i", fileName, i, -1 - child);
            }
        }
    }
    if (!areaNodes.empty()) ComputeNodeAreas(0);
    BuildAreaLookup();
    CreateAreaModelEntities(progress);
    if (progress && session != nullptr) session->PacifierUpdate();
    ResetPortalStates();
    if (progress && session != nullptr) session->PacifierUpdate();
}

hxRenderModel* hxRenderWorldLocal::ParseModel(hxBinaryLexer& src, int maxCount) {
    hxToken token;
    if (!src.RequireString("{") || !src.ExpectAnyToken(&token)) return nullptr;
    if (renderModelManager == nullptr) return nullptr;
    hxModelUnderConstruction building{renderModelManager->AllocModel()};
    hxRenderModel* model = building.model;
    if (model == nullptr) return nullptr;
    model->StartEmpty(token.Text());
    const int numSurfaces = src.ParseInt();
    if (numSurfaces < 0 || numSurfaces > maxCount) src.Error("R_ParseModel: bad numSurfaces");
    if (procVersion > 1 && model->IsWorldModel()) model->SetHasSky(src.ParseInt() != 0);
    for (int s = 0; s < numSurfaces && !src.HadError(); s++) {
        if (!src.RequireString("{") || !src.ExpectAnyToken(&token)) break;
        const hxMaterial* material =
            declManager != nullptr ? declManager->FindMaterial(token.Text(), true) : nullptr;
        if (material != nullptr) const_cast<hxMaterial*>(material)->AddReference();
        const int numVerts = ReadCount(src, maxCount, "R_ParseModel: bad numVerts");
        const int numIndexes = ReadCount(src, maxCount, "R_ParseModel: bad numIndexes");
        if (src.HadError()) break;
        hxTriangleSurface* tri = model->AllocSurfaceTriangles(numVerts, numIndexes);
        // The model owns the surface from here, so an error on the way frees it with the model.
        hxModelSurface surface;
        surface.material = material;
        surface.geometry = tri;
        model->AppendSurface(surface);
        tri->numVerts = numVerts;
        for (int v = 0; v < numVerts; v++) {
            float values[MAX_PROC_VERTEX_VALUES] = {};
            const int count = src.ParseFloatList(MAX_PROC_VERTEX_VALUES, values);
            if (count != 8 && count != 12) {
                src.Error("R_ParseModel: bad vertex read");
                break;
            }
            hxDrawVert& vert = tri->verts[v];
            vert = hxDrawVert{};
            vert.position = hxVec3(values[0], values[1], values[2]);
            vert.texCoords = hxVec2(values[3], values[4]);
            vert.normal = hxVec3(values[5], values[6], values[7]);
            vert.color[0] = vert.color[1] = vert.color[2] = 0;
            vert.color[3] = 255;
            for (int c = 0; count == 12 && c < 4; c++) {
                const float scaled = std::round(values[8 + c] * (1.0f / 255.0f) * 255.0f);
                vert.color[c] = static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
            }
        }
        tri->numIndexes = numIndexes;
        for (int i = 0; i < numIndexes && !src.HadError(); i++) {
            const int index = src.ParseInt();
            // An index beyond the vertices would be read by every use of the surface.
            if (index < 0 || index >= numVerts) src.Error("R_ParseModel: bad index %i", index);
            tri->indexes[i] = index;
        }
        src.RequireString("}");
    }
    if (src.HadError()) return nullptr;
    src.RequireString("}");
    model->CompleteSurfaces();
    return building.Release();
}

hxRenderModel* hxRenderWorldLocal::ParseShadowModel(hxBinaryLexer& src, int maxCount) {
    hxToken token;
    if (!src.RequireString("{") || !src.ExpectAnyToken(&token)) return nullptr;
    if (renderModelManager == nullptr) return nullptr;
    hxModelUnderConstruction building{renderModelManager->AllocModel()};
    hxRenderModel* model = building.model;
    if (model == nullptr) return nullptr;
    model->StartEmpty(token.Text());
    const int numVerts = ReadCount(src, maxCount, "R_ParseShadowModel: bad numVerts");
    const int noCaps = ReadCount(src, maxCount, "R_ParseShadowModel: bad numIndexesNoCaps");
    const int noFrontCaps = ReadCount(src, maxCount, "R_ParseShadowModel: bad numIndexesNoFrontCaps");
    const int numIndexes = ReadCount(src, maxCount, "R_ParseShadowModel: bad numIndexes");
    const int capPlaneBits = src.ParseInt();
    if (src.HadError()) return nullptr;
    hxTriangleSurface* tri = model->AllocSurfaceTriangles(0, numIndexes);
    hxModelSurface surface;
    surface.geometry = tri;
    surface.material = declManager != nullptr ? declManager->FindMaterial("_default", true) : nullptr;
    model->AppendSurface(surface);
    tri->numIndexesNoCaps = noCaps;
    tri->numIndexesNoFrontCaps = noFrontCaps;
    tri->capPlaneBits = capPlaneBits;
    std::vector<hxVec4> shadow(static_cast<size_t>(numVerts));
    tri->bounds.Clear();
    for (int v = 0; v < numVerts && !src.HadError(); v++) {
        float p[3];
        src.ParseFloatArray(3, p);
        shadow[static_cast<size_t>(v)] = hxVec4(p[0], p[1], p[2], 1.0f);
        tri->bounds.AddPoint(hxVec3(p[0], p[1], p[2]));
    }
    tri->numIndexes = numIndexes;
    for (int i = 0; i < numIndexes && !src.HadError(); i++) {
        const int index = src.ParseInt();
        if (index < 0 || index >= numVerts) src.Error("R_ParseShadowModel: bad index %i", index);
        tri->indexes[i] = index;
    }
    src.RequireString("}");
    if (src.HadError()) return nullptr;
    // The shadow positions are kept with the model's surface only where they are used: by the
    // conversion into the render-mesh form, which makes shadow buffers of them.
    if (r_convertProcToMD5W.BoolValue() && numVerts > 0) {
        R_AllocSurfaceShadowVerts(tri, numVerts);
        for (int v = 0; v < numVerts; v++) tri->shadowVerts[v] = shadow[static_cast<size_t>(v)];
        tri->numVerts = numVerts;
    }
    return building.Release();
}

void hxRenderWorldLocal::ParseInterAreaPortals(hxBinaryLexer& src, int maxCount) {
    if (!src.RequireString("{")) return;
    const int numAreas = src.ParseInt();
    if (numAreas < 0 || numAreas > maxCount) {
        src.Error("R_ParseInterAreaPortals: bad numPortalAreas");
        return;
    }
    portalAreas = std::vector<hxPortalArea>(static_cast<size_t>(numAreas));
    ResetPortalAreas();
    const int numPortals = src.ParseInt();
    if (numPortals < 0 || numPortals > maxCount) {
        src.Error("R_ParseInterAreaPortals: bad numInterAreaPortals");
        return;
    }
    interAreaPortals = std::vector<hxInterAreaPortal>(static_cast<size_t>(numPortals));
    if (session != nullptr) session->PacifierUpdate();
    for (int i = 0; i < numPortals && !src.HadError(); i++) {
        const int numPoints = src.ParseInt();
        const int a1 = src.ParseInt();
        const int a2 = src.ParseInt();
        if (numPoints < 0 || numPoints > maxCount) {
            src.Error("R_ParseInterAreaPortals: bad numPoints");
            return;
        }
        // Every side is linked into its areas' lists, so an area beyond the count is refused.
        if (a1 < 0 || a1 >= numAreas || a2 < 0 || a2 >= numAreas) {
            src.Error("R_ParseInterAreaPortals: portal %i names areas %i and %i of %i", i, a1, a2, numAreas);
            return;
        }
        hxWinding w;
        w.SetNumPoints(numPoints);
        for (int p = 0; p < numPoints; p++) {
            float v[3] = {};
            src.ParseFloatArray(3, v);
            w[p] = hxVec5(v[0], v[1], v[2], 0.0f, 0.0f);
        }
        float fadeNear = DEFAULT_PORTAL_FADE;
        float fadeFar = DEFAULT_PORTAL_FADE;
        hxImage* fadeImage = nullptr;
        if (procVersion == 3) {
            fadeNear = src.ParseFloat();
            fadeFar = src.ParseFloat();
        } else if (procVersion >= 4) {
            hxToken token;
            if (src.ReadToken(&token)) {
                if (token == "(") {
                    src.ExpectAnyToken(&token);
                    // Only a running renderer draws the fade: default filter, downsizing allowed,
                    // clamped, default depth, a flat image.
                    if (glConfig.isInitialized && imageManager != nullptr) {
                        fadeImage = imageManager->LoadImageFile(token.Text(), TF_DEFAULT, true, TR_CLAMP, TD_DEFAULT,
                                                                CF_2D, 0);
                    }
                    fadeNear = src.ParseFloat();
                    fadeFar = src.ParseFloat();
                    src.RequireString(")");
                } else {
                    src.unreadToken(&token);
                }
            }
        }
        hxInterAreaPortal& iap = interAreaPortals[static_cast<size_t>(i)];
        for (int side = 0; side < 2; side++) {
            auto portal = std::make_unique<hxPortal>();
            portal->intoArea = side == 0 ? a2 : a1;
            portal->winding = w;
            if (side == 1) portal->winding.ReverseSelf();
            portal->winding.GetPlane(portal->plane);
            portal->fadeDistanceNear = fadeNear;
            portal->fadeDistanceFar = fadeFar;
            portal->fadeImage = fadeImage;
            portal->interAreaPortal = &iap;
            hxPortalArea& owner = portalAreas[static_cast<size_t>(side == 0 ? a1 : a2)];
            portal->next = owner.portals;
            owner.portals = portal.get();
            owner.numPortals++;
            iap.portals[side] = portal.get();
            portalSides.push_back(std::move(portal));
        }
    }
    src.RequireString("}");
}

void hxRenderWorldLocal::ParseNodes(hxBinaryLexer& src, int maxCount) {
    if (!src.RequireString("{")) return;
    const int numNodes = src.ParseInt();
    if (numNodes < 0 || numNodes > maxCount) {
        src.Error("R_ParseNodes: bad numAreaNodes");
        return;
    }
    areaNodes.assign(static_cast<size_t>(numNodes), hxAreaNode{});
    areaLookup.clear();
    if (session != nullptr) session->PacifierUpdate();
    for (int i = 0; i < numNodes && !src.HadError(); i++) {
        float p[4] = {};
        src.ParseFloatArray(4, p);
        areaNodes[static_cast<size_t>(i)].plane = hxPlane(p[0], p[1], p[2], p[3]);
        for (int k = 0; k < 2; k++) {
            const int child = src.ParseInt();
            // A child node comes after its parent, so every walk down the tree ends.
            if (child > 0 && (child <= i || child >= numNodes)) src.Error("R_ParseNodes: node %i names node %i", i, child);
            areaNodes[static_cast<size_t>(i)].children[k] = child;
        }
    }
    src.RequireString("}");
}

int hxRenderWorldLocal::ComputeNodeAreas(int nodeNum) {
    hxAreaNode& node = areaNodes[static_cast<size_t>(nodeNum)];
    int childAreas[2];
    for (int k = 0; k < 2; k++) {
        const int child = node.children[k];
        childAreas[k] = child > 0 ? ComputeNodeAreas(child) : -1 - child;
    }
    int result = childAreas[0];
    if (result == -1) {
        result = childAreas[1];
    } else if (childAreas[1] != -1 && childAreas[1] != result) {
        result = -2;
    }
    node.commonChildrenArea = result;
    return result;
}

void hxRenderWorldLocal::FloodPortalConnectivity(int areaNum, int bit) {
    // A list of pending areas instead of recursion keeps a long chain of areas off the stack.
    std::vector<int> pending{areaNum};
    while (!pending.empty()) {
        hxPortalArea& area = portalAreas[static_cast<size_t>(pending.back())];
        pending.pop_back();
        if (area.connectedAreaNum[bit] == connectedAreaNum) continue;
        area.connectedAreaNum[bit] = connectedAreaNum;
        for (const hxPortal* p = area.portals; p != nullptr; p = p->next) {
            if ((p->interAreaPortal->blockingBits & (1 << bit)) == 0) pending.push_back(p->intoArea);
        }
    }
}

void hxRenderWorldLocal::ResetPortalStates() {
    for (hxInterAreaPortal& iap : interAreaPortals) iap.blockingBits = 0;
    for (int area = 0; area < NumAreas(); area++) {
        for (int bit = 0; bit < 4; bit++) {
            connectedAreaNum++;
            FloodPortalConnectivity(area, bit);
        }
        // A flood per area over the whole map: thousands of areas take seconds at a load.
        if ((area & 63) == 63 && session != nullptr) session->PacifierUpdate();
    }
}

// A file of the older geometry-only form (no model sections at all) gives its areas no model
// entities; a file with models must give every area its own.
void hxRenderWorldLocal::CreateAreaModelEntities(bool progress) {
    if (progress && session != nullptr) session->PacifierUpdate();
    if (renderModelManager == nullptr || localModels.empty()) return;
    for (int n = 0; n < NumAreas(); n++) {
        char name[32];
        std::snprintf(name, sizeof(name), "_area%i", n);
        hxRenderModel* model = renderModelManager->LookupModel(name);
        if (model == nullptr || model->IsDefaulted() || !model->IsWorldModel()) {
            hxLib::Error("hxRenderWorldLocal::InitFromMap: bad area model lookup (_area%i)", n);
        }
        const int handle = [&] {
            for (size_t i = 0; i < entityDefs.size(); i++) {
                if (entityDefs[i] == nullptr) return static_cast<int>(i);
            }
            entityDefs.push_back(nullptr);
            return static_cast<int>(entityDefs.size()) - 1;
        }();
        auto* def = new hxRenderEntityLocal;
        entityDefs[static_cast<size_t>(handle)] = def;
        def->index = handle;
        def->world = this;
        def->parms.model = model;
        def->referenceBounds = model->GetBounds(nullptr);
        def->parms.origin = hxVec3(0.0f, 0.0f, 0.0f);
        def->parms.axis = hxMat3::IDENTITY;
        R_BuildModelMatrix(def->parms.axis, def->parms.origin, def->modelMatrix);
        for (int i = 0; i < 4; i++) def->parms.shaderParms[i] = 1.0f;
        portalAreas[static_cast<size_t>(n)].connectedToSky = model->HasSky();
        AddEntityRefToArea(def, &portalAreas[static_cast<size_t>(n)]);
    }
}

void hxRenderWorldLocal::TouchAreaModels() {
    if (renderModelManager == nullptr) return;
    for (hxRenderModel* model : localModels) renderModelManager->LookupModelNoDefault(model->Name());
}
