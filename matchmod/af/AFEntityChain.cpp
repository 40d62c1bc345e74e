// Figures built in code: the multi-model figure, the chain of links and the attractor marker.
#include "matchmod/af/AFEntityChain.h"

#include "baselib/geometry/TraceModel.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/physics/AFBody.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/ClipModel.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorld.h"

// Builds figures in code instead of loading them, drawing one render model per physics body. The
// multi-model class pairs body, model and render handle by a shared index and submits them all
// through one render entity. The chain creates its links from spawn keys, joins them from the top
// down and either hangs them from the world or lets them fall. Restoring a chain builds it again
// from the same keys before the saved physics state is read into it. The attractor marker is only
// registered here.
HX_CLASS_DECLARATION(hxEntity, hxMultiModelAF)
HX_CLASS_DECLARATION(hxMultiModelAF, hxChain)
HX_CLASS_DECLARATION(hxEntity, wzAFAttractor)

namespace {

constexpr int LIST_GRANULARITY = 16;
constexpr int CHAIN_CLIPMASK = 0x101;   // solid and the other figures' bodies
constexpr int LINK_CONTENTS = 1;
constexpr float LINK_JOINT_FRICTION = 0.9f;
constexpr float LINK_CONE_DEGREES = 60.0f;
// A chain longer than this many links is cut: each link is a body in the solver.
constexpr int MAX_LINKS = 256;

}  // namespace

// =============================================================================================
// Multi-model figures
// =============================================================================================

hxMultiModelAF::~hxMultiModelAF() {
    // Each body has its own render definition, so they are freed one by one; slots still at -1
    // were never submitted.
    for (int i = 0; i < modelDefHandles.Num(); i++) {
        if (modelDefHandles[i] != -1) {
            if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeEntityDef(modelDefHandles[i]);
            modelDefHandles[i] = -1;
        }
    }
    // Detaches physicsObj from the entity before it is destroyed, so the base class is not left
    // pointing at a dead object.
    InstallPhysics(nullptr);
    modelDefs.Clear();
    modelDefHandles.Clear();
}

void hxMultiModelAF::Spawn() { physicsObj.SetOwnerEntity(this); }

// Bodies may be set in any order: the lists grow to reach the index, and skipped slots get a null
// model and handle -1, which SubmitVisuals passes over. A negative index is ignored.
void hxMultiModelAF::SetModelAt(int bodyIndex, const hxStr& modelName) {
    if (bodyIndex < 0) return;
    if (modelDefs.Num() <= bodyIndex) {
        const int count = bodyIndex + 1;
        // Rounds up to a multiple of 16 to limit reallocation: index 15 needs 16 slots and gets
        // 16, index 16 needs 17 and gets 32.
        const int capacity = (count + LIST_GRANULARITY - 1) / LIST_GRANULARITY * LIST_GRANULARITY;
        modelDefs.Resize(capacity);
        modelDefHandles.Resize(capacity);
        while (modelDefs.Num() < count) modelDefs.Append(nullptr);
        while (modelDefHandles.Num() < count) modelDefHandles.Append(-1);
    }
    modelDefs[bodyIndex] = renderModelManager != nullptr ? renderModelManager->LookupModel(modelName.Text()) : nullptr;
}

void hxMultiModelAF::FrameUpdate() {
    RunPhysicsStep();
    SubmitVisuals();
}

void hxMultiModelAF::SubmitVisuals() {
    if ((thinkFlags & TH_UPDATEVISUALS) == 0) return;
    // Cleared before the work, so the bodies are submitted again only after something raises the
    // flag anew.
    DisableThinking(TH_UPDATEVISUALS);
    for (int i = 0; i < modelDefs.Num(); i++) {
        if (modelDefs[i] == nullptr) continue;
        // The one render entity is refilled for each body, so it is left holding the last drawn
        // body's values after the loop.
        renderEntity.origin = physicsObj.OriginOf(i);
        renderEntity.axis = physicsObj.AxisOf(i);
        renderEntity.model = modelDefs[i];
        renderEntity.bodyId = i;
        if (gameLocal.renderWorld == nullptr) continue;
        // The first submission creates the definition and keeps its handle; later ones update it
        // in place.
        if (modelDefHandles[i] == -1) {
            modelDefHandles[i] = gameLocal.renderWorld->CreateEntityDef(renderEntity);
        } else {
            gameLocal.renderWorld->UpdateEntityDef(modelDefHandles[i], renderEntity);
        }
    }
}

// =============================================================================================
// Chains
// =============================================================================================

void hxChain::Spawn() { BuildFromKeys(physics->OriginOf(0)); }

// Shared by Spawn and Restore, so the same keys give the same bodies and joints both times.
void hxChain::BuildFromKeys(const hxVec3& origin) {
    const bool drop = spawnArgs.GetBool("drop", "0");
    const int links = spawnArgs.GetInt("links", "3");
    // The default length allows 32 units a link: 3 links make 96. A "length" key is divided among
    // the links instead, so 120 over 3 gives 40 each.
    const hxStr defaultLength = hxStr(static_cast<float>(links) * 32.0f);
    const float length = spawnArgs.GetFloat("length", defaultLength.Text());
    const float width = spawnArgs.GetFloat("width", "8");
    const float density = spawnArgs.GetFloat("density", "0.2");
    // The test avoids dividing by zero; BuildChain then makes nothing for a count below 1.
    const float linkLength = links > 0 ? length / static_cast<float>(links) : 0.0f;

    physicsObj.SetOwnerEntity(this);
    physicsObj.AssignGravity(gameLocal.GetGravity());
    physicsObj.AssignClipMask(CHAIN_CLIPMASK, -1);
    InstallPhysics(&physicsObj);
    BuildChain("link", origin, linkLength, width, density, links, !drop);
}

void hxChain::BuildChain(const hxStr& name, const hxVec3& origin, float linkLength, float linkWidth, float density,
                         int numLinks, bool bindToWorld) {
    if (numLinks < 1) return;
    if (numLinks > MAX_LINKS) {
        gameLocal.Warning("hxChain '%s': %d links cut to %d", NameText(), numLinks, MAX_LINKS);
        // The link length was worked out from the uncut count, so a cut chain is shorter, not
        // coarser: 300 links of 32 units become 256, spanning 8192 instead of 9600.
        numLinks = MAX_LINKS;
    }
    const float half = linkLength * 0.5f;
    hxTraceModel trm;
    trm.SetupBone(linkLength, linkWidth);
    const hxStr modelName = spawnArgs.GetString("model", "");
    // The origin is the chain's top and p the centre of the current link. With origin height 100
    // and links of 32, the centres lie at 84, 52 and 20.
    hxVec3 p = origin - hxVec3(0.0f, 0.0f, half);
    hxAFBody* prev = nullptr;
    for (int i = 0; i < numLinks; i++) {
        hxClipModel* clip = new hxClipModel(trm);
        clip->SetContents(LINK_CONTENTS);
        // The link's position enters through the clip model, which is placed before the body is
        // made from it.
        clip->LinkIntoSectors(this, 0, p, hxMat3::IDENTITY, -1);
        hxStr bodyName = name;
        bodyName.AppendString(hxStr(i));
        auto* body = new hxAFBody(bodyName, clip, density);
        const int index = physicsObj.AddBody(body);
        // Uses the index AddBody returned, which keeps the model in step with the body it is drawn
        // at.
        SetModelAt(index, modelName);
        // The top of this link is also the bottom of the one before, so the joint sits where they
        // meet: 100, 68 and 36 in the same example.
        const hxVec3 anchor = p + hxVec3(0.0f, 0.0f, half);
        if (bindToWorld) {
            hxAFConstraint_UniversalJoint* joint = nullptr;
            if (prev != nullptr) {
                joint = new hxAFConstraint_UniversalJoint(bodyName, prev, body);
                joint->SetShafts(hxVec3(0, 0, 1), hxVec3(0, 0, -1));
            } else {
                // The first link has no predecessor, and the null second body ties it to the
                // world, holding up the whole chain.
                joint = new hxAFConstraint_UniversalJoint(bodyName, body, nullptr);
                joint->SetShafts(hxVec3(0, 0, -1), hxVec3(0, 0, 1));
            }
            joint->SetAnchor(anchor);
            joint->friction = LINK_JOINT_FRICTION;
            physicsObj.AddConstraint(joint);
        } else if (prev != nullptr) {
            hxStr jointName = "joint";
            jointName.AppendString(hxStr(i));
            auto* joint = new hxAFConstraint_BallAndSocketJoint(jointName, prev, body);
            joint->SetAnchor(anchor);
            joint->SetConeLimit(hxVec3(0, 0, 1), LINK_CONE_DEGREES, hxVec3(0, 0, 1));
            physicsObj.AddConstraint(joint);
        }
        p.z -= linkLength;
        prev = body;
    }
}

void hxChain::Save(hxSaveGame* savefile) const { physicsObj.Save(savefile); }

void hxChain::Restore(hxRestoreGame* savefile) {
    hxVec3 origin;
    spawnArgs.GetVector("origin", "0 0 0", origin);
    // The bodies and joints must exist before the saved state is read, since Save wrote only the
    // physics. The origin comes from the spawn key, and the restored state then replaces the
    // starting positions.
    BuildFromKeys(origin);
    physicsObj.Restore(savefile);
}
