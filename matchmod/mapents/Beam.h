// hxBeam: a "_BEAM" model drawn from this beam to the beam it targets; the target keeps the end
// point on its own origin, and the end point travels in snapshots.
#pragma once

#include "matchmod/entity/Entity.h"

class hxBeam : public hxEntity {
    HX_CLASS_PROTOTYPE(hxBeam)

public:
    // The "_BEAM" model's shader parameters: the end point, then the width.
    static constexpr int PARM_END_X = 8;
    static constexpr int PARM_WIDTH = 11;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    void Reveal() override;
    void PackSnapshot(hxDeltaBitMsg& msg) const override;
    void UnpackSnapshot(hxDeltaBitMsg& msg) override;

    // Stores a changed end point and refreshes the visuals; an unchanged one does nothing.
    void AimAt(const hxVec3& point);
    void AttachSource(hxBeam* source);
    void LinkTarget();

    hxEntityHandle targetBeam;
    hxEntityHandle sourceBeam;

private:
    void Event_Activate(hxEntity* activator);
};
