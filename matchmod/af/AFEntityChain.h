// Figures built in code rather than from a declaration: hxMultiModelAF, whose bodies each draw a
// render model of their own, the hanging chain hxChain, and the map marker wzAFAttractor.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics_AF.h"

class hxRenderModel;

class hxMultiModelAF : public hxEntity {
    HX_CLASS_PROTOTYPE(hxMultiModelAF)

public:
    ~hxMultiModelAF() override;
    void Spawn();
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}
    static const hxClassType* TypeRecord() { return &Type; }

    void FrameUpdate() override;
    void SubmitVisuals() override;

    // The model drawn at the body; the lists grow to hold the index.
    void SetModelAt(int bodyIndex, const hxStr& modelName);
    hxPhysics_AF* FigurePhysics() { return &physicsObj; }
    int ModelCount() const { return modelDefs.Num(); }
    const hxRenderModel* ModelAt(int bodyIndex) const { return modelDefs[bodyIndex]; }
    int ModelDefHandleAt(int bodyIndex) const { return modelDefHandles[bodyIndex]; }

protected:
    hxPhysics_AF physicsObj;
    hxList<hxRenderModel*> modelDefs;   // the render-model manager's
    hxList<int> modelDefHandles;
};

// A chain of equal links hanging from where the map placed it: fixed to the world at the top, or
// free to fall with "drop".
class hxChain : public hxMultiModelAF {
    HX_CLASS_PROTOTYPE(hxChain)

public:
    void Spawn();
    // The links' bodies. A restore builds the links again from the spawn keys at the spawn
    // origin, then gives the bodies their saved state.
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    static const hxClassType* TypeRecord() { return &Type; }

    void BuildChain(const hxStr& name, const hxVec3& origin, float linkLength, float linkWidth, float density,
                    int numLinks, bool bindToWorld);

private:
    // Reads the keys, installs the figure as the physics and builds the links at the origin.
    void BuildFromKeys(const hxVec3& origin);
};

// A point maps place for figures to be drawn to; it has no behaviour of its own.
class wzAFAttractor : public hxEntity {
    HX_CLASS_PROTOTYPE(wzAFAttractor)

public:
    void Spawn() {}
    void Save(hxSaveGame*) const {}
    void Restore(hxRestoreGame*) {}
    static const hxClassType* TypeRecord() { return &Type; }
};
