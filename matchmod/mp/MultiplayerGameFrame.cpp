// The match's frames: the server's RunFrame and the CommonFrame both sides run (ranking, lead
// and limit announcements, place notices, settings that changed), the announcer queue, the
// time-limit warnings, the carrier lights and the limit and readiness helpers of the rules.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/MessageSenders.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/StatManager.h"
#include "matchmod/mp/TourneyArena.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/entity/ClientEffect.h"
#include "renderer/ModelManager.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <climits>

namespace {

// A selected player's statistics older than this are asked for again.
constexpr int64_t STATS_STALE_MSEC = 5000;

// Match states as the state machine numbers them.
constexpr int MATCH_WARMUP = 1;
constexpr int MATCH_COUNTDOWN = 2;
constexpr int MATCH_GAMEON = 3;
constexpr int MATCH_GAMEREVIEW = 5;

constexpr int GAME_DM = 1;
constexpr int GAME_TEAM_DM = 3;
constexpr int GAME_DEADZONE = 8;

// Announcer sounds the frame itself schedules.
constexpr int SOUND_ONE_FRAG = 10;
constexpr int SOUND_TWO_FRAGS = 11;
constexpr int SOUND_THREE_FRAGS = 12;
constexpr int SOUND_ONE_MINUTE = 13;
constexpr int SOUND_FIVE_MINUTE = 14;
constexpr int SOUND_TIED_LEAD = 20;
constexpr int SOUND_TAKEN_LEAD = 21;
constexpr int SOUND_LOST_LEAD = 22;
constexpr int SOUND_TEAMS_TIED = 25;
constexpr int SOUND_VORNAK_LEAD = 26;
constexpr int SOUND_MARINES_LEAD = 27;

constexpr int PING_INTERVAL_MSEC = 1000;

// False outside multiplayer whatever gameType holds, so the team branches below can use this as
// their single test.
bool TeamGame() { return gameLocal.isMultiplayer && hxMultiplayerGame::IsTeamGame(gameLocal.gameType); }

// Clamped because numClients bounds loops that index gameLocal.entities and playerState, both
// taken here as MAX_CLIENTS long.
int ClientSlots() { return std::clamp(gameLocal.numClients, 0, MAX_CLIENTS); }

// Gives null for a slot out of range, an empty slot or an entity that is no player, so callers may
// pass a raw slot number and need only one null test.
hxPlayer* PlayerInSlot(int slot) {
    hxEntity* entity = slot >= 0 && slot < MAX_CLIENTS ? gameLocal.entities[slot] : nullptr;
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// The frag-limit warnings for a leading score: three, two and one frags to go.
int FragWarning(int leaderScore, int limit) {
    // The tests are exact, not ranges. With a limit of 20, a leader at 17 gives the three-frag
    // sound, 18 the two and 19 the one; a jump from 16 to 18 skips the first, and 20 or more gives
    // -1. CommonFrame calls this only when the leader's score changed, otherwise the same warning
    // would be queued every frame.
    if (leaderScore == limit - 3) return SOUND_THREE_FRAGS;
    if (leaderScore == limit - 2) return SOUND_TWO_FRAGS;
    if (leaderScore == limit - 1) return SOUND_ONE_FRAG;
    return -1;
}

// A missing key reads as 0, which the frag-limit and time-limit code treats as no limit.
int ServerInfoInt(const char* key) { return gameLocal.serverInfo.GetInt(key, "0"); }

}  // namespace

// The sound number is the index into announcerSounds, so the SOUND_ constants above must keep
// matching that table's order: 10 is the one-frag entry, 27 the marines' lead. An out-of-range
// number gives an empty name instead of a read past the table.
const char* hxMultiplayerGame::AnnouncerSoundName(int sound) {
    return sound >= 0 && sound < ANNOUNCER_SOUND_COUNT ? announcerSounds[sound] : "";
}

// ---- The frames --------------------------------------------------------------------------------

void hxMultiplayerGame::RunFrame() {
    pureReady = true;
    ranAFrame = true;
    // Runs first because it refreshes the player and team ranking, which helpers such as
    // FragLeader read, before the match state gets its turn.
    CommonFrame();
    CheckVote();
    CheckRespawns();
    UpdatePowerupLights();
    UpdateTeamPowerups();
    // SetGameType leaves gameState null when the type name is unknown, and the rest of the frame
    // must still run then.
    if (gameState != nullptr) {
        gameState->Run();
        gameState->SendState(ServerSenderToAll(), -1);
    }
    // The comparison is strict: after a refresh at 5000 the next one comes on the first frame
    // later than 6000. Without a network system the pings are written as 0.
    if (nextPingUpdateTime < gameLocal.gameTime) {
        for (int i = 0; i < ClientSlots(); i++) {
            const int ping = networkSystem != nullptr ? networkSystem->ServerGetClientPing(i) : 0;
            playerState[i].ping = ping;
        }
        nextPingUpdateTime = gameLocal.gameTime + PING_INTERVAL_MSEC;
    }
}

void hxMultiplayerGame::CommonFrame() {
    // An unknown game type leaves no match state to rank or announce for.
    if (GameState() == nullptr) return;
    // May be null, so each use of it below sits behind a test. The ranking itself is still updated
    // without a local player.
    hxPlayer* local = gameLocal.GetLocalPlayer();
    const int state = CurrentMatchState();

    // The command is appended to the buffer, not executed here, so the rest of this frame still
    // runs on the present match.
    if (gameLocal.isServer && cvarSystem != nullptr && cmdSystem != nullptr &&
        ServerInfoInt("net_serverDedicated") != cvarSystem->GetCVarInteger("net_serverDedicated")) {
        // The dedicated setting changed: the server starts again under it.
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "spawnServer\n");
    }
    if (gameLocal.isServer && local != nullptr && local->mpHud != nullptr) iconManagerLocal.UpdateIcons();

    // The local view before the ranking changes.
    int oldLeaderScore = INT_MIN;
    // These start values stand for "nothing ranked yet". Since -1 is not 0, a local player who is
    // first on the first ranked frame hears a lead announcement, and INT_MIN makes the first
    // leader score count as a change.
    int oldRank = -1;
    bool oldTie = false;
    int oldLeadingTeam = -1;
    const bool teamGame = TeamGame();
    if (local != nullptr && rankedPlayers.Num() > 0) {
        // Deathmatch remembers the local player's own rank, team games the team on top. Other game
        // types keep the start values and get no lead sounds.
        if (gameLocal.gameType == GAME_DM) {
            oldRank = GetPlayerRank(local, oldTie);
            oldLeaderScore = rankedPlayers[0].score;
        } else if (teamGame) {
            oldLeadingTeam = teamRanks[0].team;
            oldLeaderScore = teamRanks[0].score;
            oldTie = teamRanks[0].score == teamRanks[1].score;
        }
    }

    // The old rank, tie and leader must be read before this point. If the ranking were updated
    // first, old and new would be equal and no change of lead would be announced.
    UpdatePlayerRanks();
    if (teamGame) SortTeamRanks();

    // Lead and limit sounds belong to the running game only; score changes in warmup, countdown or
    // review are ranked silently.
    if (local != nullptr && rankedPlayers.Num() > 0 && state == MATCH_GAMEON) {
        const float now = static_cast<float>(gameLocal.gameTime);
        const int fragLimit = ServerInfoInt("si_fragLimit");
        if (gameLocal.gameType == GAME_DM) {
            bool tie = false;
            const int rank = GetPlayerRank(local, tie);
            int sound = -1;
            // Rank 0 is the lead. Going from rank 2 to a shared first place plays "tied", to a
            // sole first place "taken". A leader who stays at rank 0 hears "tied" when someone
            // catches up and "taken" when the tie breaks in their favour. Falling from 0 to any
            // other rank plays "lost".
            if (rank == 0 && oldRank != 0) sound = tie ? SOUND_TIED_LEAD : SOUND_TAKEN_LEAD;
            else if (rank == 0 && oldTie != tie) sound = tie ? SOUND_TIED_LEAD : SOUND_TAKEN_LEAD;
            else if (oldRank == 0 && rank != 0) sound = SOUND_LOST_LEAD;
            if (sound >= 0) ScheduleAnnouncerSound(sound, now);
        } else if (teamGame) {
            const bool tie = teamRanks[0].score == teamRanks[1].score;
            // A lead is announced when a tie breaks or when the top team changes directly. Going
            // from 3:3 to 4:3 therefore announces the leader even if the same team led before the
            // tie. A new tie has its own sound, except in the dead zone game.
            if (!tie && (oldTie || oldLeadingTeam != teamRanks[0].team)) {
                ScheduleAnnouncerSound(teamRanks[0].team == 0 ? SOUND_MARINES_LEAD : SOUND_VORNAK_LEAD, now);
            } else if (!oldTie && tie && gameLocal.gameType != GAME_DEADZONE) {
                ScheduleAnnouncerSound(SOUND_TEAMS_TIED, now);
            }
        }
        // Only the two modes won by frags fill this in; the frag-limit warnings are skipped for
        // all the others.
        int leaderScore = INT_MIN;
        if (gameLocal.gameType == GAME_TEAM_DM) leaderScore = teamRanks[0].score;
        else if (gameLocal.gameType == GAME_DM) leaderScore = rankedPlayers[0].score;
        // The limit must be at least 1 here: with 0 meaning no limit, a leader at -1 would
        // otherwise match "one frag to go".
        if ((gameLocal.gameType == GAME_TEAM_DM || gameLocal.gameType == GAME_DM) && leaderScore != oldLeaderScore &&
            fragLimit >= 1) {
            const int sound = FragWarning(leaderScore, fragLimit);
            if (sound >= 0) ScheduleAnnouncerSound(sound, now);
        }
    }

    // The notice about the marked player is shown once. The handle is cleared even when there is
    // no local player to show it to, so it cannot appear later with an outdated rank.
    if (hxEntity* noticed = rankNoticeEntity.GetEntity()) {
        if (noticed->IsType(hxPlayer::Type) && local != nullptr) {
            const hxPlayer* player = static_cast<const hxPlayer*>(noticed);
            bool tie = false;
            const int rank = GetPlayerRank(player, tie);
            const hxStr text = BuildRankText(rank, tie, playerState[player->entityNumber].fragCount);
            local->SetMainNotice(text.Text(), false);
        }
        rankNoticeEntity = hxEntityHandle();
    }

    // Placed after the scheduling above, so that a sound queued for the present time can start in
    // this same frame.
    PlayAnnouncerSounds();

    // The statistics window asks again for a selection whose figures have gone stale.
    if (statsSelectionRow >= 0 && statsSelectionRow < MAX_CLIENTS && statManager != nullptr &&
        int64_t(gameLocal.gameTime) - statManager->GetPlayerStats(statsSelectionRow)->lastUpdateTime > STATS_STALE_MSEC) {
        statManager->SelectStats(statsSelectionRow, statsSelectionList);
    }

    // The forced model settings count only for the games they are for.
    bool modelsChanged = false;
    // The modified flag is cleared only in the kind of game that uses the setting. A change to
    // g_forceModel made during a team game therefore stays pending and takes effect on the first
    // frame of a non-team game; the two team settings wait the same way.
    if (g_forceModel.IsModified() && !teamGame) {
        g_forceModel.ClearModified();
        modelsChanged = true;
    }
    if (g_forceMarineModel.IsModified() && teamGame) {
        g_forceMarineModel.ClearModified();
        modelsChanged = true;
    }
    if (g_forceVornakModel.IsModified() && teamGame) {
        g_forceVornakModel.ClearModified();
        modelsChanged = true;
    }
    // Collected in one flag so that each player is set up once even if both team settings changed
    // in the same frame.
    if (modelsChanged) {
        for (int i = 0; i < ClientSlots(); i++) {
            if (hxPlayer* player = PlayerInSlot(i)) player->UpdateModelSetup(false);
        }
    }

    if (g_simpleItems.IsModified()) {
        for (hxEntity* entity : gameLocal.entities) {
            // Flags keep their normal model, because simple icons replace only the other items.
            if (entity == nullptr || !entity->IsType(hxItem::Type) || entity->IsType(wzItemCTFFlag::Type)) continue;
            SetUpItemVisuals(static_cast<hxItem*>(entity));
        }
        g_simpleItems.ClearModified();
    }

    if (hud_showSpeed.IsModified()) {
        if (local != nullptr && local->hud != nullptr) {
            local->hud->ForwardNamedEvent(hud_showSpeed.IntegerValue() != 0 ? "showSpeed" : "hideSpeed");
        }
        hud_showSpeed.ClearModified();
    }
}

void hxMultiplayerGame::SetUpItemVisuals(hxItem* item) {
    // The old model definition goes before renderEntity is rewritten. The rest then builds either
    // the icon sprite or the normal model from the spawn arguments, and finally places the item.
    item->DropModelDef();
    item->renderEntity.model = nullptr;
    if (g_simpleItems.IntegerValue() != 0 && gameLocal.isMultiplayer) {
        item->simpleItem = true;
        hxRenderEntityParms& render = item->renderEntity;
        // The first four parms are the colour, here opaque white. Parms 8 and 9 are the sprite's
        // width and height, and the same scale in both keeps the icon square.
        for (int i = 0; i < 4; i++) render.shaderParms[i] = 1.0f;
        render.shaderParms[8] = item->simpleIconScale;
        render.shaderParms[9] = item->simpleIconScale;
        render.model = renderModelManager != nullptr ? renderModelManager->LookupModel("_sprite") : nullptr;
        // Callback, skin and joints belong to the item's normal model and mean nothing to a
        // sprite. The joint pointer and its count must be cleared together.
        render.callback = nullptr;
        render.customSkin = nullptr;
        render.joints = nullptr;
        render.numJoints = 0;
        render.noShadow = true;
        render.noSelfShadow = true;
        const char* icon = item->spawnArgs.GetString("mtr_simple_icon");
        render.customShader = declManager != nullptr ? declManager->FindMaterial(icon) : nullptr;
        // Computed after the model and the parms are set, because GetBounds receives the render
        // entity with the sprite's size in it. Without a model the bounds are zero.
        render.bounds = render.model != nullptr ? render.model->GetBounds(&render) : hxBounds::ZERO;
        render.axis = hxMat3::IDENTITY;
        // The idle effect belongs to the normal look; the other branch starts it again and stores
        // a new id.
        item->StopEffectByKey("fx_idle", false);
        item->idleEffect = 0;
        item->OrientTo(hxMat3::IDENTITY);
        if (item->visibleState == 1) {
            item->DropModelDef();
            item->RefreshVisualsAndSound();
        }
    } else {
        item->simpleItem = false;
        // Rebuilds the render entity from the spawn arguments, which is how an item returns from
        // the sprite settings of the other branch to its own model, axis and shadows.
        RenderEntityFromSpawnArgs(item->spawnArgs, item->renderEntity);
        item->OrientTo(item->renderEntity.axis);
        const wzDeclEffect* effect = gameLocal.GetEffect(item->spawnArgs, "fx_idle", nullptr);
        wzClientEffect* idle = effect != nullptr
                                   ? item->PlayEffectAt(effect, item->renderEntity.origin, item->renderEntity.axis, true,
                                                        item->renderEntity.origin, false, false, 0,
                                                        hxVec4(1.0f, 1.0f, 1.0f, 1.0f))
                                   : nullptr;
        // Stored as a spawn id rather than a pointer, with 0 for no effect, so an effect that has
        // ended leaves no dangling pointer behind.
        item->idleEffect = idle != nullptr ? gameLocal.ClientEntityHandle(idle).GetSpawnId() : 0;
        // The render entity has just been rebuilt from the spawn arguments, so a skin the item was
        // given has to be applied again.
        if (item->visibleState == 1 && item->skin != nullptr) item->AssignSkin(item->skin);
    }
    // A dropped item keeps the position and motion it has. Of the others, "nodrop" items are put
    // to rest where they are, and the remaining ones fall to the floor unless they are attached to
    // a master.
    if (item->spawnArgs.GetInt("dropped") != 0) return;
    if (item->spawnArgs.GetInt("nodrop") != 0) {
        if (item->physics != nullptr) item->physics->SettleToRest();
    } else if (item->AttachMaster() == nullptr) {
        item->itemPhysics.DropToFloor();
    }
}

// ---- The announcer -----------------------------------------------------------------------------

void hxMultiplayerGame::ScheduleAnnouncerSound(int sound, float time, int instance, bool interruptible) {
    // Without a local player nobody hears the announcer, so nothing is queued.
    if (gameLocal.GetLocalPlayer() == nullptr) return;
    // A time already past is refused, while the present time is accepted.
    // ScheduleTimeLimitWarnings relies on this: a warning whose moment has gone by is dropped here
    // instead of being played late.
    if (time < static_cast<float>(gameLocal.gameTime) || sound < 0 || sound >= ANNOUNCER_SOUND_NONE) return;
    // The queue stays sorted by time, since PlayAnnouncerSounds reads it from the front and stops
    // at the first entry not yet due. Equal times keep their order of arrival: with 100, 200, 200
    // queued, a new 200 goes to index 3.
    int at = 0;
    while (at < announcerQueue.Num() && announcerQueue[at].time <= time) at++;
    announcerQueue.Insert(AnnouncerSound{sound, time, instance, interruptible}, at);
}

// Takes out only the earliest queued entry of this sound, and also silences the sound if it is the
// one last started.
void hxMultiplayerGame::RemoveAnnouncerSound(int sound) {
    for (int i = 0; i < announcerQueue.Num(); i++) {
        if (announcerQueue[i].sound == sound) {
            announcerQueue.RemoveIndex(i);
            break;
        }
    }
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr && currentAnnouncerSound == sound) {
        local->HaltSoundChannel(ANNOUNCER_CHANNEL, false);
        currentAnnouncerSound = ANNOUNCER_SOUND_NONE;
    }
}

void hxMultiplayerGame::RemoveAnnouncerSoundRange(int first, int last) {
    // Walks backwards because RemoveIndex moves the later entries down; going forwards would skip
    // the entry after each removal.
    for (int i = announcerQueue.Num() - 1; i >= 0; i--) {
        if (announcerQueue[i].sound >= first && announcerQueue[i].sound <= last) announcerQueue.RemoveIndex(i);
    }
    hxPlayer* local = gameLocal.GetLocalPlayer();
    // Both ends are included: first 7 and last 9 cover all three vote sounds.
    if (local != nullptr && first <= last && currentAnnouncerSound >= first && currentAnnouncerSound <= last) {
        local->HaltSoundChannel(ANNOUNCER_CHANNEL, false);
        currentAnnouncerSound = ANNOUNCER_SOUND_NONE;
    }
}

// Zeroing the end time lets the next scheduled sound start at once. A sound already on the channel
// is not halted here, unlike in the two remove methods.
void hxMultiplayerGame::ClearAnnouncerSounds() {
    announcerQueue.Clear();
    announcerEndTime = 0.0f;
}

void hxMultiplayerGame::PlayAnnouncerSounds() {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    const float now = static_cast<float>(gameLocal.gameTime);
    // The interruptible mark counts only while its sound lasts, so it is dropped once the end time
    // is reached.
    if (announcerEndTime <= now) announcerInterruptible = false;
    // A running sound that may not be interrupted holds the queue back. Entries falling due
    // meanwhile stay queued and start after it.
    if (now < announcerEndTime && !announcerInterruptible) return;

    int picked = -1;
    // In a tourney the queue can hold sounds of several arenas, and the local player should hear
    // only their own arena's, those for everyone (instance -1) and the vote sounds.
    if (gameLocal.gameType == GAME_TOURNEY) {
        int i = 0;
        // The index never advances: a due entry is either picked or removed, and the removal
        // brings the next one to the same place.
        while (i < announcerQueue.Num()) {
            const AnnouncerSound& entry = announcerQueue[i];
            if (entry.time > now) break;
            // Entries 7 to 9 of announcerSounds are vote failed, vote passed and vote now; a vote
            // concerns every arena.
            const bool voteSound = entry.sound >= 7 && entry.sound <= 9;
            if (entry.instance == -1 || voteSound) {
                picked = i;
                break;
            }
            if (entry.instance == local->CurrentInstance()) {
                // An interruptible announcement that another due one would cut is skipped.
                const bool nextDue = i + 1 < announcerQueue.Num() && announcerQueue[i + 1].time <= now;
                if (!(entry.interruptible && nextDue)) {
                    picked = i;
                    break;
                }
            }
            // Reached by a due entry of another arena, or by an interruptible one with another
            // entry due behind it. Both are discarded for good, not kept for later.
            announcerQueue.RemoveIndex(i);
        }
    } else if (announcerQueue.Num() > 0 && announcerQueue[0].time <= now) {
        picked = 0;
    }
    if (picked < 0) return;

    // A copy, because the entry is read further down after RemoveIndex has taken it out of the
    // queue.
    const AnnouncerSound entry = announcerQueue[picked];
    announcerQueue.RemoveIndex(picked);
    int length = 0;
    const bool timeWarning = entry.sound == SOUND_ONE_MINUTE || entry.sound == SOUND_FIVE_MINUTE;
    // During the game review a one- or five-minute warning is used up without being played. Its
    // length stays 0, so the end time becomes now and does not hold up the next sound.
    if (!(CurrentMatchState() == MATCH_GAMEREVIEW && timeWarning)) {
        const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(AnnouncerSoundName(entry.sound)) : nullptr;
        local->StartSoundShaderOnChannel(shader, ANNOUNCER_CHANNEL, 0, false, &length);
        announcerInterruptible = entry.interruptible;
        currentAnnouncerSound = entry.sound;
    }
    // Ended at the reported length alone, an announcement lost its last tenth of a second to the
    // next one due: the next start overrides the channel while the mix still plays it.
    announcerEndTime = now + static_cast<float>(length) + (length > 0 ? ANNOUNCER_START_LEAD_MSEC : 0.0f);
}

void hxMultiplayerGame::ScheduleTimeLimitWarnings() {
    if (gameLocal.GetLocalPlayer() == nullptr || gameState == nullptr) return;
    // Old warnings go first, so this can be called again whenever the clock or the limit changes
    // without queuing a warning twice. In warmup and countdown the removal is all that happens.
    RemoveAnnouncerSound(SOUND_ONE_MINUTE);
    RemoveAnnouncerSound(SOUND_FIVE_MINUTE);
    const int state = CurrentMatchState();
    if (state == MATCH_WARMUP || state == MATCH_COUNTDOWN) return;
    int startTime = matchStartTime;
    // A tourney's clock is the local player's arena: none in the waiting room or an arena not playing.
    if (gameLocal.gameType == GAME_TOURNEY) {
        const hxPlayer* local = gameLocal.GetLocalPlayer();
        const wzTourneyGameState* tourney = TourneyState();
        // The arena number indexes tourney->arenas below, so it is checked against both ends
        // first.
        if (tourney == nullptr || local->arena < 0 || local->arena >= wzTourneyGameState::MAX_ARENAS) return;
        const wzTourneyArena& arena = tourney->arenas[local->arena];
        if (arena.GetState() == ARENA_STATE_NONE || arena.GetState() == ARENA_STATE_DONE) return;
        startTime = arena.matchStartTime;
    }
    const int limit = ServerInfoInt("si_timeLimit");
    // With a limit of 10 and a start at 30000 the match ends at 630000; the five-minute warning is
    // set for 330000 and the one-minute warning for 570000.
    const float end = static_cast<float>(limit) * 60000.0f + static_cast<float>(startTime);
    // A limit of 5 would put this warning at the very start of the match, so it needs at least 6
    // minutes; for the same reason the next one needs at least 2.
    if (limit >= 6) ScheduleAnnouncerSound(SOUND_FIVE_MINUTE, end - 300000.0f);
    if (limit >= 2) ScheduleAnnouncerSound(SOUND_ONE_MINUTE, end - 60000.0f);
}

const char* hxMultiplayerGame::GetTimeLeftText() const {
    // The returned text lives in this one buffer and is overwritten by the next call, so a caller
    // must use or copy it before then.
    static char text[32];
    const bool tourney = gameLocal.gameType == GAME_TOURNEY;
    // Tourney arenas keep their own clocks: the one of the arena the local player is in (a
    // viewer's or a demo's, the arena of the player it follows), the match's outside them.
    const wzTourneyArena* arena = nullptr;
    if (tourney && TourneyState() != nullptr) {
        // Tests for null as well as for the range, so any player pointer may be passed, and a true
        // result means the arena number can index the tourney's arenas.
        const auto inArena = [](const hxPlayer* player) {
            return player != nullptr && player->arena >= 0 && player->arena < wzTourneyGameState::MAX_ARENAS;
        };
        const hxPlayer* viewer = gameLocal.GetLocalPlayer();
        const hxPlayer* shown = viewer;
        if (!inArena(shown)) {
            // Without a local player the followed client comes from gameLocal instead of from the
            // viewer.
            const int followed = viewer != nullptr ? viewer->followedClient : gameLocal.followedClient;
            shown = followed >= 0 && followed < MAX_CLIENTS ? PlayerInSlot(followed) : nullptr;
        }
        if (inArena(shown)) arena = &TourneyState()->arenas[shown->arena];
    }
    const bool arenaWarmup = arena != nullptr && arena->GetState() == ARENA_STATE_WARMUP;
    if ((gameState != nullptr && gameState->currentState == MATCH_COUNTDOWN) || arenaWarmup) {
        // An arena in warmup shows its own countdown, even when the match state counts down too.
        // If there is none, the condition above has already made sure that gameState is not null.
        const int64_t end = arenaWarmup ? arena->GetNextStateTime() : gameState->nextStateTime;
        // The countdown is measured in real client time, while the match clock further down uses
        // game time.
        const int64_t remaining = end - gameLocal.realClientTime;
        const bool tourneyCountdown = tourney && gameState != nullptr && gameState->currentState == MATCH_COUNTDOWN;
        const char* label = LocalizedText(tourneyCountdown ? "#str_107721" : "#str_107706");
        if (remaining < 1) {
            hxStr::snPrintf(text, sizeof(text), "%s --", label);
        } else {
            // The added 1 counts started seconds: 2500 ms left shows 3 and 999 ms shows 1. Nothing
            // left shows dashes instead of a number.
            hxStr::snPrintf(text, sizeof(text), "%s %d", label, int(remaining / 1000 + 1));
        }
        return text;
    }
    const int64_t limit = ServerInfoInt("si_timeLimit");
    const int64_t start = arena != nullptr ? arena->matchStartTime : matchStartTime;
    const int64_t gone = int64_t(gameLocal.gameTime) - start;
    // Counts down with a limit and up without one. With a limit of 10 and 65000 ms gone, 535000 ms
    // remain, shown as 8:55.
    const int64_t value = limit != 0 ? limit * 60000 - gone : gone;
    // Past the limit the value would go negative and is held at 0:00. The upper bound keeps the
    // minutes within an int.
    const int64_t seconds = std::clamp<int64_t>(value, 0, INT64_C(60000) * INT32_MAX) / 1000;
    hxStr::snPrintf(text, sizeof(text), "%d:%d%d", int(seconds / 60), int(seconds % 60 / 10), int(seconds % 10));
    return text;
}

// ---- Carrier lights ----------------------------------------------------------------------------

void hxMultiplayerGame::UpdatePowerupLights() {
    if (!gameLocal.isLastFrame) return;
    // Collected anew on every update; a light whose place stays null is freed below, which is how
    // it goes out when its carrier loses the powerup.
    hxPlayer* carriers[POWERUP_LIGHTS] = {};
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    for (int i = 0; i < ClientSlots(); i++) {
        hxPlayer* player = PlayerInSlot(i);
        if (player == nullptr) continue;
        // Carriers in another instance give no light to the local player's view. Without a local
        // player all instances count.
        if (local != nullptr && player->CurrentInstance() != local->CurrentInstance()) continue;
        // The chain gives a player at most one light, that of the first powerup matched in this
        // order. If several players qualify for the same light, the one in the highest slot gets
        // it.
        if (player->PowerupActive(4)) carriers[0] = player;
        else if (player->PowerupActive(5)) carriers[1] = player;
        else if (player->PowerupActive(0) || player->PowerupActive(15)) carriers[2] = player;
        else if (player->PowerupActive(2)) carriers[4] = player;
        else if (player->PowerupActive(1)) carriers[3] = player;
    }
    for (int light = 0; light < POWERUP_LIGHTS; light++) {
        if (carriers[light] != nullptr) {
            // The light sits 20 units above the carrier's origin.
            powerupLights[light].origin = carriers[light]->physics->OriginOf() + hxVec3(0.0f, 0.0f, 20.0f);
            if (gameLocal.renderWorld == nullptr) continue;
            // A handle of -1 means no light exists in the render world: the first update creates
            // it, and later ones move it by its handle.
            if (powerupLightHandles[light] == -1) {
                powerupLightHandles[light] = gameLocal.renderWorld->CreateLightDef(powerupLights[light]);
            } else {
                gameLocal.renderWorld->UpdateLightDef(powerupLightHandles[light], powerupLights[light]);
            }
        } else if (powerupLightHandles[light] != -1) {
            if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(powerupLightHandles[light]);
            // Reset so that the next carrier creates a new light instead of updating one already
            // freed.
            powerupLightHandles[light] = -1;
        }
    }
}

// ---- Limits and readiness ----------------------------------------------------------------------

bool hxMultiplayerGame::EnoughPlayers() const {
    int perTeam[2] = {0, 0};
    const int total = NumActualClients(false, &perTeam[0], &perTeam[1]);
    // A team game also needs someone on each side: four players on one team are not enough.
    if (TeamGame()) return total > 1 && perTeam[0] > 0 && perTeam[1] > 0;
    return total > 1;
}

void hxMultiplayerGame::CheckAbortGame() {
    if (gameState == nullptr) return;
    const int state = gameState->currentState;
    if (state != GAMESTATE_COUNTDOWN && state != GAMESTATE_GAMEON &&
        state != GAMESTATE_SUDDENDEATH) {
        return;
    }
    // Only a match that is counting down or being played gets this far. Too few players send a
    // tourney back to warmup, while other modes end in review only once the time limit has passed.
    if (EnoughPlayers()) return;
    if (gameLocal.gameType == GAME_TOURNEY) {
        gameState->NewState(GAMESTATE_WARMUP);
    } else if (TimeLimitHit()) {
        // Without a time limit reached a started match goes on.
        gameState->NewState(GAMESTATE_GAMEREVIEW);
    }
}

// Returns the sole leader, or null on a tie or with fewer than two ranked players. It also sets
// suddenDeathQualified on each ranked player, so calling it is not a pure query.
hxPlayer* hxMultiplayerGame::FragLeader() {
    if (rankedPlayers.Num() < 2) return nullptr;
    auto frags = [this](const hxPlayer* player) { return playerState[player->entityNumber].fragCount; };
    const int leaderFrags = frags(rankedPlayers[0].player);
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        hxPlayer* player = rankedPlayers[i].player;
        // With 12, 12 and 9 frags the first two qualify and the third does not. Those spectating
        // or not in the game never do, and in a tourney nobody does.
        player->suddenDeathQualified = !player->wantSpectate && IsInGame(player->entityNumber) && !player->spectating &&
                                       gameLocal.gameType != GAME_TOURNEY && frags(player) >= leaderFrags;
    }
    hxPlayer* first = rankedPlayers[0].player;
    // Without teams the second in the ranking is the closest rival, so comparing the first two is
    // enough.
    if (!TeamGame()) return frags(first) != frags(rankedPlayers[1].player) ? first : nullptr;
    // Teammates level with the leader do not make a tie; the comparison is with the best-ranked
    // player of the other team. If no opponent is ranked, the first player leads.
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        const hxPlayer* other = rankedPlayers[i].player;
        if (other->team != first->team) return frags(first) != frags(other) ? first : nullptr;
    }
    return first;
}

hxPlayer* hxMultiplayerGame::FragLimitHit() {
    const int limit = ServerInfoInt("si_fragLimit");
    if (limit < 1) return nullptr;
    // A tie yields no leader, so 20:20 at a limit of 20 does not hit the limit while 21:20 does.
    hxPlayer* leader = FragLeader();
    return leader != nullptr && playerState[leader->entityNumber].fragCount >= limit ? leader : nullptr;
}

bool hxMultiplayerGame::TimeLimitHit() const {
    const int limit = ServerInfoInt("si_timeLimit");
    if (limit == 0) return false;
    // In 64 bits: a limit of hours in ms passes the int range only far beyond any match.
    return static_cast<long long>(gameLocal.gameTime) >= static_cast<long long>(limit) * 60000 + matchStartTime;
}

// Checks in turn the number of players, that both teams are filled and that everyone is ready; the
// first failure decides the text. On success the text stays empty. A null text is allowed and only
// suppresses the message.
bool hxMultiplayerGame::AllPlayersReady(hxStr* text) const {
    if (text != nullptr) text->SetEmpty();
    // Never below 2, even when the setting is missing or smaller.
    const int minimum = std::max(ServerInfoInt("si_minPlayers"), 2);
    int count = 0;
    int perTeam[2] = {0, 0};
    bool allReady = true;
    for (int i = 0; i < ClientSlots(); i++) {
        const hxPlayer* player = PlayerInSlot(i);
        // Spectators and clients not yet in the game neither count towards the minimum nor hold up
        // the start.
        if (player == nullptr || player->wantSpectate || !IsInGame(i)) continue;
        count++;
        if (player->team == 0 || player->team == 1) perTeam[player->team]++;
        if (!player->CountsAsReady()) allReady = false;
    }
    if (count < minimum) {
        if (text != nullptr) {
            *text = minimum == 2 ? hxStr(LocalizedText("#str_107674"))
                                 : ::FillLanguageText(LocalizedText("#str_107732"), {minimum - count});
        }
        return false;
    }
    if (TeamGame() && (perTeam[0] == 0 || perTeam[1] == 0)) {
        if (text != nullptr) *text = LocalizedText("#str_107675");
        return false;
    }
    if (allReady) return true;
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    if (text != nullptr && local != nullptr) {
        const char* key = common != nullptr ? common->GetKeyForBinding("_impulse17") : "";
        const bool tourney = gameLocal.gameType == GAME_TOURNEY;
        // The wording depends on whether the local player is ready already, with separate texts
        // for a tourney. Without a local player the text stays empty although the result is false.
        const char* id = local->CountsAsReady() ? (tourney ? "#str_110018" : "#str_107711")
                                                : (tourney ? "#str_110017" : "#str_107710");
        *text = ::FillLanguageText(LocalizedText(id), {key != nullptr ? key : ""});
    }
    return false;
}
