// The player's death: the corpse, buy-mode cash, the frag and its method, the weapon and
// powerups that go, the respawn window; gibbing the body; suicide and the move to the spectators.
#include "matchmod/player/Player.h"

#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AI.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/ClientMoveable.h"
#include "matchmod/mp/BuyingConstants.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/physics/Physics_Player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Floor for health at death. OnKilled applies it before it tests whether the player is already
// dead, so hits on a corpse are held to it too.
constexpr int MIN_HEALTH = -999;
// Below this health a death bursts the body.
constexpr int GIB_HEALTH = -20;
constexpr int DEATH_BLEND_FRAMES = 4;
// With a ragdoll both limits count from the moment of death: dying at 50000 opens the respawn at
// 53000 and forces it at 63000.
constexpr int RAGDOLL_MIN_RESPAWN_MSEC = 3000;
constexpr int RAGDOLL_MAX_RESPAWN_MSEC = 13000;
// After the earliest respawn, how long the game waits for the button before it respawns anyway.
constexpr int RESPAWN_WAIT_MSEC = 10000;
constexpr int DEATH_FADE_MSEC = 12000;
constexpr int SOUND_CHANNEL_DEATH = 1;
constexpr int SOUND_CHANNEL_STOPPED_AT_DEATH = 4;
// The movement of a corpse, and the contents a single-player corpse keeps (corpse and
// monster-clip bits).
constexpr int CORPSE_CONTENTS = 0x410;
constexpr int GIB_CONTENTS = 1024;
// Frag methods share one number range with weapon slots. This one also stands in when
// WeaponIndexOf finds no weapon.
constexpr int METHOD_OTHER = 16;
constexpr int METHOD_TELEFRAG = 17;
// Powerup numbers are bit positions in inventory.powerups, not masks: 6 is tested as 1 << 6, or
// 64.
constexpr int POWERUP_QUAD = 0;
constexpr int POWERUP_MARINE_FLAG = 4;
constexpr int POWERUP_VORNAK_FLAG = 5;
constexpr int POWERUP_ONE_FLAG = 6;
// How high above its origin a player leaving for the spectators floats, beyond its eyes.
constexpr float SPECTATE_LIFT = 25.0f;
// Command angles count 65536 steps to a full turn, so 16384 steps are 90 degrees.
constexpr float DEGREES_PER_STEP = 360.0f / 65536.0f;

// Adds in 64 bits and clamps, so a time near the top of the range sticks at INT32_MAX: 2147483000
// + 3000 gives 2147483647 instead of wrapping to a negative time that would already have passed.
int32_t SaturatedSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

bool IsTeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

bool HoldsPowerup(const hxPlayer* player, int kind) { return (player->inventory.powerups & (1 << kind)) != 0; }

// The weapon slot that killed, -1 for none known.
int WeaponIndexOf(const hxEntity* inflictor) {
    if (inflictor == nullptr) return -1;
    // A projectile carries its own weapon index, so what the shooter holds at impact doesn't
    // matter. A player as inflictor is asked for the weapon in hand at this moment.
    if (inflictor->IsType(hxProjectile::Type)) return static_cast<const hxProjectile*>(inflictor)->statWeaponIndex;
    if (inflictor->IsType(hxPlayer::Type)) return static_cast<const hxPlayer*>(inflictor)->currentWeapon;
    return -1;
}

// Yaw of the line from self to other. Both need a physics object; the caller tests that first.
float YawTowards(const hxEntity* other, const hxEntity* self) {
    return (other->physics->OriginOf(0) - self->physics->OriginOf(0)).ToYaw();
}

}  // namespace

// Runs the death once, in an order that matters: buy-mode state is saved while the weapon is still
// in hand, the frag is scored while powerups are still held, and the flag is dropped before the
// powerup bits are cleared.
void hxPlayer::OnKilled(hxEntity* inflictor, hxEntity* attacker, int, const hxVec3& direction, int) {
    const int now = gameLocal.gameTime;
    aiRegistry.Remove(this);
    SetFlag(EF_NOKNOCKBACK, true);
    if (health < MIN_HEALTH) health = MIN_HEALTH;
    // The dead bit, set further down, guards against a second death. Later hits on the corpse only
    // raise the pain bit, so cash, frag and drops are not repeated.
    if (HasStateBit(PLAYER_STATEBIT_DEAD)) {
        SetStateBit(PLAYER_STATEBIT_PAIN, true);
        return;
    }

    // Null when the world, a monster or a trigger did it. It can also be this player, so the
    // branches below test for that.
    hxPlayer* killer =
        attacker != nullptr && attacker->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(attacker) : nullptr;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    if (gameLocal.isMultiplayer && match.IsBuyingEnabled() &&
        match.CurrentMatchState() != hxMultiplayerGame::wzGameState::WARMUP) {
        inventory.armor = 0;
        // Must be read here: currentWeapon becomes -1 once the weapon is deleted below.
        respawnWeapon = currentWeapon;
        buyCarryOver = inventory.weapons;
        // Suicide is tested first, because a player is always on its own team and would otherwise
        // count as a team killer. The team test applies only in team games; elsewhere equal team
        // numbers still earn the opponent award.
        if (killer == this) {
            GiveCash(float(wzBuyingConstants::Get("playerCashAward_killingSelf", 0)));
        } else if (killer != nullptr && IsTeamGame() && killer->team == team) {
            killer->GiveCash(float(wzBuyingConstants::Get("playerCashAward_killingTeammate", 0)));
        } else if (killer != nullptr) {
            killer->GiveCash(float(gameLocal.multiplayerGame.buyingConstants.GetOpponentKillAward()));
        }
    }

    const hxClassType* hurtTrigger = hxClass::GetClass("hxTrigger_Hurt");
    // Only a hurt trigger with a nonzero "nodrop" key sets this. It holds back the weapon alone;
    // the flag and powerups are still dropped.
    const bool nodrop = inflictor != nullptr && hurtTrigger != nullptr && inflictor->IsType(*hurtTrigger) &&
                        inflictor->spawnArgs.GetInt("nodrop", "0") != 0;

    if (!gameLocal.isMultiplayer && !g_testDeath.BoolValue()) {
        playerView.StartFade(0.0f, 0.0f, 0.0f, 1.0f, DEATH_FADE_MSEC);
    }

    SetStateBit(PLAYER_STATEBIT_DEAD, true);
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Dead", DEATH_BLEND_FRAMES);
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Dead", DEATH_BLEND_FRAMES);
    if (hxAnimator* animator = AnimatorOf()) animator->ClearAllJointMods();

    if (StartRagdollPhysics()) {
        pm_modelView.SetInteger(0);
        minRespawnTime = SaturatedSum(now, RAGDOLL_MIN_RESPAWN_MSEC);
        maxRespawnTime = SaturatedSum(now, RAGDOLL_MAX_RESPAWN_MSEC);
    } else {
        // Without a ragdoll the window follows the player's own delay: 2 seconds at time 50000
        // gives 52000 to 62000.
        minRespawnTime = SaturatedSum(now, SecondsToMs(spawnArgs.GetFloat("respawn_delay", "0")));
        maxRespawnTime = SaturatedSum(minRespawnTime, RESPAWN_WAIT_MSEC);
    }

    physicsObj.AssignMovementType(PLAYER_MOVE_DEAD);
    StartSoundByKey("snd_death", SOUND_CHANNEL_DEATH, 0, false, nullptr);
    HaltSoundChannel(SOUND_CHANNEL_STOPPED_AT_DEATH, false);
    // The corpse stays open to damage, which is why the dead test at the top is needed.
    SetFlag(EF_TAKEDAMAGE, true);

    if (weapon != nullptr) {
        weapon->OwnerDied();
        // Dropping needs the weapon object, so it comes before the delete.
        if (!nodrop) DropWeapon();
        delete weapon;
        weapon = nullptr;
        currentWeapon = -1;
    }

    if (!g_testDeath.BoolValue()) {
        float yaw;
        // The dead view turns level towards the attacker, or failing that the inflictor. If
        // neither is another entity with physics, the present yaw is kept.
        if (attacker != nullptr && attacker != this && attacker->physics != nullptr && physics != nullptr) {
            yaw = YawTowards(attacker, this);
        } else if (inflictor != nullptr && inflictor != this && inflictor->physics != nullptr && physics != nullptr) {
            yaw = YawTowards(inflictor, this);
        } else {
            yaw = viewAxis[0].ToYaw();
        }
        const hxAngles deathAngles(0.0f, yaw, 0.0f);
        const hxAngles commandAngles(float(usercmd.angles[0]) * DEGREES_PER_STEP,
                                     float(usercmd.angles[1]) * DEGREES_PER_STEP,
                                     float(usercmd.angles[2]) * DEGREES_PER_STEP);
        // The view is the command angles plus this delta, so the delta takes out what the input
        // already holds: for a death yaw of 90 and a command of 8192 steps (45 degrees), it is 45.
        SetViewAngleDelta(deathAngles - commandAngles);
        viewAngles = deathAngles;
    }

    if (gameLocal.isMultiplayer || g_testDeath.BoolValue()) {
        int method = telefragged ? METHOD_TELEFRAG : METHOD_OTHER;
        if (killer != nullptr) {
            lastKiller.Set(killer);
            // Suicides and team kills leave no last killer behind.
            if ((IsTeamGame() && killer->team == team) || killer == this) lastKiller = hxEntityHandle();
            // Health of -21 bursts the body and -20 does not, unless the killer holds quad. For a
            // suicide the quad bit still counts, since powerups are cleared later.
            if (health < GIB_HEALTH || HoldsPowerup(killer, POWERUP_QUAD)) {
                gibDeath = true;
                gibsDir = direction;
                gibsLaunched = false;
                if (gameLocal.isListenServer) {
                    // A listen server also shows the game to its own player, so the body is burst
                    // here at once, but only if that player is in the same instance.
                    const hxPlayer* local = gameLocal.GetLocalPlayer();
                    if (local != nullptr && local->instance == instance) GibBody(direction);
                }
            }
            if (!telefragged) {
                // After a suicide with a weapon in hand, currentWeapon is already -1 here, so the
                // frag falls back to METHOD_OTHER.
                method = WeaponIndexOf(inflictor);
                if (method == -1) method = METHOD_OTHER;
            }
            match.ScoreFrag(this, killer, method);
        } else if (attacker == gameLocal.world) {
            // The last other player that pushed it, while the push still counts.
            match.ScoreFrag(this, ImpulseCreditNow(), method);
        } else {
            // A monster's kill scores as the world's, but the line names the monster.
            hxEntity* monster = attacker != nullptr && attacker != this && attacker != gameLocal.world &&
                                        !attacker->IsType(hxPlayer::Type) && attacker->IsType(hxActor::Type)
                                    ? attacker
                                    : nullptr;
            match.ScoreFrag(this, nullptr, method, monster);
        }
    } else {
        physicsObj.AssignContents(CORPSE_CONTENTS);
    }

    // Reads the flag bits, so it has to run before ClearPowerups.
    DropCarriedFlag(killer, attacker);

    DropPowerups();
    ClearPowerups();
    RefreshVisualsAndSound();
    isChatting = false;
    // Armour, carried weapons and the weapon in hand changed with the death.
    if (gameLocal.isMultiplayer && match.IsBuyingEnabled()) match.RefreshBuyMenu();
}

// A carried flag is dropped where its carrier fell or left play.
void hxPlayer::DropCarriedFlag(hxPlayer* killer, hxEntity* attacker) {
    // Also called with both arguments null when the player leaves for the spectators; then no cash
    // is paid, but the drop is still recorded.
    if (!gameLocal.isMultiplayer || !hxMultiplayerGame::IsFlagGame(gameLocal.gameType)) return;
    bool carried = true;
    if (HoldsPowerup(this, POWERUP_MARINE_FLAG)) {
        RemoveClientModel("mp_ctf_flag_pole");
        RemoveClientModel("mp_ctf_marine_flag_world");
    } else if (HoldsPowerup(this, POWERUP_VORNAK_FLAG)) {
        RemoveClientModel("mp_ctf_flag_pole");
        RemoveClientModel("mp_ctf_vornak_flag_world");
    } else if (HoldsPowerup(this, POWERUP_ONE_FLAG)) {
        RemoveClientModel("mp_ctf_one_flag");
    } else {
        carried = false;
    }
    if (carried) {
        // Every flag game has two sides, team game or not: a team mate earns nothing.
        if (killer != nullptr && killer != this && killer->team != team) {
            killer->GiveCash(float(wzBuyingConstants::Get("playerCashAward_killingOpponentFlagCarrier", 0)));
        }
        statManagerLocal.FlagDropped(this, attacker);
        // The flag item lies where its carrier fell.
        wzItemCTFFlag::DropFlag(this);
    }
}

void hxPlayer::GibBody(const hxVec3& direction) {
    // Bodies without a nonzero "gib" key are left whole.
    if (spawnArgs.GetInt("gib", "0") == 0) return;
    if (gibSkin != nullptr) AssignSkin(gibSkin);

    if (gameLocal.isMultiplayer) {
        // In multiplayer the head is a client model and is removed; otherwise it is an entity of
        // its own and is only hidden.
        RemoveHeadClientModel();
    } else if (hxEntity* headEntity = head.GetEntity()) {
        headEntity->Conceal();
    }

    hxList<wzClientMoveable*> pieces;
    wzClientMoveable::SpawnClientMoveables(this, "clientgib", &pieces);
    const hxVec3 centre = physics->WorldBoundsOf(-1).GetCenter();
    const hxEventDef* fadeOut = hxEventDef::FindEvent("<fadeOut>");
    for (int i = 0; i < pieces.Num(); i++) {
        wzClientMoveable* piece = pieces[i];
        if (piece == nullptr) continue;
        hxPhysics* body = piece->PhysicsOf();
        body->AssignContents(GIB_CONTENTS);
        hxVec3 along = body->WorldBoundsOf(-1).GetCenter() - centre;
        along.Normalize();
        // Pieces fly outward from the body's centre, odd ones bent along the blow and even ones
        // against it. The sum is not normalized again, so with a unit blow its length, and the
        // push with it, varies from 0 to 2 times.
        along = (i % 2 == 1) ? along + direction : along - direction;
        const float push = 25000.0f + 50000.0f * gameLocal.random.RandomFloat();
        body->ApplyImpulseAt(0, body->OriginOf(0), along * push);
        const float spin = 500.0f * gameLocal.random.RandomFloat() - 250.0f;
        body->AssignAngularVelocity(along * spin);
        // The piece's fade counts from the gibbing.
        piece->MarkFading(float(gameLocal.gameTime) * 0.001f);
        if (fadeOut != nullptr) piece->PostEventAfterMs(fadeOut, 4000, 2000);
    }

    if (const wzDeclEffect* effect = gameLocal.GetEffect(spawnArgs, "fx_gib", nullptr)) {
        gameLocal.PlayEffect(effect, physics->OriginOf(0), physics->AxisOf(0), false, hxVec3(0.0f, 0.0f, 0.0f), false,
                             false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    // A client can burst the body while its own health value is still positive. Forcing it below
    // zero makes health tests see a dead player.
    if (gameLocal.isClient && gameLocal.GetLocalPlayer() != nullptr && health > 0) health = -100;
}

void hxPlayer::KillSelf(bool delayRespawn, bool toSpectators) {
    if (spectating) {
        StopFollowing(false);
        return;
    }
    if (health <= 0) return;
    godmode = false;
    if (g_forceUndying.IntegerValue() == 0) undying = false;

    if (toSpectators) {
        // No damage is dealt on this path, so OnKilled never runs and its drops are done here,
        // again with the flag before the clearing.
        DropCarriedFlag(nullptr, nullptr);
        DropPowerups();
        ClearPowerups();
        Spectate(true);
        if (wzGameState* state = gameLocal.multiplayerGame.GameState()) state->PlayerSpectates(this);
        PlaceAt(physicsObj.OriginOf() + hxVec3(0.0f, 0.0f, EyeHeight() + SPECTATE_LIFT));
        respawnPending = true;
        return;
    }

    // A seat keeps its occupant out of damage's reach: the suicide leaves it first, forced.
    if (vehicleSeat.IsInVehicle()) ExitVehicle(true);
    // Passing itself as inflictor and attacker makes OnKilled see killer == this.
    ReceiveDamage(this, this, hxVec3(0.0f, 0.0f, 0.0f), "damage_suicide", 1.0f, -1);

    if (delayRespawn) {
        respawnPending = false;
        // Whole seconds: a fraction of the delay is dropped here.
        const float seconds = std::trunc(spawnArgs.GetFloat("respawn_delay", "0"));
        // Comes after the damage because OnKilled sets its own window, which this replaces,
        // ragdoll or not. A delay of 2.7 counts as 2 seconds.
        minRespawnTime = SaturatedSum(gameLocal.gameTime, SecondsToMs(seconds));
        maxRespawnTime = SaturatedSum(minRespawnTime, RESPAWN_WAIT_MSEC);
    }
}
