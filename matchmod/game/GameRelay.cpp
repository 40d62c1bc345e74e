// Relay viewers on the game side: the relay state, the viewer table beside the engine's, who may
// watch, what a new viewer is sent, and what a viewer may send.
#include "baselib/msg/BitMsg.h"
#include "baselib/text/ConstantTime.h"
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/async/AddressBanKey.h"
#include "framework/async/NetworkSystem.h"
#include "matchmod/game/AdmissionReports.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/game/GameReliable.h"
#include "matchmod/game/GameSnapshot.h"
#include "matchmod/game/Pvs.h"
#include "matchmod/player/Player.h"
#include "matchmod/PrintableText.h"
#include "renderer/world/RenderWorld.h"
#include "sys/PrintLimit.h"

#include <algorithm>
#include <cstring>

namespace {

// A viewer may send connect after connect as fast as it likes: refusals for a wrong password show
// a few lines a window, and an empty password setting is told once a window, not once a connect.
constexpr int VIEWER_PASSWORD_REPORT_BURST = 8;
// Both limits share this window. The burst of 8 applies to password and ban refusals, while the
// setting report is allowed one line a window.
constexpr int VIEWER_REPORT_WINDOW_MS = 10000;
hxPrintLimit viewerPasswordReports(VIEWER_PASSWORD_REPORT_BURST, VIEWER_REPORT_WINDOW_MS);
hxPrintLimit viewerSettingReports(1, VIEWER_REPORT_WINDOW_MS);
// Bans have a limiter of their own, so a flood of banned viewers cannot use up the lines meant for
// wrong passwords.
hxPrintLimit viewerBannedReports(VIEWER_PASSWORD_REPORT_BURST, VIEWER_REPORT_WINDOW_MS);

constexpr int CHAT_TEXT = 128;

// The buffer is optional, but a caller that gives one must provide at least 1024 bytes: the copy
// is bounded by that number, not by the buffer's real size.
void SetReason(char* reason, const char* key) {
    if (reason != nullptr) hxStr::Copynz(reason, key, 1024);
}

// Takes out every copy of the key, walking down from the end so that a removal cannot move an
// entry that is still to be looked at.
void RemoveKey(hxList<int>& keys, int key) {
    for (int i = keys.Num() - 1; i >= 0; i--) {
        if (keys[i] == key) keys.RemoveIndex(i);
    }
}

// A negative setting and a missing cvar system both count as 0, which RepeaterAllowClient takes as
// no viewers at all.
int MaxViewersSetting() { return cvarSystem != nullptr ? std::max(cvarSystem->GetCVarInteger("ri_maxViewers"), 0) : 0; }

}  // namespace

// Keeps one snapshot state per viewer record. Shrinking from 8 to 4 clears states 4 to 7 and drops
// them; growing back leaves four null pointers, which the second loop fills. States that remain
// are held by pointer, so they do not move when the vector does.
void hxGameSnapshots::ResizeViewers(int count) {
    count = std::max(count, 0);
    // Clearing has to come before the resize, which destroys the states past the new end.
    for (size_t i = size_t(count); i < viewers.size(); i++) {
        if (viewers[i] != nullptr) ClearAll(*viewers[i]);
    }
    viewers.resize(size_t(count));
    for (auto& viewer : viewers) {
        if (viewer == nullptr) viewer = std::make_unique<hxClientSnapshotState>();
    }
    viewerIsRepeater.resize(size_t(count), false);
}

// The flags are set first because both steps below read isRepeater. Leaving the relay state asks
// for a table of 0, which empties it even with viewers connected.
void hxGameLocal::SetRepeaterState(bool repeater, bool repeaterClient) {
    isRepeater = repeater;
    isRepeaterClient = repeaterClient;
    if (net_serverDownload.IntegerValue() == 3 && networkSystem != nullptr) {
        networkSystem->SetDownloadServerActive(isServer || isRepeater);
    }
    ResizeViewerTable(isRepeater ? MaxViewersSetting() : 0);
}

// Callers may ask for the same size again and again: an unchanged count returns at once. With 16
// records and viewer 12 connected, a change to 8 is refused and the table stays at 16. A count of
// 0 skips that check and drops everybody.
void hxGameLocal::ResizeViewerTable(int count) {
    count = std::max(count, 0);
    if (count == int(viewerRecords.size())) return;
    if (count > 0) {
        for (int i = count; i < int(viewerRecords.size()); i++) {
            if (viewerRecords[size_t(i)].connected) {
                Error("Too many active viewers for ri_maxViewers change");
                return;
            }
        }
    }
    // The records and the snapshot states are indexed by the same viewer number, so the two must
    // be resized together.
    viewerRecords.resize(size_t(count));
    gameSnapshots.ResizeViewers(count);
    if (count == 0) {
        numViewers = 0;
    } else {
        // numViewers is one past the highest connected number, not a head count, so it may not
        // exceed the table.
        numViewers = std::min(numViewers, count);
    }
    UpdateRepeaterInfo(true);
}

// The pointer leads into the vector and holds only until the next resize of the viewer table; a
// number outside the table gives null.
const hxGameLocal::hxViewerRecord* hxGameLocal::ViewerRecord(int viewerNum) const {
    return viewerNum >= 0 && viewerNum < int(viewerRecords.size()) ? &viewerRecords[size_t(viewerNum)] : nullptr;
}

// Returns 0 to admit, 1 for a password that does not match, 2 when a setting, the match's state or
// the slot count stands in the way, and 3 for a ban. The key lists filled here are matched to a
// viewer number later, in RepeaterViewerConnect.
int hxGameLocal::RepeaterAllowClient(int viewerKey, int viewersInUse, const char* address, const char* guid,
                                     bool repeater, const char* password, const char* privatePassword, char* reason) {
    // Emptied first, so an admitted viewer does not leave an older text in the caller's buffer.
    SetReason(reason, "");
    guid = guid != nullptr ? guid : "";
    address = address != nullptr ? address : "";
    password = password != nullptr ? password : "";
    privatePassword = privatePassword != nullptr ? privatePassword : "";

    // A ban given on another server of this save path holds here too.
    EnsureBanListLoaded();
    MergeBanListFile();
    char addressKey[12];
    const bool guidBanned = guid[0] != '\0' && IsGuidBanned(guid);
    // The address key is formed only when the guid is not banned. The report below prints
    // addressKey only in that case, when it has been filled.
    if (guidBanned || (FormatAddressBanKey(address, addressKey) && IsGuidBanned(addressKey))) {
        SetReason(reason, "#str_107239");
        ReportWrongPassword(*this, viewerBannedReports, "%d more banned viewers not shown\n",
                            "Rejecting viewer %s from IP %s: banned\n", guidBanned ? guid : addressKey, address);
        return 3;
    }
    if (serverInfo.GetInt("si_pure") != 0 && !multiplayerGame.ranAFrame) {
        SetReason(reason, "#str_107139");
        return 2;
    }
    const int maxViewers = MaxViewersSetting();
    if (maxViewers == 0 || viewersInUse >= maxViewers) {
        SetReason(reason, "#str_123000");
        return 2;
    }
    // A viewer may connect again with the same key. Taking it off both lists keeps it from being
    // counted twice, and an earlier private or relay standing must be earned anew.
    RemoveKey(privateViewerKeys, viewerKey);
    RemoveKey(repeaterViewerKeys, viewerKey);

    const int privateSlots = ri_privateViewers.IntegerValue();
    const char* privateExpected = g_privateViewerPassword.StringValue();
    // Private slots without a password refuse everyone who gets this far, relays and public
    // viewers included, until the setting is put right.
    if (privateSlots > 0 && privateExpected[0] == '\0') {
        ReportEmptyPasswordSetting(*this, viewerSettingReports,
                                   "hxGameLocal::RepeaterAllowClient() - ri_privateViewers > 0 with no g_privateViewerPassword",
                                   "say ri_privateViewers is set but g_privateViewerPassword is empty\n");
        SetReason(reason, "#str_107142");
        return 2;
    }

    // A viewer is taken for a relay only with the relay password: anybody may say they are one,
    // and a relay skips the public slots and the pure checks.
    const char* repeaterExpected = g_repeaterPassword.StringValue();
    // With no relay password set the claim is ignored, and the connection is judged below like
    // that of an ordinary viewer.
    if (repeater && repeaterExpected[0] != '\0') {
        // A claimed relay with the wrong password is refused outright rather than let in as a
        // viewer.
        if (!ConstantTimeEquals(privatePassword, repeaterExpected)) {
            SetReason(reason, "#str_107143");
            ReportWrongPassword(*this, viewerPasswordReports, "%d more viewers with an invalid password not shown\n",
                                "Rejecting viewer %s from IP %s: invalid password for repeater\n", guid, address);
            return 1;
        }
        // A relay's key goes on both lists, so it counts as private as well. RepeaterViewerDrop
        // relies on this pairing.
        privateViewerKeys.Append(viewerKey);
        repeaterViewerKeys.Append(viewerKey);
    } else {
        // A private password that does not match is no refusal here: the viewer simply competes
        // for a public slot.
        if (privateExpected[0] != '\0' && ConstantTimeEquals(privatePassword, privateExpected)) {
            privateViewerKeys.Append(viewerKey);
        } else {
            // With 16 slots, 4 of them private, 12 are public. At 14 viewers and 2 private keys,
            // 14 - 2 = 12 fills them and the newcomer is refused; with 3 private keys, 11 are
            // taken and it gets in. The cap makes private viewers beyond the fourth count as
            // public.
            const int privateInUse = std::min(std::max(privateViewerKeys.Num(), 0), privateSlots);
            if (viewersInUse - privateInUse >= maxViewers - privateSlots) {
                SetReason(reason, "#str_107141");
                return 2;
            }
        }
    }

    // This password is asked on top of the others: a private viewer or a relay has to give it too.
    if (!ri_useViewerPass.BoolValue()) return 0;
    const char* expected = g_viewerPassword.StringValue();
    // An empty setting refuses everyone instead of comparing, since otherwise an empty password
    // would match it.
    if (expected[0] == '\0') {
        ReportEmptyPasswordSetting(*this, viewerSettingReports, "ri_useViewerPass is set but g_viewerPassword is empty",
                                   "say ri_useViewerPass is set but g_viewerPassword is empty\n");
        SetReason(reason, "#str_107142");
        return 2;
    }
    if (ConstantTimeEquals(password, expected)) return 0;
    SetReason(reason, "#str_107143");
    ReportWrongPassword(*this, viewerPasswordReports, "%d more viewers with an invalid password not shown\n",
                        "Rejecting viewer %s from IP %s: invalid password\n", guid, address);
    return 1;
}

void hxGameLocal::UpdateViewerCounts() {
    int connected = 0;
    for (const hxViewerRecord& record : viewerRecords) connected += record.connected;
    if (cvarSystem != nullptr) {
        cvarSystem->SetCVarInteger("ri_numViewers", connected);
        // The number comes from the key list, not from the records. With 4 private slots and 5
        // keys it shows 4; the inner max keeps the upper bound from falling below the lower one,
        // which std::clamp requires.
        cvarSystem->SetCVarInteger("ri_numPrivateViewers",
                                   std::clamp(privateViewerKeys.Num(), 0, std::max(ri_privateViewers.IntegerValue(), 0)));
    }
    UpdateRepeaterInfo(true);
}

// Expects RepeaterAllowClient to have listed the key already, and the network system to be able to
// find this viewer by it; otherwise the viewer ends up neither private nor relay.
void hxGameLocal::RepeaterViewerConnect(int viewerNum) {
    // Picks up a changed ri_maxViewers before the number is checked against the table.
    ResizeViewerTable(MaxViewersSetting());
    if (viewerNum < 0 || viewerNum >= int(viewerRecords.size())) return;
    hxViewerRecord& record = viewerRecords[size_t(viewerNum)];
    // A fresh record, so that nothing of the number's last holder, such as its chat budget or the
    // client it followed, carries over.
    record = hxViewerRecord{};
    record.connected = true;
    // Sequences start again; bases of an earlier viewer in this number would be wrong ones.
    if (hxClientSnapshotState* slot = gameSnapshots.Viewer(viewerNum)) gameSnapshots.ClearAll(*slot);
    numViewers = std::max(numViewers, viewerNum + 1);

    // Marks from the key lists; keys of viewers gone are forgotten, a second key of this one too.
    auto mark = [&](hxList<int>& keys, bool& flag) {
        bool found = false;
        // Say viewer 3 has key 7 and the list is 7, 9, 7. The last 7 is kept and sets found, 9
        // stays as long as its viewer can still be found, and the first 7 is removed as a
        // duplicate.
        for (int i = keys.Num() - 1; i >= 0; i--) {
            const int viewer = networkSystem != nullptr ? networkSystem->RepeaterFindViewerByKey(keys[i]) : -1;
            if (viewer < 0) {
                keys.RemoveIndex(i);
            } else if (viewer == viewerNum) {
                if (found) keys.RemoveIndex(i);
                found = true;
            }
        }
        flag = found;
    };
    mark(privateViewerKeys, record.isPrivate);
    mark(repeaterViewerKeys, record.isRepeater);
    // The snapshot side keeps its own copy of the mark, so both must be written whenever it
    // changes.
    gameSnapshots.SetViewerIsRepeater(viewerNum, record.isRepeater);
    Printf("viewer %d connected%s.\n", viewerNum, record.isRepeater ? " (repeater)" : "");
    UpdateViewerCounts();
}

// viewPoints is indexed by viewer number and must have an entry for each record the table holds
// after the resize below.
void hxGameLocal::UpdateViewerViews(const hxPlayerViewPoint* viewPoints) {
    ResizeViewerTable(MaxViewersSetting());
    if (viewPoints == nullptr) return;
    for (size_t i = 0; i < viewerRecords.size(); i++) {
        hxViewerRecord& record = viewerRecords[i];
        // A relay behind this one sees everything: it has no view of its own.
        if (!record.connected || !record.inGame || record.isRepeater) continue;
        const int followed = viewPoints[i].followedClient;
        // Anything outside the client slots becomes -1, so later code can index entities after a
        // test for zero or more.
        record.followedClient = followed >= 0 && followed < MAX_CLIENTS ? followed : -1;
        record.viewOrigin = viewPoints[i].origin;
        // The viewer looks through the eyes of the player it follows, wherever it said it was.
        if (record.followedClient >= 0 && entities[record.followedClient] != nullptr &&
            entities[record.followedClient]->IsType(hxPlayer::Type)) {
            hxMat3 axis;
            static_cast<hxPlayer*>(entities[record.followedClient])->EyePositionAndAxis(record.viewOrigin, axis);
        }
        // Taken last, because following a player may just have replaced the origin.
        record.viewArea = gamePVS.PointArea(record.viewOrigin);
    }
}

// Until this is called, UpdateViewerViews skips the viewer, and messages meant for a single client
// are not passed to it.
void hxGameLocal::RepeaterViewerEnter(int viewerNum) {
    if (viewerNum >= 0 && viewerNum < int(viewerRecords.size())) viewerRecords[size_t(viewerNum)].inGame = true;
}

// Also frees the snapshot slot and the keys. The record is reset before the recount, so the viewer
// leaving is no longer counted.
void hxGameLocal::RepeaterViewerDrop(int viewerNum) {
    if (viewerNum < 0 || viewerNum >= int(viewerRecords.size())) return;
    if (hxClientSnapshotState* slot = gameSnapshots.Viewer(viewerNum)) {
        gameSnapshots.FreeSlot(*slot);
        // What was queued for the viewer gone would otherwise wait for the next in its slot.
        slot->unreliableMessages.Init(0);
    }
    viewerRecords[size_t(viewerNum)] = hxViewerRecord{};
    gameSnapshots.SetViewerIsRepeater(viewerNum, false);
    if (viewerNum < viewerInUse.Num()) viewerInUse[viewerNum] = false;
    // Searches down for the highest viewer left: with 0, 2 and 5 connected, dropping 5 gives 3. No
    // viewers leaves 0.
    numViewers = 0;
    for (int i = int(viewerRecords.size()) - 1; i >= 0; i--) {
        if (viewerRecords[size_t(i)].connected) {
            numViewers = i + 1;
            break;
        }
    }
    for (int i = privateViewerKeys.Num() - 1; i >= 0; i--) {
        const int key = privateViewerKeys[i];
        const int viewer = networkSystem != nullptr ? networkSystem->RepeaterFindViewerByKey(key) : -1;
        // The key goes whether the network system has already forgotten the viewer or still finds
        // it under this number. Keys of other viewers that are gone are swept up as well.
        if (viewer < 0 || viewer == viewerNum) {
            privateViewerKeys.RemoveIndex(i);
            RemoveKey(repeaterViewerKeys, key);
        }
    }
    UpdateViewerCounts();
}

void hxGameLocal::RepeaterSendInitialMessages(int viewerNum) {
    if (networkSystem == nullptr) return;
    // Slot messages go first: reading one makes the receiver spawn that player, which later
    // messages may refer to.
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (entities[i] == nullptr) continue;
        // Enough for a slot message, whose reader takes 8 + 8 + 32 bits, or 6 bytes.
        uint8_t buffer[16];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        WriteClientSlotMessage(out, i);
        networkSystem->RepeaterSendReliableMessage(viewerNum, out, false, -1);
    }
    static uint8_t portalBuffer[16384];
    hxBitMsg out;
    out.Init(portalBuffer, sizeof(portalBuffer));
    WriteAllPortalsMessage(out, 8);
    networkSystem->RepeaterSendReliableMessage(viewerNum, out, false, -1);

    // The match's own state follows; the client number matches no client.
    multiplayerGame.SendInitialMessages(RepeaterSenderToViewer(viewerNum), NO_ENTITY_NUM);
}

// Chat is the only message with an effect here. The other listed ids are dropped without a word,
// and an unlisted id gives a warning.
void hxGameLocal::RepeaterProcessViewerReliableMessage(int viewerNum, const hxBitMsg* constMsg) {
    if (constMsg == nullptr || viewerNum < 0 || viewerNum >= int(viewerRecords.size())) return;
    hxBitMsg& msg = const_cast<hxBitMsg&>(*constMsg);
    const int id = msg.ReadBits(8);
    switch (id) {
        case GAMEMSG_CHAT_LINE:
        case GAMEMSG_TEAM_CHAT_LINE: {
            if (g_noTVChat.BoolValue()) break;
            char text[CHAT_TEXT];
            msg.ReadString(nullptr, 0);   // the name it gives: the viewer's own user info names it
            msg.ReadString(text, sizeof(text));
            msg.ReadString(nullptr, 0);
            auto send = [&](int to, const char* name, const char* line) {
                // Large enough for any line sent from here: name and text hold at most 159 and 143
                // characters.
                static uint8_t buffer[1024];
                hxBitMsg out;
                out.Init(buffer, sizeof(buffer));
                // WriteChatMessage writes GAMEMSG_CHAT_LINE whichever id came in, so a viewer's
                // team chat goes out as an ordinary line.
                WriteChatMessage(out, name, line, "");
                if (networkSystem != nullptr) networkSystem->RepeaterSendReliableMessage(to, out, false, -1);
            };
            hxChatBudget& budget = viewerRecords[size_t(viewerNum)].chatBudget;
            // Over the budget the line is dropped. The notice goes to the sender alone, and only
            // when the budget says one is due.
            if (!budget.Take(gameTime)) {
                if (budget.TakeRefusalNotice()) send(viewerNum, "server", hxMultiplayerGame::CHAT_LIMIT_NOTICE);
                break;
            }
            const char* name =
                viewerNum < viewerUserInfo.Num() ? viewerUserInfo[viewerNum].GetString("ui_name", "viewer") : "viewer";
            // Viewers talk among themselves: the players never hear them.
            char taggedName[CHAT_TEXT + 32];
            // Room for the five-character prefix and all 127 characters the text can hold.
            char taggedText[CHAT_TEXT + 16];
            hxStr::snPrintf(taggedName, sizeof(taggedName), "^0%s^c777 (viewer)", name);
            hxStr::snPrintf(taggedText, sizeof(taggedText), "^c777%s", StripControlCharacters(text).Text());
            send(-1, taggedName, taggedText);
            break;
        }
        case 5: case 6: case 9: case 10: case 15: case 18: case 22: case 26: case 27: case 28: case 30:
        case 32: case 33: case 34: case 35: case 36:
            break;
        default:
            Warning("Unknown client->server reliable message: %d", id);
            break;
    }
}
