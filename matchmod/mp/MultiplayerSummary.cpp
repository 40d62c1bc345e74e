// The end-of-game summary GUI: the best players with places, scores and best weapons, the
// winning team in team games, and the summary row of one player.
#include "gui/UserInterface.h"
#include "matchmod/mp/MatchScreen.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"


namespace {

using mp::hxRowText;

// Up to three weapons with more than 10 shots, best accuracy first; closer than 0.001 is equal.
hxStr BestWeaponIcons(int clientNum) {
    hxStr icons;
    // A missing stat manager or a number outside the client slots gives an empty string, so the
    // row keeps its icon column but shows nothing in it.
    if (statManager == nullptr || clientNum < 0 || clientNum >= MAX_CLIENTS) return icons;
    const wzPlayerStats* stats = statManager->GetPlayerStats(clientNum);
    struct Entry {
        int weapon;
        float accuracy;
    };
    // There is one place per weapon, so the shifting below can't run past the end even when all
    // STAT_WEAPONS weapons qualify.
    Entry entries[STAT_WEAPONS];
    int count = 0;
    // Insertion keeps equal accuracies in weapon order (a sort with a tolerance is no ordering).
    for (int w = 0; w < STAT_WEAPONS; w++) {
        // Skipping weapons with 10 shots or fewer also keeps the division below from ever seeing
        // zero shots.
        if (stats->weaponShots[w] <= 10) continue;
        // With 20 hits in 40 shots the accuracy is 0.5. A later weapon with 12 hits in 20 shots
        // has 0.6, so it moves in front of the first.
        const Entry entry{w, float(stats->weaponHits[w]) / float(stats->weaponShots[w])};
        int at = count;
        while (at > 0 && entry.accuracy - entries[at - 1].accuracy >= 0.001f) at--;
        for (int i = count; i > at; i--) entries[i] = entries[i - 1];
        entries[at] = entry;
        count++;
    }
    for (int i = 0; i < count && i < 3; i++) icons.AppendText(hxRowText("^iw%02d", entries[i].weapon));
    return icons;
}

// The place indexes a table of three codes without a check, so callers must pass 0, 1 or 2. The
// low alpha of 0.15 keeps the row's text readable through the colour.
void SetHighlight(hxUserInterface* gui, int row, int place) {
    static const int codes[3] = {4, 1, 3};
    const hxVec4& colour = hxStr::ColorOfCode(codes[place]);
    gui->SetStateVector4(hxRowText("summary_names_item_%d_highlight", row).Text(), hxVec4(colour.x, colour.y, colour.z, 0.15f));
}

}  // namespace

// Builds one tab-separated list row. The stored rank starts at 0, so rank 0 with a score of 25
// starts with "1." and has 25 in its third column. The score comes from the caller, which reads it
// from rankedPlayers.
hxStr hxMultiplayerGame::BuildSummaryRow(const hxPlayer* player, int score) {
    if (player == nullptr) return hxStr();
    return hxStr(hxRowText("%d. %s\t%s\t%d\t%s\t", player->rank + 1, mp::NameOf(player), mp::ClanOf(player), score,
                           BestWeaponIcons(player->entityNumber).Text())
                     .Text());
}

void hxMultiplayerGame::UpdateSummary(hxUserInterface* gui) {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (gui == nullptr || local == nullptr) return;
    // Must run before the code below reads rankedPlayers and the players' rank values.
    UpdatePlayerRanks();
    // The local player's own rank value, when it is ranked.
    int localScore = 0;
    // Remembers whether the local player is in the ranking at all. Without it, an unranked local
    // player could be put in the last row with a score of 0.
    bool localRanked = false;
    for (int i = 0; i < rankedPlayers.Num(); i++) {
        if (rankedPlayers[i].player == local) {
            localScore = rankedPlayers[i].score;
            localRanked = true;
        }
    }
    if (!mp::InTeamGame()) {
        int selection = -1;
        for (int k = 0; k < 10; k++) {
            // The highlight is removed on each update and set again only for the first three
            // places, so a row doesn't keep a colour from an earlier ranking.
            gui->RemoveStateKey(hxRowText("summary_names_item_%d_highlight", k));
            if (k >= rankedPlayers.Num()) {
                gui->SetStateText(hxRowText("summary_names_item_%i", k), "");
                continue;
            }
            const hxPlayer* shown = rankedPlayers[k].player;
            int score = rankedPlayers[k].score;
            if (shown == local) selection = k;
            // The last row goes to a ranked local player who isn't among the first ten. At index
            // 14, for example, the player replaces the tenth entry and is selected there.
            if (k == 9 && selection == -1 && localRanked) {
                shown = local;
                score = localScore;
                selection = 9;
            }
            gui->SetStateText(hxRowText("summary_names_item_%i", k), BuildSummaryRow(shown, score).Text());
            // Follows the shown player's rank, not the row number. The test also keeps the index
            // into SetHighlight's table in range.
            if (shown->rank >= 0 && shown->rank <= 2) SetHighlight(gui, k, shown->rank);
        }
        // A local player in the first three places already has a coloured row, so the list
        // selection is switched off with -1.
        gui->SetStateInteger("summary_names_sel_0", local->rank >= 0 && local->rank <= 2 ? -1 : selection);
    } else {
        gui->ForwardNamedEvent(teamScore[0] > teamScore[1] ? "marine_wins" : "vornak_wins");
        // Both lists are emptied first because the loop below stops early when a team has fewer
        // than five ranked players.
        for (int j = 0; j < 5; j++) {
            gui->SetStateText(hxRowText("summary_marine_names_item_%i", j), "");
            gui->SetStateText(hxRowText("summary_vornak_names_item_%i", j), "");
        }
        int selection = -1;
        for (int t = 0; t < 2; t++) {
            const char* list = t == 0 ? "summary_marine_names" : "summary_vornak_names";
            // The cursor walks the common ranking once per team and skips the other team's
            // players, so each list keeps the ranking's order.
            int cursor = 0;
            for (int j = 0; j < 5; j++) {
                while (cursor < rankedPlayers.Num() && rankedPlayers[cursor].player->team != t) cursor++;
                if (cursor >= rankedPlayers.Num()) break;
                const hxPlayer* shown = rankedPlayers[cursor].player;
                int score = rankedPlayers[cursor].score;
                // As in the ten-row list, the last row is given to the local player when the four
                // rows above it don't show that player, but only in the list of the player's own
                // team.
                if (j == 4 && selection == -1 && local->team == t && localRanked) {
                    shown = local;
                    score = localScore;
                    selection = 4;
                } else if (shown == local) {
                    selection = j;
                }
                gui->SetStateText(hxRowText("%s_item_%i", list, j), BuildSummaryRow(shown, score).Text());
                cursor++;
            }
        }
        const bool marine = local->team == 0;
        gui->SetStateInteger("summary_marine_names_sel_0", selection > 0 && marine ? selection : -1);
        gui->SetStateInteger("summary_vornak_names_sel_0", selection > 0 && !marine ? selection : -1);
    }
    gui->ApplyStateChange(gameLocal.gameTime, false);
    gui->DrawFrame(gameLocal.gameTime);
}
