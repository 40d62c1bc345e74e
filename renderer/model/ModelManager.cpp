// hxRenderModelManagerLocal: the registry of render models by canonical name, loading by
// extension, the built-in models, purging around level loads and the model commands.
#include "renderer/model/ModelManager.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/HashIndex.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/MemInfo.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/model/ModelBSE.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelMD5W.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderTransforms.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/TriSurface.h"
#include "sys/Sys.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// Keeps the loaded render models in one list, finds them by name through a hash of positions in
// that list, and loads a model the first time it is asked for. A lookup runs through FindModel,
// which tries the list, then a converted MD5W under a derived name, then a loader chosen by
// extension, and registers the result. Touch and the used-by-level flag join lookups to level
// loads: StartLevelLoad clears the flags, lookups set them again, and EndLevelLoad purges what
// stayed unflagged. Init has to run before the built-in models can be used, and the console
// commands work through the same manager.
extern hxCVar r_forceConvertMD5W;
extern hxCVar r_convertMD5toMD5W;
extern hxCVar r_convertStaticToMD5W;

namespace {

hxCommon* Common() { return hxLib::commonService; }

int Milliseconds() { return hxLib::systemService != nullptr ? hxLib::systemService->Milliseconds() : 0; }

// Holds the models as plain owning pointers: Shutdown deletes whatever is still in the list, so a
// caller that frees a model itself has to see that it leaves the list too. Much of the rest of the
// interface passes straight on to the renderer's triangle surface functions and keeps no state
// here.
class hxRenderModelManagerLocal final : public hxRenderModelManager {
public:
    hxRenderModelManagerLocal() : modelHash(1024, 1024) {}
    ~hxRenderModelManagerLocal() override = default;

    void Init() override;
    void Shutdown() override;
    void ClearAllModels() override;
    void StartLevelLoad() override;
    void EndLevelLoad() override;
    hxRenderModel* AllocModel() override { return R_NewStaticModel(); }
    void FreeModel(hxRenderModel* model) override;
    hxRenderModel* LookupModel(const char* name) override { return FindModel(name, true); }
    // Compares addresses without reading through the pointer, so a caller may ask about a model
    // that might already be gone. During Shutdown the answer is false for all models, because the
    // list then holds a mix of deleted and nulled entries.
    bool ContainsModel(hxRenderModel* model) const override {
        if (shuttingDown) return false;
        for (const hxRenderModel* m : models) {
            if (m == model) return true;
        }
        return false;
    }
    hxRenderModel* LookupModelNoDefault(const char* name) override { return FindModel(name, false); }
    // The caller holds the new surface and gives it back through ReleaseSurfaceTriangles.
    hxTriangleSurface* NewSurfaceTriangles(int numVerts, int numIndexes) override {
        hxTriangleSurface* tri = R_CreateSurfaceTriangles();
        R_AllocSurfaceVertices(tri, numVerts);
        R_AllocSurfaceIndices(tri, numIndexes);
        return tri;
    }
    void ReleaseSurfaceTriangles(hxTriangleSurface* tri) override { R_FreeStaticTriSurfNow(tri); }
    hxTriangleSurface* CopySurfaceTriangles(const hxTriangleSurface* tri) override { return R_CopySurfaceTriangles(tri); }
    hxTriangleSurface* PolytopeSurface(int numPlanes, const hxPlane* planes, hxWinding** windings) override {
        return R_PolytopeSurface(numPlanes, planes, windings);
    }
    void BuildSurfaceSilIndexes(hxTriangleSurface* tri) override { R_BuildSilIndexes(tri); }
    void BuildSurfacePlanes(hxTriangleSurface* tri) override { R_DeriveSurfacePlanes(tri); }
    void ComputeSurfaceBounds(hxTriangleSurface* tri) override { R_ComputeSurfaceBounds(tri); }
    void CleanupSurfaceTriangles(hxTriangleSurface* tri, bool createNormals, bool identifySilEdges,
                                 bool useUnsmoothedTangents, bool unused) override {
        R_CleanupTriangles(tri, createNormals, identifySilEdges, useUnsmoothedTangents, unused);
    }
    void CleanupSurfaceTrianglesSimple(hxTriangleSurface* tri) override { R_CleanupTrianglesSimple(tri); }
    // For a surface already in world space: an entity at the origin with nothing else set.
    hxTriangleSurface* CreateShadowVolume(const hxTriangleSurface* tri, const hxRenderLightLocal* light,
                                          int optimize) override {
        if (tri == nullptr || light == nullptr) return nullptr;
        hxRenderEntityLocal entity;
        R_BuildModelMatrix(hxMat3::IDENTITY, hxVec3(0.0f, 0.0f, 0.0f), entity.modelMatrix);
        hxSurfaceCullInfo cullInfo;
        hxTriangleSurface* volume =
            R_CreateShadowVolume(&entity, const_cast<hxTriangleSurface*>(tri), light, optimize, cullInfo);
        // The cull info was filled for this one call and nothing else refers to it, so it is
        // released here; the returned volume belongs to the caller.
        R_ReleaseInteractionCullInfo(cullInfo);
        return volume;
    }
    // Null when memory runs out, since the allocation does not throw. The light goes back through
    // DeleteRenderLight, which frees its derived data before the object itself.
    hxRenderLightLocal* NewRenderLight() override { return new (std::nothrow) hxRenderLightLocal(); }
    void DeleteRenderLight(hxRenderLightLocal* light) override {
        if (light == nullptr) return;
        light->FreeDerivedData(false);
        delete light;
    }
    hxRenderModel* DefaultModel() override { return defaultModel; }
    // The hash stores the model's position in the list, read before the push: with three models
    // present the new one gets index 3. Duplicates are not checked for; FindModel searches first
    // and registers only after it found nothing.
    void RegisterModel(hxRenderModel* model) override {
        const int index = static_cast<int>(models.size());
        models.push_back(model);
        modelHash.Add(modelHash.KeyOfText(model->Name(), false), index);
    }
    // The hash key is worked out again from the model's name, so the name must be the same as when
    // the model was registered. The hash entry is removed while the position still holds; the
    // erase then moves later models down by one, so with five models, removing index 2 puts the
    // old 3 and 4 at 2 and 3. Positions should therefore not be kept across this call.
    void UnregisterModel(hxRenderModel* model) override {
        int index = -1;
        for (size_t i = 0; i < models.size(); i++) {
            if (models[i] == model) index = static_cast<int>(i);
        }
        // One never registered is left alone.
        if (index < 0) return;
        modelHash.RemoveIndex(modelHash.KeyOfText(model->Name(), false), index);
        models.erase(models.begin() + index);
    }
    void ReloadModelFiles(bool forceAll) override;
    void WritePrecacheCommands(hxFile* file) override;
    void ReleaseAllVertexCaches() override {
        for (hxRenderModel* m : models) m->ReleaseVertexCache();
    }
    void WriteModelMemoryReport(hxMemInfo* memInfo) override;
    int TotalModelBytes() override {
        int total = 0;
        for (hxRenderModel* m : models) {
            if (m->HasData()) total += m->MemoryBytes();
        }
        return total;
    }

    void ListModels() const;
    const std::vector<hxRenderModel*>& Models() const { return models; }

private:
    hxRenderModel* FindModel(const char* name, bool createIfNotFound);
    // Different names can share a hash key, so each candidate in the chain is also compared by
    // name, ignoring case. That is how a lookup of "_DEFAULT", lowered to "_default", still
    // matches the built-in model. The key flag has to stay the same here as in RegisterModel and
    // UnregisterModel, or entries would be looked for under the wrong key.
    hxRenderModel* Find(const hxStr& canonical) const {
        const int key = modelHash.KeyOfText(canonical.Text(), false);
        for (int i = modelHash.First(key); i != -1; i = modelHash.Next(i)) {
            if (i < static_cast<int>(models.size()) && canonical.CompareNoCase(models[static_cast<size_t>(i)]->Name()) == 0) {
                return models[static_cast<size_t>(i)];
            }
        }
        return nullptr;
    }
    // A purged model stays registered without data, so the next lookup loads it again here. One
    // that still has its data has its materials touched only during a level load; outside one,
    // just the flag is set. The flag is what keeps EndLevelLoad from purging it.
    void Touch(hxRenderModel* model) {
        if (!model->HasData()) {
            model->LoadModelData();
        } else if (insideLevelLoad) {
            model->TouchMaterials();
        }
        model->SetUsedByLevel(true);
    }
    // Entities that use the model must let go of it before its surfaces or the model itself are
    // freed.
    static void Detach(hxRenderModel* model) { R_ReleaseEntityDefsUsingModel(model); }

    std::vector<hxRenderModel*> models;
    hxHashIndex modelHash;
    hxRenderModel* defaultModel = nullptr;
    hxRenderModel* beamModel = nullptr;
    hxRenderModel* spriteModel = nullptr;
    bool insideLevelLoad = false;
    bool shuttingDown = false;
};

// Never destroyed: models still registered at exit stay reachable, and no model outlives the
// surface pools its destructor returns geometry to.
hxRenderModelManagerLocal& localModelManager = *new hxRenderModelManagerLocal();

void ListModels_f(const hxCmdArgs&) { localModelManager.ListModels(); }

void ExportMD5W_f(const hxCmdArgs&) {
    if (renderSystem != nullptr) renderSystem->ExportWorldsAsMD5W("0");
}
void ExportCmpMD5W_f(const hxCmdArgs&) {
    if (renderSystem != nullptr) renderSystem->ExportWorldsAsMD5W("1");
}

// The lookup loads and registers a model that was not in memory, so printing one can change what
// is loaded. The count of 2 is the command word and one name.
void PrintModel_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        Common()->Printf("usage: printModel <modelName>\n");
        return;
    }
    hxRenderModel* model = renderModelManager->LookupModelNoDefault(args.Argv(1));
    if (model == nullptr) {
        Common()->Printf("model \"%s\" not found\n", args.Argv(1));
        return;
    }
    model->PrintInfo();
}

void TouchModel_f(const hxCmdArgs& args) {
    const char* name = args.Argv(1);
    if (name[0] == '\0') {
        Common()->Printf("usage: touchModel <modelName>\n");
        return;
    }
    Common()->Printf("touchModel %s\n", name);
    // The screen is refreshed before the lookup so that the line just printed shows while a slow
    // model loads.
    if (session != nullptr) session->RefreshScreen(true);
    if (renderModelManager->LookupModelNoDefault(name) == nullptr) Common()->Printf("...not found\n");
}

// Loading from files is allowed just for the length of the reload and is switched off afterwards,
// whatever it was before. Without the argument "all", only models whose file is newer are read
// again.
void ReloadModels_f(const hxCmdArgs& args) {
    if (hxLib::fileService != nullptr) hxLib::fileService->SetLoadingAllowed(true);
    renderModelManager->ReloadModelFiles(hxStr::CompareNoCase(args.Argv(1), "all") == 0);
    if (hxLib::fileService != nullptr) hxLib::fileService->SetLoadingAllowed(false);
}

void CompleteModelFiles(const hxCmdArgs& args, hxCompletionCallback callback) {
    // The closing null ends the variable list of extensions. The completion offers four source
    // types, fewer than FindModel accepts; an md3 or md5w name has to be typed in full.
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "models/", 0, ".lwo", ".ase", ".md5mesh", ".ma", nullptr);
}

// ---- the manager ----------------------------------------------------------------------------

void hxRenderModelManagerLocal::Init() {
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("listModels", ListModels_f, 4, "lists all models");
        cmdSystem->AddCommand("printModel", PrintModel_f, 4, "prints model info", CompleteModelFiles);
        cmdSystem->AddCommand("reloadModels", ReloadModels_f, 5, "reloads models");
        cmdSystem->AddCommand("touchModel", TouchModel_f, 4, "touches a model", CompleteModelFiles);
        cmdSystem->AddCommand("exportMD5W", ExportMD5W_f, 32, "Export all MD5W models");
        cmdSystem->AddCommand("exportCmpMD5W", ExportCmpMD5W_f, 32, "Export all MD5W models in a compressed form");
    }
    insideLevelLoad = false;
    hxRenderModelStatic* model = R_NewStaticModel();
    model->StartEmpty("_DEFAULT");
    model->MakeDefaultModel();
    model->SetUsedByLevel(true);
    // The default model must be registered first: ReloadModelFiles starts at index 1 to leave it
    // out.
    defaultModel = model;
    RegisterModel(model);

    hxRenderModelBeam* beam = new hxRenderModelBeam();
    beam->StartEmpty("_BEAM");
    beam->SetUsedByLevel(true);
    beamModel = beam;
    RegisterModel(beam);

    hxRenderModelSprite* sprite = new hxRenderModelSprite();
    sprite->StartEmpty("_SPRITE");
    sprite->SetUsedByLevel(true);
    spriteModel = sprite;
    RegisterModel(sprite);
}

// The list itself is walked and each slot nulled after its delete. The flag is set first so that a
// ContainsModel call made from a model's destructor gets false instead of searching a half-deleted
// list; it is cleared at the end so the manager can be started again.
void hxRenderModelManagerLocal::Shutdown() {
    shuttingDown = true;
    for (hxRenderModel*& model : models) {
        delete model;
        model = nullptr;
    }
    models.clear();
    modelHash.Free();
    defaultModel = beamModel = spriteModel = nullptr;
    shuttingDown = false;
}

void hxRenderModelManagerLocal::ClearAllModels() {
    // UnregisterModel erases from the list, so the loop walks a copy.
    const std::vector<hxRenderModel*> copy = models;
    for (hxRenderModel* model : copy) {
        UnregisterModel(model);
        // The three built-in models leave the list as well but are not freed. Registering them
        // again below puts them at 0, 1 and 2 with the default model first, as after Init. Init
        // must have run, because RegisterModel reads each one's name.
        if (model == defaultModel || model == beamModel || model == spriteModel) continue;
        model->ReleaseSurfaces();
        FreeModel(model);
    }
    R_CompactSurfacePools(R_CurrentFrameDataRecord());
    RegisterModel(defaultModel);
    RegisterModel(beamModel);
    RegisterModel(spriteModel);
}

// Refuses models not derived from hxRenderModelStatic, and the three built-in ones, with an error
// each; null is ignored. An MD5W model passes the cast, as its class derives from the static one.
// The list is not touched here, which is why ClearAllModels unregisters a model before handing it
// over.
void hxRenderModelManagerLocal::FreeModel(hxRenderModel* model) {
    if (model == nullptr) return;
    if (dynamic_cast<hxRenderModelStatic*>(model) == nullptr) {
        Common()->Error("hxRenderModelManager::FreeModel: model '%s' is not a static model", model->Name());
        return;
    }
    if (model == defaultModel) {
        Common()->Error("hxRenderModelManager::FreeModel: can't free the default model");
        return;
    }
    if (model == beamModel) {
        Common()->Error("hxRenderModelManager::FreeModel: can't free the beam model");
        return;
    }
    if (model == spriteModel) {
        Common()->Error("hxRenderModelManager::FreeModel: can't free the sprite model");
        return;
    }
    Detach(model);
    delete model;
}

// Returns a model the manager keeps owning. With createIfNotFound set, a name that cannot be
// loaded still gives a default model, registered under that name so later lookups find it at once;
// without it, the result is null and nothing is registered, so the next lookup tries the file
// again.
hxRenderModel* hxRenderModelManagerLocal::FindModel(const char* name, bool createIfNotFound) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    hxStr canonical = name;
    // Case and slashes are made uniform before anything else, so "Models\Box.LWO" and
    // "models/box.lwo" reach the same entry.
    canonical.ToLower();
    canonical.ToForwardSlashes();
    // A registered model is returned without looking at whether it is defaulted, so a default cube
    // made by an earlier LookupModel also comes back from LookupModelNoDefault.
    if (hxRenderModel* found = Find(canonical)) {
        Touch(found);
        return found;
    }
    hxStr extension;
    canonical.ExtensionOf(extension);

    // A converted render-mesh model of the same name is preferred when it has been loaded.
    hxStr md5wName = canonical;
    // The suffix keeps converted static models apart from converted MD5 ones of the same base
    // name: "models/box.lwo" becomes "models/box_static.md5w", while "models/box.md5mesh" becomes
    // "models/box.md5w".
    md5wName.RemoveAllExtensions();
    if (extension.CompareNoCase("ase") == 0 || extension.CompareNoCase("lwo") == 0 ||
        extension.CompareNoCase("flt") == 0) {
        md5wName.AppendText("_static");
    }
    md5wName.AppendText(".md5w");
    // Effect models are never converted: a render-mesh model of the same base name is another model.
    if (extension.CompareNoCase("bse") != 0) {
        // A model read from a converted file was set up with the derived name, so a second request
        // for its source name misses the first search and is found here.
        if (hxRenderModel* found = Find(md5wName)) {
            Touch(found);
            return found;
        }
    }

    hxRenderModel* model = nullptr;
    // A converted file on disk stands in for its source unless conversion is forced.
    bool convertedOnDisk = false;
    // Also runs for a name without an extension: "models/box" is served by "models/box.md5w" if
    // that file exists, before the default cube is considered. The force setting skips only this
    // look on disk, not the search for a loaded MD5W above.
    if (!r_forceConvertMD5W.BoolValue() && extension.CompareNoCase("bse") != 0 && hxLib::fileService != nullptr) {
        hxStr compressed = md5wName;
        compressed.AppendText("c");
        // Opening is just a test for existence, with the file closed at once. The name ending in
        // "md5wc" is tried before "md5w" and the first hit ends the loop; which one it was is not
        // kept, and InitFromFile below gets the plain "md5w" name in both cases.
        for (const char* candidate : {compressed.Text(), md5wName.Text()}) {
            if (hxFile* file = hxLib::fileService->OpenFileRead(candidate, true, nullptr)) {
                hxLib::fileService->CloseFile(file);
                convertedOnDisk = true;
                break;
            }
        }
    }
    // A load that raises an error leaves no model behind: the manager never saw it.
    try {
        if (convertedOnDisk) {
            wzRenderModelMD5W* md5w = new (std::nothrow) wzRenderModelMD5W();
            if (md5w == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = md5w;
            md5w->InitFromFile(md5wName.Text());
        } else if (extension.CompareNoCase("bse") == 0) {
            wzRenderModelBSE* effect = new (std::nothrow) wzRenderModelBSE();
            if (effect == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = effect;
            effect->InitFromFile(canonical.Text());
        } else if (extension.CompareNoCase("ase") == 0 || extension.CompareNoCase("lwo") == 0 ||
            extension.CompareNoCase("flt") == 0 || extension.CompareNoCase("ma") == 0) {
            hxRenderModelStatic* loaded = R_NewStaticModel();
            if (loaded == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = loaded;
            loaded->InitFromFile(canonical.Text());
            // Models from "ma" files stay static, and so does one that failed to load and became a
            // default model. If the conversion fails, the loaded static model is kept, as the
            // conversion leaves its source alone.
            if (extension.CompareNoCase("ma") != 0 && r_convertStaticToMD5W.BoolValue() && !loaded->IsDefaulted()) {
                wzRenderModelMD5W* md5w = new (std::nothrow) wzRenderModelMD5W();
                if (md5w == nullptr) {
                    delete loaded;
                    Common()->Error("ModelManager: out of memory");
                    return nullptr;
                }
                if (md5w->ConvertFromStatic(*loaded, MD5W_SOURCE_STATIC)) {
                    // The collision model is built from the static surfaces while they exist.
                    if (collisionModelManager != nullptr) collisionModelManager->LoadModel(loaded, canonical.Text());
                    // The static model can go only now, after the conversion and the collision
                    // model have read its surfaces; until the next line the variable still points
                    // at it.
                    delete loaded;
                    model = md5w;
                } else {
                    Common()->DeveloperWarning("Failed to convert the static model \"%s\" to an MD5W", canonical.Text());
                    delete md5w;
                }
            }
        } else if (extension.CompareNoCase("md3") == 0) {
            hxRenderModelMD3* md3 = new (std::nothrow) hxRenderModelMD3();
            if (md3 == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = md3;
            md3->InitFromFile(canonical.Text());
        } else if (extension.CompareNoCase("liquid") == 0) {
            hxRenderModelLiquid* liquid = new (std::nothrow) hxRenderModelLiquid();
            if (liquid == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = liquid;
            liquid->InitFromFile(canonical.Text());
        } else if (extension.CompareNoCase("md5mesh") == 0) {
            hxRenderModelMD5* mesh = new (std::nothrow) hxRenderModelMD5();
            if (mesh == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = mesh;
            mesh->InitFromFile(canonical.Text());
            const bool dedicated = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("net_serverDedicated");
            // A dedicated server keeps the plain MD5 model, as does a default model or one the
            // conversion turns down, for instance for a vertex with more than four weights.
            if (r_convertMD5toMD5W.BoolValue() && !mesh->IsDefaulted() && !dedicated) {
                wzRenderModelMD5W* md5w = new (std::nothrow) wzRenderModelMD5W();
                if (md5w == nullptr) {
                    delete mesh;
                    Common()->Error("ModelManager: out of memory");
                    return nullptr;
                }
                if (md5w->ConvertFromMD5(*mesh)) {
                    delete mesh;
                    model = md5w;
                } else {
                    Common()->DeveloperWarning("Failed to convert the MD5 \"%s\" to an MD5W", canonical.Text());
                    delete md5w;
                }
            }
        } else if (extension.CompareNoCase("md5w") == 0) {
            wzRenderModelMD5W* md5w = new (std::nothrow) wzRenderModelMD5W();
            if (md5w == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = md5w;
            md5w->InitFromFile(canonical.Text());
        } else {
            // A name with no extension gives no warning, since it is not an unknown type. With
            // createIfNotFound unset the return below comes before any model is made.
            if (extension.Length() > 0) Common()->DeveloperWarning("unknown model type '%s'", canonical.Text());
            if (!createIfNotFound) return nullptr;
            hxRenderModelStatic* cube = R_NewStaticModel();
            if (cube == nullptr) {
                Common()->Error("ModelManager: out of memory");
                return nullptr;
            }
            model = cube;
            cube->StartEmpty(canonical.Text());
            cube->MakeDefaultModel();
        }
    } catch (...) {
        delete model;
        throw;
    }
    // A new model does not pass through Touch, so it is flagged here; otherwise a model first
    // loaded during a level load would be purged at its end.
    model->SetUsedByLevel(true);
    // The model has not been registered yet, so deleting it is enough.
    if (!createIfNotFound && model->IsDefaulted()) {
        delete model;
        return nullptr;
    }
    RegisterModel(model);
    return model;
}

// After this, a model counts as used only once a lookup flags it again. With com_purgeAll set,
// reloadable models also lose their surfaces at once, though they stay registered, and Touch
// reloads those the new level asks for. A missing cvar service counts as the setting being off.
void hxRenderModelManagerLocal::StartLevelLoad() {
    insideLevelLoad = true;
    const bool purgeAll = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("com_purgeAll") != 0;
    for (hxRenderModel* model : models) {
        if (purgeAll && model->CanReload()) {
            Detach(model);
            model->ReleaseSurfaces();
        }
        model->SetUsedByLevel(false);
    }
    R_CompactSurfacePools(R_CurrentFrameDataRecord());
}

// Purging comes first and loading second, so the old level's geometry is freed before more is read
// in. Models are released but not deleted, which keeps pointers and names valid for later lookups.
void hxRenderModelManagerLocal::EndLevelLoad() {
    Common()->Printf("-- hxRenderModelManagerLocal::EndLevelLoad --\n");
    const int start = Milliseconds();
    insideLevelLoad = false;
    int purged = 0;
    int kept = 0;
    for (hxRenderModel* model : models) {
        // All three conditions must hold: a model that cannot reload is kept even if unused,
        // because its surfaces could not be got back. The kept count takes in everything else,
        // including models that had no data to purge.
        if (!model->UsedByLevel() && model->HasData() && model->CanReload()) {
            Detach(model);
            model->ReleaseSurfaces();
            purged++;
        } else {
            kept++;
        }
    }
    R_CompactSurfacePools(R_CurrentFrameDataRecord());
    int loaded = 0;
    for (hxRenderModel* model : models) {
        if (model->UsedByLevel() && !model->HasData() && model->CanReload()) {
            model->LoadModelData();
            // The low four bits are zero at 16, 32, 48 and so on, so the update comes after each
            // sixteenth model loaded.
            loaded++;
            // The load screen and a loading client's connection are kept up between models.
            if ((loaded & 15) == 0 && session != nullptr) session->PacifierUpdate();
        }
    }
    Common()->Printf("%5i models purged from previous level, ", purged);
    Common()->Printf("%5i models kept.\n", kept);
    if (loaded > 0) {
        Common()->Printf("%5i new models loaded in %5.1f seconds\n", loaded,
                         static_cast<double>(Milliseconds() - start) * 0.001);
    }
    Common()->Printf("---------------------------------------------\n");
}

void hxRenderModelManagerLocal::ReloadModelFiles(bool forceAll) {
    Common()->Printf(forceAll ? "Reloading all model files...\n" : "Checking for changed model files...\n");
    // Entity instances, interactions and light references are built on the old surfaces.
    R_ReleaseDerivedWorldData();
    for (size_t i = 1; i < models.size(); i++) {
        hxRenderModel* model = models[i];
        if (!model->CanReload()) continue;
        if (!forceAll) {
            // Starts at 0, so without a file service the comparison below skips the model. The
            // file must be strictly newer: with a stored stamp of 100, a file at 100 is skipped
            // and one at 101 is reloaded.
            uint32_t current = 0;
            if (hxLib::fileService != nullptr) hxLib::fileService->ReadFile(model->Name(), nullptr, &current);
            if (current <= model->FileTimestamp()) continue;
        }
        Common()->DeveloperPrintf("reloading %s.\n", model->Name());
        model->LoadModelData();
    }
    R_RecreateWorldReferences();
}

// Writes lines that the touchModel command can run later to load the same models. Models that
// cannot reload are left out, as there is no file to load them from. The file may be null, in
// which case the lines go to the console alone; a line longer than the buffer is cut.
void hxRenderModelManagerLocal::WritePrecacheCommands(hxFile* file) {
    for (hxRenderModel* model : models) {
        if (!model->CanReload()) continue;
        char text[1024];
        std::snprintf(text, sizeof(text), "touchModel %s\n", model->Name());
        Common()->Printf("%s", text);
        if (file != nullptr) file->Printf("%s", text);
    }
}

void hxRenderModelManagerLocal::WriteModelMemoryReport(hxMemInfo* memInfo) {
    hxFileSystem* files = hxLib::fileService;
    if (memInfo == nullptr || files == nullptr) return;
    // A base name of "report" gives "report_models.txt". If the file cannot be opened, the
    // function returns before setting the totals in memInfo.
    const hxStr fileName = memInfo->fileName + "_models.txt";
    hxFile* f = files->OpenFileWrite(fileName.Text(), "fs_savepath", false);
    if (f == nullptr) return;
    std::vector<hxRenderModel*> sorted = models;
    std::vector<int> sizes;
    sizes.reserve(sorted.size());
    // An MD5W model reports 0 bytes, so such models end up at the bottom of the list and add
    // nothing to the total.
    for (hxRenderModel* m : sorted) sizes.push_back(m->MemoryBytes());
    // Largest first by exchange, so equal sizes keep no particular order between runs of it.
    for (size_t i = 0; i < sorted.size(); i++) {
        // Both lists are swapped together so a size stays at its model's index. Sizes 10, 30, 20
        // become 30, 10, 20 on the first pass and 30, 20, 10 on the second.
        for (size_t j = i + 1; j < sorted.size(); j++) {
            if (sizes[j] > sizes[i]) {
                std::swap(sorted[i], sorted[j]);
                std::swap(sizes[i], sizes[j]);
            }
        }
    }
    int64_t total = 0;
    for (size_t i = 0; i < sorted.size(); i++) {
        if (!sorted[i]->HasData()) continue;
        total += sizes[i];
        f->Printf("%s %s\n", hxStr::FormatNumber(sizes[i]).Text(), sorted[i]->Name());
    }
    // The sum is kept in 64 bits and capped for the 32-bit field: 3,000,000,000 is stored as
    // 2,147,483,647 rather than turning negative.
    const int32_t total32 = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    memInfo->modelBytes = total32;
    // Counts all registered models, including those without data that the loop above left out, so
    // it can be higher than the number of lines written.
    memInfo->modelItemCount = static_cast<int32_t>(models.size());
    f->Printf("\nTotal model bytes allocated: %s (%s items)\n", hxStr::FormatNumber(total32).Text(),
              hxStr::FormatNumber(memInfo->modelItemCount).Text());
    files->CloseFile(f);
}

// Lists and counts only models that have data, unlike the item count of the memory report. The
// total is turned into megabytes, so 3,145,728 bytes print as 3.0M.
void hxRenderModelManagerLocal::ListModels() const {
    Common()->Printf(" mem   srf verts tris\n");
    Common()->Printf(" ---   --- ----- ----\n");
    int64_t total = 0;
    int count = 0;
    for (hxRenderModel* model : models) {
        if (!model->HasData()) continue;
        model->PrintListLine();
        total += model->MemoryBytes();
        count++;
    }
    Common()->Printf(" ---   --- ----- ----\n");
    Common()->Printf(" mem   srf verts tris\n");
    Common()->Printf("%i loaded models\n", count);
    Common()->Printf("total memory: %4.1fM\n", static_cast<double>(total) * (1.0 / 1048576.0));
}

}  // namespace

// Set after the manager above it is created, since initialisers within one source file run in
// order. Static initialisers in other source files cannot count on it being set yet.
hxRenderModelManager* renderModelManager = &localModelManager;

// No session draws a map yet; whoever shows one (or a test) names it here.
namespace {
hxRenderWorld* sessionRenderWorld = nullptr;
}  // namespace

// Null until SetSessionRenderWorld is called, so callers have to check. The pointer is only
// borrowed: whoever destroys the world should set null here first.
hxRenderWorld* SessionRenderWorld() { return sessionRenderWorld; }
void SetSessionRenderWorld(hxRenderWorld* world) { sessionRenderWorld = world; }
