// Entities for development and bookkeeping: hxTextEntity writes a line into the world while
// "developer" is on, wzDebugJumpPoint leaves a debug jump point and goes, wzFuncSaveGame saves a
// checkpoint when activated, and hxLiquid is a liquid with no behaviour in this game.
#pragma once

#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

class hxTextEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(hxTextEntity)

public:
    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
    void FrameUpdate() override;
    void PredictOnClient() override { FrameUpdate(); }

    hxStr message;
    bool facesPlayer = false;
};

class wzDebugJumpPoint : public hxEntity {
    HX_CLASS_PROTOTYPE(wzDebugJumpPoint)

public:
    void Spawn();
};

class wzFuncSaveGame : public hxEntity {
    HX_CLASS_PROTOTYPE(wzFuncSaveGame)

public:
    void Spawn() {}

private:
    void Event_Activate(hxEntity* activator);
};

class hxLiquid : public hxEntity {
    HX_CLASS_PROTOTYPE(hxLiquid)

public:
    void Spawn() {}

private:
    void Event_Touch(hxEntity* other, const hxTrace* trace);
};
