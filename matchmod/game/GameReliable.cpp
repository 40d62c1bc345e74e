// Reliable game messages both ways: the server's reading of a client's messages, the client's
// reading of the server's (with the relay prefix and a relay's forwarding), the entity-event
// queue, chat from the server, and the sends to the clients of one instance.
#include "matchmod/game/GameReliable.h"

#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "matchmod/GameConstants.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/PrintableText.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/StatManager.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

constexpr int CHAT_TEXT = 128;
// Size of the static buffers the server builds its messages in. They are reused on each call, so a
// message may not be kept by reference after it is sent.
constexpr int RELIABLE_BUFFER = 16384;

// Null goes in and comes out as null, so callers can pass a slot's content without testing it
// first.
hxPlayer* PlayerOf(hxEntity* entity) {
    return entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
}

// A client number from a message names a live client only when its slot holds a player.
hxPlayer* LiveClient(int clientNum) {
    // Numbers read from messages come as 8 bits and can exceed the slot count, so the range is
    // checked before the array is indexed.
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return nullptr;
    return PlayerOf(gameLocal.entities[clientNum]);
}

bool IsTeamGame(int type) { return (type >= 3 && type <= 6) || type == 8; }

// Whether the entity is the client's player or bound (at any depth) to it. The first player up
// the chain decides: another client's player, even one bound to this client's, and what hangs
// from it, are that client's to speak for.
bool OwnedByClient(const hxEntity* entity, int clientNum) {
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return false;
    const hxEntity* player = gameLocal.entities[clientNum];
    if (player == nullptr) return false;
    // The depth limit ends the walk should the attachments ever form a ring. A null entity skips
    // the loop and counts as not owned.
    for (int depth = 0; entity != nullptr && depth < MAX_GENTITIES; depth++) {
        // This test must precede the player test below, or the client's own player would be turned
        // away as somebody else's.
        if (entity == player) return true;
        if (entity->IsType(hxPlayer::Type)) return false;
        entity = entity->AttachMaster();
    }
    return false;
}

}  // namespace

// =============================================================================================
// The event queue's records
// =============================================================================================

hxEntityNetEvent* hxEventQueue::Alloc() {
    // Records come from blocks that are released only in Shutdown, so a record never moves while
    // it is queued. When the free list runs dry, one new block puts all its records on it.
    if (freeList == nullptr) {
        Block* block = new Block;
        block->next = blocks;
        blocks = block;
        for (hxEntityNetEvent& record : block->records) {
            record.next = freeList;
            freeList = &record;
        }
    }
    hxEntityNetEvent* event = freeList;
    // The next pointer is taken before the record is reset, because the reset wipes it and would
    // lose the rest of the free list.
    freeList = event->next;
    *event = hxEntityNetEvent{};
    return event;
}

// The event must be unlinked first. Only its own links are overwritten here, so neighbours still
// pointing at it would run into the free list.
void hxEventQueue::Free(hxEntityNetEvent* event) {
    event->prev = nullptr;
    event->next = freeList;
    freeList = event;
}

void hxEventQueue::Append(hxEntityNetEvent* event) { InsertBefore(event, nullptr); }

// A null position means the end of the queue. With A and C queued, inserting B at C sets A's next
// and C's prev to B; start or end changes only when there is no neighbour on that side.
void hxEventQueue::InsertBefore(hxEntityNetEvent* event, hxEntityNetEvent* at) {
    event->next = at;
    event->prev = at != nullptr ? at->prev : end;
    if (event->prev != nullptr) event->prev->next = event;
    else start = event;
    if (at != nullptr) at->prev = event;
    else end = event;
    count++;
}

// Takes the event out but does not give it back to the pool: the caller still owns it and passes
// it to Free when done.
void hxEventQueue::Unlink(hxEntityNetEvent* event) {
    if (event->prev != nullptr) event->prev->next = event->next;
    else start = event->next;
    if (event->next != nullptr) event->next->prev = event->prev;
    else end = event->prev;
    event->next = event->prev = nullptr;
    count--;
}

// Returns the records to the pool and keeps the blocks for reuse; Shutdown is what gives the
// memory back.
void hxEventQueue::Clear() {
    while (start != nullptr) {
        hxEntityNetEvent* event = start;
        Unlink(event);
        Free(event);
    }
}

// Queued and free records alike live inside the blocks, so both lists are forgotten before the
// blocks are deleted. Any event pointer still held is invalid afterwards. The queue can be used
// again, as Alloc makes a new block.
void hxEventQueue::Shutdown() {
    start = end = nullptr;
    count = 0;
    freeList = nullptr;
    while (blocks != nullptr) {
        Block* next = blocks->next;
        delete blocks;
        blocks = next;
    }
}

// =============================================================================================
// The relay prefix
// =============================================================================================

hxPrefixDecision DecideRelayPrefix(int mode, int client, int followed, bool isRelay) {
    // Mode 0 carries a message for one client, mode 1 a message for all but one. Any other mode
    // returns the decision as constructed.
    hxPrefixDecision decision;
    // A message that does not concern the followed client is still of use to a relay, whose own
    // viewers may follow somebody else. A plain viewer has nobody to pass it to and drops it.
    const hxPrefixAction notOurs = isRelay ? hxPrefixAction::FORWARD_ONLY : hxPrefixAction::DROP;
    if (mode == 0) {
        // A number outside the slots leaves the decision untouched, so the message is not tied to
        // any client.
        if (client < 0 || client >= MAX_CLIENTS) return decision;
        decision.client = client;
        // While following client 3, a message for client 5 is dropped by a viewer and only
        // forwarded by a relay; one for client 3 keeps the default action.
        if (client != followed) decision.action = notOurs;
    } else if (mode == 1) {
        decision.client = client;
        decision.excluded = true;
        // The reverse of mode 0: while following client 3, a message that leaves out client 3 is
        // not for this viewer, but one that leaves out client 5 is.
        if (client == followed) decision.action = notOurs;
    }
    return decision;
}

// =============================================================================================
// Warnings
// =============================================================================================

void hxGameLocal::NetworkEventWarning(const hxEntityNetEvent& event, const char* fmt, ...) const {
    char text[1024];
    // A spawn id holds the entity number in its low bits and the spawn number above them. The cast
    // to unsigned makes the shift fill with zeros even when the id is negative.
    const int spawnNumber = static_cast<int>(static_cast<uint32_t>(event.spawnId) >> GENTITYNUM_BITS);
    int length = hxStr::snPrintf(text, sizeof(text), "event %d for entity %d %d: ", event.event,
                                 event.spawnId & (MAX_GENTITIES - 1), spawnNumber);
    // The length may come back negative or beyond the buffer; clamped, it is a valid offset and
    // leaves at least one byte for the terminator.
    length = std::clamp(length, 0, int(sizeof(text)) - 1);
    va_list args;
    va_start(args, fmt);
    vsnprintf(text + length, sizeof(text) - size_t(length), fmt, args);
    va_end(args);
    ClientMessageWarning("%s\n", text);
}

void hxGameLocal::ClientMessageWarning(const char* fmt, ...) const {
    int suppressed = 0;
    // Asked before any formatting, so a suppressed warning costs little. The number held back is
    // told along with the next warning that is allowed.
    if (!clientWarnings.Allow(gameTime, suppressed)) return;
    if (suppressed > 0) Warning("%d more warnings about clients' messages not shown", suppressed);
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // Passed as an argument rather than as the format, since the text may contain percent signs.
    Warning("%s", text);
}

// =============================================================================================
// Entity events
// =============================================================================================

void hxGameLocal::ReadEntityNetEvent(int sender, hxBitMsg& msg) {
    // A sender of -1 marks an event from the server, read on a client; such events skip the
    // ownership and share checks and are not counted in queuedEvents.
    const bool server = sender >= 0;
    const int32_t spawnId = msg.ReadBits(32);
    const int event = msg.ReadBits(8);
    int time = msg.ReadBits(32);

    if (server) {
        // A client speaks only for its own player and what is bound to it, not far ahead of
        // the clock, and within its share of the queue.
        hxEntityHandle handle;
        handle.SetSpawnId(spawnId);
        // An id whose entity is gone resolves to null, which nobody owns, so it is refused here as
        // well. Nothing has been allocated yet, and the unread payload is simply left behind.
        if (!OwnedByClient(handle.GetEntity(), sender)) {
            DeveloperPrintf("client %d sent event %d for entity %d, which is not its own\n", sender, event,
                            handle.EntityNum());
            return;
        }
        // Must come before the comparisons below, which all go by the time the event will really
        // have in the queue.
        time = std::min(time, gameTime + MAX_EVENT_LEAD_MS);
        // Its own later events, which this one takes back, do not count.
        int kept = queuedEvents[sender];
        // The queue is in time order, so the walk can stop at the first event that is not later.
        // With own events at 100, 110, 120, 130 and 140, a new one at 125 takes back two and kept
        // becomes 3.
        for (const hxEntityNetEvent* queued = eventQueue.end; queued != nullptr && queued->time > time;
             queued = queued->prev) {
            kept -= queued->sender == sender;
        }
        // Decided before anything is removed or allocated: a dropped event leaves the queue as it
        // was.
        if (kept >= MAX_QUEUED_EVENTS_PER_CLIENT) {
            DeveloperPrintf("client %d has %d events queued; event %d dropped\n", sender, kept, event);
            return;
        }
    }

    hxEntityNetEvent* record = eventQueue.Alloc();
    record->spawnId = spawnId;
    record->event = event;
    record->time = time;
    record->sender = sender;

    hxEntityNetEvent* before = nullptr;
    if (server) {
        // An earlier event takes back the same client's later ones; other clients' stay, and
        // the new one goes in time order among them.
        for (hxEntityNetEvent* queued = eventQueue.end; queued != nullptr;) {
            // Read first, because Unlink and Free both clear the link.
            hxEntityNetEvent* prev = queued->prev;
            // Stopping at an equal time puts the new event behind those already queued for that
            // time, so they run in order of arrival.
            if (queued->time <= time) break;
            if (queued->sender == sender) {
                DeveloperWarning("new event with id %d (time %d) caused removal of event with id %d (time %d), "
                                 "game time = %d",
                                 event, time, queued->event, queued->time, gameTime);
                eventQueue.Unlink(queued);
                eventQueue.Free(queued);
                queuedEvents[sender]--;
            } else {
                // Ends as the earliest of the other clients' later events. With another client's
                // event at 130 and an own one at 140, a new one at 125 removes the 140 and goes in
                // before the 130.
                before = queued;
            }
            queued = prev;
        }
        // queuedEvents[sender] must equal the sender's entries in the queue. It goes down where
        // one is taken back or run, and ClearEventQueue sets it to zero.
        queuedEvents[sender]++;
    } else if (eventQueue.end != nullptr && eventQueue.end->time > time) {
        Warning("new event with id %d (time %d) is earlier than head event with id %d (time %d) - is "
                "OUTOFORDER_SORT needed?",
                event, time, eventQueue.end->event, eventQueue.end->time);
    }
    eventQueue.InsertBefore(record, before);

    const int size = msg.ReadBits(8);
    record->paramsSize = std::max(size, 0);
    // The size comes from the message and can be larger than the params array, so it is checked
    // before anything is copied.
    if (size > MAX_EVENT_PARAM_SIZE) {
        // It stays queued with no payload, so its handler reads nothing that was not sent.
        NetworkEventWarning(*record, "invalid param size");
        record->paramsSize = 0;
    } else if (size > 0) {
        msg.ReadData(record->params, size);
    }
}

// The queue is in time order on the server, so the first event still in the future ends the loop.
// Every event that is due leaves the queue, whether it was handled, refused or found no entity.
void hxGameLocal::RunEntityNetworkEventQueue(bool server) {
    while (eventQueue.start != nullptr && eventQueue.start->time <= gameTime) {
        hxEntityNetEvent* event = eventQueue.start;
        hxEntityHandle handle;
        handle.SetSpawnId(event->spawnId);
        hxEntity* entity = handle.GetEntity();
        if (entity != nullptr && server && !OwnedByClient(entity, event->sender)) {
            // Queued while it was the sender's; by its time it may have passed to someone else.
            NetworkEventWarning(*event, "client %d may not address this entity", event->sender);
        } else if (entity != nullptr) {
            hxBitMsg params;
            // The buffer is set up with its full capacity and then cut to the size that was sent,
            // so the handler reads no further than the payload.
            params.Init(event->params, MAX_EVENT_PARAM_SIZE);
            params.curSize = std::min(event->paramsSize, MAX_EVENT_PARAM_SIZE);
            params.BeginReading();
            const bool handled = server ? entity->HandleServerEvent(event->event, event->time, params)
                                        : entity->HandleClientEvent(event->event, event->time, params);
            if (!handled) NetworkEventWarning(*event, "unknown event");
        } else if (server || entities[handle.EntityNum()] == nullptr) {
            NetworkEventWarning(*event, "Entity does not exist any longer, or has not been spawned yet.");
        }
        // Removed only now, because the handler reads its parameters straight from the record.
        eventQueue.Unlink(event);
        // Events from the server have sender -1 and no counter, hence the range test.
        if (event->sender >= 0 && event->sender < MAX_CLIENTS) queuedEvents[event->sender]--;
        eventQueue.Free(event);
    }
}

void hxGameLocal::ServerProcessEntityNetworkEventQueue() { RunEntityNetworkEventQueue(true); }

void hxGameLocal::ClientProcessEntityNetworkEventQueue() { RunEntityNetworkEventQueue(false); }

void hxGameLocal::ClearEventQueue() {
    // The queue and its counters must be emptied together: a stale count would eat into the
    // client's share of later events.
    eventQueue.Clear();
    for (int& count : queuedEvents) count = 0;
}

// =============================================================================================
// Client to server
// =============================================================================================

void hxGameLocal::ServerProcessClientReliableMessage(int clientNum, const hxBitMsg* constMsg) {
    // From here on clientNum may be used as an index; numbers inside the message body still need
    // checks of their own.
    if (constMsg == nullptr || clientNum < 0 || clientNum >= MAX_CLIENTS) return;
    // The message is the engine's; reading moves only its read position.
    hxBitMsg& msg = const_cast<hxBitMsg&>(*constMsg);
    const int id = msg.ReadBits(8);

    switch (id) {
        case GAMEMSG_CHAT_LINE:
        case GAMEMSG_TEAM_CHAT_LINE: {
            char name[CHAT_TEXT];
            char text[CHAT_TEXT];
            msg.ReadString(name, sizeof(name));
            msg.ReadString(text, sizeof(text));
            // The suffix is the server's to give.
            msg.ReadString(nullptr, 0);
            multiplayerGame.ProcessChatMessage(clientNum, id == GAMEMSG_TEAM_CHAT_LINE, name, text, nullptr);
            break;
        }
        case GAMEMSG_KILL_SELF:
            multiplayerGame.KillPlayer(clientNum);
            break;
        case GAMEMSG_DROP_WEAPON:
            multiplayerGame.DropPlayerWeapon(clientNum);
            break;
        case GAMEMSG_CALL_VOTE:
            multiplayerGame.ServerCallVote(clientNum, msg);
            break;
        case GAMEMSG_CALL_MULTI_VOTE:
            multiplayerGame.ServerCallMultiVote(clientNum, msg);
            break;
        case GAMEMSG_CAST_VOTE:
            multiplayerGame.CastVote(clientNum, msg.ReadBits(8) != 0);
            break;
        case GAMEMSG_VOICE_CHAT: {
            const int index = msg.ReadBits(32);
            const bool team = msg.ReadBits(1) != 0;
            multiplayerGame.ProcessVoiceChat(clientNum, team, index);
            break;
        }
        case GAMEMSG_ENTITY_EVENT:
            ReadEntityNetEvent(clientNum, msg);
            break;
        case GAMEMSG_PLAYER_STATS: {
            const int other = msg.ReadBits(8);
            // A number out of range or an empty slot ends here, so the stat manager is asked only
            // about a client that has a player.
            if (LiveClient(other) == nullptr) {
                DeveloperPrintf("client %d asked for the statistics of client %d, who is not playing\n", clientNum,
                                other);
                break;
            }
            statManager->SendStat(clientNum, other);
            break;
        }
        case GAMEMSG_VOICE_MUTE: {
            const int other = msg.ReadBits(8);
            const bool mute = msg.ReadBits(8) != 0;
            if (LiveClient(other) == nullptr) {
                DeveloperPrintf("client %d asked to mute client %d, who is not playing\n", clientNum, other);
                break;
            }
            multiplayerGame.ServerHandleVoiceMuting(clientNum, other, mute);
            break;
        }
        case GAMEMSG_ADMIN_COMMAND: {
            const int type = msg.ReadBits(8);
            const int other = msg.ReadBits(8);
            // Checked before the type is looked at, so no admin command gets past it. Type and
            // number are read beforehand so that the refusal can name the type.
            if (!ClientIsAdmin(clientNum)) {
                DeveloperPrintf("admin command %d from client %d ignored: its address has not passed "
                                "verifyRconPass\n",
                                type, clientNum);
                break;
            }
            switch (type) {
                case 0:
                    // A kick needs only a number within the slots, so a client without a player
                    // yet can be kicked too. The forced team switch below does need a live player.
                    if (LiveClient(other) != nullptr || (other >= 0 && other < MAX_CLIENTS)) {
                        multiplayerGame.HandleServerAdminKickPlayer(other);
                    }
                    break;
                // A number outside banList is passed on as an empty guid instead of reading past
                // the list.
                case 2:
                    // The number names an entry of the ban list as the client was sent it.
                    multiplayerGame.HandleServerAdminRemoveBan(
                        other >= 0 && other < banList.Num() ? banList[other].guid.Text() : "");
                    break;
                case 3:
                    if (LiveClient(other) != nullptr) multiplayerGame.HandleServerAdminForceTeamSwitch(other);
                    break;
                default:
                    ClientMessageWarning("Server admin packet with bad type %d", type);
                    break;
            }
            break;
        }
        case GAMEMSG_BAN_LIST:
            // The list holds names and guids, so it goes to admins only, under the same test as
            // the admin commands.
            if (!ClientIsAdmin(clientNum)) {
                DeveloperPrintf("ban list request from client %d ignored: its address has not passed "
                                "verifyRconPass\n",
                                clientNum);
                break;
            }
            ServerSendBanList(clientNum);
            break;
        // The voice ids follow one another, and the distance from the first is handed on:
        // GAMEMSG_VOICE_DATA + 2 gives 2.
        case GAMEMSG_VOICE_DATA:
        case GAMEMSG_VOICE_DATA + 1:
        case GAMEMSG_VOICE_DATA + 2:
        case GAMEMSG_VOICE_DATA + 3:
            ForwardVoiceData(clientNum, msg, id - GAMEMSG_VOICE_DATA);
            break;
        case GAMEMSG_MAP_LIST:
            multiplayerGame.ServerSendMapList(clientNum);
            break;
        default:
            ClientMessageWarning("Unknown client->server reliable message: %d", id);
            break;
    }
}

bool hxGameLocal::ClientIsAdmin(int clientNum) const {
    // Without a network system nobody counts as admin.
    if (networkSystem == nullptr) return false;
    return networkSystem->ServerClientPassedRconCheck(clientNum);
}

void hxGameLocal::ServerSendBanList(int clientNum) {
    // Loaded on demand, so a request that arrives before any other use of the list is still
    // answered in full.
    EnsureBanListLoaded();
    static uint8_t buffer[RELIABLE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(GAMEMSG_BAN_LIST, 8);
    for (int i = 0; i < banList.Num(); i++) {
        // What no longer fits stays off this reply.
        const int need = banList[i].name.Length() + banList[i].guid.Length() + 2;
        // Stops at the first entry that does not fit instead of trying shorter ones. The client
        // names a ban by its position, and a skipped entry would shift every position after it.
        if (out.GetRemainingWriteBits() < need * 8) break;
        out.WriteString(banList[i].name.Text());
        out.WriteString(banList[i].guid.Text());
    }
    // There is no entry count in the message; the client reads name and guid pairs until the
    // message ends.
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(clientNum, out, true);
}

// =============================================================================================
// Server to client
// =============================================================================================

void hxGameLocal::ClientHandleReliableMessage(int clientNum, const hxBitMsg* constMsg) {
    if (constMsg == nullptr) return;
    hxBitMsg& msg = const_cast<hxBitMsg&>(*constMsg);

    // Set on every message and ahead of the handlers: RelayReliableMessage, for one, reads
    // localClientNum to tell what it is forwarding.
    isClient = true;
    isServer = false;
    localClientNum = clientNum;
    // A clientNum of MAX_CLIENTS means we are a viewer without a client slot; its own player lives
    // at NO_ENTITY_NUM and is spawned with the first message.
    if (clientNum == MAX_CLIENTS && entities[NO_ENTITY_NUM] == nullptr) SpawnPlayer(NO_ENTITY_NUM);

    const bool prefixed = (demoState == 2 && serverDemo) || clientNum == MAX_CLIENTS;
    // Remembered before the prefix is read, so that a relay can forward the message with its
    // prefix still in front.
    const int prefixStart = msg.readCount;
    hxPrefixDecision decision;
    if (prefixed) {
        const int mode = msg.ReadBits(8);
        const int client = msg.ReadBits(-8);
        decision = DecideRelayPrefix(mode, client, followedClient, isRepeater);
        // DecideRelayPrefix gives DROP only when we are no relay, so nothing that should be
        // forwarded is lost by leaving here.
        if (decision.action == hxPrefixAction::DROP) return;
    }
    const int bodyStart = msg.readCount;
    const int id = msg.ReadBits(8);

    if (isRepeater) {
        // Forwarding comes before local handling and works from a start offset, so it does not
        // matter that the id has already been read.
        RelayReliableMessage(id, msg, prefixed ? prefixStart : bodyStart, decision);
        if (decision.action == hxPrefixAction::FORWARD_ONLY) return;
    }

    switch (id) {
        case GAMEMSG_CLIENT_SLOT: {
            const int client = msg.ReadBits(8);
            const int spawnId = msg.ReadBits(32);
            if (client < 0 || client >= MAX_CLIENTS) {
                Warning("client slot message for client %d ignored", client);
                break;
            }
            if (entities[client] == nullptr) {
                SpawnPlayer(client);
                if (entities[client] != nullptr) entities[client]->DropModelDef();
            }
            // Written after the spawn, so the server's number stands whatever SpawnPlayer put
            // there; handles sent by the server resolve only if it matches.
            spawnIds[client] = spawnId;
            break;
        }
        case GAMEMSG_REMOVE_ENTITY: {
            hxEntityHandle handle;
            handle.SetSpawnId(msg.ReadBits(32));
            if (hxEntity* entity = handle.GetEntity()) {
                // Kept aside because the entity is gone by the time its number is tested. An id
                // that no longer matches finds no entity, and the message is ignored.
                const int number = entity->entityNumber;
                delete entity;
                if (number < MAX_CLIENTS) multiplayerGame.UpdatePlayerRanks();
            }
            break;
        }
        case GAMEMSG_CHAT_LINE:
        case GAMEMSG_TEAM_CHAT_LINE: {
            char name[CHAT_TEXT];
            char text[CHAT_TEXT];
            char suffix[CHAT_TEXT];
            msg.ReadString(name, sizeof(name));
            msg.ReadString(text, sizeof(text));
            msg.ReadString(suffix, sizeof(suffix));
            // A server's texts are printed as a player's are on the server: no control characters.
            for (char* part : {name, text, suffix}) hxStr::Copynz(part, StripControlCharacters(part).Text(), CHAT_TEXT);
            // The text may be the key of a localized string, so it is looked up first; if the
            // lookup gives null, the text is shown as sent.
            const char* localized = common != nullptr ? common->GetLocalizedString(text) : text;
            // Three strings of at most 127 characters, the four characters between name and text,
            // a line break and the terminator make 387 bytes, which fit in 392. A longer localized
            // text is cut.
            char line[3 * CHAT_TEXT + 8];
            hxStr::snPrintf(line, sizeof(line), "%s^0: %s%s\n", name, localized != nullptr ? localized : text,
                            suffix);
            const bool teamSound = id == GAMEMSG_TEAM_CHAT_LINE && isMultiplayer && IsTeamGame(gameType);
            multiplayerGame.AddChatLine(line, teamSound);
            break;
        }
        case GAMEMSG_PRINT_EVENT: {
            const int message = msg.ReadBits(8);
            const int p1 = msg.ReadBits(8);
            const int p2 = msg.ReadBits(8);
            multiplayerGame.PrintMessageEvent(-1, message, p1, p2);
            break;
        }
        case GAMEMSG_MAP_CHECK:
            MapRestartChecked(-1);
            break;
        case GAMEMSG_SERVER_INFO: {
            hxDict info;
            msg.ReadDictDelta(info, nullptr);
            SetServerInfoDict(&info);
            break;
        }
        case GAMEMSG_VOTE_STARTED: {
            const int caller = msg.ReadBits(8);
            char text[1024];
            msg.ReadString(text, sizeof(text));
            multiplayerGame.StartVote(caller, StripControlCharacters(text).Text());
            break;
        }
        case GAMEMSG_VOTE_STATUS: {
            const int status = msg.ReadBits(8);
            const int yes = msg.ReadBits(8);
            const int no = msg.ReadBits(8);
            // Starts from the vote data already held, so a status without a block updates the
            // counts and keeps the rest.
            wzVoteData data = multiplayerGame.multiVote;
            if (msg.ReadBits(8) > 0) data.ReadBlock(msg);
            multiplayerGame.UpdateVote(status, yes, no, data);
            break;
        }
        case GAMEMSG_ALL_PORTALS: {
            const int count = msg.ReadBits(32);
            // No more states than the render world has portals, and none beyond the message.
            const int portals = renderWorld != nullptr ? renderWorld->NumPortals() : 0;
            if (count < 0 || count > portals) {
                Warning("portal states for %d portals; the map has %d", count, portals);
            }
            // With 40 portals in the map and a count of 50, a warning is given and portals 1 to 40
            // are set. Without a render world portals is 0 and the loop, which would use it, does
            // not run.
            const int used = std::clamp(count, 0, portals);
            for (int k = 1; k <= used && msg.GetRemainingReadBits() >= 4; k++) {
                renderWorld->SetPortalState(k, msg.ReadBits(4));
            }
            break;
        }
        case GAMEMSG_PORTAL: {
            const int portal = msg.ReadBits(32);
            const int state = msg.ReadBits(4);
            // Portals are numbered from 1 up to and including NumPortals.
            if (renderWorld != nullptr && portal >= 1 && portal <= renderWorld->NumPortals()) {
                renderWorld->SetPortalState(portal, state);
            }
            break;
        }
        case GAMEMSG_ENTITY_EVENT:
            // The -1 says the server is the sender, which selects the client's path through
            // ReadEntityNetEvent.
            ReadEntityNetEvent(-1, msg);
            break;
        case GAMEMSG_ITEM_SOUND:
            // The index is checked against the declarations before use.
            multiplayerGame.PlayGlobalItemAcquireSound(msg.ReadBits(std::max(entityDefBits, 1)));
            break;
        case GAMEMSG_KILL_LINE: {
            // 255 is nobody; a killer above the client slots is a monster, without a score; the
            // victim is always a client.
            const int killer = msg.ReadBits(8);
            // The score is in the message only when the killer is a client. For a killer of 255
            // the next 8 bits are already the victim, so reading a score regardless would shift
            // every later field.
            const int killerScore = killer >= 0 && killer < MAX_CLIENTS ? msg.ReadBits(MP_SCORE_BITS) : -1;
            const int victim = msg.ReadBits(8);
            const int victimScore = victim >= 0 && victim < MAX_CLIENTS ? msg.ReadBits(MP_SCORE_BITS) : -1;
            const int method = msg.ReadBits(8);
            const bool flag = msg.ReadBits(1) != 0;
            const bool victimOk = (victim >= 0 && victim < MAX_CLIENTS) || victim == 255;
            if (!victimOk) {
                Warning("kill line with killer %d and victim %d ignored", killer, victim);
                break;
            }
            // A killer above the client slots is looked up as an ordinary entity. A victim of 255
            // passes the check above and is handed on as null.
            multiplayerGame.ReceiveDeathLine(killer < 255 ? entities[killer] : nullptr, killerScore,
                                             victim < MAX_CLIENTS ? entities[victim] : nullptr, victimScore, method,
                                             flag);
            break;
        }
        case GAMEMSG_SET_INSTANCE:
            // A viewer or a server demo does not belong to one client's instance, so prefixed
            // messages leave it alone.
            if (prefixed) break;
            multiplayerGame.ClientSetInstance(msg);
            break;
        case GAMEMSG_VOTE_DISPLAY: {
            const int caller = msg.ReadBits(8);
            wzVoteData data;
            data.ReadDisplay(msg);
            multiplayerGame.ShowMultiVote(caller, data);
            break;
        }
        case GAMEMSG_BAN_LIST: {
            // The list is replaced as a whole and kept in the server's order, because an admin's
            // request to lift a ban refers to an entry by its position.
            banList.Clear();
            banListLoaded = false;
            banListChanged = false;
            char name[1024];
            char guid[1024];
            // Fewer than 8 bits left cannot hold even an empty string, so padding at the end makes
            // no extra entry.
            while (msg.GetRemainingReadBits() >= 8) {
                msg.ReadString(name, sizeof(name));
                msg.ReadString(guid, sizeof(guid));
                // Cuts a longer guid to 12 characters; a shorter one ends at its own terminator
                // and is not affected.
                guid[12] = '\0';
                hxBanEntry entry;
                entry.name = StripControlCharacters(name);
                entry.guid = guid;
                banList.Append(entry);
            }
            break;
        }
        case GAMEMSG_PRINT_TEXT: {
            char text[CHAT_TEXT];
            msg.ReadString(text, sizeof(text));
            multiplayerGame.PrintMessage(-1, StripControlCharacters(text, true).Text());
            break;
        }
        case GAMEMSG_EMBEDDED_UNRELIABLE: {
            hxBitMsg embedded;
            // The offset is held to the message size, so the length computed from it cannot go
            // negative.
            const int offset = std::min(msg.readCount, msg.curSize);
            // Looks at the rest of the same bytes instead of copying them; the outer message has
            // to outlive the call.
            embedded.Init(const_cast<uint8_t*>(msg.readData) + offset, msg.curSize - offset);
            embedded.curSize = msg.curSize - offset;
            embedded.BeginReading();
            ProcessUnreliableMessage(embedded);
            break;
        }
        case GAMEMSG_EVENT_ACK: {
            lastAckedEventSequence = msg.ReadBits(32);
            const hxPlayer* local = GetLocalPlayer();
            if (net_clientPredictWeaponSwitch.BoolValue() && local != nullptr && local->switchAckFrame == -1)
                Warning("frame %d: got EVENT_ACK seq %d while not expecting one", frameNum, lastAckedEventSequence);
            break;
        }
        case GAMEMSG_PLAYER_STATES:
            multiplayerGame.ClientReadPlayerStates(msg);
            break;
        case GAMEMSG_MATCH_STATE:
            // An unknown game type made no match state: there is nothing to update.
            if (wzGameState* state = multiplayerGame.GameState()) state->ReceiveState(msg);
            break;
        case GAMEMSG_PLAYER_STATS:
            statManager->ReceiveStat(msg);
            break;
        case GAMEMSG_ALL_STATS:
            statManager->ReceiveAllStats(msg);
            break;
        case GAMEMSG_AWARD:
            statManager->ReceiveInGameAward(msg);
            break;
        case GAMEMSG_MAP_LIST:
            multiplayerGame.ClientReadMapList(msg);
            break;
        default:
            // An unknown id from the server is an error, whereas the server only gives a
            // rate-limited warning for one from a client.
            Error("Unknown server->client reliable message: %d", id);
            break;
    }
}

void hxGameLocal::RelayReliableMessage(int id, const hxBitMsg& msg, int start, const hxPrefixDecision& decision) {
    if (networkSystem == nullptr) return;
    // These are for this relay alone. Portal states, for instance, reach a new viewer through
    // RepeaterSendInitialMessages.
    if (id == GAMEMSG_ALL_PORTALS || id == GAMEMSG_SET_INSTANCE || id == GAMEMSG_MAP_LIST ||
        id == GAMEMSG_EMBEDDED_UNRELIABLE) {
        return;
    }
    // A client of -1 means the message is for everybody, and an excluded one is for everybody but
    // one; neither is addressed to a single client.
    const bool toOne = decision.client != -1 && !decision.excluded;
    if (toOne && (id == GAMEMSG_CLIENT_SLOT || id == GAMEMSG_PLAYER_STATES || id == GAMEMSG_MATCH_STATE)) return;
    // The bytes from the prefix on, as received.
    const int from = std::clamp(start, 0, msg.curSize);
    hxBitMsg copy;
    // Despite its name this is a second view of the received bytes with a read position of its
    // own, so the caller's reading is not disturbed.
    copy.Init(const_cast<uint8_t*>(msg.readData) + from, msg.curSize - from);
    copy.curSize = msg.curSize - from;
    copy.BeginReading();
    // The same test as for prefixed in ClientHandleReliableMessage, and it has to stay the same:
    // it tells the network system that the bytes already begin with a prefix.
    const bool raw = localClientNum == MAX_CLIENTS || (demoState == 2 && serverDemo);
    // The excluded client's number goes along as the one to leave out; in the other branch it goes
    // along as the one addressed, or as -1 for everybody.
    if (decision.excluded) {
        networkSystem->RepeaterRelayReliableMessage(decision.client, copy, raw, -1);
    } else {
        networkSystem->RepeaterSendReliableMessage(-1, copy, raw, decision.client);
    }
}

// =============================================================================================
// Sending
// =============================================================================================

void hxGameLocal::WriteChatMessage(hxBitMsg& out, const char* name, const char* text, const char* suffix) {
    // The order of id, name, text and suffix is what both chat readers expect. The strings must
    // not be null; ServerSendChatMessage sees to that for its own callers.
    out.BeginWriting();
    out.WriteBits(GAMEMSG_CHAT_LINE, 8);
    out.WriteString(name);
    out.WriteString(text);
    out.WriteString(suffix);
}

void hxGameLocal::ServerSendChatMessage(int to, const char* name, const char* text, const char* suffix) {
    name = name != nullptr ? name : "";
    text = text != nullptr ? text : "";
    suffix = suffix != nullptr ? suffix : "";
    static uint8_t buffer[RELIABLE_BUFFER];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    WriteChatMessage(out, name, text, suffix);
    if (networkSystem != nullptr) networkSystem->ServerSendReliableMessage(to, out, false);
    // A broadcast is printed on the server too. A line for one client is printed only when that
    // client is the listen server's own player.
    if (to == -1 || (isListenServer && to == localClientNum)) {
        const char* localized = common != nullptr ? common->GetLocalizedString(text) : text;
        char line[1024];
        hxStr::snPrintf(line, sizeof(line), "%s^0: %s%s", name, localized != nullptr ? localized : text, suffix);
        multiplayerGame.PrintChatLine(line);
    }
}

void hxGameLocal::ServerSendInstanceReliableMessage(const hxEntity* entity, int to, const hxBitMsg& msg) {
    if (networkSystem == nullptr) return;
    // Without an entity there is no instance to go by, and the message goes to the recipient
    // unfiltered.
    if (entity == nullptr) {
        networkSystem->ServerSendReliableMessage(to, msg, false);
        return;
    }
    const int instance = entity->CurrentInstance();
    if (to == -1) {
        // Sent client by client, because players in other instances must not get it; a plain
        // broadcast could not leave them out.
        for (int i = 0; i < std::min(numClients, MAX_CLIENTS); i++) {
            if (entities[i] != nullptr && entities[i]->CurrentInstance() == instance) {
                networkSystem->ServerSendReliableMessage(i, msg, true);
            }
        }
        // Viewers are shown instance 0 only, so what happens in other instances is not sent to
        // them.
        if (instance == 0) {
            networkSystem->ServerSendReliableMessage(MAX_CLIENTS, msg, true);
            networkSystem->RepeaterSendReliableMessage(-1, msg, false, -1);
        }
        return;
    }
    // With -1 dealt with above, any other number outside the slots has no recipient and is dropped
    // before it is used as an index.
    if (to < 0 || to >= MAX_CLIENTS) return;
    if (entities[to] != nullptr && entities[to]->CurrentInstance() == instance) {
        networkSystem->ServerSendReliableMessage(to, msg, true);
    }
    if (instance != 0) return;
    // Of the viewers, those that show that client and the relays behind this one, tagged with
    // its number; the others have no use for it.
    for (int v = 0; v < int(viewerRecords.size()); v++) {
        const hxViewerRecord& record = viewerRecords[size_t(v)];
        // For a message to client 4, a viewer following 4 gets it, a viewer following 7 does not,
        // and a relay does, since its own viewers may follow 4.
        if (record.inGame && (record.isRepeater || record.followedClient == to)) {
            networkSystem->RepeaterSendReliableMessage(v, msg, false, to);
        }
    }
}

void hxGameLocal::ServerSendInstanceReliableMessageExcluding(const hxEntity* entity, int excluded,
                                                             const hxBitMsg& msg) {
    if (networkSystem == nullptr) return;
    if (entity == nullptr) {
        // Here the network system does the leaving out, with no filter by instance.
        networkSystem->ServerSendReliableMessageExcluding(excluded, msg, false);
        return;
    }
    const int instance = entity->CurrentInstance();
    for (int i = 0; i < std::min(numClients, MAX_CLIENTS); i++) {
        // The instance is compared per client, so the excluded client and everyone in another
        // instance are passed over.
        if (i == excluded || entities[i] == nullptr || entities[i]->CurrentInstance() != instance) continue;
        networkSystem->ServerSendReliableMessage(i, msg, true);
    }
    if (instance == 0) {
        networkSystem->ServerSendReliableMessage(MAX_CLIENTS, msg, true);
        // Viewers get the message along with the number left out. A receiver following that client
        // then skips it in DecideRelayPrefix, and a relay still forwards it.
        networkSystem->RepeaterRelayReliableMessage(excluded, msg, false, -1);
    }
}
