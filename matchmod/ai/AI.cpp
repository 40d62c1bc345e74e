// hxAI's object: its name tables and flag bytes, construction and destruction, and the small
// operations of the object itself (scripts, talk state, solidity, spawn flags, chances).
#include "matchmod/ai/AI.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AASTacticalSensor.h"
#include "matchmod/ai/AITether.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/vehicle/Vehicle.h"

#include <cmath>

// Indexed by hxAIFocus, so the order must follow the enum: aiFocusNames[5] is "AIFOCUS_ENEMY". The
// array size comes from AIFOCUS_MAX, so an enum value added without a name leaves a null pointer
// in the last place rather than a compile error.
const char* const aiFocusNames[AIFOCUS_MAX] = {
    "AIFOCUS_NONE",  "AIFOCUS_LEADER", "AIFOCUS_TARGET",    "AIFOCUS_TALK",   "AIFOCUS_PLAYER",
    "AIFOCUS_ENEMY", "AIFOCUS_COVER",  "AIFOCUS_COVERLOOK", "AIFOCUS_HELPER", "AIFOCUS_TETHER",
};
const char* const aiTacticalNames[AITACTICAL_MAX] = {
    "AITACTICAL_NONE",          "AITACTICAL_MELEE",         "AITACTICAL_MOVE_FOLLOW", "AITACTICAL_MOVE_TETHER",
    "AITACTICAL_MOVE_PLAYERPUSH", "AITACTICAL_COVER",       "AITACTICAL_COVER_FLANK", "AITACTICAL_COVER_ADVANCE",
    "AITACTICAL_COVER_RETREAT", "AITACTICAL_COVER_AMBUSH",  "AITACTICAL_RANGED",      "AITACTICAL_TURRET",
    "AITACTICAL_HIDE",          "AITACTICAL_PASSIVE",
};
// These names are also lookup keys: SetScript uses the position of the matching name as the index
// into scripts. "onclick" stands at 7, which is AISCRIPT_ONCLICK, so reordering the list without
// the enum would bind scripts to the wrong slots.
const char* const aiScriptNames[AISCRIPT_MAX] = {
    "first_sight", "sight", "pain", "damage", "death", "attack", "init", "onclick", "launch_projectile", "footstep",
};

wzAITeamLines aiTeamLines;


// ---- Flag bytes ---------------------------------------------------------------------------------------

const hxAIFlags::Bit hxAIFlags::bits[] = {
    {&hxAIFlags::initialized, 0x0001},
    {&hxAIFlags::damage, 0x0002},
    {&hxAIFlags::pain, 0x0004},
    {&hxAIFlags::dead, 0x0008},
    {&hxAIFlags::activated, 0x0010},
    {&hxAIFlags::jump, 0x0020},
    {&hxAIFlags::hitEnemy, 0x0040},
    {&hxAIFlags::pushed, 0x0080},
    {&hxAIFlags::disableAttacks, 0x0101},
    {&hxAIFlags::resumeTactical, 0x0102},
    {&hxAIFlags::scriptedNoDormancy, 0x0104},
    {&hxAIFlags::scripted, 0x0108},
    {&hxAIFlags::simpleThink, 0x0110},
    {&hxAIFlags::ignoreFlashlight, 0x0120},
    {&hxAIFlags::action, 0x0140},
    {&hxAIFlags::lookAtPlayer, 0x0180},
    {&hxAIFlags::noLook, 0x0201},
    {&hxAIFlags::undying, 0x0202},
    {&hxAIFlags::tetherFromLeaderMover, 0x0204},
    {&hxAIFlags::meleeSuperhero, 0x0208},
    {&hxAIFlags::killerGuard, 0x0210},
};
const int hxAIFlags::numBits = static_cast<int>(sizeof(bits) / sizeof(bits[0]));

// The high byte of a mask picks the output byte and the low byte the bit in it. A set scripted
// flag, mask 0x0108, puts 0x08 into out[1]. The bytes are cleared first because the loop only ORs
// bits in.
void hxAIFlags::ToBytes(uint8_t out[BYTES]) const {
    for (int i = 0; i < BYTES; i++) out[i] = 0;
    for (const Bit& bit : bits) {
        if (this->*bit.flag) out[bit.mask >> 8] |= static_cast<uint8_t>(bit.mask & 0xFF);
    }
}

// Overwrites each flag the table lists, set or clear, so nothing of the earlier state survives in
// them. Input bits without a table entry are ignored.
void hxAIFlags::FromBytes(const uint8_t in[BYTES]) {
    for (const Bit& bit : bits) this->*bit.flag = (in[bit.mask >> 8] & (bit.mask & 0xFF)) != 0;
}

// The masks leave 0x02, 0x10 and 0x20 of the first byte without a flag: ToBytes writes them as 0
// and FromBytes skips them. preferCrouch has no entry, so FromBytes leaves it as it was.
const wzAICombatFlags::Bit wzAICombatFlags::bits[] = {
    {&wzAICombatFlags::ignoreEnemies, 0x0001},
    {&wzAICombatFlags::aware, 0x0004},
    {&wzAICombatFlags::tetherNoBreak, 0x0008},
    {&wzAICombatFlags::seenEnemyDirectly, 0x0040},
    {&wzAICombatFlags::noCombatChatter, 0x0080},
    {&wzAICombatFlags::tetherFacingClear, 0x0101},
};
const int wzAICombatFlags::numBits = static_cast<int>(sizeof(bits) / sizeof(bits[0]));

void wzAICombatFlags::ToBytes(uint8_t out[BYTES]) const {
    for (int i = 0; i < BYTES; i++) out[i] = 0;
    for (const Bit& bit : bits) {
        if (this->*bit.flag) out[bit.mask >> 8] |= static_cast<uint8_t>(bit.mask & 0xFF);
    }
}

void wzAICombatFlags::FromBytes(const uint8_t in[BYTES]) {
    for (const Bit& bit : bits) this->*bit.flag = (in[bit.mask >> 8] & (bit.mask & 0xFF)) != 0;
}

// The bit values must stay the same as in FromByte. An enemy that is dead and visible gives 0x02 |
// 0x10 = 0x12.
uint8_t wzAIEnemyFlags::ToByte() const {
    return static_cast<uint8_t>((lockedOrigin ? 0x01 : 0) | (dead ? 0x02 : 0) | (inFov ? 0x04 : 0) |
                                (sighted ? 0x08 : 0) | (visible ? 0x10 : 0));
}

void wzAIEnemyFlags::FromByte(uint8_t byte) {
    lockedOrigin = (byte & 0x01) != 0;
    dead = (byte & 0x02) != 0;
    inFov = (byte & 0x04) != 0;
    sighted = (byte & 0x08) != 0;
    visible = (byte & 0x10) != 0;
}

// ---- Construction -------------------------------------------------------------------------------------

hxAI::hxAI() {
    painDisabled = false;
    allowEyeFocus = true;
    SetFlag(EF_NEVER_DORMANT, false);
    // Clients see it by its snapshots, unless its "networkSync" key says otherwise, and hear and
    // see what it does by the server's events.
    SetFlag(EF_NETWORK_SYNC, true);
    SetFlag(EF_EVENTS_TO_CLIENTS, true);
}

hxAI::~hxAI() {
    registryNode.Remove();
    pendingGoalSearch.reset();
    aasSensor.reset();
    projectileClipModel.reset();
    TearDownScriptObject();
    FreeScriptObject();
    aiRegistry.Remove(this);
    // physicsObj is a member, so it is destroyed after this body but before the hxActor destructor
    // runs. It is taken out of use here while it still exists.
    InstallPhysics(nullptr);
}

// ---- Dormancy, concealment, impulses --------------------------------------------------------------------

void hxAI::OnDormancyStart() {
    // Only the link goes; enemy.ent keeps the enemy, and OnDormancyEnd uses it to join the list
    // again.
    if (enemyNode.InList()) enemyNode.Remove();
}

void hxAI::OnDormancyEnd() {
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    // The handle may have gone empty during dormancy, and only an actor has a list to join. The
    // InList test keeps an AI that is already linked from being added twice.
    if (enemyEntity != nullptr && enemyEntity->IsActor() && !enemyNode.InList()) {
        static_cast<hxActor*>(enemyEntity)->AddEnemy(this);
    }
}

void hxAI::Conceal() {
    hxActor::Conceal();
    SetFlag(EF_TAKEDAMAGE, false);
    physicsObj.AssignContents(0);
    physicsObj.UnlinkClipModels();
    HaltSoundChannel(AI_SND_CHANNEL_AMBIENT, false);
    // The enemy itself is kept; only the two sight answers are dropped, so a concealed AI does not
    // go on counting it as seen.
    enemy.fl.inFov = false;
    enemy.fl.visible = false;
    HaltMove(MOVE_STATUS_DONE);
}

void hxAI::Reveal() {
    hxActor::Reveal();
    // BecomeSolid repeats this choice of contents and the damage rule below, so a change to one
    // belongs in both. A "big_monster" gets contents 0 but is linked all the same.
    if (spawnArgs.GetBool("big_monster", "0")) {
        physicsObj.AssignContents(0);
    } else {
        physicsObj.AssignContents(IsType(hxPlayer::Type) ? 0x101 : 0x100);
    }
    physicsObj.LinkClipModels();
    // Taken from the key and not from the state before Conceal: without a "noDamage" key the AI
    // takes damage again, even if that had been switched off earlier.
    SetFlag(EF_TAKEDAMAGE, !spawnArgs.GetBool("noDamage", "0"));
    StartSoundByKey("snd_ambient", AI_SND_CHANNEL_AMBIENT, 0, false, nullptr);
}

void hxAI::ApplyImpulseAt(hxEntity* other, int id, const hxVec3& point, const hxVec3& impulse) {
    if (move.moveType == MOVETYPE_SLIDE || move.moveType == MOVETYPE_STATIC) return;
    hxActor::ApplyImpulseAt(other, id, point, impulse);
}

bool hxAI::AbsorbsImpulseFrom(hxEntity* entity, int body) {
    const bool actorAnswer = hxActor::AbsorbsImpulseFrom(entity, body);
    // The order decides: an active af answers false whatever the actor said. After that, an AI
    // that takes no damage or follows a playback answers true, and only the remaining case uses
    // the actor's answer.
    if (af.IsActive()) return false;
    if (HasFlag(EF_TAKEDAMAGE) && move.command != MOVE_PLAYBACK) return actorAnswer;
    return true;
}

void hxAI::SubtractHealth(int32_t amount) {
    if (aifl.undying) return;
    hxActor::SubtractHealth(amount);
    // The clamp comes after the subtraction, so damage still counts down to 1: a health of -30
    // becomes 1. The undying flag above differs in that health does not change at all.
    if (g_perfTest_aiUndying.BoolValue() && health <= 0) health = 1;
}

void hxAI::PlayFootstep() {
    hxActor::PlayFootstep();
    ExecScriptFunc(AISCRIPT_FOOTSTEP);
}

void hxAI::OnFriendlyDamage(hxEntity* attacker) { AnnounceCheckFire(attacker); }

bool hxAI::AllowsIdleChatter() const {
    if (aifl.dead || IsConcealed()) return false;
    // Having an enemy outranks the key, so "no_idle_chatter" silences only an AI without one.
    if (enemy.ent.GetEntity() != nullptr) return true;
    return !spawnArgs.GetBool("no_idle_chatter", "0");
}

// ---- Death, tactics, spawn flags ------------------------------------------------------------------------

void hxAI::SendVehicleInput(const hxUserCmd& cmd, const hxAngles& angles) {
    hxEntity* vehicle = vehicleSeat.Vehicle();
    if (vehicle == nullptr || !vehicle->IsType(wzVehicle::Type)) return;
    static_cast<wzVehicle*>(vehicle)->SetInput(vehicleSeat.position, cmd, angles);
}

void hxAI::OnDeathCleanup() {
    if (vehicleSeat.Vehicle() != nullptr) {
        // The braces zero the fields not set below. This last command must go out before
        // ExitVehicle, because SendVehicleInput finds the vehicle through the seat.
        hxUserCmd cmd{};
        cmd.buttons = 1;
        cmd.upmove = 127;
        SendVehicleInput(cmd, hxAngles(0.0f, 0.0f, 0.0f));
        // Unforced: a locked vehicle keeps its dead occupant.
        vehicleSeat.ExitVehicle(false);
    }
    // Done before the death script, which therefore runs with the AI already taken out of the
    // registry. The destructor makes the same call again.
    aiRegistry.Remove(this);
    ExecScriptFunc(AISCRIPT_DEATH);
}

void hxAI::ApplySpawnFlag(const char* keyName) {
    if (keyName == nullptr) return;
    // The value is read from spawnArgs, so the key must be stored there before this call. A
    // missing key reads as false and clears the flag; a name not listed below changes nothing.
    const bool value = spawnArgs.GetBool(keyName, "0");
    if (hxStr::CompareNoCase(keyName, "noCombatChatter") == 0) {
        combat.fl.noCombatChatter = value;
    } else if (hxStr::CompareNoCase(keyName, "allowPlayerPush") == 0) {
        // AITACTICAL_MOVE_PLAYERPUSH is 4, so the bit is 0x10: a mask of 0x22 becomes 0x32 when
        // allowed and 0x22 again when not. The other kinds keep their bits.
        const int bit = 1 << AITACTICAL_MOVE_PLAYERPUSH;
        combat.tacticalMaskAvailable = value ? (combat.tacticalMaskAvailable | bit) : (combat.tacticalMaskAvailable & ~bit);
    } else if (hxStr::CompareNoCase(keyName, "noLook") == 0) {
        aifl.noLook = value;
    } else if (hxStr::CompareNoCase(keyName, "killer_guard") == 0) {
        aifl.killerGuard = value;
    }
}

void hxAI::OnMoveBegin() {
    aifl.simpleThink = false;
    combat.fl.tetherFacingClear = false;
}

// ---- Scripts and talk -------------------------------------------------------------------------------------

bool hxAI::ExecScriptFunc(int slot, hxEntity* entity) {
    if (slot < 0 || slot >= AISCRIPT_MAX) return false;
    wzScriptFuncUtility& func = scripts[slot];
    // An unbound slot answers false, just as a script that returns false does, so a caller cannot
    // tell the two apart.
    if (func.BoundFunction() == nullptr) return false;
    func.InsertEntity(entity != nullptr ? entity : this, 0);
    const bool result = func.CallFunc(&spawnArgs);
    // The function object stays in the slot between calls. Without this removal the next call
    // would insert a second entity in front of the old one and shift the script's own parameters.
    func.RemoveIndex(0);
    return result;
}

void hxAI::SetScript(const char* scriptName, const char* text) {
    // Empty text is ignored, so a slot cannot be cleared this way and keeps its earlier script.
    if (text == nullptr || text[0] == '\0' || scriptName == nullptr) return;
    for (int i = 0; i < AISCRIPT_MAX; i++) {
        if (hxStr::CompareNoCase(scriptName, aiScriptNames[i]) == 0) {
            scripts[i].Init(text);
            return;
        }
    }
    // These two names are accepted without a slot: their text is dropped, and no warning is given.
    if (hxStr::CompareNoCase(scriptName, "postHeal") == 0 || hxStr::CompareNoCase(scriptName, "postWeaponDestroyed") == 0) {
        return;
    }
    gameLocal.Warning("unknown script '%s' specified on entity '%s'", scriptName, NameText());
}

void hxAI::SetTalkState(int state) {
    // The unsigned compare rejects negatives too: -1 turns into 4294967295, far above
    // TALKSTATE_IGNORE, which is 5.
    if (static_cast<uint32_t>(state) > static_cast<uint32_t>(TALKSTATE_IGNORE)) {
        gameLocal.Error("Invalid talk state (%d)", state);
        return;
    }
    talkState = state;
}

int hxAI::GetTalkState() const {
    // Death is tested before concealment, so a concealed corpse that could talk still answers
    // dead. The answers are worked out on each call and talkState is not changed: a scripted AI in
    // TALKSTATE_TALK reads as busy and as talking again once scripted is cleared.
    if (talkState != TALKSTATE_NONE && aifl.dead) return TALKSTATE_DEAD;
    if (IsConcealed()) return TALKSTATE_NONE;
    if ((talkState == TALKSTATE_TALK || talkState == TALKSTATE_FOLLOW) && aifl.scripted) return TALKSTATE_BUSY;
    return talkState;
}

// ---- Tether and solidity ------------------------------------------------------------------------------------

bool hxAI::IsTethered() const {
    const hxEntity* held = tether.GetEntity();
    if (held == nullptr || !held->IsType(wzAITether::Type)) return false;
    const wzAITether* leash = static_cast<const wzAITether*>(held);
    const hxEntity* enemyEntity = enemy.ent.GetEntity();
    // Only an enemy that is itself an AI can break the tether, and only when the tether carries
    // TETHER_ALLOW_BREAK. Against a target that is no hxAI the AI stays tethered.
    if (enemyEntity == nullptr || !enemyEntity->IsType(hxAI::Type) || !leash->HasFlag(TETHER_ALLOW_BREAK)) return true;
    // An enemy AI standing where the tether allows breaks it.
    return !leash->IsInside(static_cast<const hxAI*>(enemyEntity), enemy.lastKnownPosition);
}

bool hxAI::IsWithinTether() const {
    if (!IsTethered()) return false;
    // IsTethered has already proved the handle filled and of type wzAITether, so the cast needs no
    // test of its own. False here means either outside the tether or not held by one.
    const wzAITether* t = static_cast<const wzAITether*>(tether.GetEntity());
    return t->IsInside(this, physicsObj.OriginOf(0));
}

void hxAI::BecomeNonSolid() {
    // Unlike Conceal, this leaves the move, the ambient sound and the enemy's sight flags alone.
    SetFlag(EF_TAKEDAMAGE, false);
    physicsObj.AssignContents(0);
    physicsObj.UnlinkClipModels();
}

void hxAI::BecomeSolid() {
    physicsObj.ClipOn();
    if (spawnArgs.GetBool("big_monster", "0")) {
        physicsObj.AssignContents(0);
    } else {
        physicsObj.AssignContents(IsType(hxPlayer::Type) ? 0x101 : 0x100);
    }
    physicsObj.LinkClipModels();
    SetFlag(EF_TAKEDAMAGE, !spawnArgs.GetBool("noDamage", "0"));
}
