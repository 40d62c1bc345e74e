// The unreliable game messages: who receives them, how a demo recording gets its
// copy, how a client reads them out of a snapshot, and voice data passed between players.
#include "baselib/math/Quat.h"
#include "baselib/math/Vector.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/UsercmdGen.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/BSEManager.h"
#include "framework/decl/DeclEffect.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/game/Pvs.h"
#include "matchmod/player/Player.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Sends unreliable messages into per-client snapshot queues and takes them out again on the
// receiving side. A message goes either to the clients that can see given areas or to one client
// and the spectators following it, and both paths put a short header in front of the copies meant
// for a demo recording or a relay viewer. ProcessUnreliableMessages drains a snapshot's queue, and
// ProcessUnreliableMessage reads that header only in server demo playback or in the relay view,
// then dispatches on the message number. Voice travels up as a reliable message and comes back
// down through the same unreliable path, once for each accepted listener.
constexpr int DEMO_RECORDING = 1;
constexpr int DEMO_PLAYING = 2;
// The limit holds for the message the server sends down. A full 382-byte payload goes up as 383
// bytes, with one byte for the message number, and comes down as exactly 384, with the sender's
// number added.
constexpr int MAX_VOICE_MESSAGE = 384;
// The forwarded message spends two bytes on its number and the sender's.
constexpr int MAX_VOICE_PAYLOAD = MAX_VOICE_MESSAGE - 2;
// The user command's talk button.
constexpr int BUTTON_VOICECHAT = 0x40;

// The local number starts at 0 with every map; only a listen server (or a client) has a slot of
// its own, so on a dedicated server client 0 is as remote as the others.
bool IsLocalClient(int clientNum) {
    return (gameLocal.isListenServer || !gameLocal.isServer) && clientNum == gameLocal.localClientNum;
}

// Types 3 to 6 and 8 have teams while 7 does not, so the test cannot be written as one range.
bool IsTeamGame(int type) { return (type >= 3 && type <= 6) || type == 8; }

// Gives null both for an empty slot and for an entity that is not a player, so callers need a
// single test.
hxPlayer* PlayerOf(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// Queues the whole message from its first byte to curSize, whatever its read position is.
void QueueFor(int slot, const hxBitMsg& msg) {
    gameSnapshots.Slot(slot).unreliableMessages.Add(msg.readData, msg.curSize, false);
}

// Takes the 32 bits as the float's own pattern and not as an integer to convert: 0x3F800000 reads
// as 1.0. The cast is needed because reading moves the message's read position.
float ReadFloat(const hxBitMsg& msg) {
    return std::bit_cast<float>(const_cast<hxBitMsg&>(msg).ReadBits(32));
}

}  // namespace

// Admission, connection, entering and dropping live with the reliable messages they send.

// =============================================================================================
// Sending
// =============================================================================================

void hxGameLocal::SendUnreliableMessagePVS(const hxBitMsg& msg, const hxEntity* entity, int area1, int area2) {
    // An instance of -1 means no entity was given, and the instance test below is then skipped.
    const int instance = entity != nullptr ? entity->CurrentInstance() : -1;
    int areas[2];
    int numAreas = 0;
    // Packs the named areas to the front, since -1 stands for no area. With area1 = -1 and area2 =
    // 7, areas[0] is 7 and numAreas is 1.
    if (area1 != -1) areas[numAreas++] = area1;
    if (area2 != -1) areas[numAreas++] = area2;

    const int clients = std::min(numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        if (IsLocalClient(i) || entities[i] == nullptr) continue;
        if (instance != -1 && entities[i]->CurrentInstance() != instance) continue;
        // A client without a current PVS gets nothing, even when the message names no area.
        if (clientPVS[i].index < 0) continue;
        // With no area named, each client that passed the tests above gets the message; otherwise
        // seeing one of the two areas is enough.
        bool sees = numAreas == 0;
        for (int a = 0; a < numAreas && !sees; a++) sees = gamePVS.InCurrentPVS(clientPVS[i], areas[a]);
        if (sees) QueueFor(i, msg);
    }

    const bool recording = demoState == DEMO_RECORDING && serverDemo;
    // Recordings and relays carry instance 0 only. A message without an entity belongs to no
    // instance and is passed on as well.
    if ((recording || isRepeater) && (entity == nullptr || entity->CurrentInstance() == 0)) {
        uint8_t header[16];
        hxBitMsg out;
        out.Init(header, sizeof(header));
        out.BeginWriting();
        out.WriteBits(UNRELIABLE_HEADER_AREAS, 8);
        // Both areas are written as they came, -1 included, because the reader takes two 32-bit
        // numbers every time. The header is therefore 9 bytes: one for its type and four for each
        // area.
        out.WriteBits(area1, 32);
        out.WriteBits(area2, 32);
        if (recording) {
            // Header and message are added as one pair, so that playback takes them out of the
            // queue as a single message.
            gameSnapshots.Slot(SNAPSHOT_SLOT_REPEATER)
                .unreliableMessages.AddPair(header, out.curSize, msg.readData, msg.curSize, false);
        }
        if (isRepeater) RepeaterForwardUnreliableMessagePVS(msg, areas, numAreas, out);
    }
}

void hxGameLocal::ServerSendUnreliableMessageToClient(const hxBitMsg& msg, int clientNum) {
    const int clients = std::min(numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        if (IsLocalClient(i) || entities[i] == nullptr) continue;
        const hxPlayer* player = PlayerOf(entities[i]);
        // A spectator sees through the client it follows, so it needs the messages meant for that
        // client. The two conditions share one test, which keeps a client from being queued the
        // same message twice.
        const bool follows = player != nullptr && player->spectating && player->followedClient == clientNum;
        if (i == clientNum || follows) QueueFor(i, msg);
    }

    const bool recording = demoState == DEMO_RECORDING && serverDemo;
    if (recording || isRepeater) {
        uint8_t header[8];
        hxBitMsg out;
        out.Init(header, sizeof(header));
        out.BeginWriting();
        out.WriteBits(UNRELIABLE_HEADER_CLIENT, 8);
        // The number is written as a signed byte so that -1, which the readers take to mean
        // everyone, survives. The clamp keeps it within what eight signed bits can hold.
        out.WriteBits(std::clamp(clientNum, -128, 127), -8);
        if (recording) {
            gameSnapshots.Slot(SNAPSHOT_SLOT_REPEATER)
                .unreliableMessages.AddPair(header, out.curSize, msg.readData, msg.curSize, false);
        }
        if (isRepeater) RepeaterForwardUnreliableMessage(msg, clientNum, out);
    }
}

// =============================================================================================
// Relay viewers
// =============================================================================================

void hxGameLocal::RepeaterQueueUnreliableMessage(int viewerNum, const hxBitMsg& msg, const hxBitMsg& header) {
    hxClientSnapshotState* slot = gameSnapshots.Viewer(viewerNum);
    if (slot == nullptr) return;
    const int reliableOnly = g_repeaterReliableOnly.IntegerValue();
    // At 1 the setting moves only viewers that are relays themselves to the reliable channel; at 2
    // or more it moves all viewers.
    if (reliableOnly > 1 || (reliableOnly > 0 && gameSnapshots.ViewerIsRepeater(viewerNum))) {
        if (networkSystem == nullptr) return;
        // Room for a message of the largest size with its wrapping: the number byte, the 9-byte
        // area header and 8192 bytes make 8202, and the buffer holds 8208.
        static uint8_t buffer[MAX_UNRELIABLE_MESSAGE + 16];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        out.WriteBits(GAMEMSG_EMBEDDED_UNRELIABLE, 8);
        // A message too long for the buffer is dropped, as a full queue drops it.
        if (1 + header.curSize + msg.curSize > int(sizeof(buffer))) return;
        out.WriteData(header.readData, header.curSize);
        out.WriteData(msg.readData, msg.curSize);
        networkSystem->RepeaterSendReliableMessage(viewerNum, out, false, -1);
        return;
    }
    slot->unreliableMessages.AddPair(header.readData, header.curSize, msg.readData, msg.curSize, false);
}

void hxGameLocal::RepeaterForwardUnreliableMessagePVS(const hxBitMsg& msg, const int* areas, int count,
                                                      const hxBitMsg& header) {
    // The handle array below has two places, so the count is held to that range before it is used
    // as an index.
    count = std::clamp(count, 0, 2);
    hxPVSHandle areaPVS[2];
    // One PVS is built for each area and shared by all viewers. The handles are freed after the
    // loop, so a return added between the two would leak them.
    for (int a = 0; a < count; a++) areaPVS[a] = gamePVS.AllocCurrentPVS(areas[a], PVS_DEFAULT);
    for (int v = 0; v < int(viewerRecords.size()); v++) {
        const hxViewerRecord& record = viewerRecords[size_t(v)];
        if (!record.inGame) continue;
        // A relay gets the message whatever its own view is, because it has viewers of its own to
        // choose among.
        bool sees = count == 0 || record.isRepeater;
        // The test runs the other way round from the one for clients: the PVS belongs to the
        // message's area, and the viewer's area is looked up in it. A viewer with a negative area
        // sees none of the named areas.
        for (int a = 0; a < count && !sees; a++) sees = record.viewArea >= 0 && gamePVS.InCurrentPVS(areaPVS[a], record.viewArea);
        if (sees) RepeaterQueueUnreliableMessage(v, msg, header);
    }
    for (int a = 0; a < count; a++) gamePVS.FreeCurrentPVS(areaPVS[a]);
}

void hxGameLocal::RepeaterForwardUnreliableMessage(const hxBitMsg& msg, int clientNum, const hxBitMsg& header) {
    for (int v = 0; v < int(viewerRecords.size()); v++) {
        const hxViewerRecord& record = viewerRecords[size_t(v)];
        if (!record.inGame) continue;
        bool gets = clientNum == -1 || record.isRepeater || record.followedClient == clientNum;
        // Covers a viewer that follows a spectator. If the viewer follows client 3 and client 3
        // spectates client 5, a message for client 5 reaches the viewer too, just as the server
        // queues it for client 3.
        if (!gets && record.followedClient >= 0 && record.followedClient < MAX_CLIENTS) {
            const hxPlayer* followed = PlayerOf(entities[record.followedClient]);
            gets = followed != nullptr && followed->spectating && followed->followedClient == clientNum;
        }
        if (gets) RepeaterQueueUnreliableMessage(v, msg, header);
    }
}

// =============================================================================================
// Reading
// =============================================================================================

void hxGameLocal::ProcessUnreliableMessages(hxBitMsg& msg) {
    static hxMsgQueue queue;
    queue.ReadFrom(msg);
    // The buffer is reused for each message in turn, so a handler must not keep a pointer into it
    // after it returns.
    static uint8_t buffer[MAX_UNRELIABLE_MESSAGE];
    int32_t length = 0;
    while (queue.Get(buffer, sizeof(buffer), length, false)) {
        hxBitMsg one;
        one.Init(buffer, sizeof(buffer));
        // Init is given the buffer's full size; curSize then limits reading to the bytes this
        // message really has, so leftovers of a longer one before it are not read.
        one.curSize = length;
        one.BeginReading();
        ProcessUnreliableMessage(one);
    }
}

void hxGameLocal::ProcessUnreliableMessage(const hxBitMsg& constMsg) {
    // The message is the caller's; reading moves only its read position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);

    // Only these two views receive messages with a header. For an ordinary client the first byte
    // is already the message number, and reading a header there would shift everything after it.
    if ((demoState == DEMO_PLAYING && serverDemo) || localClientNum == MAX_CLIENTS) {
        const int start = msg.readCount;
        const int type = msg.ReadBits(8);
        // A relay passes the message on with its header, as it came, before its own view decides.
        auto forwardParts = [&](hxBitMsg& header, hxBitMsg& rest) {
            // Splits the message at the current read position, so it must be called after the
            // whole header has been read and before anything else is. Both parts point into the
            // caller's bytes and copy nothing. With a 9-byte area header on a 30-byte message, the
            // header part has 9 bytes and the rest 21.
            const int end = std::clamp(msg.readCount, start, msg.curSize);
            header.Init(const_cast<uint8_t*>(msg.readData) + start, end - start);
            header.curSize = end - start;
            rest.Init(const_cast<uint8_t*>(msg.readData) + end, msg.curSize - end);
            rest.curSize = msg.curSize - end;
        };
        if (type == UNRELIABLE_HEADER_AREAS) {
            int areas[2];
            int numAreas = 0;
            for (int k = 0; k < 2; k++) {
                // Both numbers are read even when the first is -1, since the message proper starts
                // only after the second.
                const int area = msg.ReadBits(32);
                if (area != -1) areas[numAreas++] = area;
            }
            if (isRepeater) {
                hxBitMsg header, rest;
                forwardParts(header, rest);
                RepeaterForwardUnreliableMessagePVS(rest, areas, numAreas, header);
            }
            // Comes after the forwarding, so a message this view cannot see still reaches the
            // relay's viewers. Returning with bytes unread does no harm, because each message has
            // its own stream.
            if (numAreas > 0 && !DemoViewInPVS(areas, numAreas)) return;
        } else if (type == UNRELIABLE_HEADER_CLIENT) {
            const int client = msg.ReadBits(-8);
            if (isRepeater) {
                hxBitMsg header, rest;
                forwardParts(header, rest);
                RepeaterForwardUnreliableMessage(rest, client, header);
            }
            // A number of -1 is meant for everyone; any other has to match the client this view is
            // following.
            if (client != -1 && client != followedClient) return;
        }
    }

    const int id = msg.ReadBits(8);
    switch (id) {
        case UNRELIABLE_EVENT: {
            hxEntityHandle handle;
            // The spawn id may refer to an entity this client does not have. That gives a warning
            // and not an error, and the event's parameters stay unread.
            handle.SetSpawnId(msg.ReadBits(32));
            const int event = msg.ReadBits(8);
            hxEntity* entity = handle.GetEntity();
            if (entity != nullptr) {
                // The entity reads the event's parameters itself, straight from the message, so
                // the read position must stand just behind the event number here.
                entity->HandleClientEvent(event, gameTime, msg);
            } else {
                Warning("ProcessUnreliableMessage: no local entity 0x%x for event %d", handle.EntityNum(), event);
            }
            break;
        }
        case UNRELIABLE_EFFECT: {
            // All fields are read before any of them is checked, in the order they were written:
            // 330 bits in all, made up of the index, nine floats, eight bits of category and two
            // flags.
            const int index = msg.ReadBits(32);
            hxVec3 origin;
            for (int i = 0; i < 3; i++) origin[i] = ReadFloat(msg);
            // The rotation comes as three components; ToMat3 turns them into the axis matrix for
            // the effect.
            hxCQuat quat;
            for (int i = 0; i < 3; i++) quat[i] = ReadFloat(msg);
            hxVec3 endOrigin;
            for (int i = 0; i < 3; i++) endOrigin[i] = ReadFloat(msg);
            const int category = msg.ReadBits(8);
            const bool loop = msg.ReadBits(1) != 0;
            const bool predicted = msg.ReadBits(1) != 0;
            // The index came from the server: out of range it names no declaration.
            const bool inRange = declManager != nullptr && index >= 0 && index < declManager->GetNumDecls(DECL_EFFECT);
            const hxDecl* decl = inRange ? declManager->DeclByIndex(DECL_EFFECT, index, true) : nullptr;
            const char* typeName = declManager != nullptr ? declManager->GetDeclNameFromType(DECL_EFFECT) : "";
            if (typeName == nullptr) typeName = "";
            // An effect that names no usable declaration is an error, unlike one the client merely
            // chooses not to play, which leaves the switch quietly.
            if (decl == nullptr) {
                Error("ReadDecl: NULL %s decl at index %d", typeName, index);
                return;
            }
            if (decl->IsImplicit()) {
                Error("ReadDecl: %s decl %s ( index %d ) is implicit", typeName, decl->GetName(), index);
                return;
            }
            if (bse != nullptr && !bse->CanPlayEffect(category)) break;
            // The shooter's own client has played a predicted effect already.
            if (predicted && cvarSystem != nullptr && cvarSystem->GetCVarBool("g_predictedProjectiles")) break;
            auto* clientEffect = new wzClientEffect(static_cast<const wzDeclEffect*>(decl));
            // An effect still numbered -1 after construction cannot be used and is deleted at
            // once.
            if (clientEffect->entityNumber == -1) {
                delete clientEffect;
                break;
            }
            // Position, axis and category are set before Play is called. If Play fails the effect
            // is deleted here; if it succeeds the effect stays alive and no pointer to it is kept.
            clientEffect->PlaceOrigin(origin);
            clientEffect->PlaceAxis(quat.ToMat3());
            clientEffect->category = category;
            if (!clientEffect->Play(gameTime, loop, endOrigin)) delete clientEffect;
            break;
        }
        case UNRELIABLE_HITSCAN:
            ClientHitScan(&msg);
            break;
        case UNRELIABLE_VOICE:
            ClientPlayVoiceData(msg);
            break;
        default:
            Error("hxGameLocal::ProcessUnreliableMessage() - Unknown unreliable message '%d'\n", id);
            break;
    }
}

// Fills the record in stages and starts by resetting it, so nothing from an earlier shot remains.
// On false the caller must not use def, which is still null, even though the origins may already
// be filled in.
bool ReadClientHitScan(const hxBitMsg& constMsg, hxHitScanRecord& record) {
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    record = hxHitScanRecord{};
    // Reading past the end is fatal to the bit stream: a message too short for its header is
    // dropped instead.
    constexpr int HEADER_BITS = 32 + 6 + 6 * 32;
    if (msg.GetRemainingReadBits() < HEADER_BITS) {
        gameLocal.Warning("hxGameLocal::ClientHitScan: message of %d bits is too short\n", msg.GetRemainingReadBits());
        return false;
    }
    record.defIndex = msg.ReadBits(32);
    // Six bits reach 63; only 0-31 name a client, anything above means no owner.
    const int owner = msg.ReadBits(6);
    record.owner = owner >= 0 && owner < MAX_CLIENTS ? gameLocal.entities[owner] : nullptr;
    for (int i = 0; i < 3; i++) record.origin[i] = ReadFloat(msg);
    for (int i = 0; i < 3; i++) record.effectOrigin[i] = ReadFloat(msg);
    const hxDecl* decl =
        declManager != nullptr ? declManager->DeclByIndex(DECL_ENTITYDEF, record.defIndex, true) : nullptr;
    if (decl == nullptr) {
        gameLocal.Warning("hxGameLocal::ClientHitScan: entity def index %d not found\n", record.defIndex);
        return false;
    }
    // Points into the declaration's own dictionary, so the record does not own it and must not
    // free it.
    record.def = &static_cast<const hxDeclEntityDef*>(decl)->dict;
    // A count from a definition still reads only as many directions as the message holds.
    const int shots = record.def->GetInt("hitscans", "1");
    // Each direction takes 24 bits. If the definition asks for 8 and 80 bits are left, three are
    // read and the last 8 bits stay unread.
    for (int i = 0; i < shots && msg.GetRemainingReadBits() >= 24; i++) {
        record.directions.Append(hxBitMsg::UnpackDirection(msg.ReadBits(24), 24));
    }
    return true;
}

// The client replays the remote shot itself, so its effects play here; it applies no damage.
void hxGameLocal::ClientHitScan(const hxBitMsg* msg) {
    if (msg == nullptr) return;
    hxHitScanRecord record;
    if (!ReadClientHitScan(*msg, record)) return;
    // Every direction is a shot of its own from the same origin and owner, so a record without
    // directions fires nothing.
    for (int i = 0; i < record.directions.Num(); i++) {
        HitScan(*record.def, record.origin, record.directions[i], record.effectOrigin, record.owner, 1.0f, nullptr,
                nullptr);
    }
}

// =============================================================================================
// Voice
// =============================================================================================

void hxGameLocal::ForwardVoiceData(int clientNum, const hxBitMsg& constMsg, int channel) {
    // The range matters beyond the array access: the number is also used as a bit position in
    // mutedClients.
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    if (serverInfo.GetInt("si_voiceChat") == 0 || entities[clientNum] == nullptr) return;
    const hxBitMsg& in = constMsg;

    uint8_t buffer[MAX_VOICE_MESSAGE];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(UNRELIABLE_VOICE, 8);
    out.WriteBits(clientNum, 8);
    // Copying starts at the read position, so whatever the caller has already read is left out of
    // the forwarded message.
    const int start = in.readCount;
    const int available = std::max(in.curSize - start, 0);
    // Two bytes are already written, so at most 382 bytes of voice fit; a longer message is cut to
    // that.
    const int length = std::min(available, MAX_VOICE_MESSAGE - out.curSize);
    if (length > 0) out.WriteData(in.readData + start, length);

    const int debug = g_voiceChatDebug.IntegerValue();
    if (debug & 4) Printf("VC: Received %d bytes, forwarding...\n", length);

    const hxPlayer* sender = PlayerOf(entities[clientNum]);
    const int clients = std::min(numClients, MAX_CLIENTS);
    for (int i = 0; i < clients; i++) {
        hxPlayer* listener = PlayerOf(entities[i]);
        if (listener == nullptr || userInfo[i].Count() == 0 || IsLocalClient(i)) continue;
        if (!userInfo[i].GetBool("s_voiceChatReceive")) continue;
        // Players and spectators hear only their own kind, and in team games only their own team.
        if (sender != nullptr && listener->spectating != sender->spectating) continue;
        // Each client has one bit in the mask: talker 5 is muted when 0x20 is set.
        if (listener->mutedClients & (1u << clientNum)) continue;
        if (listener->CurrentInstance() != entities[clientNum]->CurrentInstance()) continue;
        if (isMultiplayer && IsTeamGame(gameType) && sender != nullptr && listener->team != sender->team) continue;
        // Bit 0 of the channel lets the speaker hear the echo, and bit 1 shuts out everyone else.
        // Channel 0 reaches the others only, 1 the others and the speaker, 3 the speaker alone.
        if (i == clientNum) {
            if ((channel & 1) == 0) continue;
        } else if (channel & 2) {
            continue;
        }
        // Asked last, so that only a talker who passed all the filters above is put to the
        // listener.
        if (listener->NoteTalker(clientNum)) {
            // This goes through the ordinary path for one client, so spectators following the
            // listener hear the voice as well, and a recording gets a copy under the listener's
            // number.
            ServerSendUnreliableMessageToClient(out, i);
            if (debug & 4) Printf(" ... to client %d\n", i);
        } else if (debug != 0) {
            Printf(" ... suppressed packet to client %d\n", i);
        }
    }
}

static bool VoiceCVar(const char* name) { return cvarSystem != nullptr && cvarSystem->GetCVarBool(name); }

void ClientSendVoiceData(const hxUserCmd& cmd) {
    if (soundSystem == nullptr || networkSystem == nullptr || !gameLocal.isMultiplayer) return;
    // The test setting acts as if the talk button were held down.
    const bool talk = (cmd.buttons & BUTTON_VOICECHAT) != 0 || VoiceCVar("s_voiceChatTest");
    float level = 0.0f;
    // Called whether or not the player talks, so the sound system also learns when the button is
    // released.
    soundSystem->VoiceInputLevel(talk, false, &level);
    uint8_t voice[MAX_VOICE_PAYLOAD];
    const int length = soundSystem->ReadVoiceData(voice, sizeof(voice));
    if (length <= 0) return;
    uint8_t buffer[MAX_VOICE_MESSAGE];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    // The echo request travels in the message number itself, which is one higher when it is
    // wanted, so the payload needs no flag.
    out.WriteBits(GAMEMSG_VOICE_DATA + (VoiceCVar("s_voiceChatEcho") ? 1 : 0), 8);
    out.WriteData(voice, std::min<int>(length, sizeof(voice)));
    networkSystem->ClientSendReliableMessage(out);
}

void ClientPlayVoiceData(const hxBitMsg& constMsg) {
    hxBitMsg& msg = const_cast<hxBitMsg&>(constMsg);
    if (msg.GetRemainingReadBits() < 8) return;
    const int sender = msg.ReadBits(8);
    uint8_t voice[MAX_UNRELIABLE_MESSAGE];
    // Only whole bytes are taken, up to the buffer's size; leftover bits at the end are ignored.
    const int length = msg.ReadData(voice, std::min<int>(msg.GetRemainingReadBits() / 8, sizeof(voice)));
    // The sound system range-checks the sender and takes only what its ring has room for.
    if (length > 0 && soundSystem != nullptr) soundSystem->PlayVoiceData(sender, reinterpret_cast<const char*>(voice), length);
}
