// The message box and the download progress box in the message GUI: filling it for a kind,
// running the engine modally until a button answers, and the commands the GUI sends back.
#include "framework/session/SessionLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "sound/SoundSystem.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

hxCommon* Common() { return hxLib::commonService; }
const char* Localized(const char* key) { return Common()->GetLocalizedString(key); }
// Lets null texts from callers pass into strings and printing as empty ones.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

constexpr int MENU_SOUND_WORLD = 2;
// In milliseconds. Before this much time has passed, the average rate rests on too little data to
// be worth showing.
constexpr int RATE_SHOWN_AFTER_MS = 2000;

// Bytes in B, KB, MB or GB with two decimals.
hxStr SizeText(int bytes) {
    hxStr text;
    text.FormatInBestUnit("%.2f", float(bytes), 0);
    return text;
}

hxStr RateText(float bytesPerSecond) {
    hxStr text;
    text.FormatInBestUnit("%.1f", bytesPerSecond, 1);
    return text;
}

void CommonModalFrame(bool executeCommands, bool runNetwork) {
    hxLib::commonService->LoadingFrame(executeCommands, runNetwork);
}

}  // namespace

// Both modal loops below run the engine through this pointer, so another frame function can be put
// in its place. By default it runs the common loading frame.
void (*hxSessionLocal::modalFrame)(bool, bool) = CommonModalFrame;

const char* hxSessionLocal::MessageBox(int kind, const char* message, const char* title, bool wait,
                                       const char* fireFirst, const char* fireSecond, bool network) {
    // Comes first because Localized goes through Common.
    if (Common() == nullptr) return nullptr;
    Common()->DeveloperPrintf("MessageBox: %s - %s\n", OrEmpty(title), OrEmpty(message));
    // The console says what the box says: a dedicated program shows no box, and a refused or
    // unseen one would leave its text unread.
    if (title != nullptr && title[0] != '\0') Common()->Printf("%s: ", Localized(title));
    Common()->Printf("%s\n", Localized(OrEmpty(message)));
    // Tested only after the text is printed. From here on the message GUI is used without further
    // checks.
    if (!MessageBoxAllowed()) return nullptr;

    // Callers name most titles and messages by their language keys; the GUI shows state text
    // as it stands, so the keys are looked up here.
    guiMsg->SetStateText("title", Localized(OrEmpty(title)));
    guiMsg->SetStateText("message", Localized(OrEmpty(message)));
    // The two frames exclude each other: a wait box shows its own, every other kind the message
    // frame.
    guiMsg->SetStateText("visible_msgbox", kind == MSGBOX_WAIT ? "0" : "1");
    guiMsg->SetStateText("visible_waitbox", kind == MSGBOX_WAIT ? "1" : "0");
    // One GUI serves every kind, so the controls left from the previous box are hidden before the
    // switch shows those this kind needs.
    for (const char* key : {"visible_entry", "visible_left", "visible_right", "visible_mid"})
        guiMsg->SetStateText(key, "0");
    guiMsg->SetStateText("str_entry", "");

    // Shared by the two-button kinds and the prompt. The focus goes to the left button, whose
    // answer has index 0.
    auto pair = [this](const char* left, const char* right) {
        guiMsg->SetStateText("visible_left", "1");
        guiMsg->SetStateText("visible_right", "1");
        guiMsg->SetStateText("left", Localized(left));
        guiMsg->SetStateText("right", Localized(right));
        guiMsg->ForwardNamedEvent("msgbox_FocusLeft");
    };
    switch (kind) {
        case MSGBOX_SINGLE_A:
        case MSGBOX_SINGLE_B:
            guiMsg->SetStateText("visible_mid", "1");
            guiMsg->SetStateText("mid", Localized(kind == MSGBOX_SINGLE_A ? "#str_104339" : "#str_104340"));
            guiMsg->ForwardNamedEvent("msgbox_FocusMid");
            break;
        case MSGBOX_PAIR_A: pair("#str_104339", "#str_104340"); break;
        case MSGBOX_PAIR_B: pair("#str_104341", "#str_104342"); break;
        case MSGBOX_PROMPT:
            guiMsg->SetStateText("visible_entry", "1");
            pair("#str_104339", "#str_104340");
            guiMsg->ForwardNamedEvent("Prompt");
            break;
        case MSGBOX_NOBUTTON: guiMsg->SetStateText("mid", ""); break;
        case MSGBOX_WAIT: break;
        default: Common()->Printf("hxSessionLocal::MessageBox: unknown msg box type\n"); break;
    }

    // Copied, so the caller's texts need not outlive this call when it does not wait.
    msgFireBack[0] = OrEmpty(fireFirst);
    msgFireBack[1] = OrEmpty(fireSecond);
    // Remembered so that HandleMsgCommands can hand control back to this GUI when the box closes.
    guiMsgRestore = guiActive;
    guiActive = guiMsg;
    guiMsg->PlaceCursor(325.0f, 290.0f);
    guiActive->SetActivated(true, comFrameTime);
    msgRunning = true;
    msgRetIndex = -1;
    // Without waiting, null only means that the box is open. A button pressed later still runs its
    // text from HandleMsgCommands.
    if (!wait) return nullptr;

    // Buttons are ignored for the first frame, so input that was already on its way when the box
    // opened cannot answer it.
    msgIgnoreButtons = true;
    modalFrame(true, network);
    msgIgnoreButtons = false;
    while (msgRunning) modalFrame(true, network);

    // Still -1 when the box was closed by "stop" instead of by a button.
    if (msgRetIndex < 0) return nullptr;
    if (kind == MSGBOX_PROMPT) {
        if (msgRetIndex != 0) return nullptr;
        // The typed text is moved into msgFireBack to give the returned pointer a stable home. It
        // holds until the next box overwrites it. The right button, index 1, gives null.
        msgFireBack[0] = guiMsg->StateText("str_entry");
        return msgFireBack[0].Text();
    }
    return msgFireBack[msgRetIndex].Text();
}

void hxSessionLocal::HandleMsgCommands(const char* command) {
    const hxCmdArgs args(OrEmpty(command), true);
    for (int i = 0; i < args.Argc(); i++) {
        // Checks the whole command, not the token, so "stop" has to stand alone. It comes ahead of
        // the first-frame test, which lets CloseMessageBox work even then.
        if (hxStr::CompareNoCase(command, "stop") == 0) {
            guiActive = guiMsgRestore;
            guiMsgRestore = nullptr;
            msgRunning = false;
            msgRetIndex = -1;
        }
        if (msgIgnoreButtons) {
            Common()->DeveloperPrintf("MessageBox HandleMsgCommands 1st frame ignore\n");
            return;
        }
        const char* token = args.Argv(i);
        // The single middle button and the left one share answer 0, so a box with one button uses
        // the first fire text.
        const bool first = hxStr::CompareNoCase(token, "mid") == 0 || hxStr::CompareNoCase(token, "left") == 0;
        if (first || hxStr::CompareNoCase(token, "right") == 0) {
            const int index = first ? 0 : 1;
            // The box is fully closed before its text is dispatched. Were it done afterwards, a
            // command that opens another box would have that box closed again at once.
            guiActive = guiMsgRestore;
            msgRetIndex = index;
            msgRunning = false;
            guiMsgRestore = nullptr;
            // A copy: the command may open the next box, which overwrites the texts.
            const hxStr fire(msgFireBack[index]);
            DispatchCommand(guiActive, fire.Text(), true);
        } else if (hxStr::CompareNoCase(token, "play") == 0 && i + 1 < args.Argc()) {
            int channel = 1;
            const char* sound = args.Argv(++i);
            if (std::strlen(sound) == 1) {
                // A sound argument of one character is a channel number, and the sound's name
                // comes after it.
                channel = std::atoi(sound);
                sound = args.Argv(++i);
            }
            if (soundSystem != nullptr) soundSystem->PlayLocalSound(MENU_SOUND_WORLD, sound, channel);
        }
    }
}

void hxSessionLocal::CloseMessageBox() {
    // Does nothing unless the message GUI is the active one, so it may be called when no box is
    // open.
    if (guiActive != nullptr && guiActive == guiMsg) HandleMsgCommands("stop");
}

void hxSessionLocal::DownloadProgressBox(hxBackgroundDownload* download, const char* title, int progressFrom,
                                         int progressTo) {
    // Start of the clock for the average rate and the time left, both taken over the whole
    // download.
    const int t0 = msSource();
    if (download == nullptr || !MessageBoxAllowed()) return;

    guiMsg->SetStateText("visible_msgbox", "1");
    guiMsg->SetStateText("visible_waitbox", "0");
    guiMsg->SetStateText("visible_entry", "0");
    guiMsg->SetStateText("mid", "Cancel");
    guiMsg->SetStateText("visible_mid", "1");
    guiMsg->SetStateText("visible_left", "0");
    guiMsg->SetStateText("visible_right", "0");
    guiMsg->SetStateText("title", OrEmpty(title));
    guiMsg->SetStateText("message", "Connecting..");
    guiMsgRestore = guiActive;
    guiActive = guiMsg;
    // Here the flag means "not cancelled": the middle button clears it through HandleMsgCommands,
    // and the loop checks it each frame.
    msgRunning = true;

    int shownTotal = 0;
    int shownReceived = 0;
    for (;;) {
        modalFrame(true, false);
        // The only way out of the loop. A cancelled download is waited for as well, because the
        // other side may still be using the object.
        if (download->completed.load()) {
            guiActive = guiMsgRestore;
            guiMsgRestore = nullptr;
            return;
        }
        const int total = download->total;
        const int received = download->received;
        // The texts are rebuilt only when a byte count has changed, not on every frame.
        if (total != shownTotal || received != shownReceived) {
            shownTotal = total;
            shownReceived = received;
            const int elapsed = msSource() - t0;
            const hxStr now = SizeText(received);
            // Bytes times 1000 over milliseconds gives bytes per second: 3,000,000 bytes in 6,000
            // ms make 500,000.
            const hxStr rate = elapsed > RATE_SHOWN_AFTER_MS ? RateText(float(received) * 1000.0f / float(elapsed))
                                                              : hxStr("-- KB/s");
            hxStr text;
            if (total != 0) {
                const hxStr totalText = SizeText(total);
                // Besides holding the estimate back at first, this keeps the division below away
                // from zero received bytes.
                if (elapsed < RATE_SHOWN_AFTER_MS || received <= 0) {
                    text = SessionFormat("%s / %s", now.Text(), totalText.Text());
                } else {
                    // Assumes that the rest arrives at the average speed so far. With 10 of 40 MB
                    // after 20,000 ms, (4 - 1) * 20,000 * 0.001 gives 60 seconds.
                    const double seconds = (double(total) / double(received) - 1.0) * double(elapsed) * 0.001;
                    // Capped at 99:59:59 before the conversion, since a very slow start could give
                    // a number too large for an int.
                    const int remaining = int(std::min(seconds, 359999.0));
                    // 45 shows as "45 sec", 3725 as "1:02:05".
                    const hxStr left = remaining < 60 ? SessionFormat("%d sec", remaining)
                                                      : SessionFormat("%d:%02d:%02d", remaining / 3600,
                                                                      remaining / 60 % 60, remaining % 60);
                    text = SessionFormat("%s / %s ( %s - %s )", now.Text(), totalText.Text(), rate.Text(), left.Text());
                }
                // In 64 bits: the product of a large download and the range overflows 32.
                const int64_t progress = int64_t(progressFrom) +
                                         int64_t(progressTo - progressFrom) * int64_t(received) / int64_t(total);
                // Maps the download onto the caller's part of the bar: with a range of 50 to 100,
                // half the bytes give 75.
                guiMsg->SetStateText("progress", SessionFormat("%d", int(progress)).Text());
            } else {
                // A total of 0 means the size is not known, so there is neither a time left nor a
                // position on the bar.
                text = elapsed >= RATE_SHOWN_AFTER_MS ? SessionFormat("%s - %s", now.Text(), rate.Text()) : now;
                guiMsg->SetStateText("progress", "0");
            }
            guiMsg->SetStateText("message", text.Text());
        }
        // The button has already restored the old GUI and cleared the flag. The download is told
        // to abort, and the box is put back without its button until the download reports
        // completion.
        if (!msgRunning) {
            download->status.store(DL_ABORTING);
            guiMsg->SetStateText("title", "Aborting..");
            guiMsg->SetStateText("visible_mid", "0");
            guiMsgRestore = guiActive;
            guiActive = guiMsg;
            // Set again so that this branch does not run anew on each frame of the wait.
            msgRunning = true;
        }
    }
}
