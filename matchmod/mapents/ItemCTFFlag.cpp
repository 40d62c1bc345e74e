// The flag items: taking, dropping, returning and capturing, and the flag state they report.
#include "matchmod/mapents/ItemCTFFlag.h"

#include "matchmod/GameLocal.h"
#include "matchmod/Player.h"
#include "matchmod/PlayerRules.h"
#include "matchmod/mp/MultiplayerGame.h"

HX_CLASS_DECLARATION(hxItem, wzItemCTFFlag)

namespace {

hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }

bool OneFlagGame() { return gameLocal.gameType == 5 || gameLocal.gameType == 7; }

hxPlayer* PlayerAt(int clientNum) {
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// The flag a player carries, -1 for none.
int CarriedKind(const hxPlayer* player) {
    for (int kind : {POWERUP_KIND_MARINE_FLAG, POWERUP_KIND_VORNAK_FLAG, POWERUP_KIND_ONE_FLAG}) {
        if (player->PowerupActive(kind)) return kind;
    }
    return -1;
}

void PayCash(hxPlayer* player, const char* key) {
    if (!Match().IsBuyingEnabled()) return;
    player->GiveCash(float(wzBuyingConstants::Get(key, 0)));
}

}  // namespace

void wzItemCTFFlag::Spawn() {
    const char* teamName = spawnArgs.GetString("team", "marine");
    team = hxStr::CompareNoCase(teamName, "vornak") == 0 || hxStr::CompareNoCase(teamName, "1") == 0 ? 1 : 0;
    powerup = spawnArgs.GetInt("powerup", team == 0 ? "4" : "5");
    baseOrigin = physics != nullptr ? physics->OriginOf(0) : hxVec3(0.0f, 0.0f, 0.0f);
    atBase = true;
    carried = false;
    Match().SetFlagEntity(this, team);
}

wzItemCTFFlag* wzItemCTFFlag::FlagOfKind(int powerupKind) {
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (entity->IsType(Type) && static_cast<wzItemCTFFlag*>(entity)->powerup == powerupKind) {
            return static_cast<wzItemCTFFlag*>(entity);
        }
    }
    return nullptr;
}

void wzItemCTFFlag::ReturnToBase() {
    carried = false;
    atBase = true;
    itemPhysics.PlaceOrigin(baseOrigin);
    itemPhysics.AssignContents(CONTENTS_TRIGGER);
    Reveal();
    Match().SetFlagEntity(this, team);
    if (wzCTFGameState* ctf = Match().CTFState()) {
        ctf->SetFlagState(team, wzCTFGameState::FLAGSTATE_AT_BASE);
        ctf->SetFlagCarrier(team, -1);
    }
}

void wzItemCTFFlag::ResetFlag(int powerupKind) {
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player != nullptr && player->PowerupActive(powerupKind)) player->ClearPowerup(powerupKind);
    }
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (entity->IsType(Type) && static_cast<wzItemCTFFlag*>(entity)->powerup == powerupKind) {
            static_cast<wzItemCTFFlag*>(entity)->ReturnToBase();
        }
    }
}

void wzItemCTFFlag::DropFlag(hxPlayer* carrier) {
    if (carrier == nullptr || gameLocal.isClient) return;
    const int kind = CarriedKind(carrier);
    if (kind < 0) return;
    carrier->ClearPowerup(kind);
    wzItemCTFFlag* flag = FlagOfKind(kind);
    if (flag == nullptr) return;
    flag->carried = false;
    flag->atBase = false;
    const hxVec3 where = carrier->physics != nullptr ? carrier->physics->OriginOf(0) : flag->baseOrigin;
    flag->itemPhysics.PlaceOrigin(where);
    flag->itemPhysics.AssignContents(CONTENTS_TRIGGER);
    flag->Reveal();
    Match().SetFlagEntity(flag, flag->team);
    if (wzCTFGameState* ctf = Match().CTFState()) {
        ctf->SetFlagState(flag->team, wzCTFGameState::FLAGSTATE_DROPPED);
        ctf->SetFlagCarrier(flag->team, -1);
    }
}

void wzItemCTFFlag::FlagReturned(hxPlayer* player) {
    ReturnToBase();
    if (player != nullptr) PayCash(player, "playerCashAward_flagReturned");
}

bool wzItemCTFFlag::Pickup(hxPlayer* player) {
    if (player == nullptr || player->health <= 0 || player->spectating || carried) return false;
    if (gameLocal.isClient) return false;
    wzCTFGameState* ctf = Match().CTFState();
    if (ctf == nullptr) return false;
    const bool oneFlag = OneFlagGame();
    if (!oneFlag && player->team == team) {
        if (!atBase) {
            FlagReturned(player);
            return false;
        }
        // Home with the enemy flag: a capture, when the chain allows it.
        const int carriedKind = CarriedKind(player);
        if (carriedKind >= 0 && carriedKind != powerup && Match().CanCapture(player->team)) {
            Match().FlagCaptured(player);
            ResetFlag(carriedKind);
        }
        return false;
    }
    if (!player->GrantPowerup(powerup, -1)) return false;
    carried = true;
    atBase = false;
    itemPhysics.AssignContents(0);
    Conceal();
    Match().SetFlagEntity(nullptr, team);
    int state = wzCTFGameState::FLAGSTATE_TAKEN;
    if (oneFlag) state = player->team == 1 ? wzCTFGameState::FLAGSTATE_TAKEN_VORNAK : wzCTFGameState::FLAGSTATE_TAKEN_MARINE;
    ctf->SetFlagState(team, state);
    ctf->SetFlagCarrier(team, player->entityNumber);
    PayCash(player, "playerCashAward_flagStolen");
    return true;
}
