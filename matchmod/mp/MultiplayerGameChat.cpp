// The match's text lines: local chat lines (wrapped into the HUD, kept in a short history),
// the server's distribution of chat with team and spectator rules, numbered match events and
// free texts, and forcing players ready.
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLanguageText.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/PrintableText.h"
#include "matchmod/mp/MultiplayerGame.h"

#include <algorithm>
#include <cstring>

namespace {

const char* Localized(const char* key) {
    const char* text = common != nullptr && key != nullptr ? common->GetLocalizedString(key) : nullptr;
    return text != nullptr ? text : (key != nullptr ? key : "");
}

hxPlayer* PlayerAt(int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    hxEntity* entity = gameLocal.entities[clientNum];
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

const char* TeamColor(int team) { return team == 1 ? "^c950" : "^c683"; }
const char* TeamName(int team) { return team == 1 ? "Vornak^0" : "Marine^0"; }

// Who hears a chat line.
enum ChatMode { CHAT_EVERYBODY = 0, CHAT_SPECTATORS = 1, CHAT_TEAM = 2 };

// Chat messages are built in this much room; texts read back stop at 128 bytes each.
constexpr int CHAT_MESSAGE_BUFFER = 256;
constexpr int PRINT_MESSAGE_BUFFER = 1024;
constexpr int PRINT_TEXT_LIMIT = 127;

// The HUD answers where a piece breaks in its history window.
hxMultiplayerGame::TextBreak HudBreak(void* context, const char* text) {
    hxMultiplayerGame::TextBreak result;
    static_cast<hxUserInterface*>(context)->FindTextBreak("history1", text, result.lastSpace, result.lastFit);
    return result;
}

}  // namespace

// =============================================================================================
// Texts
// =============================================================================================

const char* hxMultiplayerGame::ClientName(int clientNum) const {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return "";
    return gameLocal.userInfo[clientNum].GetString("ui_name");
}

// =============================================================================================
// Local chat lines
// =============================================================================================

hxList<hxStr> hxMultiplayerGame::WrapChatLine(const char* text, TextBreakFinder findBreak, void* context) {
    hxList<hxStr> pieces;
    hxStr rest(text != nullptr ? text : "");
    while (true) {
        const TextBreak at = findBreak(context, rest.Text());
        const int length = rest.Length();
        int pieceLength;
        bool fitted = false;
        if (at.lastSpace > 0 && at.lastFit > 0 && float(at.lastSpace) / float(at.lastFit) > 0.75f) {
            pieceLength = at.lastSpace;
        } else if (at.lastFit < 0) {
            pieceLength = length;
            fitted = true;
        } else {
            pieceLength = at.lastFit;
        }
        // A window too narrow for one character still takes one a piece, so the loop ends.
        if (pieceLength < 1) pieceLength = 1;
        if (pieceLength >= length) {
            pieceLength = length;
            fitted = true;
        }
        hxStr piece;
        piece.AppendCounted(rest.Text(), pieceLength);
        pieces.Append(piece);
        if (fitted) break;
        hxStr next = piece.LastColorCode();
        next.AppendText(rest.Text() + pieceLength);
        rest = next;
    }
    return pieces;
}

void hxMultiplayerGame::AppendChatHistory(hxStr& history, const char* line) {
    const int lineLength = int(std::strlen(line));
    if (history.Length() + lineLength > CHAT_HISTORY_LIMIT) {
        // Old lines go whole, from the front, until the rest and the new line fit.
        const char* from = std::strchr(history.Text(), '\n');
        while (from != nullptr && int(std::strlen(from)) + lineLength > CHAT_HISTORY_LIMIT) {
            from = std::strchr(from + 1, '\n');
        }
        history = from != nullptr ? hxStr(from) : hxStr();
    }
    history.AppendText(line);
    history.AppendChar('\n');
}

void hxMultiplayerGame::AddChatLine(const char* text, bool team) {
    hxStr line(text != nullptr ? text : "");
    if (line.Length() > 0 && line[line.Length() - 1] == '\n') {
        hxStr cut;
        cut.AppendCounted(line.Text(), line.Length() - 1);
        line = cut;
    }
    gameLocal.Printf("%s\n", line.Text());

    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local != nullptr && local->hud != nullptr) {
        const hxList<hxStr> pieces = WrapChatLine(line.Text(), HudBreak, local->hud);
        for (int i = 0; i < pieces.Num(); i++) {
            local->hud->SetStateText("chattext", pieces[i].Text());
            local->hud->ForwardNamedEvent("addchatline");
        }
    }

    AppendChatHistory(chatHistory, line.Text());
    // Only a local player reads the menus' history. Clients dropped at quit still print here, after
    // the map and its players went and the engine freed its GUIs.
    if (local != nullptr) {
        if (mainGui != nullptr) mainGui->SetStateText("chat", chatHistory.Text());
        if (statSummaryGui != nullptr) statSummaryGui->SetStateText("chat", chatHistory.Text());
    }

    if (local != nullptr) local->StartSoundByKey(team ? "snd_teamchat" : "snd_chat", 0, 0, false, nullptr);
}

void hxMultiplayerGame::PrintChatLine(const char* text) { AddChatLine(text, false); }

// =============================================================================================
// Chat on the server
// =============================================================================================

void hxMultiplayerGame::ProcessChatMessage(int clientNum, bool team, const char* name, const char* text,
                                           const char*) {
    hxPlayer* sender = nullptr;
    hxStr speaker(name != nullptr ? name : "");
    if (clientNum >= 0) {
        sender = PlayerAt(clientNum);
        if (sender == nullptr) return;
        speaker = gameLocal.userInfo[clientNum].GetString("ui_name", "player");
    }

    hxStr suffix;
    int mode = CHAT_EVERYBODY;
    if (sender != nullptr) {
        const int state = CurrentMatchState();
        if (sender->spectating && (sender->wantSpectate || gameLocal.gameType == GAME_TOURNEY)) {
            suffix = SPECTATOR_SUFFIX;
            const bool playing = state == GAMESTATE_GAMEON || state == GAMESTATE_SUDDENDEATH;
            if (team || (g_spectatorChat.IntegerValue() == 0 && playing)) mode = CHAT_SPECTATORS;
        } else if (team) {
            suffix = TeamColor(sender->team);
            suffix.AppendText(TeamName(sender->team));
            mode = CHAT_TEAM;
        } else if (gameLocal.gameType == GAME_TOURNEY) {
            char arena[32];
            hxStr::snPrintf(arena, sizeof(arena), "Arena %d", sender->arena + 1);
            suffix = arena;
        }
    }

    hxStr namePart("^0");
    namePart.AppendText(speaker.Text());
    namePart.AppendText("^0");
    if (suffix.Length() > 0) {
        namePart.AppendText(" (");
        namePart.AppendText(suffix.Text());
        namePart.AppendText(")");
    }
    hxStr textPart;
    if (sender != nullptr && mode == CHAT_TEAM) textPart = TeamColor(sender->team);
    // Every console shows the line, the server's and its log too.
    textPart.AppendText(Localized(StripControlCharacters(text != nullptr ? text : "").Text()));

    // The budget is taken before the length is looked at: a flood of over-long lines printed the
    // server's warning once a line, without end.
    if (sender != nullptr && !chatBudgets[clientNum].Take(gameLocal.gameTime)) {
        if (chatBudgets[clientNum].TakeRefusalNotice()) {
            gameLocal.DeveloperPrintf("client %d: chat over its budget, lines dropped\n", clientNum);
            gameLocal.ServerSendChatMessage(clientNum, "server", CHAT_LIMIT_NOTICE, "");
        }
        return;
    }
    // Each part is read back into 128 bytes by its receivers: one longer would reach them cut.
    const bool partTooLong = namePart.Length() > CHAT_TEXT_LIMIT || textPart.Length() > CHAT_TEXT_LIMIT;
    if (partTooLong || namePart.Length() + textPart.Length() >= CHAT_LINE_LIMIT) {
        gameLocal.Warning("hxMultiplayerGame::ProcessChatMessage() - Chat line too long\n");
        // The warning shows only with developer output: whoever typed the line is told plainly,
        // at this console or as a line of its own, or the line vanished without a word.
        if (sender == nullptr || (gameLocal.isListenServer && clientNum == gameLocal.localClientNum)) {
            if (textPart.Length() > CHAT_TEXT_LIMIT) {
                gameLocal.Printf("The chat line is too long to send: %d characters of text, at most %d.\n",
                                 textPart.Length(), CHAT_TEXT_LIMIT);
            } else if (namePart.Length() > CHAT_TEXT_LIMIT) {
                gameLocal.Printf("The chat line is too long to send: %d characters of name, at most %d.\n",
                                 namePart.Length(), CHAT_TEXT_LIMIT);
            } else {
                gameLocal.Printf("The chat line is too long to send: %d characters with the name, at most %d.\n",
                                 namePart.Length() + textPart.Length(), CHAT_LINE_LIMIT - 1);
            }
        } else {
            gameLocal.ServerSendChatMessage(clientNum, "server", CHAT_TOO_LONG_NOTICE, "");
        }
        return;
    }

    auto hears = [&](const hxPlayer* receiver) {
        const bool muted = clientNum >= 0 && (receiver->mutedClients & (1u << clientNum)) != 0;
        if (muted) return false;
        if (mode == CHAT_SPECTATORS) return receiver->spectating;
        if (mode == CHAT_TEAM) return !receiver->spectating && receiver->team == sender->team;
        return true;
    };

    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    if (mode == CHAT_EVERYBODY) {
        bool anyMuted = false;
        for (int i = 0; i < clients; i++) {
            const hxPlayer* receiver = PlayerAt(i);
            if (receiver != nullptr && !hears(receiver)) anyMuted = true;
        }
        // Nobody left out: one message to all, which the relay's viewers and demos see too.
        if (!anyMuted) {
            gameLocal.ServerSendChatMessage(-1, namePart.Text(), textPart.Text(), "");
            return;
        }
    }

    uint8_t buffer[CHAT_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(mode == CHAT_TEAM ? GAMEMSG_TEAM_CHAT_LINE : GAMEMSG_CHAT_LINE, 8);
    out.WriteString(namePart.Text());
    out.WriteString(textPart.Text());
    out.WriteString("");
    for (int i = 0; i < clients; i++) {
        const hxPlayer* receiver = PlayerAt(i);
        if (receiver == nullptr || !hears(receiver)) continue;
        if (gameLocal.isListenServer && i == gameLocal.localClientNum) {
            const hxStr line = FillLanguageText("%s^0: %s\n", {namePart.Text(), textPart.Text()});
            AddChatLine(line.Text(), mode == CHAT_TEAM);
        } else if (networkSystem != nullptr) {
            networkSystem->ServerSendReliableMessage(i, out, false);
        }
    }
}

// =============================================================================================
// Free texts and match events
// =============================================================================================

void hxMultiplayerGame::PrintMessage(int clientNum, const char* text) {
    text = text != nullptr ? text : "";
    const int length = int(std::strlen(text));
    if (length > PRINT_TEXT_LIMIT) {
        gameLocal.DeveloperWarning("hxMultiplayerGame::PrintMessage() - Not transmitting message of length %d",
                                   length);
        return;
    }
    // A text for one other client is that client's own: the host's HUD does not show it, its
    // console keeps a copy for the operator.
    if (clientNum == -1 || clientNum == gameLocal.localClientNum) AddChatLine(text, false);
    else gameLocal.Printf("%s\n", text);
    if (!gameLocal.isServer || networkSystem == nullptr) return;
    uint8_t buffer[PRINT_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_PRINT_TEXT, 8);
    out.WriteString(text);
    networkSystem->ServerSendReliableMessage(clientNum, out, false);
}

void hxMultiplayerGame::PrintMessageEvent(int clientNum, int type, int first, int second) {
    // An unknown event is refused whoever it is for: its receiver could print nothing of it.
    const bool known = (type >= 0 && type <= 4) || (type >= 7 && type <= 13) || type == 15;
    if (!known) {
        gameLocal.DeveloperPrintf("PrintMessageEvent: unknown message type %d\n", type);
        return;
    }
    if (clientNum == -1 || clientNum == gameLocal.localClientNum) {
        hxStr line;
        auto winner = [&]() { return Localized(first != 0 ? "#str_108025" : "#str_108026"); };
        switch (type) {
            case 0: line = FillLanguageText(Localized("#str_104293"), {ClientName(first)}); break;
            case 1: line = FillLanguageText(Localized("#str_104292"), {ClientName(first), ClientName(second)}); break;
            case 2: line = FillLanguageText(Localized("#str_104291"), {ClientName(first), ClientName(second)}); break;
            case 3: line = FillLanguageText(Localized("#str_104289"), {ClientName(first)}); break;
            case 4: line = Localized("#str_104288"); break;
            case 7: line = Localized("#str_104287"); break;
            case 8: {
                line = FillLanguageText(Localized("#str_104286"), {ClientName(first)});
                if (hxPlayer* player = PlayerAt(first)) {
                    player->isReady = true;
                    player->forcedReady = true;
                }
                break;
            }
            case 9: line = FillLanguageText(Localized("#str_104285"), {ClientName(first)}); break;
            case 10: line = Localized("#str_104284"); break;
            case 11:
                if (gameLocal.gameType == 3 || gameLocal.gameType == 8) {
                    line = FillLanguageText(Localized("#str_107665"), {winner()});
                } else {
                    line = FillLanguageText(Localized("#str_104281"), {ClientName(first)});
                }
                break;
            case 12: line = FillLanguageText(Localized("#str_108027"), {winner()}); break;
            case 13: line = FillLanguageText(Localized("#str_104290"), {ClientName(first), ClientName(second)}); break;
            case 15: line = Localized("#str_106732"); break;
            default:
                gameLocal.DeveloperPrintf("PrintMessageEvent: unknown message type %d\n", type);
                return;
        }
        AddChatLine(line.Text(), false);
    }
    if (!gameLocal.isServer || networkSystem == nullptr) return;
    uint8_t buffer[PRINT_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_PRINT_EVENT, 8);
    // Unsigned on the wire: -1 travels as 255.
    out.WriteBits(type & 0xff, 8);
    out.WriteBits(first & 0xff, 8);
    out.WriteBits(second & 0xff, 8);
    networkSystem->ServerSendReliableMessage(clientNum, out, false);
}

// =============================================================================================
// Forcing ready
// =============================================================================================

void hxMultiplayerGame::ForceReady() {
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player == nullptr) continue;
        PrintMessageEvent(-1, 8, i, -1);
        player->isReady = true;
        player->forcedReady = true;
    }
}

void hxMultiplayerGame::ServerForceReady() {
    if (!gameLocal.isMultiplayer || gameLocal.isClient) {
        gameLocal.Printf("forceReady: multiplayer server only\n");
        return;
    }
    const int clients = std::min(gameLocal.numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        hxPlayer* player = PlayerAt(i);
        if (player == nullptr || player->CountsAsReady()) continue;
        PrintMessageEvent(-1, 8, i, -1);
        // The user info's next change (typing sets "ui_chat") rewrites isReady from "ui_ready";
        // the forced mark keeps the player ready for the rest of this life.
        player->isReady = true;
        player->forcedReady = true;
    }
}
