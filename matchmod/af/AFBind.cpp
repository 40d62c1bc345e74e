// Bind constraints: the owner's "bindConstraint " keys pin bodies of the figure to the world at
// joints of the owner, without a change to the figure's declaration.
#include "matchmod/af/AF.h"

#include "baselib/containers/Dict.h"
#include "baselib/text/Lexer.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/Entity.h"

#include <cstdio>

namespace {

// Turns spawn keys into constraints between a body and the world, removes them again, and moves
// such a constraint to a new place. A key's remainder is the constraint's name, and its value is
// parsed as type, body, joint and optional extras. Adding needs a loaded figure whose bodies are
// already posed, since anchors are worked out from the base body's current frame. Removing reads
// the same keys again, so they must not change in between.
constexpr char BIND_PREFIX[] = "bindConstraint ";

// Adding and dropping both go through this, so they arrive at the same name: "bindConstraint neck"
// gives "neck". The prefix text is stripped from both ends, however often it is repeated.
hxStr BindConstraintName(const hxStr& key) {
    hxStr constraintName = key;
    constraintName.RemovePrefixRepeated(BIND_PREFIX);
    constraintName.RemoveSuffixRepeated(BIND_PREFIX);
    return constraintName;
}

// The further token's number, 0 when it is no number.
float FrictionToken(hxToken& token) { return token.type == TOKEN_NUMBER ? token.GetFloatValue() : 0.0f; }

}  // namespace

// A value such as "hinge chest Spine 0.5 2" reads as type, body, joint, friction and, for hinges
// only, an axis index. Keys that name an unknown body or type are warned about and skipped, and
// the remaining ones are still handled.
void hxAF::AddBindConstraints() {
    if (!loaded || owner == nullptr) return;
    hxVec3 e;
    hxMat3 E;
    FigureFrame(e, E);
    const hxDict& args = owner->spawnArgs;
    hxLexer lexer;
    for (const hxKeyValue* kv = args.MatchPrefix(BIND_PREFIX); kv != nullptr; kv = args.MatchPrefix(BIND_PREFIX, kv)) {
        const hxStr constraintName = BindConstraintName(kv->Key());
        // One lexer serves all keys, so each path out of the loop body frees the source before the
        // next value is loaded.
        lexer.LoadMemory(kv->Value().Text(), kv->Value().Length(), kv->Key().Text(), 1);
        hxToken type;
        hxToken bodyToken;
        lexer.ReadToken(&type);
        lexer.ReadToken(&bodyToken);
        hxAFBody* body = physics.FindBodyByName(bodyToken.Text());
        if (body == nullptr) {
            gameLocal.Warning("hxAF::AddBindConstraints: body '%s' not found on entity '%s'", bodyToken.Text(),
                              owner->NameText());
            lexer.FreeSource();
            continue;
        }
        // The anchor at the joint's place in the world; the owner's origin for a joint it lacks.
        const auto anchorAt = [&](const char* jointName, bool hinge) {
            // A null animator gives -1, and the test below then stops before using it. The hinge
            // flag changes nothing but the warning's text.
            const int joint = animator != nullptr ? animator->FindJoint(jointName) : -1;
            hxVec3 jo;
            hxMat3 JA;
            if (joint == -1 || !animator->JointTransformAt(joint, gameLocal.gameTime, jo, JA)) {
                gameLocal.Warning(hinge ? "hxAF::AddBindConstraints: joint '%s' not found\n"
                                        : "hxAF::AddBindConstraints: joint '%s' not found",
                                  jointName);
                return owner->physics != nullptr ? owner->physics->OriginOf(0) : e;
            }
            // From model space to world space: a joint at (0,0,64) with an unturned figure at
            // (100,0,0) is anchored at (100,0,64).
            return jo * E + e;
        };
        // The figure owns a constraint only once it took it: a refused one (its error returns in
        // the editor, say for a name the figure already has) is freed and left alone.
        const auto adopt = [&](hxAFConstraint* c) {
            physics.AddConstraint(c);
            // The pointer is compared, not just the name, because a lookup by name may return a
            // different constraint that held the name first.
            if (physics.FindConstraintByName(c->name.Text()) == c) return true;
            delete c;
            return false;
        };
        hxToken jointToken;
        hxToken extra;
        if (type.CompareNoCase("fixed") == 0) {
            // The null second body is the world. A fixed constraint needs no anchor, so the joint
            // token is not read, and nothing is set afterwards that would need the result of
            // adopt.
            adopt(new hxAFConstraint_Fixed(constraintName, body, nullptr));
        } else if (type.CompareNoCase("ballAndSocket") == 0) {
            auto* c = new hxAFConstraint_BallAndSocketJoint(constraintName, body, nullptr);
            if (!adopt(c)) {
                lexer.FreeSource();
                continue;
            }
            lexer.ReadToken(&jointToken);
            c->SetAnchor(anchorAt(jointToken.Text(), false));
            // Without a further token the constraint keeps the friction it was constructed with; a
            // token that is no number sets it to 0.
            if (lexer.ReadToken(&extra)) c->friction = FrictionToken(extra);
        } else if (type.CompareNoCase("universal") == 0) {
            auto* c = new hxAFConstraint_UniversalJoint(constraintName, body, nullptr);
            if (!adopt(c)) {
                lexer.FreeSource();
                continue;
            }
            lexer.ReadToken(&jointToken);
            c->SetAnchor(anchorAt(jointToken.Text(), false));
            c->SetShafts(hxVec3(0.0f, 0.0f, 1.0f), hxVec3(0.0f, 0.0f, -1.0f));
            if (lexer.ReadToken(&extra)) c->friction = FrictionToken(extra);
        } else if (type.CompareNoCase("hinge") == 0) {
            auto* c = new hxAFConstraint_Hinge(constraintName, body, nullptr);
            if (!adopt(c)) {
                lexer.FreeSource();
                continue;
            }
            lexer.ReadToken(&jointToken);
            c->SetAnchor(anchorAt(jointToken.Text(), true));
            // The hinge turns about the figure's y axis, as it lies in the world, unless a valid
            // index follows.
            c->SetAxis(E[1]);
            c->SetNoLimit();
            if (lexer.ReadToken(&extra)) {
                float friction = 0.0f;
                if (std::sscanf(extra.Text(), "%f", &friction) != 1) friction = 0.0f;
                c->friction = friction;
                if (lexer.ReadToken(&extra)) {
                    int index = 1;
                    if (std::sscanf(extra.Text(), "%d", &index) != 1) index = 1;
                    // Indices 0 to 2 pick a row of the figure's frame, so 2 takes its z axis. Text
                    // that is no number counts as 1, and an index out of range leaves the y axis
                    // set above.
                    if (index >= 0 && index <= 2) c->SetAxis(E[index]);
                }
            }
        } else {
            gameLocal.Warning("hxAF::AddBindConstraints: unknown constraint type '%s' on entity '%s'", type.Text(),
                              owner->NameText());
        }
        lexer.FreeSource();
    }
    // Set once the keys have been gone through, even if none matched or some were refused, so it
    // does not prove that a constraint exists.
    hasBindConstraints = true;
}

// Finds the constraints by the names in the keys and passes over names the figure does not hold.
// The flag is cleared in any case once the figure is loaded and has an owner.
void hxAF::DropBindConstraints() {
    if (!loaded || owner == nullptr) return;
    const hxDict& args = owner->spawnArgs;
    for (const hxKeyValue* kv = args.MatchPrefix(BIND_PREFIX); kv != nullptr; kv = args.MatchPrefix(BIND_PREFIX, kv)) {
        const hxStr constraintName = BindConstraintName(kv->Key());
        if (physics.FindConstraintByName(constraintName.Text()) != nullptr) {
            physics.DeleteConstraint(constraintName.Text());
        }
    }
    hasBindConstraints = false;
}

// Moves the anchor of a constraint to the world by the difference to where it is now: from
// (0,0,64) to (0,0,80) is a shift of (0,0,16). An unknown name, or a constraint between two
// bodies, only draws a warning.
void hxAF::PlaceWorldConstraint(const char* constraintName, const hxVec3& position) {
    hxAFConstraint* c = physics.FindConstraintByName(constraintName);
    if (c == nullptr) {
        gameLocal.Warning("can't find a constraint with the name '%s'", constraintName);
        return;
    }
    if (c->body2 != nullptr) {
        gameLocal.Warning("constraint '%s' does not bind to another entity", constraintName);
        return;
    }
    // The kind selects the class to cast to. Fixed, slider and spring constraints end in the
    // default branch and are not moved.
    switch (c->type) {
        case CONSTRAINT_BALLANDSOCKETJOINT: {
            auto* joint = static_cast<hxAFConstraint_BallAndSocketJoint*>(c);
            joint->Translate(position - joint->GetWorldAnchor());
            break;
        }
        case CONSTRAINT_UNIVERSALJOINT: {
            auto* joint = static_cast<hxAFConstraint_UniversalJoint*>(c);
            joint->Translate(position - joint->GetWorldAnchor());
            break;
        }
        case CONSTRAINT_HINGE: {
            auto* joint = static_cast<hxAFConstraint_Hinge*>(c);
            joint->Translate(position - joint->GetWorldAnchor());
            break;
        }
        default: gameLocal.Warning("cannot set the constraint position for '%s'", constraintName); break;
    }
}
