// The articulated figure an entity embeds, with the constraints its bind keys add, and the
// entities of figures: hxAFEntity_Base and its kinds, attachments, chains and attractors.
#include "matchmod/AFEntity.h"

#include "baselib/text/Lexer.h"
#include "matchmod/EventFamilies.h"
#include "matchmod/GameLocal.h"
#include "baselib/math/Angles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

constinit const hxEventDef EV_ClearAnims(FAMILY_EVENT, "clearAnims");
constinit const hxEventDef EV_SetConstraintPosition(FAMILY_EVENT, "SetConstraintPosition", "sv");
constinit const hxEventDef EV_Tpose(FAMILY_EVENT, "tpose");
constinit const hxEventDef EV_Gib(FAMILY_EVENT, "gib", "s");
constinit const hxEventDef EV_Gibbed(FAMILY_EVENT, "<gibbed>");
constinit const hxEventDef EV_SetFingerAngle(FAMILY_EVENT, "setFingerAngle", "f");
constinit const hxEventDef EV_StopFingers(FAMILY_EVENT, "stopFingers");

namespace {
const hxEventDef* const aFEntity_BaseEventList[] = {
    &EV_ClearAnims,
    &EV_SetConstraintPosition,
    &EV_Tpose,
    &EV_Gib,
    &EV_Gibbed,
    &EV_SetFingerAngle,
    &EV_StopFingers,
};
}  // namespace

constinit const hxEventFamily hxAFEntity_BaseEvents("hxAFEntity_Base", aFEntity_BaseEventList);

HX_CLASS_DECLARATION_EVENTS(hxAnimatedEntity, hxAFEntity_Base)
HX_EVENT(EV_Gib, hxAFEntity_Base::Event_Gib)
HX_END_CLASS
HX_CLASS_DECLARATION(hxAFEntity_Base, hxAFEntity_Gibbable)
HX_CLASS_DECLARATION(hxEntity, hxAFAttachment)

int hxAFEntity_Base::ResolveBodyId(int clipModelNumber) const {
    return af.BodyOfJoint(-1 - clipModelNumber);
}

// =============================================================================================
// The figure
// =============================================================================================

namespace {

constexpr const char BIND_CONSTRAINT_PREFIX[] = "bindConstraint ";
constexpr int BIND_CONSTRAINT_PREFIX_LENGTH = static_cast<int>(sizeof(BIND_CONSTRAINT_PREFIX)) - 1;

// The key without every repetition of the prefix at either end.
hxStr BindConstraintName(const char* key) {
    const char* start = key;
    int32_t length = static_cast<int32_t>(std::strlen(key));
    while (length >= BIND_CONSTRAINT_PREFIX_LENGTH &&
           hxStr::CompareNoCaseLimited(start, BIND_CONSTRAINT_PREFIX, BIND_CONSTRAINT_PREFIX_LENGTH) == 0) {
        start += BIND_CONSTRAINT_PREFIX_LENGTH;
        length -= BIND_CONSTRAINT_PREFIX_LENGTH;
    }
    while (length >= BIND_CONSTRAINT_PREFIX_LENGTH &&
           hxStr::CompareNoCaseLimited(start + length - BIND_CONSTRAINT_PREFIX_LENGTH, BIND_CONSTRAINT_PREFIX,
                                       BIND_CONSTRAINT_PREFIX_LENGTH) == 0) {
        length -= BIND_CONSTRAINT_PREFIX_LENGTH;
    }
    hxStr name;
    name.AppendCounted(start, length);
    return name;
}

bool ConstraintTypeNamed(const char* text, hxAFBindConstraintType& type) {
    static const struct {
        const char* name;
        hxAFBindConstraintType type;
    } types[] = {{"fixed", AF_BIND_FIXED},
                 {"ballAndSocket", AF_BIND_BALL_AND_SOCKET},
                 {"universal", AF_BIND_UNIVERSAL},
                 {"hinge", AF_BIND_HINGE}};
    for (const auto& entry : types) {
        if (hxStr::CompareNoCase(text, entry.name) == 0) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

}  // namespace

bool hxAF::Load(hxEntity* newOwner, const char* declName, bool) {
    owner = newOwner;
    name = declName != nullptr ? declName : "";
    physicsObj.SetOwnerEntity(newOwner);
    loaded = newOwner != nullptr && physicsObj.BodyCount() > 0;
    // The bodies' pose enters the animator as a pose of this one-frame anim's skeleton.
    poseAnim = animator != nullptr ? animator->FindAnim("af_pose") : 0;
    return loaded;
}

void hxAF::Start() {
    if (!loaded || owner == nullptr) return;
    if (animator != nullptr) {
        animator->ClearAllChannels(gameLocal.gameTime, 0);
        animator->ClearAllJointMods();
    }
    owner->InstallPhysics(&physicsObj);
    physicsObj.ClipOn();
    physicsObj.WakeUp();
    active = true;
}

bool hxAF::UpdateAnimation() {
    if (!loaded || owner == nullptr || !active) return false;
    if (physicsObj.IsResting()) {
        if (physicsObj.RestSinceTime() == lastRestTime) return false;
        lastRestTime = physicsObj.RestSinceTime();
    }
    if (animator == nullptr || physicsObj.BodyCount() == 0) return true;
    // The pose relative to the first body, as the model's joints are relative to its origin.
    const hxVec3& origin = physicsObj.OriginOf(0);
    const hxMat3 toModel = physicsObj.AxisOf(0).Transpose();
    hxBounds bounds;
    bounds.Clear();
    animator->BeginAFPose();
    for (int i = 0; i < physicsObj.BodyCount(); i++) {
        const int joint = JointOfBody(i);
        if (joint < 0 || joint >= animator->JointCount()) continue;
        const hxVec3 jointOrigin = (physicsObj.OriginOf(i) - origin) * toModel;
        animator->SetAFPoseJointMod(joint, AF_JOINTMOD_BOTH, physicsObj.AxisOf(i) * toModel, jointOrigin);
        bounds.AddPoint(jointOrigin);
    }
    animator->EndAFPose(poseAnim, bounds, gameLocal.gameTime);
    animator->SetPoseBlendWeight(1.0f);
    return true;
}

void hxAF::GetBaseOffsetAndAxis(hxVec3& offset, hxMat3& axis) const {
    offset = -baseOriginOffset;
    axis = baseAxis;
}

int hxAF::ResolveBodyId(int number) const {
    if (number >= 0) return number;
    // Compared before negating: the most negative number has no positive counterpart.
    if (number == INT32_MIN) return 0;
    const int body = BodyOfJoint(-1 - number);
    return body >= 0 ? body : 0;
}

void hxAF::ImpactInfoAt(hxEntity*, int number, const hxVec3& point, hxImpactInfo* info) {
    physicsObj.ImpactInfoAt(ResolveBodyId(number), point, info);
}

void hxAF::ApplyImpulseAt(hxEntity*, int number, const hxVec3& point, const hxVec3& impulse) {
    physicsObj.ApplyImpulseAt(ResolveBodyId(number), point, impulse);
}

void hxAF::ApplyForceAt(hxEntity*, int number, const hxVec3& point, const hxVec3& force) {
    physicsObj.ApplyForceAt(ResolveBodyId(number), point, force);
}

void hxAF::LoadState(const hxDict& args) {
    for (const hxKeyValue* kv = args.MatchPrefix("body "); kv != nullptr; kv = args.MatchPrefix("body ", kv)) {
        const char* bodyName = kv->Key().Text() + 5;
        const int body = FindBodyByName(bodyName);
        if (body == -1) {
            gameLocal.Warning("Unknown body part %s in articulated figure %s", bodyName, name.Text());
            continue;
        }
        hxVec3 origin;
        hxAngles angles;
        if (std::sscanf(kv->Value().Text(), "%f %f %f %f %f %f", &origin.x, &origin.y, &origin.z, &angles.pitch,
                        &angles.yaw, &angles.roll) != 6) {
            continue;
        }
        hxAFBody* placed = physicsObj.GetBody(body);
        placed->current->worldOrigin = origin;
        placed->current->worldAxis = angles.ToMat3();
    }
}

void hxAF::SaveState(hxDict& args) const {
    for (int i = 0; i < physicsObj.BodyCount(); i++) {
        const hxAFBody* body = physicsObj.GetBody(i);
        const hxAFBodyState& state = *body->current;
        const hxAngles angles = state.worldAxis.ToAngles();
        args.Set(FormatTemp("body %s", body->name.Text()),
                 FormatTemp("%.8f %.8f %.8f %.8f %.8f %.8f", state.worldOrigin.x, state.worldOrigin.y,
                            state.worldOrigin.z, angles.pitch, angles.yaw, angles.roll));
    }
}

int hxAF::FindBodyByName(const char* bodyName) const {
    const hxAFBody* body = physicsObj.FindBodyByName(bodyName);
    return body != nullptr ? physicsObj.GetBodyId(body) : -1;
}

int hxAF::AddBodyOnJoint(hxAFBody* body, int joint) {
    const int id = physicsObj.AddBody(body);
    if (id >= 0) bodyJoints.push_back({id, joint});
    return id;
}

int hxAF::JointOfBody(int body) const {
    for (const hxAFBodyJoint& bj : bodyJoints) {
        if (bj.body == body) return bj.joint;
    }
    return -1;
}

int hxAF::BodyOfJoint(int joint) const {
    for (const hxAFBodyJoint& bj : bodyJoints) {
        if (bj.joint == joint) return bj.body;
    }
    return -1;
}

const hxAFBindConstraint* hxAF::FindBindConstraint(const char* constraintName) const {
    for (const hxAFBindConstraint& constraint : bindConstraints) {
        if (constraint.name.CompareNoCase(constraintName) == 0) return &constraint;
    }
    return nullptr;
}

void hxAF::AddBindConstraints() {
    if (!loaded || owner == nullptr) return;
    const hxDict& args = owner->spawnArgs;
    for (const hxKeyValue* kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX); kv != nullptr;
         kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX, kv)) {
        hxLexer lexer(kv->Value().Text(), kv->Value().Length(), kv->Key().Text(), 0);
        hxToken typeToken;
        hxToken bodyToken;
        if (!lexer.ReadToken(&typeToken) || !lexer.ReadToken(&bodyToken)) continue;
        const int body = FindBodyByName(bodyToken.Text());
        if (body == -1) {
            gameLocal.Warning("hxAF::AddBindConstraints: body '%s' not found on entity '%s'", bodyToken.Text(),
                              owner->NameText());
            continue;
        }
        hxAFBindConstraint constraint;
        if (!ConstraintTypeNamed(typeToken.Text(), constraint.type)) {
            gameLocal.Warning("hxAF::AddBindConstraints: unknown constraint type '%s' on entity '%s'",
                              typeToken.Text(), owner->NameText());
            continue;
        }
        constraint.name = BindConstraintName(kv->Key().Text());
        constraint.body = body;
        if (constraint.type != AF_BIND_FIXED) {
            hxToken jointToken;
            lexer.ReadToken(&jointToken);
            constraint.joint = animator != nullptr ? animator->FindJoint(jointToken.Text()) : -1;
            if (constraint.joint == -1) {
                gameLocal.Warning(constraint.type == AF_BIND_HINGE ? "hxAF::AddBindConstraints: joint '%s' not found\n"
                                                                    : "hxAF::AddBindConstraints: joint '%s' not found",
                                  jointToken.Text());
            }
        }
        // A name the figure holds already is refused, as the figure's physics refuses it.
        if (FindBindConstraint(constraint.name.Text()) != nullptr) continue;
        bindConstraints.push_back(constraint);
    }
    hasBindConstraints = true;
}

void hxAF::RemoveBindConstraints() {
    if (!loaded || owner == nullptr) return;
    const hxDict& args = owner->spawnArgs;
    for (const hxKeyValue* kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX); kv != nullptr;
         kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX, kv)) {
        const hxStr constraintName = BindConstraintName(kv->Key().Text());
        for (size_t i = 0; i < bindConstraints.size(); i++) {
            if (bindConstraints[i].name.CompareNoCase(constraintName.Text()) != 0) continue;
            bindConstraints.erase(bindConstraints.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    hasBindConstraints = false;
}
