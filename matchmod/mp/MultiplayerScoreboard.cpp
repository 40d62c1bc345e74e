// The scoreboard GUI: a tab-separated row per ranked player and spectator with its icon codes,
// the counts, team scores and server facts, the local player's place, and its opening.
#include "framework/console/CVar.h"
#include "matchmod/game/GameCvars.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/TourneyArena.h"

#include <algorithm>

namespace {

using mp::hxRowText;

// Fills the scoreboard GUI from rankedPlayers and unrankedPlayers as the local player sees them,
// and draws it. ShowScoreboard opens or closes the board and, while it is up, calls
// UpdateScoreboard, which picks the board with or without teams. Both boards write named GUI
// state: a tab-separated text per row, the selected row, counts and server facts, followed by
// ApplyStateChange and DrawFrame. GUI state outlasts a call, so rows no longer in use have to be
// blanked. The column order of a row is a contract with the GUI and differs between game types.
int ClampRows(int count) { return std::clamp(count, 0, hxMultiplayerGame::SCOREBOARD_ROWS); }

// The range is tested before the shift, because shifting a 32-bit value by a negative count or by
// 32 and more is undefined. A client outside it counts as not set. Mask 5, binary 101, gives true
// for clients 0 and 2.
bool Bit(uint32_t mask, int client) { return client >= 0 && client < 32 && ((mask >> client) & 1u) != 0; }

// The columns every row starts with, as seen by the local player.
struct RowIcons {
    // Empty outside a warm-up with ready checks; the column and its tab stay in the row.
    const char* ready;
    const char* voice;
    const char* friendIcon;
};

// Reads the masks of the local player, so local must not be null; both boards return early without
// one.
RowIcons IconsFor(const hxPlayer* local, const hxPlayer* row, bool showReady, bool spectatorRow) {
    const int c = row->entityNumber;
    RowIcons icons;
    icons.ready = showReady ? (row->CountsAsReady() ? "^iyrd" : "^inrd") : "";
    // For a player's row the mute bit alone decides. A spectator's row shows the muted icon only
    // if the local player is spectating as well.
    const bool muted = Bit(local->mutedClients, c) && (!spectatorRow || local->spectating);
    icons.voice = muted ? "^ivcd" : "^ivce";
    icons.friendIcon = Bit(local->friendsMask, c) ? "^ifde" : "^ifdd";
    return icons;
}

// Whole minutes since the player entered, rounded down: 150000 ms gives 2 and 59999 ms gives 0.
int MinutesOf(const hxPlayer* player) { return (gameLocal.gameTime - player->enterGameTime) / 60000; }

const char* ServerGameTypeName() {
    // Matched without regard to case against the si_gameType text, not the game type number. A
    // type that is not in the table yields an empty string, so a new type needs a row here.
    static const struct {
        const char* name;
        const char* key;
    } names[] = {{"Tourney", "#str_107676"}, {"Team DM", "#str_107677"},          {"CTF", "#str_107678"},
                 {"DM", "#str_107679"},      {"One Flag CTF", "#str_107680"},    {"Arena CTF", "#str_107681"},
                 {"Arena One Flag CTF", "#str_107682"}, {"DeadZone", "#str_122001"}};
    const char* type = gameLocal.serverInfo.GetString("si_gameType", "");
    for (const auto& entry : names) {
        if (hxStr::CompareNoCase(type, entry.name) == 0) return mp::L(entry.key);
    }
    return "";
}

// The map's localized declaration name, "si_map" itself without a declaration.
const char* ServerMapName() {
    const char* map = gameLocal.serverInfo.GetString("si_map", "");
    const hxDict* decl = fileSystem != nullptr ? fileSystem->GetMapDeclByName(map) : nullptr;
    if (decl == nullptr) return map;
    // A declaration without a "name" key falls back to the map path, which then goes through the
    // same text lookup.
    return mp::L(decl->GetString("name", map));
}

void WriteServerFacts(hxUserInterface* gui, bool teamBoard) {
    gui->SetStateText("servermap", ServerMapName());
    gui->SetStateText("serverip", networkSystem != nullptr ? networkSystem->GetServerAddress() : "");
    gui->SetStateText("servergametype", ServerGameTypeName());
    gui->SetStateText("servertimelimit",
                      hxRowText("%s: %d", mp::L("#str_107659"), mp::ServerInfoInt("si_timeLimit")));
    // The frag limit is the default. On a team board, types 4 to 7 show the capture limit and type
    // 8 the control time, so type 3 keeps the frag limit, as does the board without teams. Label
    // and cvar name must change together.
    const char* label = "#str_107660";
    const char* limit = "si_fragLimit";
    if (teamBoard && gameLocal.gameType >= 4 && gameLocal.gameType <= 7) {
        label = "#str_107661";
        limit = "si_captureLimit";
    } else if (teamBoard && gameLocal.gameType == 8) {
        label = "#str_122008";
        limit = "si_controlTime";
    }
    gui->SetStateText("serverlimit", hxRowText("%s: %d", mp::L(label), mp::ServerInfoInt(limit)));
}

}  // namespace

void hxMultiplayerGame::UpdateScoreboard(hxUserInterface* gui) {
    if (gui == nullptr) return;
    // Set before either board runs, so the GUI knows the game type when that board applies its
    // state.
    gui->SetStateInteger("gametype", gameLocal.gameType);
    if (mp::InTeamGame()) {
        UpdateTeamScoreboard(gui);
    } else {
        UpdateDMScoreboard(gui);
    }
}

// Draws the board for games without teams. The tourney has its own row order and columns; the
// other types share one layout.
void hxMultiplayerGame::UpdateDMScoreboard(hxUserInterface* gui) {
    if (gui == nullptr) return;
    // Stands before the test for a local player, so test rows can be drawn without one.
    if (g_testScoreboard.IntegerValue() > 0) FillTestScoreboard(gui);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    const int state = CurrentMatchState();
    // Ready icons make sense only while players are still readying up.
    const bool showReady = mp::ServerInfoInt("si_useReady") != 0 && state == GAMESTATE_WARMUP;
    const int ranked = rankedPlayers.Num();
    const int spectators = unrankedPlayers.Num();
    // Clears the highlight first. The loops set it again if they meet the local player; without
    // this, the row of an earlier call would stay selected.
    gui->SetStateText("scores_sel_0", "-1");
    gui->SetStateText("spectator_scores_sel_0", "-1");

    // Writes one spectator row, for both layouts below. The caller must keep i below the number of
    // unranked players.
    const auto spectatorRow = [&](int i) {
        hxPlayer* p = unrankedPlayers[i];
        if (p == local) gui->SetStateInteger("spectator_scores_sel_0", i);
        const RowIcons icons = IconsFor(local, p, showReady, true);
        const int ping = playerState[p->entityNumber].ping;
        // The tourney puts the ping where the other types put the minutes and leaves the last
        // column empty, so seven columns are written either way.
        if (gameLocal.gameType == GAME_TOURNEY) {
            gui->SetStateText(hxRowText("spectator_scores_item_%i", i),
                              hxRowText("%s\t%s\t%s\t%s\t%s\t%i\t%s\t", icons.voice, icons.friendIcon, mp::NameOf(p),
                                        mp::ClanOf(p), "", ping, ""));
        } else {
            gui->SetStateText(hxRowText("spectator_scores_item_%i", i),
                              hxRowText("%s\t%s\t%s\t%s\t%s\t%i\t%i\t", icons.voice, icons.friendIcon, mp::NameOf(p),
                                        mp::ClanOf(p), "", MinutesOf(p), ping));
        }
    };

    // Every game type without teams but the tourney lists its players as deathmatch does: the
    // arena one-flag game reaches this board too, and it showed nobody at all.
    if (gameLocal.gameType != GAME_TOURNEY) {
        // Runs over MAX_CLIENTS rows, not just the players present, so that rows left by departed
        // players are emptied.
        for (int i = 0; i < MAX_CLIENTS; i++) {
            if (i < ranked) {
                hxPlayer* p = rankedPlayers[i].player;
                if (p == local) gui->SetStateInteger("scores_sel_0", i);
                const RowIcons icons = IconsFor(local, p, showReady, false);
                gui->SetStateText(hxRowText("scores_item_%i", i),
                                  hxRowText("%s\t%s\t%s\t%s\t%s\t%i\t%i\t%i\t", icons.ready, icons.voice,
                                            icons.friendIcon, mp::NameOf(p), mp::ClanOf(p), rankedPlayers[i].score,
                                            MinutesOf(p), playerState[p->entityNumber].ping));
            } else {
                gui->SetStateText(hxRowText("scores_item_%i", i), "");
                // The tourney branch can set this flag, so a row that falls empty is reset here
                // too.
                gui->SetStateFlag(hxRowText("scores_item_%i_greyed", i), false);
            }
            if (i < spectators) {
                spectatorRow(i);
            } else {
                gui->SetStateText(hxRowText("spectator_scores_item_%i", i), "");
                gui->SetStateFlag(hxRowText("scores_item_%i_greyed", i), false);
            }
        }
    } else if (gameLocal.gameType == GAME_TOURNEY) {
        // Next free row, shared by both passes and by the blanking loop at the end. It differs
        // from i as soon as a player is passed over.
        int row = 0;
        // Players out of the tourney go last, greyed.
        for (int pass = 0; pass < 2; pass++) {
            for (int i = 0; i < ranked && row < MAX_CLIENTS; i++) {
                hxPlayer* p = rankedPlayers[i].player;
                const bool out = p->tourneyStatus == 2;
                // Pass 0 takes the players still in and pass 1 those with status 2. If the ranked
                // list is A in, B out, C in, the rows become A, C, B.
                if (out != (pass == 1)) continue;
                // The selection takes the row on the board, not the place in rankedPlayers, since
                // the two passes reorder the list.
                if (p == local) gui->SetStateInteger("scores_sel_0", row);
                const RowIcons icons = IconsFor(local, p, showReady, false);
                gui->SetStateText(hxRowText("scores_item_%i", row),
                                  hxRowText("%s\t%s\t%s\t%s\t%s\t%i\t%i\t%s\t", icons.ready, icons.voice,
                                            icons.friendIcon, mp::NameOf(p), mp::ClanOf(p), rankedPlayers[i].score,
                                            playerState[p->entityNumber].ping, p->TourneyStatusText()));
                gui->SetStateFlag(hxRowText("scores_item_%i_greyed", row), out);
                row++;
            }
        }
        for (int i = 0; i < MAX_CLIENTS; i++) {
            if (i < spectators) {
                spectatorRow(i);
            } else {
                gui->SetStateText(hxRowText("spectator_scores_item_%i", i), "");
            }
        }
        // Goes on from where the passes stopped and clears text and grey flag of the remaining
        // rows.
        for (; row < MAX_CLIENTS; row++) {
            gui->SetStateText(hxRowText("scores_item_%i", row), "");
            gui->SetStateFlag(hxRowText("scores_item_%i_greyed", row), false);
        }
    }

    // Counts are limited to the rows the board has, also where players and spectators are added
    // up.
    gui->SetStateInteger("num_players", ClampRows(ranked));
    gui->SetStateInteger("num_spec_players", ClampRows(spectators));
    gui->SetStateInteger("num_total_players", ClampRows(ranked + spectators));
    gui->SetStateText("servername", gameLocal.serverInfo.GetString("si_name", ""));
    gui->SetStateText("position_text", GetPlaceText(local).Text());
    WriteServerFacts(gui, false);

    // The infinity sign replaces a running clock. A time limit of 0 turns it on except during the
    // countdown, which has a clock of its own; warm-up, sudden death and review turn it on
    // whatever the limit.
    bool infinite = (mp::ServerInfoInt("si_timeLimit") == 0 && state != GAMESTATE_COUNTDOWN) ||
                    state == GAMESTATE_WARMUP || state == GAMESTATE_SUDDENDEATH || state == GAMESTATE_GAMEREVIEW;
    if (gameLocal.gameType == GAME_TOURNEY) {
        // A limit of exactly 1 has its own text, for the singular.
        const int fragLimit = mp::ServerInfoInt("si_fragLimit");
        gui->SetStateText("tourney_frag_count",
                          FillLanguageText(mp::L(fragLimit == 1 ? "#str_107712" : "#str_107715"), {fragLimit}).Text());
        wzTourneyGameState* tourney = TourneyState();
        const int count = tourney != nullptr ? tourney->tourneyCount : 0;
        gui->SetStateText("tourney_count", FillLanguageText(mp::L("#str_107713"),
                                                            {count, mp::ServerInfoInt("si_tourneyLimit")})
                                               .Text());
        // Used as an index into arenas, so it is checked against both ends first. The local
        // player's arena being in state 3 also turns the infinity sign on.
        const int arena = local->arena;
        if (tourney != nullptr && tourney->arenas != nullptr && arena >= 0 &&
            arena < wzTourneyGameState::MAX_ARENAS && tourney->arenas[arena].GetState() == 3) {
            infinite = true;
        }
    }
    gui->SetStateText("timeleft", GetTimeLeftText());
    gui->SetStateFlag("infinity", infinite);
    // Comes after the last state value, because it makes the GUI take up what was set; drawing
    // follows.
    gui->ApplyStateChange(gameLocal.gameTime, false);
    gui->DrawFrame(gameLocal.gameTime);
}

// Draws the board with one list per team and one for spectators. A single walk through
// rankedPlayers fills both team lists, which keeps the ranking order within each.
void hxMultiplayerGame::UpdateTeamScoreboard(hxUserInterface* gui) {
    if (gui == nullptr) return;
    if (g_testScoreboard.IntegerValue() > 0) FillTestScoreboard(gui);
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    const int state = CurrentMatchState();
    const bool showReady = mp::ServerInfoInt("si_useReady") != 0 && state == GAMESTATE_WARMUP;
    // Next free row of each team, and after the loop the number of rows that team has.
    int counter[2] = {0, 0};
    gui->SetStateText("team_0_scores_sel_0", "-1");
    gui->SetStateText("team_1_scores_sel_0", "-1");
    gui->SetStateText("spectator_scores_sel_0", "-1");
    const int ranked = rankedPlayers.Num();
    const int spectators = unrankedPlayers.Num();
    for (int i = 0; i < SCOREBOARD_ROWS; i++) {
        if (i < ranked) {
            hxPlayer* p = rankedPlayers[i].player;
            const int t = p->team;
            // Only the two teams have lists; a ranked player without one gets no row.
            if (IsValidTeam(t) && counter[t] < SCOREBOARD_ROWS) {
                if (p == local) gui->SetStateInteger(hxRowText("team_%i_scores_sel_0", t), counter[t]);
                const RowIcons icons = IconsFor(local, p, showReady, false);
                const int c = p->entityNumber;
                const hxRowText key("team_%i_scores_item_%i", t, counter[t]);
                // Type 3 has eight columns. The other team types have ten, with a status icon
                // before the name and the player's own frag count after the score.
                if (gameLocal.gameType == 3) {
                    gui->SetStateText(key, hxRowText("%s\t%s\t%s\t%s\t%s\t%i\t%i\t%i\t", icons.ready, icons.voice,
                                                     icons.friendIcon, mp::NameOf(p), mp::ClanOf(p),
                                                     rankedPlayers[i].score, MinutesOf(p), playerState[c].ping));
                } else {
                    const char* status = "";
                    // A player carrying the other team's flag gets the flag icon, ahead of any
                    // powerup tag. In type 6 the tag is shown just for the local player's team, so
                    // the opponents' powerups stay hidden.
                    if (t == 0 && p->PowerupActive(POWERUP_KIND_VORNAK_FLAG)) {
                        status = "^ifls";
                    } else if (t == 1 && p->PowerupActive(POWERUP_KIND_MARINE_FLAG)) {
                        status = "^iflm";
                    } else if (gameLocal.gameType == 6 && t == local->team) {
                        status = p->PowerupTag();
                    }
                    gui->SetStateText(key, hxRowText("%s\t%s\t%s\t%s\t%s\t%s\t%i\t%i\t%i\t%i\t", icons.ready,
                                                     icons.voice, icons.friendIcon, status, mp::NameOf(p),
                                                     mp::ClanOf(p), rankedPlayers[i].score, playerState[c].fragCount,
                                                     MinutesOf(p), playerState[c].ping));
                }
                // Counts written rows only, so a ranked player without a team leaves no gap.
                counter[t]++;
            }
        }
        if (i < spectators) {
            hxPlayer* p = unrankedPlayers[i];
            if (p == local) gui->SetStateInteger("spectator_scores_sel_0", i);
            const RowIcons icons = IconsFor(local, p, showReady, true);
            gui->SetStateText(hxRowText("spectator_scores_item_%i", i),
                              hxRowText("%s\t%s\t%s\t%s\t%s\t%i\t%i\t", icons.voice, icons.friendIcon, mp::NameOf(p),
                                        mp::ClanOf(p), "", MinutesOf(p), playerState[p->entityNumber].ping));
        } else {
            gui->SetStateText(hxRowText("spectator_scores_item_%i", i), "");
        }
    }
    // Blanks both lists from the first unused row up to MAX_CLIENTS. A team that shrinks from 5 to
    // 3 players has rows 3 and 4 emptied here.
    for (int t = 0; t < 2; t++) {
        for (int row = counter[t]; row < MAX_CLIENTS; row++) {
            gui->SetStateText(hxRowText("team_%i_scores_item_%i", t, row), "");
        }
    }
    gui->SetStateInteger("playerteam", local->team);
    // Team 0 is the marine side and team 1 the vornak side, in the scores as in the counts below.
    gui->SetStateInteger("vornak_score", teamScore[1]);
    gui->SetStateInteger("marine_score", teamScore[0]);
    gui->SetStateInteger("num_vornak_players", ClampRows(counter[1]));
    gui->SetStateInteger("num_marine_players", ClampRows(counter[0]));
    // Added up from the rows written, so ranked players without a team are left out, unlike on the
    // board without teams.
    gui->SetStateInteger("num_players", ClampRows(counter[0] + counter[1]));
    gui->SetStateInteger("num_total_players", ClampRows(counter[0] + counter[1] + spectators));
    gui->SetStateInteger("num_spec_players", ClampRows(spectators));
    gui->SetStateText("servername", gameLocal.serverInfo.GetString("si_name", ""));
    WriteServerFacts(gui, true);
    gui->SetStateText("timeleft", GetTimeLeftText());
    const bool infinite = (mp::ServerInfoInt("si_timeLimit") == 0 && state != GAMESTATE_COUNTDOWN) ||
                          state == GAMESTATE_WARMUP || state == GAMESTATE_SUDDENDEATH ||
                          state == GAMESTATE_GAMEREVIEW;
    gui->SetStateFlag("infinity", infinite);
    gui->ApplyStateChange(gameLocal.gameTime, false);
    gui->DrawFrame(gameLocal.gameTime);
}

// Fills the board with made-up players so that its layout can be looked at without a full server;
// g_testScoreboard gives the number of rows.
void hxMultiplayerGame::FillTestScoreboard(hxUserInterface* gui) {
    if (gui == nullptr) return;
    const int n = g_testScoreboard.IntegerValue();
    // Seeded from the cvar at each call, so the same setting gives the same figures in every frame
    // and the board does not flicker.
    uint32_t seed = uint32_t(n);
    const auto draw = [&seed]() {
        // Unsigned arithmetic wraps without trouble, and the mask keeps 15 bits, so the result is
        // never negative and the remainders below are not either. From seed 1 the next seed is
        // 69070 and the draw is 3534.
        seed = seed * 69069u + 1u;
        return int(seed & 0x7fffu);
    };
    // The cvar may ask for more players than there are slots.
    const int rows = std::min(n, MAX_CLIENTS);
    if (!mp::InTeamGame()) {
        for (int row = 0; row < MAX_CLIENTS; row++) {
            if (row >= rows) {
                gui->SetStateText(hxRowText("scores_item_%i", row), "");
                continue;
            }
            // Read before the draws. A draw flips the lowest bit of the seed and a row takes
            // three, so the icons alternate from row to row.
            const bool odd = (seed & 1u) != 0;
            // Drawn in separate statements because the order in which function arguments are
            // evaluated is not fixed. With one row, d1 is 3534 and the last column shows 3534 %
            // 300 + 20 = 254.
            const int d1 = draw();
            const int d2 = draw();
            const int d3 = draw();
            gui->SetStateText(hxRowText("scores_item_%i", row),
                              hxRowText("%s\t%s\t%s\t%s\t%s\t%s\t%i\t%i\t%i\t", odd ? "^ivce" : "^ivcd",
                                        odd ? "^ifde" : "^ifdd", "", hxRowText("Player %d", row + 1).Text(), "Clan",
                                        "", d3 % 50, d2 % 10, d1 % 300 + 20));
        }
    } else {
        for (int t = 0; t < 2; t++) {
            for (int row = 0; row < MAX_CLIENTS; row++) {
                const hxRowText key("team_%i_scores_item_%i", t, row);
                if (row >= rows) {
                    gui->SetStateText(key, "");
                    continue;
                }
                const int d1 = draw();
                const int d2 = draw();
                gui->SetStateText(key, hxRowText("%s\t%i\t%i", hxRowText("Player %d", row + 1).Text(), d2 % 50, d1 % 10));
            }
        }
        gui->SetStateInteger("vornak_score", draw() % 10);
        gui->SetStateInteger("marine_score", draw() % 10);
    }
    gui->SetStateInteger("num_marine_players", n);
    gui->SetStateInteger("num_vornak_players", n);
    gui->SetStateInteger("num_players", n);
    gui->SetStateInteger("rank_self", 2);
    gui->SetStateInteger("playercount", n);
    gui->ApplyStateChange(gameLocal.gameTime, false);
    gui->SetStateText("gameinfo", hxRowText("Game Type:%s     Frag Limit:%i     Time Limit:%i",
                                            gameLocal.serverInfo.GetString("si_gameType", ""),
                                            mp::ServerInfoInt("si_fragLimit"), mp::ServerInfoInt("si_timeLimit")));
    gui->DrawFrame(gameLocal.gameTime);
}

// Text for the player's place, empty without a player.
hxStr hxMultiplayerGame::GetPlaceText(const hxPlayer* player) const {
    if (player == nullptr) return hxStr();
    bool tie = false;
    const int rank = GetPlayerRank(player, tie);
    const int c = player->entityNumber;
    // A player outside the client slots has no entry in playerState and is shown with 0 frags.
    const int frags = c >= 0 && c < MAX_CLIENTS ? playerState[c].fragCount : 0;
    // The tie counts only together with a valid rank; a negative rank means the player has none.
    return BuildRankText(rank, rank >= 0 && tie, frags);
}

// Opens, refreshes or closes the board for a player. The remembered flag makes opening and closing
// happen once, at the change, while the content is rebuilt at each call with the board up.
void hxMultiplayerGame::ShowScoreboard(hxPlayer* player) {
    if (player == nullptr) return;
    const int c = player->entityNumber;
    // Points at the flag for this player, so that the code below is the same for a client slot and
    // for the viewer.
    bool* up = nullptr;
    if (c >= 0 && c < MAX_CLIENTS) {
        up = &playerState[c].scoreBoardUp;
    } else if (c == NO_ENTITY_NUM) {
        up = &viewerScoreBoardUp;
    } else {
        return;
    }
    // The scores button of this frame's command (or the forced flag beside it) holds it up.
    if (player->showScores || player->forceScores) {
        // Without a GUI the flag stays down, so opening is tried again at the next call and the
        // HUD is not hidden for nothing.
        if (!*up && scoreBoard != nullptr) {
            scoreBoard->SetActivated(true, gameLocal.gameTime);
            *up = true;
            player->disableHud = true;
        }
        // The history is brought up to date first, since UpdateScoreboard draws the GUI.
        if (gameLocal.gameType == GAME_TOURNEY && TourneyState() != nullptr) TourneyState()->UpdateHistoryGUI();
        UpdateScoreboard(scoreBoard);
    } else if (*up) {
        if (scoreBoard != nullptr) scoreBoard->SetActivated(false, gameLocal.gameTime);
        *up = false;
        // Gives back the HUD that was hidden on opening; the two assignments belong together.
        player->disableHud = false;
    }
}
