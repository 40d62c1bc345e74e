// hxPhysics_AF: the figure's save record. It holds settings, states and each body's and
// constraint's own record in list order, not the structure: the owner rebuilds the same figure
// before the restore, which checks counts, kinds and names against it.
#include "matchmod/physics/Physics_AF.h"

#include "matchmod/game/SaveGame.h"

namespace {

// Smallest body and constraint records: a name's length and a few fields.
constexpr int MIN_BODY_RECORD_BYTES = 4;
constexpr int MIN_CONSTRAINT_RECORD_BYTES = 8;

// The fields go out unlabelled, so their order here is the format, and ReadFigureState must take
// them in the same one.
void WriteFigureState(hxSaveGame* savefile, const hxAFFigureState& state) {
    savefile->WriteInt(state.restTime);
    savefile->WriteFloat(state.noMoveTime);
    savefile->WriteFloat(state.activeTime);
    // SetupContactConstraints inverts this length for the contacts: 0.02 gives 50, and zero gives
    // 0 instead of a division by zero.
    savefile->WriteFloat(state.lastTimeStep);
    savefile->WriteVec6(state.pushVelocity);
}

void ReadFigureState(hxRestoreGame* savefile, hxAFFigureState& state) {
    savefile->ReadInt(state.restTime);
    savefile->ReadFloat(state.noMoveTime);
    savefile->ReadFloat(state.activeTime);
    savefile->ReadFloat(state.lastTimeStep);
    savefile->ReadVec6(state.pushVelocity);
}

}  // namespace

// Contacts are not in the record, since RefreshContacts drops and gathers them anew. Each count
// goes before its records because Restore compares it with the figure before reading any of them.
void hxPhysics_AF::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(bodies.Num());
    for (int i = 0; i < bodies.Num(); i++) bodies[i]->Save(savefile);
    // The master body is optional and sits outside the bodies list, so a flag tells Restore
    // whether its record follows.
    savefile->WriteBool(masterBody != nullptr);
    if (masterBody != nullptr) masterBody->Save(savefile);
    savefile->WriteInt(constraints.Num());
    for (int i = 0; i < constraints.Num(); i++) constraints[i]->Save(savefile);

    savefile->WriteBool(changed);
    // Restore lists the same members in the same order. A member added to one list only would
    // shift every later value in the save.
    for (float v : {linearFriction, angularFriction, contactFriction, bouncyness, totalMass, forceTotalMass}) {
        savefile->WriteFloat(v);
    }
    savefile->WriteVec2(suspendVelocity);
    savefile->WriteVec2(suspendAcceleration);
    for (float v : {noMoveTime, noMoveTranslation, noMoveRotation, minMoveTime, maxMoveTime, impulseThreshold,
                    timeScale, timeScaleRampStart, timeScaleRampEnd, jointFrictionScale, jointFrictionDent,
                    jointFrictionDentStart, jointFrictionDentEnd, jointFrictionDentScale, contactFrictionScale,
                    contactFrictionDent, contactFrictionDentStart, contactFrictionDentEnd, contactFrictionDentScale}) {
        savefile->WriteFloat(v);
    }
    for (bool b : {enableCollision, selfCollision, comeToRest, linearTime, noImpact, worldConstraintsLocked,
                   forcePushable, fastEval}) {
        savefile->WriteBool(b);
    }
    // Both states have one layout, so swapping the two calls on one side only would exchange them
    // without any error.
    WriteFigureState(savefile, current);
    WriteFigureState(savefile, saved);
}

// Values are read straight into the live figure and an early return undoes nothing: bodies
// restored before a mismatch keep their saved state.
void hxPhysics_AF::Restore(hxRestoreGame* savefile) {
    const int bodyCount = savefile->ReadCount("hxPhysics_AF::Restore bodies", MIN_BODY_RECORD_BYTES);
    if (savefile->Failed()) return;
    // The counts must be equal, not merely fit: with 12 bodies saved and 11 in the figure, the
    // twelfth record would be read as the master flag.
    if (bodyCount != bodies.Num()) {
        savefile->Error("hxPhysics_AF::Restore: entity '%s' was saved with %d bodies but has %d", OwnerName(),
                        bodyCount, bodies.Num());
        return;
    }
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* body = bodies[i];
        // Taken as a copy because the body's Restore overwrites the name; afterwards this is the
        // only record of what the rebuilt figure called it.
        const hxStr expected = body->name;
        body->Restore(savefile);
        // Tested before the names, so a record cut short is not reported as a body of another
        // name.
        if (savefile->Failed()) return;
        if (body->name != expected) {
            savefile->Error("hxPhysics_AF::Restore: entity '%s' body %d is '%s' in the save but '%s' in the figure",
                            OwnerName(), i, body->name.Text(), expected.Text());
            return;
        }
    }

    bool hasMaster = false;
    savefile->ReadBool(hasMaster);
    if (hasMaster) {
        // The rebuilt figure may have no master body yet; an existing one is reused, so pointers
        // to it stay valid.
        if (masterBody == nullptr) masterBody = new hxAFBody();
        masterBody->Restore(savefile);
    } else {
        // A master body the save does not have is removed, and the pointer is cleared because Save
        // and this method test it for null.
        delete masterBody;
        masterBody = nullptr;
    }
    // Covers the flag and the master's record together, before the next count is read.
    if (savefile->Failed()) return;

    const int constraintCount = savefile->ReadCount("hxPhysics_AF::Restore constraints", MIN_CONSTRAINT_RECORD_BYTES);
    if (savefile->Failed()) return;
    if (constraintCount != constraints.Num()) {
        savefile->Error("hxPhysics_AF::Restore: entity '%s' was saved with %d constraints but has %d", OwnerName(),
                        constraintCount, constraints.Num());
        return;
    }
    for (int i = 0; i < constraints.Num(); i++) {
        hxAFConstraint* c = constraints[i];
        const hxStr expected = c->name;
        // The record's kind lands in restoredType while type stays the figure's own, which lets
        // the two be compared.
        c->Restore(savefile);
        // Compared first: a record of another kind may also run short.
        if (c->restoredType != c->type || c->name != expected) {
            savefile->Error(
                "hxPhysics_AF::Restore: entity '%s' constraint %d is '%s' of kind %d in the save but '%s' of kind %d "
                "in the figure",
                OwnerName(), i, c->name.Text(), c->restoredType, expected.Text(), c->type);
            return;
        }
        if (savefile->Failed()) return;
    }

    // Read to keep the stream in step; a restore that succeeds replaces the value with true at the
    // end.
    savefile->ReadBool(changed);
    // Addresses, where Save lists values: a list of floats would hold copies and the members would
    // keep their old settings.
    for (float* v : {&linearFriction, &angularFriction, &contactFriction, &bouncyness, &totalMass, &forceTotalMass}) {
        savefile->ReadFloat(*v);
    }
    savefile->ReadVec2(suspendVelocity);
    savefile->ReadVec2(suspendAcceleration);
    for (float* v : {&noMoveTime, &noMoveTranslation, &noMoveRotation, &minMoveTime, &maxMoveTime, &impulseThreshold,
                     &timeScale, &timeScaleRampStart, &timeScaleRampEnd, &jointFrictionScale, &jointFrictionDent,
                     &jointFrictionDentStart, &jointFrictionDentEnd, &jointFrictionDentScale, &contactFrictionScale,
                     &contactFrictionDent, &contactFrictionDentStart, &contactFrictionDentEnd,
                     &contactFrictionDentScale}) {
        savefile->ReadFloat(*v);
    }
    for (bool* b : {&enableCollision, &selfCollision, &comeToRest, &linearTime, &noImpact, &worldConstraintsLocked,
                    &forcePushable, &fastEval}) {
        savefile->ReadBool(*b);
    }
    ReadFigureState(savefile, current);
    ReadFigureState(savefile, saved);
    // One test serves all the settings and both states, as none of them decides how much is read
    // next.
    if (savefile->Failed()) return;

    // The trees are not saved: the next step builds them.
    changed = true;
    // Comes last, when every body has its restored state. While changed is set,
    // SetupCollisionForBody also gathers the collision exclusions afresh on each call.
    RelinkAllBodies();
}
