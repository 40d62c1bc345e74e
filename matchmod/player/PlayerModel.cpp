// The player's model choice, head, spawn definition, initial spawn point and clip model.
#include "matchmod/player/Player.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/ClientAFEntity.h"
#include "matchmod/physics/Clip.h"

#include <cstdlib>
#include <utility>

namespace {

// Game type 7 keeps every player's own model.
bool IsTeamGame(int type) { return type == 3 || type == 4 || type == 5 || type == 6 || type == 8; }

const char* TeamName(int team) { return team == 1 ? "Vornak" : "Marine"; }

hxStr Formatted(const char* format, const char* name) {
    char text[256];
    hxStr::snPrintf(text, sizeof(text), format, name);
    return hxStr(text);
}

// The multiplayer variant of a definition first, in a match.
const hxDict* DefinitionArgs(const char* name) {
    if (gameLocal.isMultiplayer) {
        const hxStr mp = Formatted("%s_mp", name);
        if (const hxDict* args = gameLocal.FindEntityDefDict(mp.Text(), false)) return args;
    }
    return gameLocal.FindEntityDefDict(name, false);
}

const wzDeclPlayerModel* FindPlayerModel(const char* name) {
    if (declManager == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    return static_cast<const wzDeclPlayerModel*>(declManager->FindType(DECL_PLAYERMODEL, name, false));
}

}  // namespace

hxStr hxPlayer::PlayerDefName() {
    if (g_testPlayer.StringValue()[0] != '\0') return hxStr(g_testPlayer.StringValue());
    if (gameLocal.isMultiplayer) return hxStr("player_marine_mp");
    const hxDict* worldArgs = gameLocal.world != nullptr ? &gameLocal.world->spawnArgs : nullptr;
    const char* filter = gameLocal.serverInfo.GetString("si_entityFilter");
    if (worldArgs == nullptr) return hxStr("player_marine");
    if (filter[0] != '\0') {
        const hxStr key = Formatted("player_%s", filter);
        if (const hxKeyValue* kv = worldArgs->FindKey(key.Text())) return kv->Value();
    }
    return hxStr(worldArgs->GetString("player", "player_marine"));
}

hxDict* hxPlayer::UserInfo() const {
    if (entityNumber < 0 || entityNumber >= MAX_CLIENTS) return nullptr;
    return &gameLocal.userInfo[entityNumber];
}

bool hxPlayer::IsLocalClient() const {
    return entityNumber == NO_ENTITY_NUM || entityNumber == gameLocal.localClientNum;
}

void hxPlayer::UpdateModelSetup(bool force) {
    if (!gameLocal.isMultiplayer || spectating) return;
    const bool teamGame = IsTeamGame(gameLocal.gameType);
    const char* teamName = TeamName(team);
    hxDict* info = UserInfo();

    hxStr defaultModel;
    hxStr wanted;
    hxStr userKey;   // empty while a forcing variable decides
    if (teamGame) {
        defaultModel = spawnArgs.GetString(Formatted("def_default_model_%s", teamName).Text());
        const char* forced = team == 0 ? g_forceMarineModel.StringValue() : team == 1 ? g_forceVornakModel.StringValue() : "";
        if (forced[0] != '\0') {
            wanted = forced;
        } else {
            userKey = Formatted("ui_model_%s", teamName);
        }
    } else {
        defaultModel = spawnArgs.GetString("def_default_model");
        if (g_forceModel.StringValue()[0] != '\0') {
            wanted = g_forceModel.StringValue();
        } else {
            userKey = "ui_model";
        }
    }
    if (userKey.Length() > 0 && info != nullptr) wanted = info->GetString(userKey.Text());
    if (wanted.Length() == 0) wanted = defaultModel;
    if (!force && wanted.CompareNoCase(modelName.Text()) == 0) return;

    const wzDeclPlayerModel* decl = FindPlayerModel(wanted.Text());
    if (decl != nullptr) {
        if (teamGame && decl->team.CompareNoCase(teamName) != 0) {
            const char* clientName = info != nullptr ? info->GetString("ui_name") : "?";
            gameLocal.Warning("hxPlayer::UpdateModelSetup() - Player %d (%s) set to model %s which is restricted to team "
                              "%s (Player team: %s)\n",
                              entityNumber, clientName, wanted.Text(), decl->team.Text(), teamName);
            // The key's own variable then names no model, so the next update falls back.
            if (userKey.Length() > 0 && cvarSystem != nullptr) cvarSystem->SetCVarString(userKey.Text(), "1");
        }
    } else {
        decl = FindPlayerModel(defaultModel.Text());
        if (decl == nullptr) {
            gameLocal.Error("hxPlayer::UpdateModelSetup() - Can't find default model (%s)\n", defaultModel.Text());
            return;
        }
        if (userKey.Length() > 0 && info != nullptr) {
            // Only the default's name and our own key go out; the client's text never does.
            info->Set(userKey.Text(), defaultModel.Text());
            if (IsLocalClient() && cvarSystem != nullptr) cvarSystem->SetCVarString(userKey.Text(), defaultModel.Text());
            if (gameLocal.isServer && cmdSystem != nullptr) {
                char command[32];
                hxStr::snPrintf(command, sizeof(command), "updateUI %d\n", entityNumber);
                cmdSystem->BufferCommandText(CMDMODE_APPEND, command);
            }
            return;
        }
        wanted = defaultModel;
    }

    modelName = wanted;
    modelDecl = decl;
    modelChanged = true;
    vornakModel = decl->team.CompareNoCase("vornak") == 0;

    const bool dedicated = gameLocal.isServer && gameLocal.localClientNum < 0;
    if (dedicated) return;
    if (const hxDict* marine = DefinitionArgs("player_marine")) {
        for (const hxKeyValue* kv = marine->MatchPrefix("snd_"); kv != nullptr; kv = marine->MatchPrefix("snd_", kv)) {
            spawnArgs.Set(kv->Key().Text(), kv->Value().Text());
        }
    }
    for (int i = 0; i < decl->sounds.Count(); i++) {
        const hxKeyValue* kv = decl->sounds.PairAt(i);
        if (kv->Key().CompareNoCaseLimited("snd_", 4) == 0) spawnArgs.Set(kv->Key().Text(), kv->Value().Text());
    }
}

hxRenderEntityParms* hxPlayer::HeadRenderEntity() const {
    if (gameLocal.isMultiplayer) {
        wzClientAFAttachment* model = HeadClientModel();
        return model != nullptr ? &model->renderEntity : nullptr;
    }
    hxEntity* head = Head();
    return head != nullptr ? &head->renderEntity : nullptr;
}

wzClientAFAttachment* hxPlayer::HeadClientModel() const {
    if (headClientModel == 0) return nullptr;
    hxEntityHandle handle;
    handle.SetSpawnId(headClientModel);
    wzClientEntity* head = gameLocal.ClientEntityFromHandle(handle);
    return head != nullptr && head->IsType(wzClientAFAttachment::Type) ? static_cast<wzClientAFAttachment*>(head)
                                                                       : nullptr;
}

void hxPlayer::RemoveHeadClientModel() {
    if (wzClientAFAttachment* head = HeadClientModel()) delete head;
    headClientModel = 0;
}

hxAnimator* hxPlayer::BodyAnimator() {
    // The animator the channels play on (the body's own, which Spawn hands them), else the body's.
    hxAnimator* channels = animChannels.torso.animator;
    return channels != nullptr ? channels : AnimatorOf();
}

void hxPlayer::SetupHead(const char* headDefName, const hxVec3& headOffset) {
    // Outside a match the head is the actor's own head entity; the player is kept through a map
    // clear, so its head is too.
    if (!gameLocal.isMultiplayer) {
        hxActor::SetupHead(headDefName, headOffset);
        if (hxEntity* headEntity = head.GetEntity()) {
            headEntity->SetFlag(EF_KEEP_ON_CLEAR, true);
            // Drawn as the body: not in the player's own view, and casting no shadow on itself.
            headEntity->renderEntity.viewSelectors[VIEW_SUPPRESS_SURFACE] = entityNumber + 1;
            headEntity->renderEntity.noSelfShadow = true;
        }
        return;
    }
    RemoveHeadClientModel();
    if (spectating) return;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr && local->CurrentInstance() != CurrentInstance()) return;
    const hxDict* headArgs = headDefName != nullptr ? DefinitionArgs(headDefName) : nullptr;
    if (headArgs == nullptr) return;
    // The joint is looked for first: without it nothing is made only to be thrown away.
    hxAnimator* animator = BodyAnimator();
    const int joint = animator != nullptr ? animator->FindJoint(spawnArgs.GetString("joint_head")) : -1;
    if (joint < 0) return;
    hxClassType* type = hxClass::GetClass(headArgs->GetString("spawnclass"));
    if (type == nullptr || type->create == nullptr || !type->IsSubclassOf(wzClientAFAttachment::Type)) return;
    gameLocal.spawnArgs = *headArgs;
    hxClass* object = type->create();
    if (object == nullptr) return;
    auto* head = static_cast<wzClientAFAttachment*>(object);
    // The spawn registers it, taking the spawn arguments.
    head->CallSpawn();
    head->BindToOwner(this, headArgs->GetString("model"), joint);
    head->PlaceOrigin(hxVec3(0.0f, 0.0f, 0.0f));
    head->PlaceAxis(hxMat3::IDENTITY);
    head->Bind(this, joint, true);
    head->SetupCopyJoints();
    headSkin = head->renderEntity.customSkin;
    headClientModel = gameLocal.ClientEntityHandle(head).GetSpawnId();
}

bool hxPlayer::SelectInitialSpawnPoint(hxVec3& origin, hxAngles& angles) {
    hxPlayerStart* spot = gameLocal.SelectSpawnPoint(this);
    if (spot == nullptr) {
        forceRespawn = true;
        return false;
    }
    // The spot dresses the player only with what it names: an empty value keeps the player's own.
    static constexpr std::pair<const char*, const char*> SPOT_KEYS[] = {
        {"skin", "spawn_skin"}, {"spawn_model", "model"}, {"def_head", "def_head"}};
    for (const auto& [spotKey, playerKey] : SPOT_KEYS) {
        const hxKeyValue* kv = spot->spawnArgs.FindKey(spotKey);
        if (kv != nullptr && kv->Value().Length() > 0) spawnArgs.Set(playerKey, kv->Value().Text());
    }
    spot->PostEventAfterMs(&EV_ActivateTargets, 0, static_cast<hxEntity*>(this));
    origin = spot->physics->OriginOf(0) + hxVec3(0.0f, 0.0f, 5.0f);
    angles = spot->physics->AxisOf(0).ToAngles();
    return true;
}

void hxPlayer::SetClipModel(bool forceSpectatorBox) {
    const hxDict* info = UserInfo();
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    gameLocal.DeveloperPrintf("hxPlayer::SetClipModel() - Called on %d '%s' forceSpectatorBBox = %d spectate = %d "
                              "instance = %d local instance = %d\n",
                              entityNumber, info != nullptr ? info->GetString("ui_name") : "", forceSpectatorBox ? 1 : 0,
                              spectating ? 1 : 0, CurrentInstance(), local != nullptr ? local->CurrentInstance() : -1);
    hxBounds bounds;
    if (spectating || forceSpectatorBox) {
        const float half = pm_spectatebbox.FloatValue() * 0.5f;
        bounds = hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half));
    } else {
        const float w = pm_bboxwidth.FloatValue() * 0.5f;
        bounds = hxBounds(hxVec3(-w, -w, 0.0f), hxVec3(w, w, pm_normalheight.FloatValue()));
    }
    hxTraceModel trm;
    const int n = pm_usecylinder.IntegerValue();
    const int sides = std::abs(n);
    if (sides >= 1) {
        trm.SetupCylinder(bounds, sides <= 2 ? 8 : sides, n > 0);
    } else {
        trm.SetupBox(bounds);
    }
    // The physics keeps its origin in its clip model: the new one starts where the old one was.
    const hxVec3 origin = physicsObj.OriginOf(0);
    auto* model = new hxClipModel(trm);
    model->origin = origin;
    physicsObj.SetClipModel(model, 1.0f, 0, true);
}

void hxPlayer::SetInstance(int newInstance) {
    gameLocal.DeveloperPrintf("hxPlayer::SetInstance() - Setting instance for '%s' to %d\n", name.Text(), newInstance);
    hxEntity::SetInstance(newInstance);
    // The head and the weapon models go along. A snapshot names the weapon entities by number;
    // one that names a player (this one included) would carry the change round for ever.
    for (hxEntityHandle* handle : {&head, &weaponViewModel, &weaponWorldModel}) {
        hxEntity* ent = handle->GetEntity();
        if (ent != nullptr && !ent->IsType(hxPlayer::Type)) ent->SetInstance(newInstance);
    }
    if (gameLocal.GetLocalPlayer() != this) return;
    // A tourney's warnings follow the arena this player is now in.
    if (gameLocal.isMultiplayer) gameLocal.multiplayerGame.ScheduleTimeLimitWarnings();
    if (!gameLocal.isServer) return;
    // Without any player model declared the choice could only end the map for want of a
    // default, so the players then keep what they show.
    const bool modelsDeclared = declManager != nullptr && declManager->GetNumDecls(DECL_PLAYERMODEL) > 0;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        hxEntity* ent = gameLocal.entities[i];
        if (ent == nullptr || !ent->IsType(hxPlayer::Type)) continue;
        auto* other = static_cast<hxPlayer*>(ent);
        if (other->CurrentInstance() != newInstance) {
            other->RemoveHeadClientModel();
        } else if (modelsDeclared) {
            other->UpdateModelSetup(true);
        }
    }
}

void hxPlayer::LoadDeferredModel() {
    if (modelDecl == nullptr) {
        gameLocal.Warning("hxPlayer::LoadDeferredModel() - reloadModel without vaid modelDict\n");
        return;
    }
    ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Idle", 0);
    ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Idle", 0);
    RunStateThread();
    if (weapon != nullptr) weapon->BeginNetCatchup();
    bodySkin = modelDecl->skin.Length() > 0 && declManager != nullptr ? declManager->FindSkin(modelDecl->skin.Text(), false)
                                                                       : nullptr;
    AssignModel(modelDecl->model.Text());
    if (modelDecl->head.Length() > 0) {
        SetupHead(modelDecl->head.Text(), modelDecl->headOffset);
    } else {
        RemoveHeadClientModel();
    }
    // A head made again while the player lies dead dissolves with the body, without a shadow.
    if (wzClientAFAttachment* head = HeadClientModel(); head != nullptr && health < 1) {
        constexpr int DEATH_FADE_PARM = 7;
        head->renderEntity.shaderParms[DEATH_FADE_PARM] = renderEntity.shaderParms[DEATH_FADE_PARM];
        head->renderEntity.noShadow = renderEntity.noShadow;
    }
    AssignSkin(powerupSkin != nullptr ? powerupSkin : bodySkin);
    if (wzClientAFAttachment* head = HeadClientModel()) {
        head->renderEntity.customSkin = powerupSkin != nullptr ? powerupSkin : headSkin;
    }
}
