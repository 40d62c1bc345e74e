// The flag items: taking, returning and capturing, the dropped flag and its return, and the
// flag states they report to the match.
#include "matchmod/mapents/ItemCTFFlag.h"

#include "baselib/msg/BitMsg.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/physics/ClipModel.h"

#include <cstdarg>
#include <cstdio>

HX_CLASS_DECLARATION_EVENTS(hxItem, wzItemCTFFlag)
HX_EVENT(EV_Resetflag, wzItemCTFFlag::Event_ResetFlag)
HX_EVENT(EV_Linktrigger, wzItemCTFFlag::Event_LinkTrigger)
HX_END_CLASS

namespace {

constexpr int FLAG_SOUND_CHANNEL = 7;

hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

bool OneFlagGame() { return gameLocal.gameType == 5 || gameLocal.gameType == 7; }

void SetState(int index, int state) {
    if (gameLocal.isClient) return;
    if (wzCTFGameState* ctf = Match().CTFState()) ctf->SetFlagState(index, state);
}

void PayCash(hxPlayer* player, const char* key) { player->GiveCash(float(wzBuyingConstants::Get(key, 0))); }

// Every player loses the kind and every flag of it is reset, in spawn order.
void ResetKind(int kind) {
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;) {
        hxEntity* next = entity->spawnNode.NextOwner();
        if (entity->IsType(hxPlayer::Type)) {
            static_cast<hxPlayer*>(entity)->ClearPowerup(kind);
        } else if (entity->IsType(wzItemCTFFlag::Type) && static_cast<wzItemCTFFlag*>(entity)->powerup == kind) {
            static_cast<wzItemCTFFlag*>(entity)->ResetOne();
        }
        entity = next;
    }
}

// The flag a player reads about, by its team (2 the one flag).
const char* FlagName(int team) {
    switch (team) {
        case 0: return "Marine flag";
        case 1: return "Vornak flag";
        default: return "flag";
    }
}

// A flag event goes to every player as the match's printed text, beside the notices and the
// announcer a client makes of the flag states: those say nothing of who did it, and a dropped or
// captured flag otherwise leaves its carrier without a word in the chat.
void Tell(const char* format, ...) {
    if (!gameLocal.isServer || !gameLocal.isMultiplayer) return;
    // The match sends texts of up to 127 characters: a long name is cut rather than the line lost.
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    Match().PrintMessage(-1, line);
}

const char* Name(const hxPlayer* player) { return Match().ClientName(player->entityNumber); }

}  // namespace

int wzItemCTFFlag::FlagIndexOfKind(int powerupKind) {
    switch (powerupKind) {
        case POWERUP_KIND_MARINE_FLAG: return 0;
        case POWERUP_KIND_VORNAK_FLAG: return 1;
        case POWERUP_KIND_ONE_FLAG: return 2;
        default: return -1;
    }
}

void wzItemCTFFlag::Spawn() {
    // A map that serves the flag games and the dead zone places the flags: the dead zone has no
    // part for them, so they do not stand there.
    if (gameLocal.isMultiplayer && gameLocal.gameType == 8) {
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    dropped = spawnArgs.GetInt("dropped", "0") != 0;
    team = spawnArgs.GetInt("team", "0");
    const bool reset = spawnArgs.GetInt("reset", "0") != 0;
    switch (team) {
        case 0:
            powerup = POWERUP_KIND_MARINE_FLAG;
            Match().SetFlagEntity(this, 0);
            break;
        case 1:
            powerup = POWERUP_KIND_VORNAK_FLAG;
            Match().SetFlagEntity(this, 1);
            break;
        case 2:
            powerup = POWERUP_KIND_ONE_FLAG;
            break;
        default:
            gameLocal.Warning("Unknown ctf flag team '%d' on entity '%s'", team, NameText());
            PostEventAfterMs(&EV_Remove, 0);
            return;
    }
    if (dropped) {
        SetState(team, wzCTFGameState::FLAGSTATE_DROPPED);
        if (!reset) PostEventAfterSec(&EV_Resetflag, DROPPED_RETURN_SECONDS);
        // Touchable from the next event pass, not in the frame of the drop.
        if (trigger != nullptr) trigger->SetContents(0);
        PostEventAfterSec(&EV_Linktrigger, 0.0f);
    } else {
        SetState(team, wzCTFGameState::FLAGSTATE_AT_BASE);
    }
    itemPhysics.AssignClipMask(itemPhysics.ClipMaskOf() | ITEM_CONTENTS);
    spin = false;
}

wzItemCTFFlag* wzItemCTFFlag::FlagOfKind(int powerupKind) {
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(Type)) continue;
        auto* flag = static_cast<wzItemCTFFlag*>(entity);
        if (flag->powerup == powerupKind && !flag->dropped) return flag;
    }
    return nullptr;
}

void wzItemCTFFlag::ResetOne() {
    if (dropped) {
        PostEventAfterMs(&EV_Remove, 0);
        return;
    }
    PostEventAfterMs(&EV_Respawn, 0);
    Match().SetFlagEntity(this, team);
}

void wzItemCTFFlag::ResetFlag(int powerupKind) {
    ResetKind(powerupKind);
    const int index = FlagIndexOfKind(powerupKind);
    SetState(index, wzCTFGameState::FLAGSTATE_AT_BASE);
}

void wzItemCTFFlag::ReturnHome() {
    Tell("The %s goes back to its base.", FlagName(team));
    ResetFlag(powerup);
}

void wzItemCTFFlag::DropFlag(hxPlayer* carrier) {
    if (carrier == nullptr || gameLocal.isClient) return;
    for (int kind : {POWERUP_KIND_MARINE_FLAG, POWERUP_KIND_VORNAK_FLAG, POWERUP_KIND_ONE_FLAG}) {
        if (!carrier->PowerupActive(kind)) continue;
        carrier->ClearPowerup(kind);
        const wzItemCTFFlag* base = FlagOfKind(kind);
        if (base == nullptr) continue;
        Tell("%s^0 dropped the %s!", Name(carrier), FlagName(base->team));
        // Dropped as any carried item is, from the body's centre with a toss: at the feet the
        // flag's box would start inside the floor and fall through it.
        hxDict extra;
        char text[32];
        std::snprintf(text, sizeof(text), "%i", base->team);
        extra.Set("team", text);
        std::snprintf(text, sizeof(text), "%i", carrier->instance);
        extra.Set("instance", text);
        if (carrier->physics == nullptr ||
            carrier->DropItem(base->spawnArgs.GetString("classname"), extra, hxVec3(0.0f, 0.0f, 0.0f)) == nullptr) {
            gameLocal.Warning("Player %d failed to drop the flag", carrier->entityNumber);
        }
        if (wzCTFGameState* ctf = Match().CTFState()) ctf->SetFlagCarrier(FlagIndexOfKind(kind), -1);
    }
}

void wzItemCTFFlag::Event_LinkTrigger() {
    if (trigger == nullptr) return;
    trigger->SetContents(ITEM_TRIGGER_CONTENTS | ITEM_CONTENTS);
}

bool wzItemCTFFlag::GiveToPlayer(hxPlayer* player) {
    if (!gameLocal.isMultiplayer || player == nullptr || player->spectating) return false;
    const int state = Match().CurrentMatchState();
    if (state != GAMESTATE_GAMEON && state != GAMESTATE_SUDDENDEATH && !g_testCTF.BoolValue()) return false;

    const bool oneFlag = OneFlagGame();
    const int carriedKind = oneFlag ? POWERUP_KIND_ONE_FLAG
                                    : (player->team == 1 ? POWERUP_KIND_MARINE_FLAG : POWERUP_KIND_VORNAK_FLAG);
    const bool target = oneFlag ? team == (player->team == 0 ? 1 : 0) : team == player->team;

    if (!target) {
        if (oneFlag && team != 2) return false;
        Tell("%s^0 took the %s!", Name(player), FlagName(team));
        player->GrantPowerup(carriedKind, -1);
        PayCash(player, "playerCashAward_flagStolen");
        return true;
    }
    if (dropped) {
        Tell("%s^0 returned the %s!", Name(player), FlagName(team));
        Match().AddPlayerTeamScore(player, 2);
        statManagerLocal.FlagReturned(player);
        ResetKind(player->team == 1 ? POWERUP_KIND_VORNAK_FLAG : POWERUP_KIND_MARINE_FLAG);
        SetState(player->team == 1 ? 1 : 0, wzCTFGameState::FLAGSTATE_AT_BASE);
        PayCash(player, "playerCashAward_flagReturned");
        return false;
    }
    if (player->PowerupActive(carriedKind) && Match().CanCapture(player->team)) {
        Tell("%s^0 captured the %s!", Name(player), FlagName(FlagIndexOfKind(carriedKind)));
        ResetKind(carriedKind);
        SetState(FlagIndexOfKind(carriedKind), wzCTFGameState::FLAGSTATE_AT_BASE);
        Match().FlagCaptured(player);
    } else if (player->PowerupActive(carriedKind) && gameLocal.gameTime >= chainNoticeTime) {
        // Nothing else tells a carrier why his flag does not score at home.
        chainNoticeTime = gameLocal.gameTime + CHAIN_NOTICE_SPACING_MS;
        gameLocal.Printf("%s brought the flag home before holding the assault points\n",
                         Match().ClientName(player->entityNumber));
        gameLocal.ServerSendChatMessage(player->entityNumber, "server",
                                        "The flag scores once your team holds every assault point: "
                                        "take them in turn from your base.",
                                        "");
    }
    return false;
}

bool wzItemCTFFlag::Pickup(hxPlayer* player) {
    if (gameLocal.isClient || !GiveToPlayer(player)) return false;
    if (gameLocal.isServer) {
        uint8_t buffer[16];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(UNRELIABLE_EVENT, 8);
        msg.WriteBits(gameLocal.GetSpawnId(this), 32);
        msg.WriteBits(ITEM_EVENT_PICKUP, 8);
        msg.WriteBits(player->entityNumber, ITEM_PICKUP_PLAYER_BITS);
        gameLocal.SendUnreliableMessagePVS(msg, this, area, -1);
    }
    if (gameLocal.isMultiplayer && spawnArgs.GetInt("globalAcquireSound", "0") != 0) {
        Match().PlayGlobalItemAcquireSound(entityDefNumber);
    } else {
        StartSoundByKey("snd_acquire", FLAG_SOUND_CHANNEL, 0, false, nullptr);
    }
    const hxEntityHandle self(this);
    FireTargets(player);
    if (self.GetEntity() != this) return true;
    itemPhysics.AssignContents(0);
    Conceal();
    Match().SetFlagEntity(nullptr, team);
    Match().AddPlayerTeamScore(player, 1);
    int state = wzCTFGameState::FLAGSTATE_TAKEN;
    if (OneFlagGame()) {
        state = player->team == 0 ? wzCTFGameState::FLAGSTATE_TAKEN_MARINE : wzCTFGameState::FLAGSTATE_TAKEN_VORNAK;
    }
    SetState(team, state);
    if (wzCTFGameState* ctf = Match().CTFState()) ctf->SetFlagCarrier(team, player->entityNumber);
    if (dropped) PostEventAfterMs(&EV_Remove, 0);
    DisableThinking(TH_THINK);
    return true;
}

bool wzItemCTFFlag::HandleImpact(const hxTrace& collision, const hxVec3&) {
    if ((collision.contact.contents & ITEM_CONTENTS) == 0) return false;
    const int number = collision.contact.entityNumber;
    hxEntity* other = number >= 0 && number < MAX_GENTITIES ? gameLocal.entities[number] : nullptr;
    if (other != nullptr && !other->IsType(hxItem::Type)) ReturnHome();
    return false;
}
