// The entity's network events and the network state of the entity base: building and sending
// message 18, the client side of the base's events (sounds and effects), declarations inside
// payloads, the GUI and colour state subclasses put into their snapshots, and what an entity
// does when it drops out of a client's snapshots.
#include "matchmod/entity/Entity.h"

#include "baselib/Lib.h"
#include "baselib/math/Quat.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/BSEManager.h"
#include "framework/console/CVarSystem.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

constexpr int GAME_SOUND_WORLD = 1;
constexpr int DECL_INDEX_BITS = 32;
constexpr int FLOAT_BITS = 32;
constexpr int CHANNEL_BITS = 8;
constexpr int EFFECT_CLASS_BITS = 8;
// Message id, spawn id, event number, time and payload length, in the order WriteEventMessage
// writes them: 88 bits, so 11 bytes stand ahead of the payload. The assertion below checks this
// sum only; a field changed in the writer has to be changed here by hand.
constexpr int EVENT_HEADER_BITS = 8 + 32 + 8 + 32 + 8;

// What each event of the base reads from its payload, in bits.
constexpr int START_SOUND_BITS = DECL_INDEX_BITS + CHANNEL_BITS;
constexpr int STOP_SOUND_BITS = CHANNEL_BITS;
// Index, origin, three quaternion parts, the loop bit, end origin and class: 32 + 96 + 96 + 1 + 96
// + 8 = 329 bits. A payload is counted in whole bytes, so a sender needs 42 of them. The sum must
// follow the reads in HandleClientEvent, because those reads are not checked one by one.
constexpr int EFFECT_BITS = DECL_INDEX_BITS + 3 * FLOAT_BITS + 3 * FLOAT_BITS + 1 + 3 * FLOAT_BITS + EFFECT_CLASS_BITS;
constexpr int EFFECT_ON_JOINT_BITS = DECL_INDEX_BITS + 32 + 3 * FLOAT_BITS + EFFECT_CLASS_BITS + 1 + 1;
constexpr int DAMAGE_DIRECTION_BITS = 24;
// 96 + 24 + 32 + 32 = 184 bits, exactly 23 bytes.
constexpr int DAMAGE_EFFECT_BITS = 3 * FLOAT_BITS + DAMAGE_DIRECTION_BITS + DECL_INDEX_BITS + DECL_INDEX_BITS;
static_assert(EVENT_HEADER_BITS == 88);

// The 32 bits are reinterpreted, not converted: 0x3F800000 comes out as 1.0f, not as a large
// number.
float ReadPayloadFloat(hxBitMsg& msg) { return std::bit_cast<float>(msg.ReadBits(FLOAT_BITS)); }

hxVec3 ReadPayloadVec3(hxBitMsg& msg) {
    hxVec3 v;
    for (int i = 0; i < 3; i++) v[i] = ReadPayloadFloat(msg);
    return v;
}

const char* DeclTypeName(int type) {
    // The result goes straight into "%s" of the error texts, so an unknown type or a missing
    // manager gives an empty text and never null.
    const char* typeName = declManager != nullptr ? declManager->GetDeclNameFromType(type) : nullptr;
    return typeName != nullptr ? typeName : "";
}

// A payload that holds less than its event reads is dropped whole, before anything is read.
bool PayloadHolds(const hxEntity* entity, int eventId, const hxBitMsg& msg, int bits) {
    // One test up front covers the reads that follow. A start-sound payload of 4 bytes holds 32
    // bits where 40 are needed, so it is refused with the reader still at its start. Callers then
    // answer true: the event was theirs, even though nothing came of it.
    if (msg.GetRemainingReadBits() >= bits) return true;
    hxEntityNetEvent event;
    event.spawnId = gameLocal.GetSpawnId(entity);
    event.event = eventId;
    gameLocal.NetworkEventWarning(event, "invalid param size");
    return false;
}

// Presentation is for the local player's instance only.
bool LocalPlayerElsewhere(const hxEntity* entity) {
    // Without a multiplayer game or a local player there is no instance to differ from, so nothing
    // is held back.
    if (!gameLocal.isMultiplayer) return false;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    return local != nullptr && local->CurrentInstance() != entity->instance;
}

// The effects manager holds each class to a number alive at once.
bool EffectClassRefused(int effectClass) { return bse != nullptr && !bse->CanPlayEffect(effectClass); }

// A payload longer than the message's length field can say would be cut on the way: refused.
bool PayloadFits(const hxBitMsg* payload) {
    // A missing payload counts as 0 bytes and passes. The senders ask this before they build the
    // message, so an oversized event is not sent at all, not even shortened.
    const int size = payload != nullptr ? payload->curSize : 0;
    if (size <= ENTITY_EVENT_MAX_PAYLOAD) return true;
    gameLocal.Error("entity event payload of %d bytes (at most %d)", size, ENTITY_EVENT_MAX_PAYLOAD);
    return false;
}

void SendEventMessage(const hxBitMsg& msg, const hxEntity* entity, bool unfiltered, int excluded) {
    // Unfiltered goes to the clients whatever their instance; otherwise the game sends it by the
    // entity's instance. In both cases the client numbered by excluded is left out.
    if (unfiltered) {
        if (networkSystem != nullptr) networkSystem->ServerSendReliableMessageExcluding(excluded, msg, false);
    } else {
        gameLocal.ServerSendInstanceReliableMessageExcluding(entity, excluded, msg);
    }
}

}  // namespace

// =============================================================================================
// Senders
// =============================================================================================

void hxEntity::WriteEventMessage(hxBitMsg& msg, int32_t spawnId, int eventId, int time, const hxBitMsg* payload) {
    // The caller must have given msg a buffer with room for the 11 header bytes and the longest
    // payload; the senders use ENTITY_EVENT_MESSAGE_SIZE for that. The field order is the wire
    // format, so a reader has to take the fields in the same order.
    msg.BeginWriting();
    msg.WriteBits(GAMEMSG_ENTITY_EVENT, 8);
    msg.WriteBits(spawnId, 32);
    msg.WriteBits(eventId, 8);
    msg.WriteBits(time, 32);
    if (payload != nullptr) {
        // The length is bounded here as well, for callers that did not ask PayloadFits first: a
        // negative size becomes 0 and a longer one is cut to the maximum. The count written and
        // the bytes that follow use the same number, so they cannot disagree.
        const int length = payload->curSize < 0 ? 0
                           : payload->curSize > ENTITY_EVENT_MAX_PAYLOAD ? ENTITY_EVENT_MAX_PAYLOAD
                                                                          : payload->curSize;
        msg.WriteBits(length, 8);
        // A payload opened only for reading has no write buffer, so its bytes are taken from the
        // read side.
        msg.WriteData(payload->writeData != nullptr ? payload->writeData : payload->readData, length);
    } else {
        msg.WriteBits(0, 8);
    }
}

void hxEntity::ServerSendEvent(int eventId, const hxBitMsg* payload, bool saveEvent, int excluded) const {
    // Anywhere but on the server this does nothing, so shared code may call it without asking
    // first.
    if (!gameLocal.isServer || !PayloadFits(payload)) return;
    uint8_t buffer[ENTITY_EVENT_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    WriteEventMessage(msg, gameLocal.GetSpawnId(this), eventId, gameLocal.gameTime, payload);
    SendEventMessage(msg, this, false, excluded);
    if (saveEvent) gameLocal.Error("Unsupported saveEvent == true in hxEntity::ServerSendEvent");
}

void hxEntity::ServerSendEventUnfiltered(int eventId, const hxBitMsg* payload, bool saveEvent, int excluded) const {
    // Unlike ServerSendEvent, this one also stays silent outside a new frame.
    if (!gameLocal.isServer || !gameLocal.newFrame || !PayloadFits(payload)) return;
    uint8_t buffer[ENTITY_EVENT_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    WriteEventMessage(msg, gameLocal.GetSpawnId(this), eventId, gameLocal.gameTime, payload);
    SendEventMessage(msg, this, true, excluded);
    if (saveEvent) gameLocal.Error("Unsupported saveEvent == true in hxEntity::ServerSendEvent");
}

void hxEntity::ClientSendEvent(int eventId, const hxBitMsg* payload) const {
    // The counterpart for clients: it needs isClient where the two above need isServer, and there
    // is no excluded client because the only receiver is the server.
    if (!gameLocal.isClient || !gameLocal.newFrame || !PayloadFits(payload)) return;
    uint8_t buffer[ENTITY_EVENT_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    WriteEventMessage(msg, gameLocal.GetSpawnId(this), eventId, gameLocal.gameTime, payload);
    if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(msg);
}

// =============================================================================================
// Declarations in payloads
// =============================================================================================

bool hxEntity::WriteDecl(hxBitMsg& msg, int type, const hxDecl* decl) {
    // On false nothing has been written to msg. A caller that goes on regardless would leave out
    // 32 bits and shift the fields after them, so the result has to be tested before more is
    // written.
    if (decl == nullptr) {
        gameLocal.Error("WriteDecl: NULL %s decl", DeclTypeName(type));
        return false;
    }
    // An implicit declaration is one the engine made up because no text defined it. Its index has
    // no agreed meaning on the other side, so it is refused both here and in ReadDecl.
    if (decl->IsImplicit()) {
        gameLocal.Error("WriteDecl: %s decl %s ( index %d ) is implicit", DeclTypeName(type), decl->GetName(),
                        decl->Index());
        return false;
    }
    msg.WriteBits(decl->Index(), DECL_INDEX_BITS);
    return true;
}

const hxDecl* hxEntity::ReadDecl(hxBitMsg& msg, int type) {
    // Too short a payload gives null without moving the reader. Once the index is read the reader
    // stands after it, even if the declaration is then refused, so later fields can still be read
    // in place.
    if (msg.GetRemainingReadBits() < DECL_INDEX_BITS) return nullptr;
    const int index = msg.ReadBits(DECL_INDEX_BITS);
    // The index came from the peer: out of range it names no declaration.
    const bool inRange = declManager != nullptr && index >= 0 && index < declManager->GetNumDecls(type);
    const hxDecl* decl = inRange ? declManager->DeclByIndex(type, index, true) : nullptr;
    if (decl == nullptr) {
        gameLocal.Error("ReadDecl: NULL %s decl at index %d", DeclTypeName(type), index);
        return nullptr;
    }
    if (decl->IsImplicit()) {
        gameLocal.Error("ReadDecl: %s decl %s ( index %d ) is implicit", DeclTypeName(type), decl->GetName(), index);
        return nullptr;
    }
    return decl;
}

// =============================================================================================
// The client side of the base's events
// =============================================================================================

bool hxAnimatedEntity::HandleClientEvent(int event, int time, const hxBitMsg& constMsg) {
    // Only the damage effect is handled here; other events fall through to the base, whose answer
    // is passed on unchanged.
    if (event != ENTITY_EVENT_DAMAGE_EFFECT) return hxEntity::HandleClientEvent(event, time, constMsg);
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    if (!PayloadHolds(this, event, msg, DAMAGE_EFFECT_BITS)) return true;
    const hxVec3 point = ReadPayloadVec3(msg);
    const hxVec3 direction = hxBitMsg::UnpackDirection(msg.ReadBits(DAMAGE_DIRECTION_BITS), DAMAGE_DIRECTION_BITS);
    // Both declarations are read before either is tested, which keeps the reads in payload order.
    // If one is refused, no effect is shown.
    const hxDecl* def = ReadDecl(msg, DECL_ENTITYDEF);
    const hxDecl* surface = ReadDecl(msg, DECL_MATERIAL);
    if (def == nullptr || surface == nullptr || declManager == nullptr) return true;
    // The effect code expects a collision, so one is built from the payload: fraction 0, the point
    // as both end position and contact point, and the surface's material. The other fields stay
    // zero, so ShowDamageEffect cannot rely on a contact normal or entity from here.
    hxTrace collision{};
    collision.fraction = 0.0f;
    collision.endPosition = point;
    collision.contact.point = point;
    collision.contact.material = declManager->MaterialByIndex(surface->Index(), true);
    ShowDamageEffect(collision, direction, def->GetName(), nullptr);
    return true;
}

bool hxEntity::HandleClientEvent(int event, int time, const hxBitMsg& constMsg) {
    // The reader is the queue's, over this event's payload; reading moves only its position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    // True means the event number is known here, not that something was shown or played: stale,
    // short or refused events answer true as well. Only an unknown number gives false, which lets
    // the caller report it.
    switch (event) {
        case ENTITY_EVENT_START_SOUND: {
            // The age is measured against the client's real time, so a sound that waited too long
            // in the queue is dropped instead of starting late. An event stamped ahead of that
            // time has a negative age and is played.
            const int age = gameLocal.realClientTime - time;
            if (age > ENTITY_EVENT_SOUND_MAX_AGE_MS) {
                gameLocal.DeveloperPrintf("ent 0x%x: start sound shader too old (%d ms)\n", entityNumber, age);
                return true;
            }
            if (!PayloadHolds(this, event, msg, START_SOUND_BITS)) return true;
            const hxDecl* decl = ReadDecl(msg, DECL_SOUND);
            const int channel = msg.ReadBits(CHANNEL_BITS);
            if (decl == nullptr) return true;
            // No test of declManager is needed: ReadDecl gives a declaration only when the manager
            // exists.
            const hxSoundShader* shader = declManager->SoundByIndex(decl->Index(), true);
            StartSoundShaderOnChannel(shader, channel, 0, false, nullptr);
            return true;
        }
        case ENTITY_EVENT_STOP_SOUND: {
            if (!PayloadHolds(this, event, msg, STOP_SOUND_BITS)) return true;
            const int channel = msg.ReadBits(CHANNEL_BITS);
            // The channel has been read by now; the entity's emitter is touched only on a new
            // frame and only when the local player shares the entity's instance.
            if (!gameLocal.newFrame || LocalPlayerElsewhere(this)) return true;
            hxSoundEmitter* emitter =
                soundSystem != nullptr ? soundSystem->EmitterForIndex(GAME_SOUND_WORLD, refSound.emitterHandle) : nullptr;
            if (emitter != nullptr) emitter->StopSound(channel);
            return true;
        }
        case ENTITY_EVENT_EFFECT: {
            if (!PayloadHolds(this, event, msg, EFFECT_BITS)) return true;
            const hxDecl* decl = ReadDecl(msg, DECL_EFFECT);
            const hxVec3 origin = ReadPayloadVec3(msg);
            // Three of the quaternion's four parts travel, as the fourth of a unit quaternion
            // follows from them: (0, 0, 0) leaves 1 for it, which is no rotation.
            hxCQuat quat;
            for (int i = 0; i < 3; i++) quat[i] = ReadPayloadFloat(msg);
            const bool loop = msg.ReadBits(1) != 0;
            const hxVec3 endOrigin = ReadPayloadVec3(msg);
            const int effectClass = msg.ReadBits(EFFECT_CLASS_BITS);
            if (decl == nullptr || declManager == nullptr) return true;
            const wzDeclEffect* effect = declManager->EffectByIndex(decl->Index(), true);
            if (effect == nullptr || EffectClassRefused(effectClass)) return true;
            if (!gameLocal.newFrame) return true;
            // Bound to the entity, so the origin and axis stay in its frame.
            PresentBoundEffect(effect, origin, quat.ToMat3(), -1, loop, endOrigin, time, effectClass,
                               hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            return true;
        }
        case ENTITY_EVENT_EFFECT_ON_JOINT: {
            if (!PayloadHolds(this, event, msg, EFFECT_ON_JOINT_BITS)) return true;
            const hxDecl* decl = ReadDecl(msg, DECL_EFFECT);
            const int joint = msg.ReadBits(32);
            const hxVec3 endOrigin = ReadPayloadVec3(msg);
            const int effectClass = msg.ReadBits(EFFECT_CLASS_BITS);
            const bool loop = msg.ReadBits(1) != 0;
            const bool predicted = msg.ReadBits(1) != 0;
            if (decl == nullptr || declManager == nullptr) return true;
            const wzDeclEffect* effect = declManager->EffectByIndex(decl->Index(), true);
            if (effect == nullptr || EffectClassRefused(effectClass)) return true;
            // With predicted projectiles on, an effect marked as predicted is left to the client's
            // own prediction; playing the server's copy too would show it twice.
            if (predicted && cvarSystem != nullptr && cvarSystem->GetCVarBool("g_predictedProjectiles")) return true;
            // The joint came from the server: it must be one of this entity's model's.
            const hxAnimator* animator = AnimatorConst();
            if (animator == nullptr || joint < 0 || joint >= animator->JointCount()) {
                gameLocal.DeveloperPrintf("ent 0x%x: effect on joint %d, which its model does not have\n", entityNumber,
                                          joint);
                return true;
            }
            if (!gameLocal.newFrame) return true;
            // Zero origin and identity axis put the effect right on the joint. The plain effect
            // event does the reverse: joint -1 and an offset of its own.
            PresentBoundEffect(effect, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, joint, loop, endOrigin, time,
                               effectClass, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
            return true;
        }
        default:
            return false;
    }
}

// =============================================================================================
// Snapshot state
// =============================================================================================

void hxEntity::PackGuiNetworkState(hxDeltaBitMsg& msg) const {
    const hxUserInterface* gui = renderEntity.guis[0];
    int state = 0;
    if (gui != nullptr) {
        // The GUI keeps its state as text, so a missing "networkState" is sent as 0 and a text
        // that does not begin with a number also becomes 0. Because of the mask below, 300 arrives
        // as 44 and -1 as 255.
        const char* text = gui->State().GetString("networkState", "0");
        state = std::atoi(text);
    }
    // The field is 8 bits wide: the low byte of the value.
    msg.WriteBits(state & 0xFF, 8);
}

void hxEntity::UnpackGuiNetworkState(hxDeltaBitMsg& msg) {
    // The byte is read before any test: the pack side writes it even without a GUI, and skipping
    // the read would shift what follows in the snapshot.
    const int state = msg.ReadBits(8);
    hxUserInterface* gui = renderEntity.guis[0];
    // The named event fires on a change only, not once per snapshot. Without a GUI the value is
    // not remembered, so it still counts as new if a GUI is there at a later snapshot.
    if (gui == nullptr || state == guiNetworkState) return;
    guiNetworkState = state;
    gui->SetStateInteger("networkState", state);
    gui->ForwardNamedEvent("networkState");
}

void hxEntity::PackColorState(hxDeltaBitMsg& msg) const {
    // The library's packing keeps only the low byte above 1; a channel out of range packs as its
    // nearest end instead.
    hxVec4 color;
    // The colour is the first four shader parms, brought into 0 to 1 first: 1.5 travels as 1 and
    // -0.2 as 0. The entity's own parms are not altered.
    for (int i = 0; i < 4; i++) color[i] = std::clamp(renderEntity.shaderParms[i], 0.0f, 1.0f);
    msg.WriteBits(static_cast<int32_t>(ColorToDword(color)), 32);
}

void hxEntity::UnpackColorState(hxDeltaBitMsg& msg) {
    hxVec4 color;
    // Four channels share 32 bits, so each comes back rounded to one of 256 steps. Code comparing
    // these parms with the server's must allow for that.
    DwordToColor(static_cast<uint32_t>(msg.ReadBits(32)), color);
    for (int i = 0; i < 4; i++) renderEntity.shaderParms[i] = color[i];
}

bool hxEntity::OnSnapshotStale() {
    // The entity is not removed: it gives up its render definition and, at the end, its links in
    // the clip world, so that traces and touch tests stop finding it where it was last seen. The
    // object itself remains.
    DropModelDef();
    SyncRenderTransform();
    HookModelCallback();
    numPVSAreas = -1;
    EnableThinking(TH_UPDATEVISUALS);
    RefreshSoundEmitter();
    physics->UnlinkClipModels();
    return false;
}
