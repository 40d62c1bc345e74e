// hxForceField: the map entity of a force field. Its field, configured from its spawn keys and
// shaped by a copy of its own clip model, acts on what lies inside each frame.
#pragma once

#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Force_Field.h"

class hxForceField : public hxEntity {
    HX_CLASS_PROTOTYPE(hxForceField)

public:
    void Spawn();
    // The field acts at the game time, then the entity's own frame runs.
    void FrameUpdate() override;

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    const hxForce_Field& Field() const { return forceField; }

private:
    hxForce_Field forceField;
};
