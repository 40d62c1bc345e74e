// The animation manager and the lip-sync viseme tables, in their least form: they are created
// and released with the game and hold no animations yet.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/text/Str.h"

class hxCmdArgs;
class hxRenderModel;

class hxAnimManager {
public:
    void Init() { animHash.Reset(256, 256); }
    void Shutdown() { animHash.Free(); }
    // Frees the animations no model definition uses.
    void FlushUnused() {}

    // The handlers of "listModelDefs" and "printModelDefs".
    static void ListModelDefs(const hxCmdArgs& args);
    static void PrintModelDefs(const hxCmdArgs& args);

private:
    hxHashIndex animHash;
};

extern hxAnimManager animationLib;

// The viseme data of the lip-sync system: three lookup tables and the "reloadFAS" command.
class wzLipSyncData {
public:
    void CreateTables();
    void FreeTables();
    bool TablesExist() const { return tables[0] != nullptr; }
    // False when the viseme data cannot be loaded; there is none to load yet.
    bool LoadVisemes();
    // The handler of "reloadFAS".
    static void ReloadCommand(const hxCmdArgs& args);

private:
    hxHashIndex* tables[3] = {nullptr, nullptr, nullptr};
};

extern wzLipSyncData lipSyncData;

// The name of the viseme set last loaded; reloading the facial-animation data empties it first.
extern hxStr hxVisemeSetName;

// The animator of an animated entity, so far the model whose joints it names.
class hxAnimator {
public:
    void SetModel(const hxRenderModel* renderModel) { model = renderModel; }
    const hxRenderModel* Model() const { return model; }
    // The joint's name through the render model; "" without one.
    const char* JointNameOf(int joint) const;

private:
    const hxRenderModel* model = nullptr;
};
