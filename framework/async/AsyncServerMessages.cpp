// The server's connected-mode messages: the unreliable empty, ping, game initialisation and
// snapshot messages, the reliable messages it queues for its clients, and the readers of what
// the clients send.
#include "framework/async/AsyncServer.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncMessages.h"
#include "framework/async/AsyncRelay.h"
#include "framework/async/AsyncUnreliable.h"
#include "framework/async/Demo.h"
#include "framework/async/ServerBrowser.h"
#include "framework/async/UserCmdCoding.h"
#include "matchmod/Game.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }

bool ServerIsPure() { return SessionLocal().ServerInfo().GetInt("si_pure") != 0; }

// This relies on the order of the state enumerators: SCS_CONNECTED and whatever is declared after
// it count, so a new state must go on the right side of it.
bool Connected(const hxServerClient& client) { return client.state >= SCS_CONNECTED; }

// A server demo keeps its broadcasts in record 32's reliable queue.
bool RecordingServerDemo() { return netDemo.State() == DEMO_RECORDING && netDemo.IsServerDemo(); }

}  // namespace

// ---- unreliable messages ----

bool hxAsyncServer::SendEmptyToClient(int clientNum, bool force) {
    hxServerClient& client = clients[clientNum];
    // The delay runs on realTime, not serverTime. With force the message goes out even before the
    // delay has passed.
    if (!UnreliableDue(client.lastEmptyTime, realTime, EMPTY_SEND_DELAY_MS) && !force) return false;
    if (CVarInteger("net_verbose") != 0) {
        hxLib::commonService->Printf("sending empty to client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     clientNum, gameInitId, gameFrame, gameTime);
    }
    SendUnreliableEmpty(client.channel, port, serverTime, gameInitId);
    // A forced send restarts the delay too, so the next unforced one waits the full
    // EMPTY_SEND_DELAY_MS after it.
    client.lastEmptyTime = realTime;
    return true;
}

bool hxAsyncServer::SendPingToClient(int clientNum) {
    hxServerClient& client = clients[clientNum];
    if (!UnreliableDue(client.lastPingTime, realTime, PING_SEND_DELAY_MS)) return false;
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("pinging client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n", clientNum,
                                     gameInitId, gameFrame, gameTime);
    }
    // The current realTime travels in the ping. The client's reply brings a time back, and
    // ProcessUnreliableClientMessage hands it to PingFromReply with the realTime of that moment to
    // get client.ping.
    SendUnreliablePing(client.channel, port, serverTime, gameInitId, realTime);
    client.lastPingTime = realTime;
    return true;
}

void hxAsyncServer::SendGameInitToClient(int clientNum) {
    hxServerClient& client = clients[clientNum];
    if (CVarInteger("net_verbose") != 0) {
        hxLib::commonService->Printf("sending gameinit to client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     clientNum, gameInitId, gameFrame, gameTime);
    }
    // The sequence number of this message is kept so that ProcessUnreliableClientMessage can tell
    // whether the client has heard anything later. Without it, each message still carrying the old
    // gameInitId would set off another game initialisation.
    client.gameInitSequence = SendUnreliableGameInit(client.channel, port, serverTime, gameInitId, gameFrame, gameTime,
                                                     SessionLocal().ServerInfo());
}

// Returns false when it is too early for another snapshot, and true once one was built, even if it
// proved too big to send.
bool hxAsyncServer::SendSnapshotToClient(int clientNum) {
    hxServerClient& client = clients[clientNum];
    const int spacing = clientNum == DEMO_CLIENT ? CVarInteger("demo_snapshotDelay") : CVarInteger("net_serverSnapshotDelay");
    // Spacing is measured in serverTime. With a delay of 50 and the last snapshot at 1000, a call
    // at 1049 returns false and one at 1050 goes on.
    if (serverTime - client.lastSnapshotTime < spacing) return false;
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("sending snapshot to client %d: gameInitId = %d, gameFrame = %d, gameTime = %d\n",
                                     clientNum, gameInitId, gameFrame, gameTime);
    }
    // The buffer is static and keeps its state between calls, hence the restart of writing and the
    // clearing of the overflow flag below. Two snapshots can't be under construction at once.
    static hxMessageBuffer out;
    hxBitMsg& msg = out.msg;
    msg.BeginWriting();
    // Overflow is allowed here because the size depends on what the game writes; the flag is
    // tested once, before sending.
    msg.allowOverflow = true;
    msg.overflowed = false;
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(SERVER_UNREL_SNAPSHOT, 8);
    msg.WriteBits(client.snapshotSequence, 32);
    msg.WriteBits(gameFrame, 32);
    msg.WriteBits(gameTime, 32);
    // The count is held to 0..127 so that it fits the 8-bit field however many duplicates have
    // piled up since the last snapshot.
    msg.WriteBits(std::clamp(client.numDuplicatedUsercmds, 0, 127), 8);
    // The negative width marks a signed field, and the clamp is the range of 16 signed bits.
    // ReadUserCmds leaves INT_MAX in timeOffset, which would go out here as 32767.
    msg.WriteBits(std::clamp(client.timeOffset, -32768, 32767), -16);

    // Bit j stands for client j, so this single word covers at most 32 clients. It stays zero
    // without a game, and then an ordinary client is relayed no commands at all.
    unsigned inView[1] = {0};
    if (game != nullptr) {
        if (clientNum == DEMO_CLIENT) {
            game->ServerWriteRepeaterSnapshot(client.snapshotSequence, &msg, client.lastSnapshotFrame);
        } else {
            game->ServerWriteClientSnapshot(clientNum, client.snapshotSequence, &msg, inView, MAX_ASYNC_CLIENTS,
                                            client.lastSnapshotFrame);
        }
    }

    // At least one frame per relayed client is sent, whatever the variable says, and never more
    // than MAX_USERCMD_RELAY.
    const int relay = std::clamp(CVarInteger("net_serverMaxUsercmdRelay"), 1, MAX_USERCMD_RELAY);
    // The delta chain runs on across clients: only the first command in the message is written
    // against nothing, and the first one of each later client is written against the last one of
    // the client before. A reader has to decode them in the same order.
    const hxUserCmd* base = nullptr;
    for (int j = 0; j < MAX_ASYNC_CLIENTS; j++) {
        if (j == clientNum || clients[j].state == SCS_FREE) continue;
        // The demo client's branch above doesn't fill inView, so the test is passed over for it
        // and it gets the commands of every other slot in use.
        if (clientNum != DEMO_CLIENT && (inView[0] & (1u << j)) == 0) continue;
        // With gameFrame 100 and relay 5, a newest command of 103 gives 3 frames (100 to 102), and
        // 110 is cut to 5 (100 to 104). A client that has fallen behind at 98 gives -2, raised to
        // 1, so frame 100 is still sent.
        const int count = std::max(std::min(clients[j].newestCmdFrame, gameFrame + relay) - gameFrame, 1);
        msg.WriteBits(j, 8);
        msg.WriteBits(count, 8);
        for (int f = gameFrame; f < gameFrame + count; f++) {
            // userCmds is a ring indexed by the low bits of the frame number, which works only
            // while MAX_USERCMD_BACKUP is a power of two.
            const hxUserCmd& cmd = userCmds[f & (MAX_USERCMD_BACKUP - 1)][j];
            WriteUserCmdDelta(msg, cmd, base);
            base = &cmd;
        }
    }
    // This closes the list of client numbers, so the value must never be a valid slot number.
    msg.WriteBits(CLIENT_LIST_END, 8);
    if (msg.overflowed) {
        hxLib::commonService->Warning("snapshot for client %d does not fit in a message", clientNum);
    } else {
        client.channel.SendMessage(port, serverTime, msg, clientNum == DEMO_CLIENT);
    }
    // These lines run after an overflow as well: a snapshot that didn't fit is not tried again
    // before the delay has passed, and its sequence number is not reused.
    client.lastSnapshotTime = serverTime;
    client.snapshotSequence++;
    client.lastSnapshotFrame = gameFrame;
    client.numDuplicatedUsercmds = 0;
    return true;
}

// ---- reliable messages ----

bool hxAsyncServer::WritePureList(hxBitMsg& msg, int OS) {
    // Both lists end at the first zero. They start zeroed, so without a file system the first one
    // reads as empty and the method returns false.
    int32_t checksums[FS_MAX_PURE_PAKS] = {};
    int32_t gamePakChecksums[FS_MAX_GAMEPAK_CHECKSUMS] = {};
    if (fileSystem != nullptr) fileSystem->GetPureListChecksums(checksums, OS, gamePakChecksums);
    // Nothing has been added to msg yet at this point. SendReliablePureToClient then gives up its
    // half-built message, and its caller must not leave the client waiting for a list.
    if (checksums[0] == 0) {
        hxLib::commonService->DeveloperWarning("pure server has no pak files referenced");
        return false;
    }
    char name[FS_MAX_DOWNLOAD_PATH];
    for (int i = 0; i < FS_MAX_PURE_PAKS - 1 && checksums[i] != 0; i++) {
        msg.WriteBits(checksums[i], 32);
        // The name is emptied on each round, because otherwise a failed lookup could send the name
        // of the pak before it.
        name[0] = '\0';
        if (fileSystem->GetPakLengthForChecksum(checksums[i], name) <= 0 || name[0] == '\0') std::strcpy(name, "UNKNOWN");
        msg.WriteString(name, 1024);
    }
    // A zero ends the pak list, which is why a checksum of zero can't stand for a pak.
    msg.WriteBits(0, 32);
    // The closing zero is written as part of the loop. If all FS_MAX_GAMEPAK_CHECKSUMS entries are
    // used no zero follows, so a reader has to stop at that count too.
    for (int i = 0; i < FS_MAX_GAMEPAK_CHECKSUMS; i++) {
        msg.WriteBits(gamePakChecksums[i], 32);
        if (gamePakChecksums[i] == 0) break;
    }
    return true;
}

bool hxAsyncServer::SendReliablePureToClient(int clientNum) {
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_PURE_LIST, 8);
    out.msg.WriteBits(gameInitId, 32);
    if (!WritePureList(out.msg, clients[clientNum].OS)) return false;
    SendReliableMessageToClient(clientNum, out.msg);
    return true;
}

// Passes the info through the game first and then broadcasts at once, without the delay that
// TakeClientUserInfo observes. The session's copy is written only when the game changed something.
void hxAsyncServer::SendUserInfoBroadcast(int clientNum, const hxDict& givenInfo, bool sendToAll) {
    if (clientNum < 0 || clientNum >= MAX_ASYNC_CLIENTS) return;
    const hxDict info(givenInfo);   // the caller's may be the very copy rewritten below
    // A null result means the game took the info as it was; otherwise it points to the corrected
    // version, which replaces the given one from here on.
    const hxDict* corrected = game != nullptr ? game->SetClientUserInfo(clientNum, &info, false) : nullptr;
    const bool modified = corrected != nullptr;
    const hxDict& sent = modified ? *corrected : info;
    if (modified) SessionLocal().UserInfo(clientNum) = sent;
    // The host's own settings follow what the game made of them; only user-info variables, the
    // only ones the dictionary is about.
    if (clientNum == localClientNum && cvarSystem != nullptr) {
        hxLib::commonService->DeveloperPrintf("local user info modified by server\n");
        hxDict own;
        for (int i = 0; i < sent.Count(); i++) {
            const hxKeyValue* pair = sent.PairAt(i);
            const hxCVar* var = cvarSystem->FindCVar(pair->Key().Text());
            if (var != nullptr && (var->GetFlags() & CVF_USER_INFO) != 0) {
                own.Set(pair->Key().Text(), pair->Value().Text());
            }
        }
        cvarSystem->SetCVarsFromDict(own);
        // Setting the variables marks them as modified. Clearing the flag keeps the game's own
        // correction from looking like a new change by the player.
        cvarSystem->ClearModifiedFlags(CVF_USER_INFO);
    }
    // A correction forces a full broadcast, since a delta broadcast leaves out the client whose
    // info it is and that client would never learn of the change.
    BroadcastUserInfo(clientNum, sent, modified || sendToAll);
}

// Marks the info as pending and sends it if the delay allows. Changes arriving within the delay
// are merged into one broadcast that carries the latest state.
void hxAsyncServer::TakeClientUserInfo(int clientNum, const hxDict& givenInfo) {
    hxServerClient& client = clients[clientNum];
    const hxDict info(givenInfo);
    const hxDict* corrected = game != nullptr ? game->SetClientUserInfo(clientNum, &info, false) : nullptr;
    if (corrected != nullptr) {
        SessionLocal().UserInfo(clientNum) = *corrected;
        // This is only ever set here, not cleared, so a later change that the game accepts
        // untouched doesn't cancel a correction still waiting to reach its sender.
        client.userInfoToSender = true;
    }
    client.userInfoPending = true;
    SendPendingUserInfo(clientNum);
}

// Does nothing while the last broadcast is too recent, so it has to be called again later for info
// that was held back.
void hxAsyncServer::SendPendingUserInfo(int clientNum) {
    const hxServerClient& client = clients[clientNum];
    if (!client.userInfoPending || serverTime - client.lastUserInfoTime < USER_INFO_BROADCAST_DELAY_MS) return;
    // The info is read from the session at the moment of sending, so whoever marks it as pending
    // must have stored it there first.
    const hxDict info(SessionLocal().UserInfo(clientNum));
    BroadcastUserInfo(clientNum, info, client.userInfoToSender);
}

// Full (against no earlier info) and to the client itself too when the game changed it or
// everybody must have it whole; otherwise a delta to the others.
void hxAsyncServer::BroadcastUserInfo(int clientNum, const hxDict& sent, bool full) {
    // A delta is written against previousUserInfo, the info last broadcast for this slot. The
    // checksum covers the whole info in either case, not just the changed keys.
    hxMessageBuffer out;
    hxBitMsg& msg = out.msg;
    msg.WriteBits(SERVER_REL_USER_INFO, 8);
    msg.WriteBits(clientNum, 8);
    msg.WriteBits(full ? 0 : 1, 1);
    msg.WriteBits(int32_t(sent.Checksum()), 32);
    msg.WriteDictDelta(sent, full ? nullptr : &previousUserInfo[clientNum]);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (i == localClientNum || !Connected(clients[i])) continue;
        if (i == clientNum && !full) continue;
        SendReliableMessageToClient(i, msg);
    }
    // The demo and the relay's viewers may never have had the base of a delta: they get it whole.
    if (RecordingServerDemo() || asyncRepeater.IsActive()) {
        hxMessageBuffer whole;
        whole.msg.WriteBits(SERVER_REL_USER_INFO, 8);
        whole.msg.WriteBits(clientNum, 8);
        whole.msg.WriteBits(0, 1);
        whole.msg.WriteBits(int32_t(sent.Checksum()), 32);
        whole.msg.WriteDictDelta(sent, nullptr);
        SendToDemoAndRelay(whole.msg);
    }
    // This becomes the base of the next delta, so it may change only after the message above has
    // been written. Clearing the flags and restarting the delay here means a direct broadcast also
    // settles any info still pending.
    previousUserInfo[clientNum] = sent;
    hxServerClient& client = clients[clientNum];
    client.userInfoPending = client.userInfoToSender = false;
    client.lastUserInfoTime = serverTime;
}

void hxAsyncServer::SendToDemoAndRelay(const hxBitMsg& msg) {
    if (RecordingServerDemo()) QueueDemoReliableMessage(msg);
    asyncRepeater.SendReliableToAll(msg);
}

// Sends one slot's info to one client, in full, because that client may never have received the
// base of a delta. previousUserInfo is left alone, as the other clients still depend on it.
void hxAsyncServer::SendUserInfoToClient(int clientNum, int infoClient, const hxDict& info) {
    if (!Connected(clients[clientNum])) return;
    hxMessageBuffer out;
    hxBitMsg& msg = out.msg;
    msg.WriteBits(SERVER_REL_USER_INFO, 8);
    msg.WriteBits(infoClient, 8);
    msg.WriteBits(0, 1);
    msg.WriteBits(int32_t(info.Checksum()), 32);
    msg.WriteDictDelta(info, nullptr);
    SendReliableMessageToClient(clientNum, msg);
}

void hxAsyncServer::SendSyncedCvarsBroadcast(const hxDict& cvars) {
    const hxDict current(cvars);
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_SYNCED_VARS, 8);
    // Only the differences from the last broadcast are written; syncedCvars may be replaced only
    // after this, at the end.
    out.msg.WriteDictDelta(current, &syncedCvars);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        if (i != localClientNum && Connected(clients[i])) SendReliableMessageToClient(i, out.msg);
    }
    SendToDemoAndRelay(out.msg);
    syncedCvars = current;
}

// A client entering the game has no earlier values, so it gets the whole set. syncedCvars, the
// base shared by all clients, is not touched.
void hxAsyncServer::SendSyncedCvarsToClient(int clientNum, const hxDict& cvars) {
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_SYNCED_VARS, 8);
    out.msg.WriteDictDelta(cvars, nullptr);
    SendReliableMessageToClient(clientNum, out.msg);
}

void hxAsyncServer::SendApplySnapshotToClient(int clientNum, int sequence) {
    uint8_t buffer[16];
    hxBitMsg msg;
    // Unlike hxMessageBuffer, a bare hxBitMsg has no storage until Init gives it some. The message
    // takes 5 of the 16 bytes: 8 bits of id and 32 of sequence.
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_APPLY_SNAPSHOT, 8);
    msg.WriteBits(sequence, 32);
    SendReliableMessageToClient(clientNum, msg);
}

void hxAsyncServer::SendEnterGameToClient(int clientNum) {
    uint8_t buffer[16];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(SERVER_REL_ENTER_GAME, 8);
    msg.WriteBits(port.GetPort(), 32);
    SendReliableMessageToClient(clientNum, msg);
}

// Sends two messages of the same type: one pair announcing this client to all connected remote
// clients, the demo and the relay, then the complete list to this client alone.
void hxAsyncServer::SendGuids(int clientNum) {
    {
        uint8_t buffer[32];
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.BeginWriting();
        msg.WriteBits(SERVER_REL_GUID_LIST, 8);
        msg.WriteBits(clientNum, 8);
        msg.WriteString(clients[clientNum].guid, MAX_GUID_LENGTH + 1);
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            if (i != localClientNum && Connected(clients[i])) SendReliableMessageToClient(i, msg);
        }
        SendToDemoAndRelay(msg);
    }
    // The local client is sent no reliable messages here, so the complete list is skipped for it.
    if (clientNum == localClientNum) return;
    hxMessageBuffer out;
    out.msg.WriteBits(SERVER_REL_GUID_LIST, 8);
    for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
        // Pairs of slot and guid follow one another with no count and no end mark; the end of the
        // message ends the list.
        if (!Connected(clients[i])) continue;
        out.msg.WriteBits(i, 8);
        out.msg.WriteString(clients[i].guid, MAX_GUID_LENGTH + 1);
    }
    SendReliableMessageToClient(clientNum, out.msg);
}

// ---- what clients send ----

void hxAsyncServer::ReadUserCmds(int clientNum, hxBitMsg& msg) {
    hxServerClient& client = clients[clientNum];
    // The header holds the newest frame number, then the number of commands and the packed count
    // in 4 bits each. The count can't exceed 15, which the array of 16 below has room for.
    const int newest = msg.ReadBits(32);
    const int count = msg.ReadBits(4);
    const int packed = msg.ReadBits(4);
    if (msg.GetRemainingReadBits() < 0 || count < 0 || packed < 0) return;
    // Only frames from the current one to MAX_USERCMD_AHEAD on are stored, so a message with
    // none of them is dropped whole; within that window no frame sum below can overflow, and a
    // newest frame near either end of the 32-bit range never gets that far.
    if (count == 0 || newest < gameFrame || newest > gameFrame + MAX_USERCMD_AHEAD + (count - 1)) return;
    // The whole chain first: a message cut short stores nothing.
    hxUserCmd read[16];
    // Each command is a delta against the one before it in the message and the first is against
    // nothing, so they can only be decoded in order.
    for (int k = 0; k < count; k++) {
        if (!ReadUserCmdDelta(msg, read[k], k == 0 ? nullptr : &read[k - 1])) {
            hxLib::commonService->DeveloperPrintf("client %d: truncated user commands dropped\n", clientNum);
            return;
        }
    }
    const int tic = std::max(hxLib::commonService->GetGameTicMsec(), 1);
    // The commands are consecutive and end at newest: for newest 105 and count 3 they are frames
    // 103, 104 and 105.
    const int first = newest - count + 1;
    // The two start as an empty range, first above last, so the first frame stored sets both.
    int firstStored = INT_MAX;
    int lastStored = INT_MIN;
    for (int k = 0; k < count; k++) {
        const int f = first + k;
        // Frames already run, or so far ahead that they would overwrite frames to come.
        if (f < gameFrame || f > gameFrame + MAX_USERCMD_AHEAD) continue;
        hxUserCmd& cmd = userCmds[f & (MAX_USERCMD_BACKUP - 1)][clientNum];
        cmd = read[k];
        // Frame number and times are set by the server, whatever the message carried. With a tic
        // of 16, frame 9 and a residual of 4 the time is 16 * 10 - 4 = 156.
        cmd.gameFrame = f;
        cmd.gameTime = cmd.realTime = tic * (f + 1) - gameTimeResidual;
        cmd.duplicateCount = 0;
        // Only a command that differs from the previous frame's counts as input. The loop goes
        // upwards, so that previous frame has already been stored if it came in the same message.
        if (UserCmdsDiffer(cmd, userCmds[(f - 1) & (MAX_USERCMD_BACKUP - 1)][clientNum])) client.lastInputTime = serverTime;
        firstStored = std::min(firstStored, f);
        lastStored = std::max(lastStored, f);
    }
    if (lastStored < firstStored) return;
    // The pending frame lies packed frames before the newest, held to what was really stored. For
    // newest 105 and packed 2 it is 103, but if only 104 and 105 were stored it becomes 104.
    const int pending = std::clamp(newest - packed, firstStored, lastStored);
    client.pendingCmdFrame = pending;
    client.pendingCmdTime = userCmds[pending & (MAX_USERCMD_BACKUP - 1)][clientNum].gameTime;
    client.newestCmdFrame = lastStored;
    client.timeOffset = INT_MAX;
    if (CVarInteger("net_verbose") == 2) {
        hxLib::commonService->Printf("received %d ucmds (%d packed) for client %d, [%d:%d]\n", count, packed, clientNum,
                                     first, newest);
    }
}

void hxAsyncServer::ProcessUnreliableClientMessage(int clientNum, hxBitMsg& msg) {
    hxServerClient& client = clients[clientNum];
    if (client.state == SCS_ZOMBIE) return;
    const bool verbose = CVarInteger("net_verbose") != 0;
    const int lastReceived = msg.ReadBits(32);
    const int initId = msg.ReadBits(32);
    // The client is still loading a map, so neither its acknowledgements nor its commands refer to
    // the running game.
    if (initId == GAME_INIT_ID_MAP_LOAD) {
        if (verbose) {
            hxLib::commonService->Printf("ignore unreliable msg from client %d, gameInitId == HX_MAP_LOAD\n", clientNum);
        }
        return;
    }
    if (initId != gameInitId) {
        // A slot in game entered under this map's number, so another number is no client that
        // missed the map change: taking the slot out of the game would spawn its player twice,
        // which ends the map for everyone.
        if (client.state == SCS_INGAME) {
            if (verbose) {
                hxLib::commonService->Printf("ignore unreliable msg from client %d, wrong gameInit, in game\n", clientNum);
            }
            return;
        }
        // If the game initialisation went out as sequence 40, a message that acknowledges 40 or
        // less may have been sent before the client acted on it and is ignored. From 41 on the
        // client has evidently missed it, and it is sent again.
        if (lastReceived > client.gameInitSequence) {
            client.state = SCS_CONNECTED;
            SendGameInitToClient(clientNum);
            if (ServerIsPure()) {
                client.state = SCS_PUREWAIT;
                // Without a pure list there would be nothing for the client to answer, and it
                // would stay in SCS_PUREWAIT; it goes back to SCS_CONNECTED instead.
                if (!SendReliablePureToClient(clientNum)) client.state = SCS_CONNECTED;
            }
        } else if (verbose) {
            hxLib::commonService->Printf("ignore unreliable msg from client %d, wrong gameInit, old sequence\n",
                                         clientNum);
        }
        return;
    }
    client.acknowledgeSnapshotSequence = msg.ReadBits(32);
    // The first message with the current gameInitId brings a connected client into the game. One
    // in SCS_PUREWAIT matches neither branch and has to pass the pure check first.
    if (client.state == SCS_CONNECTED) {
        client.state = SCS_INGAME;
        // User infos, synced variables and the enter-game message are queued before the game is
        // told, so they precede whatever the game queues in its initial messages.
        for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
            if (i != clientNum && Connected(clients[i])) SendUserInfoToClient(clientNum, i, SessionLocal().UserInfo(i));
        }
        hxDict synced;
        if (cvarSystem != nullptr) {
            const hxDict* cvars = cvarSystem->MoveCVarsToDict(CVF_NET_SYNC);
            if (cvars != nullptr) synced = *cvars;
        }
        SendSyncedCvarsToClient(clientNum, synced);
        SendEnterGameToClient(clientNum);
        if (game != nullptr) {
            game->ServerClientEnterGame(clientNum);
            game->ServerSendInitialMessages(clientNum);
        }
        SendGuids(clientNum);
        // Friends are the host's: a dedicated server has nobody at the machine to have any.
        if (CVarInteger("net_serverDedicated") == 0 && game != nullptr) {
            game->SetFriend(clientNum, ServerScan().IsAFriend(clientNum));
        }
    } else if (client.state == SCS_INGAME) {
        if (game != nullptr && game->ServerAckSnapshot(clientNum, client.acknowledgeSnapshotSequence)) {
            SendApplySnapshotToClient(clientNum, client.acknowledgeSnapshotSequence);
        }
    }
    // The calls above may have ended with the client dropped, in which case the rest of its
    // message is not acted on.
    if (client.state == SCS_ZOMBIE) return;

    const int type = msg.ReadBits(8);
    switch (type) {
        case CLIENT_UNREL_EMPTY:
            if (verbose) hxLib::commonService->Printf("received empty message for client %d\n", clientNum);
            break;
        case CLIENT_UNREL_PING_REPLY:
            if (!PingFromReply(realTime, msg.ReadBits(32), client.ping) && verbose) {
                hxLib::commonService->Printf("client %d: ping reply with a time not sent, ignored\n", clientNum);
            }
            break;
        case CLIENT_UNREL_USER_CMDS:
            // Commands from a client whose paks are still being checked are ignored.
            if (client.state != SCS_PUREWAIT) ReadUserCmds(clientNum, msg);
            break;
        case CLIENT_UNREL_VIEW_ORIGIN:
            DropClient(clientNum, "Sent userorigin to server");
            break;
        default: {
            int suppressed = 0;
            // The limiter keeps a client that sends many such messages from flooding the console;
            // suppressed tells how many lines were held back.
            if (peerReports.Allow(realTime, suppressed)) {
                if (suppressed > 0) hxLib::commonService->Printf("%d more lines of clients not shown\n", suppressed);
                hxLib::commonService->Printf("unknown unreliable message %d from client %d\n", type, clientNum);
            }
            break;
        }
    }
}

void hxAsyncServer::ProcessReliableClientMessages(int clientNum) {
    hxServerClient& client = clients[clientNum];
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    // The state is tested before each message because handling one can drop the client, and
    // whatever is still queued is then left unread.
    while (client.state > SCS_ZOMBIE && client.channel.GetReliableMessage(msg)) {
        const int id = msg.ReadBits(8);
        switch (id) {
            case CLIENT_REL_PURE_REPLY: {
                const int initId = msg.ReadBits(32);
                // A reply with another number answers the list of an earlier game and says nothing
                // about the current one.
                if (initId != gameInitId) {
                    hxLib::commonService->DeveloperPrintf("client %d: ignoring reliable pure from an old gameInit (%d)\n",
                                                          clientNum, initId);
                    break;
                }
                if (client.state == SCS_PUREWAIT) {
                    char source[16];
                    std::snprintf(source, sizeof(source), "%d", clientNum);
                    hxStr reason;
                    if (VerifyChecksumMessage(source, msg, reason, client.OS)) {
                        hxLib::commonService->DeveloperPrintf("client %d: passed pure checks (reliable channel)\n",
                                                              clientNum);
                        // The client doesn't enter the game here: its next unreliable message with
                        // the current gameInitId does that.
                        client.state = SCS_CONNECTED;
                    } else {
                        DropClient(clientNum, reason.Text());
                    }
                } else {
                    hxLib::commonService->DeveloperPrintf(
                        "client %d: got reliable pure while != SCS_PUREWAIT, sending a reload\n", clientNum);
                    uint8_t reload[4];
                    hxBitMsg out;
                    out.Init(reload, sizeof(reload));
                    out.BeginWriting();
                    out.WriteBits(SERVER_REL_RELOAD, 8);
                    SendReliableMessageToClient(clientNum, out);
                    client.state = SCS_CONNECTED;
                }
                break;
            }
            case CLIENT_REL_USER_INFO: {
                const int sequence = msg.ReadBits(32);
                hxDict& stored = SessionLocal().UserInfo(clientNum);
                hxDict info;
                // The delta is decoded into a separate dictionary, so the stored info, which is
                // also its base, stays unchanged if one of the checks below rejects the message.
                msg.ReadDictDelta(info, &stored);
                // Only the expected number is accepted: with userInfoSequence at 4, message 4 is
                // taken and 5 is awaited next. Info rejected for its length doesn't advance the
                // number.
                if (sequence != client.userInfoSequence) break;
                if (UserInfoText(info) > MAX_USER_INFO_TEXT) {
                    hxLib::commonService->DeveloperPrintf("client %d: user info of more than %d characters ignored\n",
                                                          clientNum, MAX_USER_INFO_TEXT);
                    break;
                }
                client.userInfoSequence++;
                // The info must be stored before the call, since TakeClientUserInfo writes the
                // session's copy only when the game corrects it, while SendPendingUserInfo reads
                // from there.
                stored = info;
                TakeClientUserInfo(clientNum, info);
                break;
            }
            case CLIENT_REL_DISCONNECT:
                DropClient(clientNum, "#str_107138");
                break;
            case CLIENT_REL_REQUEST_USER_INFO: {
                // Only a connected slot has user info to send.
                const int wanted = msg.ReadBits(8);
                // The 8 bits can name slots that don't exist, so the range is tested before
                // clients is indexed.
                if (wanted >= 0 && wanted < MAX_ASYNC_CLIENTS && Connected(clients[wanted])) {
                    SendUserInfoToClient(clientNum, wanted, SessionLocal().UserInfo(wanted));
                } else {
                    hxLib::commonService->DeveloperPrintf("client %d: user info asked for client %d, not connected\n",
                                                          clientNum, wanted);
                }
                break;
            }
            default:
                // All other ids belong to the game, which gets the message with the id already
                // read.
                if (game != nullptr) game->ServerProcessClientReliableMessage(clientNum, &msg);
                break;
        }
    }
}
