// hxPhysics_AF: assembling and taking apart a figure (bodies and constraints added, renumbered,
// deleted) and the look-ups by index and by name.
#include "matchmod/physics/Physics_AF.h"

#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/ClipModel.h"

// Keeps the lists of bodies and constraints that make up a figure, with a body's place in the list
// serving as its index. Bodies go in first, because a constraint is accepted only when the bodies
// it names are already listed. Adding or swapping marks the figure changed, while deleting also
// throws away the trees and every link between bodies that was built with them. Names are compared
// without regard to case and must be unique within each list, which lets the name overloads
// resolve to one entry and pass its index on.
int hxPhysics_AF::AddBody(hxAFBody* body) {
    if (body == nullptr) {
        gameLocal.Error("hxPhysics_AF::AddBody: no body.");
        return -1;
    }
    if (body->clipModel == nullptr) {
        gameLocal.Error("hxPhysics_AF::AddBody: body '%s' has no clip model.", body->name.Text());
        return -1;
    }
    if (bodies.FindIndex(body) >= 0) {
        gameLocal.Error("hxPhysics_AF::AddBody: body '%s' added twice.", body->name.Text());
        return -1;
    }
    // "Head" and "head" count as the same name here, because the look-up ignores case.
    if (FindBodyByName(body->name.Text()) != nullptr) {
        gameLocal.Error("hxPhysics_AF::AddBody: a body with the name '%s' already exists.", body->name.Text());
        return -1;
    }
    // The snapshot sends the body count in 8 bits.
    if (bodies.Num() >= AF_MAX_BODIES) {
        gameLocal.Error("hxPhysics_AF::AddBody: body '%s' is one more than the %d bodies a figure can have.",
                        body->name.Text(), AF_MAX_BODIES);
        return -1;
    }

    const int id = bodies.Num();
    // The count before the append is the index the body is about to get, so the first body has
    // clip id 0 and the third has 2.
    body->clipModel->clipId = id;
    // A negative linear friction means the body has no friction of its own, and then all three
    // values are replaced, even an angular or contact value that was set. With the initial
    // defaults a body at -1 gets 0.005, 0.005 and 0.8.
    if (body->linearFriction < 0.0f) {
        body->linearFriction = linearFriction;
        body->angularFriction = angularFriction;
        body->contactFriction = contactFriction;
    }
    // Bounce is tested by itself, so a body can bring its own friction and still take the figure's
    // bounce.
    if (body->bouncyness < 0.0f) body->bouncyness = bouncyness;
    // A mask has no value that could mean unset, so a flag on the body tells whether it keeps its
    // own or takes the figure's.
    if (!body->HasFlag(AF_BODY_CLIP_MASK_SET)) body->clipMask = clipMask;

    bodies.Append(body);
    changed = true;
    return id;
}

void hxPhysics_AF::AddConstraint(hxAFConstraint* constraint) {
    if (constraint == nullptr) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: no constraint.");
        return;
    }
    // Read only after the null test above, since every later message prints this name.
    const char* text = constraint->name.Text();
    if (constraints.FindIndex(constraint) >= 0) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: constraint '%s' added twice.", text);
        return;
    }
    if (FindConstraintByName(text) != nullptr) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: a constraint with the name '%s' already exists.", text);
        return;
    }
    if (constraint->body1 == nullptr) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: body1 == NULL on constraint '%s'.", text);
        return;
    }
    if (bodies.FindIndex(constraint->body1) < 0) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: body1 of constraint '%s' is not part of the articulated figure.",
                        text);
        return;
    }
    // A null second body is allowed and skips the membership test; the first body is required.
    if (constraint->body2 != nullptr && bodies.FindIndex(constraint->body2) < 0) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: body2 of constraint '%s' is not part of the articulated figure.",
                        text);
        return;
    }
    // The first body is known to be non-null by now, so this catches only a real body joined to
    // itself.
    if (constraint->body1 == constraint->body2) {
        gameLocal.Error("hxPhysics_AF::AddConstraint: body1 and body2 of constraint '%s' are the same.", text);
        return;
    }
    constraints.Append(constraint);
    // The back pointer is set only once every check has passed, so a refused constraint is left
    // untouched.
    constraint->physics = this;
    changed = true;
}

// The trees and the lists built with them may point at what a delete removes: they go until the
// next step builds them again.
void hxPhysics_AF::DropTrees() {
    trees.DeleteAll();
    // Clearing forgets the pointers without deleting the constraints, which the figure's main
    // constraint list still holds.
    primaryConstraints.Clear();
    auxiliaryConstraints.Clear();
    frameConstraints.Clear();
    // The surviving bodies are reset as well, since a parent, child or constraint pointer in them
    // may name what was just deleted.
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* body = bodies[i];
        body->parent = nullptr;
        body->primaryConstraint = nullptr;
        body->tree = nullptr;
        body->children.Clear();
        body->constraints.Clear();
    }
    changed = true;
}

void hxPhysics_AF::DeleteConstraint(int id) {
    if (id < 0 || id >= constraints.Num()) {
        gameLocal.Error("DeleteConstraint: no constraint with id %d.", id);
        return;
    }
    // Callers must drop their own pointers to the constraint, as it is destroyed here and not
    // merely unlisted.
    delete constraints[id];
    constraints.RemoveIndex(id);
    DropTrees();
}

void hxPhysics_AF::DeleteConstraint(const char* constraintName) {
    const hxAFConstraint* constraint = FindConstraintByName(constraintName);
    if (constraint == nullptr) {
        // An unknown name only warns and leaves the figure as it is, whereas a bad index is
        // reported as an error.
        gameLocal.Warning(
            "DeleteConstraint: no constriant found in the articulated figure with the name '%s' for entity '%s' type "
            "'%s'.",
            constraintName != nullptr ? constraintName : "", OwnerName(), OwnerClass());
        return;
    }
    DeleteConstraint(constraints.FindIndex(const_cast<hxAFConstraint*>(constraint)));
}

void hxPhysics_AF::DeleteBody(int id) {
    if (id < 0 || id >= bodies.Num()) {
        gameLocal.Error("DeleteBody: no body with id %d.", id);
        return;
    }
    hxAFBody* body = bodies[id];
    // Constraints go before the body, while their pointers to it can still be compared. The index
    // stays put after a removal because another entry now stands there: if the first two of three
    // constraints use the body, both are deleted at index 0 and the loop then moves on to the
    // third.
    for (int i = 0; i < constraints.Num();) {
        if (constraints[i]->body1 == body || constraints[i]->body2 == body) {
            delete constraints[i];
            constraints.RemoveIndex(i);
        } else {
            i++;
        }
    }
    delete body;
    bodies.RemoveIndex(id);
    // Removing a body shifts the indexes of others, so the clip ids are written again to match the
    // list.
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->clipModel != nullptr) bodies[i]->clipModel->clipId = i;
    }
    DropTrees();
}

void hxPhysics_AF::DeleteBody(const char* bodyName) {
    const hxAFBody* body = FindBodyByName(bodyName);
    if (body == nullptr) {
        gameLocal.Warning(
            "DeleteBody: no body found in the articulated figure with the name '%s' for entity '%s' type '%s'.",
            bodyName != nullptr ? bodyName : "", OwnerName(), OwnerClass());
        return;
    }
    DeleteBody(bodies.FindIndex(const_cast<hxAFBody*>(body)));
}

// The two bodies trade places and the rest stay where they are: moving body 4 to index 1 puts the
// former body 1 at index 4, while 2 and 3 keep theirs. Asking for the index the body already has
// does not mark the figure changed.
void hxPhysics_AF::ForceBodyId(hxAFBody* body, int newId) {
    const int id = bodies.FindIndex(body);
    if (id < 0) {
        gameLocal.Error("ForceBodyId: body '%s' is not part of the articulated figure.\n",
                        body != nullptr ? body->name.Text() : "");
        return;
    }
    if (newId < 0 || newId >= bodies.Num()) {
        gameLocal.Error("ForceBodyId: no body with id %d.\n", newId);
        return;
    }
    if (id == newId) return;
    hxAFBody* other = bodies[newId];
    bodies[newId] = body;
    bodies[id] = other;
    changed = true;
}

void hxPhysics_AF::RelinkAllBodies() {
    for (int i = 0; i < bodies.Num(); i++) {
        hxAFBody* body = bodies[i];
        if (body->clipModel == nullptr) continue;
        // Each model is linked at its body's current pose, so this has to run after the poses were
        // changed, not before.
        body->clipModel->LinkIntoSectors(owner, body->clipModel->clipId, body->current->worldOrigin,
                                         body->current->worldAxis, -1);
    }
}

// =============================================================================================
// Look-ups
// =============================================================================================

hxAFBody* hxPhysics_AF::GetBody(int id) const {
    // A bad index is reported and answers null, so a caller that is unsure of the index must test
    // the result.
    if (id < 0 || id >= bodies.Num()) {
        gameLocal.Error("GetBody: no body with id %d exists\n", id);
        return nullptr;
    }
    return bodies[id];
}

hxAFConstraint* hxPhysics_AF::GetConstraint(int id) const {
    if (id < 0 || id >= constraints.Num()) {
        gameLocal.Error("GetConstraint: no constraint with id %d exists\n", id);
        return nullptr;
    }
    return constraints[id];
}

hxAFBody* hxPhysics_AF::FindBodyByName(const char* bodyName) const {
    // A null name is simply not found and raises no message here; the callers report it and print
    // an empty name in its place.
    if (bodyName == nullptr) return nullptr;
    for (int i = 0; i < bodies.Num(); i++) {
        if (hxStr::CompareNoCase(bodies[i]->name.Text(), bodyName) == 0) return bodies[i];
    }
    return nullptr;
}

hxAFConstraint* hxPhysics_AF::FindConstraintByName(const char* constraintName) const {
    if (constraintName == nullptr) return nullptr;
    for (int i = 0; i < constraints.Num(); i++) {
        if (hxStr::CompareNoCase(constraints[i]->name.Text(), constraintName) == 0) return constraints[i];
    }
    return nullptr;
}

int hxPhysics_AF::GetBodyId(const hxAFBody* body) const {
    const int id = bodies.FindIndex(const_cast<hxAFBody*>(body));
    // A null body answers -1 without a message, while a body from elsewhere answers -1 and is
    // reported.
    if (id < 0 && body != nullptr) {
        gameLocal.Error("GetBodyId: body '%s' is not part of the articulated figure.\n", body->name.Text());
    }
    return id;
}

int hxPhysics_AF::GetBodyId(const char* bodyName) const {
    const hxAFBody* body = FindBodyByName(bodyName);
    if (body == nullptr) {
        gameLocal.Error("GetBodyId: no body with the name '%s' is not part of the articulated figure.\n",
                        bodyName != nullptr ? bodyName : "");
        return 0;
    }
    return bodies.FindIndex(const_cast<hxAFBody*>(body));
}

int hxPhysics_AF::GetConstraintId(const hxAFConstraint* constraint) const {
    const int id = constraints.FindIndex(const_cast<hxAFConstraint*>(constraint));
    // As with bodies, only a real constraint that is not listed is worth a message; null quietly
    // gives -1.
    if (id < 0 && constraint != nullptr) {
        gameLocal.Error("GetConstraintId: constraint '%s' is not part of the articulated figure.\n",
                        constraint->name.Text());
    }
    return id;
}

int hxPhysics_AF::GetConstraintId(const char* constraintName) const {
    const hxAFConstraint* constraint = FindConstraintByName(constraintName);
    if (constraint == nullptr) {
        gameLocal.Error("GetConstraintId: no constraint with the name '%s' is not part of the articulated figure.\n",
                        constraintName != nullptr ? constraintName : "");
        return 0;
    }
    return constraints.FindIndex(const_cast<hxAFConstraint*>(constraint));
}

bool hxPhysics_AF::InSameTree(const hxAFBody* b1, const hxAFBody* b2) const {
    // Two nulls count as the same tree, and a null with a body does not. The climb below relies on
    // parent links that end in a root.
    if (b1 == nullptr || b2 == nullptr) return b1 == b2;
    while (b1->parent != nullptr) b1 = b1->parent;
    while (b2->parent != nullptr) b2 = b2->parent;
    // Two bodies share a tree when their topmost parents are the same. If B and C both hang from
    // A, each climbs to A and the answer is true. After DropTrees no body has a parent, so two
    // different bodies answer false until the trees are built again.
    return b1 == b2;
}
