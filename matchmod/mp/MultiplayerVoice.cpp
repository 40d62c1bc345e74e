// Voice commands and muting: a client names a prerecorded line, the server plays it on the
// speaker and passes its text on as chat (messages 15 and 26). Commands are numbered by the
// order of the "snd_voc_" keys of "player_marine", which both sides read alike.
#include "matchmod/mp/MultiplayerGame.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"

namespace {

constexpr int VOICE_MESSAGE_BUFFER = 128;
constexpr int VOICE_CHAT_INTERVAL = 1000;
// The prefix and the definition name decide which keys are counted and in what order. Client and
// server must use the same ones, because only the position in that order is sent.
constexpr const char* VOICE_PREFIX = "snd_voc_";
constexpr const char* VOICE_DEFINITION = "player_marine";

// Checks the type before the cast, so an empty slot or an entity that isn't a player gives null.
hxPlayer* PlayerOfEntity(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// Writes an 8-bit message number and two fields whose widths the caller chooses. The reader must
// use the same widths: a voice chat is 8 + 32 + 1 bits, a mute is 8 + 8 + 8 bits.
void SendToServer(int number, int first, int firstBits, int second, int secondBits) {
    uint8_t buffer[VOICE_MESSAGE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.WriteBits(number, 8);
    out.WriteBits(first, firstBits);
    out.WriteBits(second, secondBits);
    if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
}

}  // namespace

void hxMultiplayerGame::ClientVoiceChat(const hxCmdArgs& args, bool team) {
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("clientVoiceChat: only valid in multiplayer\n");
        return;
    }
    if (args.Argc() != 2) {
        gameLocal.Printf("clientVoiceChat: bad args\n");
        return;
    }
    // Drops a call made within 1000 ms of the last one that was sent, without a message to the
    // player.
    if (gameLocal.realClientTime < nextVoiceChatTime) return;
    const hxDict* def = gameLocal.FindEntityDefDict(VOICE_DEFINITION, false);
    int position = 0;
    // The position goes up for every key with the prefix, also for those skipped by the continue.
    // If the third key's value matches the argument, position 2 is sent.
    for (const hxKeyValue* kv = def != nullptr ? def->MatchPrefix(VOICE_PREFIX) : nullptr; kv != nullptr;
         kv = def->MatchPrefix(VOICE_PREFIX, kv), position++) {
        if (hxStr::CompareNoCase(kv->Value().Text(), args.Argv(1)) != 0) continue;
        // The wait starts only when a command was found, so a mistyped name doesn't delay the next
        // try.
        nextVoiceChatTime = gameLocal.realClientTime + VOICE_CHAT_INTERVAL;
        SendToServer(GAMEMSG_VOICE_CHAT, position, 32, team ? 1 : 0, 1);
        return;
    }
    gameLocal.Printf("Voice command not found: %s\n", args.Argv(1));
}

// The counterpart of ClientVoiceChat: it walks the same keys to turn the position back into a
// sound key, then finds the chat text that belongs to it.
void hxMultiplayerGame::ProcessVoiceChat(int clientNum, bool team, int position) {
    hxPlayer* player = PlayerOfEntity(clientNum >= 0 && clientNum < MAX_CLIENTS ? gameLocal.entities[clientNum] : nullptr);
    if (player == nullptr || player->spectating) return;
    const hxDict* def = gameLocal.FindEntityDefDict(VOICE_DEFINITION, false);
    const hxKeyValue* kv = def != nullptr ? def->MatchPrefix(VOICE_PREFIX) : nullptr;
    // Counts the steps still to go. Position 0 stays on the first key and position 2 steps twice;
    // a position past the last key ends with a null key.
    int missing = position;
    while (kv != nullptr && missing > 0) {
        kv = def->MatchPrefix(VOICE_PREFIX, kv);
        missing--;
    }
    // A negative position never enters the loop and would leave the first key selected, so it
    // needs its own test here.
    if (kv == nullptr || position < 0) {
        gameLocal.DeveloperPrintf("ProcessVoiceChat: unknown chat index %d\n", position < 0 ? position : missing + 1);
        return;
    }
    const hxStr soundKey = kv->Key();
    char textKey[256];
    // Skipping four characters drops "snd_" and keeps the rest, so "snd_voc_yes" leads to
    // "txt_voc_yes".
    hxStr::snPrintf(textKey, sizeof(textKey), "txt_%s", soundKey.Text() + 4);
    const int state = CurrentMatchState();
    // During the countdown and the game review the line is sent as text without its sound. The
    // same holds for team messages at any time.
    const bool quiet = state == GAMESTATE_COUNTDOWN || state == GAMESTATE_GAMEREVIEW;
    // Sent to the clients: a dedicated server plays nothing itself, so only they hear the line.
    if (!team && !quiet) player->StartSoundByKey(soundKey.Text(), 0, 0, true, nullptr);
    ProcessChatMessage(clientNum, team, ClientName(clientNum), def->GetString(textKey), nullptr);
}

// Compares names without regard to case and returns the lowest matching slot, so of two players
// with equal names the first is found. An empty name gives -1 without a warning, an unknown one
// gives -1 with a warning.
int hxMultiplayerGame::GetClientNumFromPlayerName(const char* name) const {
    if (name == nullptr || *name == '\0') return -1;
    for (int i = 0; i < std::min(gameLocal.numClients, MAX_CLIENTS); i++) {
        if (PlayerOfEntity(gameLocal.entities[i]) != nullptr && hxStr::CompareNoCase(ClientName(i), name) == 0) return i;
    }
    gameLocal.DeveloperWarning("hxMultiplayerGame::GetClientNumFromPlayerName():  unknown player '%s'", name);
    return -1;
}

void hxMultiplayerGame::ClientVoiceMute(int clientNum, bool mute) {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return;
    // Has to come before the shifts below, which use the number as a bit position. A failed name
    // lookup arrives here as -1.
    if (!IsInGame(clientNum)) {
        gameLocal.Warning("hxMultiplayerGame::ClientVoiceMute() - Invalid client '%d' specified", clientNum);
        return;
    }
    // Each client has one bit in the mask, so client 5 is the value 32. Setting or clearing a bit
    // twice changes nothing.
    if (mute) local->mutedClients |= 1u << clientNum;
    else local->mutedClients &= ~(1u << clientNum);
    // The server keeps its own mask for this player, which ServerHandleVoiceMuting updates from
    // this message. A host that is not a client has changed its player's mask directly and sends
    // nothing.
    if (gameLocal.isClient) SendToServer(GAMEMSG_VOICE_MUTE, clientNum, 8, mute ? 1 : 0, 8);
    gameLocal.Printf("Player %s's has been %s.\n", gameLocal.userInfo[clientNum].GetString("ui_name"),
                     mute ? "muted" : "unmuted");
}

void hxMultiplayerGame::ServerHandleVoiceMuting(int clientNum, int other, bool mute) {
    // Numbers outside the slots name nobody (the registry's lookup would answer client 0).
    auto slot = [](int n) { return n >= 0 && n < MAX_CLIENTS ? PlayerOfEntity(gameLocal.entities[n]) : nullptr; };
    // The sender is the player whose mask changes; the target only supplies the bit. Both must be
    // players before anything is written.
    hxPlayer* sender = slot(clientNum);
    hxPlayer* target = slot(other);
    if (sender == nullptr || target == nullptr) {
        gameLocal.DeveloperPrintf("hxMultiplayerGame::ServerHandleVoiceMuting:  couldn't map client %d to a player\n",
                                  sender == nullptr ? clientNum : other);
        return;
    }
    // The mask with 31 keeps the shift within the 32 bits of the value.
    const uint32_t bit = 1u << (target->entityNumber & 31);
    if (mute) sender->mutedClients |= bit;
    else sender->mutedClients &= ~bit;
    gameLocal.DeveloperPrintf(mute ? "DEBUG:  client %s muted to client %s\n" : "DEBUG:  client %s unmuted to client %s\n",
                              ClientName(other), ClientName(clientNum));
}

void hxMultiplayerGame::ClientVoiceChat_f(const hxCmdArgs& args) { gameLocal.multiplayerGame.ClientVoiceChat(args, false); }

void hxMultiplayerGame::ClientVoiceChatTeam_f(const hxCmdArgs& args) {
    gameLocal.multiplayerGame.ClientVoiceChat(args, true);
}

void hxMultiplayerGame::ClientVoiceMute_f(const hxCmdArgs& args) {
    // One handler serves both console commands and tells them apart by the name it was called
    // with. Every name other than "clientvoiceunmute" mutes.
    const bool mute = hxStr::CompareNoCase(args.Argv(0), "clientvoiceunmute") != 0;
    if (args.Argc() < 2) {
        gameLocal.Printf(mute ? "USAGE: clientvoicemute <player>\n" : "USAGE: clientvoiceunmute <player>\n");
        return;
    }
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    match.ClientVoiceMute(match.GetClientNumFromPlayerName(args.Argv(1)), mute);
}
