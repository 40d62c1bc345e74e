// The network demo file: header check, message records, the user-command stream and the side
// file that is appended to the demo when the recording stops.
#include "framework/async/Demo.h"

#include "baselib/Lib.h"
#include "baselib/containers/Dict.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/FileSystemLocal.h"
#include "framework/GameBinding.h"
#include "framework/files/PathValidator.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "matchmod/Game.h"

#include <cstdio>
#include <cstring>
#include <vector>

hxDemo netDemo;

namespace {

hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }

// Read at each use: the protocol word may change once the paks are known.
int ProtocolMajor() { return int(ASYNC_PROTOCOL_VERSION >> 16); }
// The low 16 bits of the word; 0x00020005 reads as protocol 2.5.
int ProtocolMinor() { return int(ASYNC_PROTOCOL_VERSION & 0xFFFF); }

hxCVar demo_debug("demo_debug", "0", CVF_SYSTEM | CVF_BOOL | CVF_NOT_CHEAT, "debug demo replay system");
hxCVar demo_enforceFS("demo_enforceFS", "1", CVF_SYSTEM | CVF_INTEGER | CVF_ARCHIVE,
                      "enforce filesystem pureness before playing back a demo. 1: enfore assets pak, let game pak be "
                      "different 2: enforce all ( assets and game paks )");

bool DemoDebug() { return demo_debug.BoolValue(); }

// "%.2f" of the size divided by 1024 for each threshold it passes, and its unit.
hxStr FormatSize(int bytes) {
    static const char* units[] = {"B", "KB", "MB", "GB"};
    double value = bytes;
    int unit = 0;
    // The comparison is strict: 1024 bytes print as "1024.00 B" and 1536 as "1.50 KB". The
    // threshold is a double, so multiplying it past the int range cannot overflow.
    for (double threshold = 1024.0; unit < 3 && bytes > threshold; threshold *= 1024.0) {
        value /= 1024.0;
        unit++;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %s", value, units[unit]);
    return hxStr(text);
}

// With no buffer to fill, the call serves as an existence test. A length of 0 passes, so an empty
// file still counts as taken.
bool FileExists(const char* path) { return Files()->ReadFile(path, nullptr, nullptr) >= 0; }

// What a recording left behind once it ends. The file completion is listed again, so the new
// demo is offered. The game-code pak checksums the recording collected are forgotten, but not
// while a server or relay of this program serves: its pure lists and server information carry
// them, and without them every client joining before the next map would be refused.
void ForgetRecording() {
    cmdSystemLocal.ClearRecordedCommands();
    if (!hxAsyncNetwork::serverActive && !asyncRepeater.IsActive()) fileSystemLocal.ResetGamePakRecords();
    if (game != nullptr) game->SetDemoState(0, false, false);
}

}  // namespace

// The result may point into a static buffer that is rewritten on each fallback call, so callers
// use it at once or copy it. With minor version 41 the fallback is ".ndmo41".
const char* hxDemo::Extension() {
    const char* extension = fileSystemLocal.DemoExtension();
    if (extension[0] != '\0') return extension;
    static char fallback[16];
    std::snprintf(fallback, sizeof(fallback), ".ndmo%d", ProtocolMinor());
    return fallback;
}

// Picks a path that no existing file uses, so a recording does not overwrite an older demo. A free
// name is used as given; a taken one gets a number, and an empty result means every slot is taken.
hxStr hxDemo::RecordingName(const char* name) {
    hxStr base = "demos/demo";
    if (name != nullptr && name[0] != '\0') {
        hxStr wanted = hxStr("demos/") + name;
        wanted.ReplaceExtension(Extension());
        if (!FileExists(wanted.Text())) return wanted;
        base = wanted;
        // The extension comes off so that the number lands before it: a taken "match" becomes
        // "demos/match000" plus the extension, then "demos/match001".
        base.RemoveExtension();
    }
    for (int i = 0; i < DEMO_FILE_SLOTS; i++) {
        char numbered[1024];
        std::snprintf(numbered, sizeof(numbered), "%s%03d%s", base.Text(), i, Extension());
        if (!FileExists(numbered)) return hxStr(numbered);
    }
    return hxStr();
}

// Returns the object to idle. The file pointers are dropped without being closed, so CloseFiles
// must run first whenever a file is open.
void hxDemo::Reset() {
    demoState = 0;
    // The state is mirrored in hxAsyncNetwork; each place that changes demoState has to set both.
    hxAsyncNetwork::demoState = 0;
    file = nullptr;
    userCmdFile = nullptr;
    userCmdOffsetPosition = 0;
    userCmdOffset = 0;
    // GetUserCmd reads a gameFrame of 0 as "nothing buffered".
    bufferedUserCmd = hxUserCmd{};
    // -1 means that no message time has been read ahead; PlayMessage then takes the next one from
    // the file.
    nextMessageTime = -1;
    serverDemo = false;
    fileName.SetEmpty();
}

// Clearing the pointers makes a second call harmless. The demo state and file name stay, as Stop
// still needs them after closing.
void hxDemo::CloseFiles() {
    if (file != nullptr) Files()->CloseFile(file);
    if (userCmdFile != nullptr) Files()->CloseFile(userCmdFile);
    file = nullptr;
    userCmdFile = nullptr;
}

// =============================================================================================
// Recording
// =============================================================================================

bool hxDemo::StartRecording(const char* name, bool isServerDemo, const char* side) {
    // A running recording is finished and replaced by the new one, whereas a running playback
    // makes the request fail below.
    if (demoState == DEMO_RECORDING) Stop();
    if (demoState != 0) {
        Common()->DeveloperWarning("demo system is currently busy. can't start recording");
        return false;
    }
    // The name may come from a remote console: it stays under demos/.
    if (name != nullptr && !hxIsSafeRelativePath(name)) {
        Common()->DeveloperWarning("unsafe demo name '%s'", name);
        return false;
    }
    const hxStr path = RecordingName(name);
    if (path.Length() == 0) {
        Common()->Error("no demo filename slots left");
        return false;
    }
    // User commands go to a file of their own while messages are being written, for example
    // "demos/demo003.ucmd" beside demo003. Stop joins the two.
    hxStr sidePath = path;
    sidePath.ReplaceExtension(".ucmd");
    file = Files()->OpenFileWrite(path.Text(), "fs_savepath", false);
    if (file == nullptr) {
        Common()->DeveloperWarning("failed to open '%s'", path.Text());
        return false;
    }
    userCmdFile = Files()->OpenFileWrite(sidePath.Text(), "fs_savepath", false);
    if (userCmdFile == nullptr) {
        CloseFiles();
        Common()->DeveloperWarning("failed to open '%s'", sidePath.Text());
        return false;
    }
    // Set only once both files are open: Stop uses both pointers without a null test while the
    // state is DEMO_RECORDING.
    demoState = DEMO_RECORDING;
    hxAsyncNetwork::demoState = demoState;
    serverDemo = isServerDemo;
    fileName = path;
    Common()->Printf("start recording %s network demo to '%s'\n", side != nullptr ? side : isServerDemo ? "server side" : "client side",
                     path.Text());
    WriteHeader(file);
    // This byte directly follows the header, and StartPlayback reads it right after ReadHeader
    // returns. The two sides must keep the same order.
    file->WriteUnsignedChar(isServerDemo ? 1 : 0);
    return true;
}

// Writes four 32-bit words (ident, version, protocol, command offset) and then the pak state.
// ReadHeader takes them in this order, so a change here needs the same change there.
void hxDemo::WriteHeader(hxFile* demoFile) {
    demoFile->WriteInt(DEMO_IDENT);
    demoFile->WriteInt(DEMO_VERSION);
    demoFile->WriteInt(int32_t(ASYNC_PROTOCOL_VERSION));
    // Remembered so that Stop can come back and overwrite the placeholder; in a fresh file it is
    // 12, after three 4-byte words.
    userCmdOffsetPosition = demoFile->Tell();
    demoFile->WriteInt(0);   // the user-command stream's offset, filled in by Stop
    Files()->WriteDemoPakState(demoFile);
}

// A record is the time, the size and then the bytes. The time must not be 0, which PlayMessage
// takes as the end of the stream, nor -1, which it uses for "no time held".
void hxDemo::WriteMessage(int time, const void* data, int size) {
    if (demoState != DEMO_RECORDING || file == nullptr) return;
    file->WriteInt(time);
    file->WriteInt(size);
    file->Write(data, size);
}

// The record is 29 bytes: four ints, a short, three chars, three angle shorts, the impulse and the
// flags. UnpackUserCmdFields reads the same layout by fixed offsets, so order and widths must
// change together. A gameFrame of -1 is reserved as the end mark.
void hxDemo::WriteUserCmdRecord(hxFile* out, const hxUserCmd& cmd) {
    out->WriteInt(cmd.gameFrame);
    out->WriteInt(cmd.gameTime);
    out->WriteInt(cmd.realTime);
    out->WriteInt(cmd.duplicateCount);
    out->WriteShort(int16_t(cmd.buttons));
    out->WriteChar(char(cmd.forwardmove));
    out->WriteChar(char(cmd.rightmove));
    out->WriteChar(char(cmd.upmove));
    for (int16_t angle : cmd.angles) out->WriteShort(angle);
    out->WriteChar(char(cmd.impulse));
    out->WriteUnsignedChar(cmd.flags);
}

// A server demo has no user commands, so its side file holds nothing but the end mark that Stop
// writes.
void hxDemo::WriteUserCmd(const hxUserCmd& cmd) {
    if (demoState != DEMO_RECORDING || serverDemo || userCmdFile == nullptr) return;
    WriteUserCmdRecord(userCmdFile, cmd);
}

// The count goes first, then key and value strings in turn, which is the form ReadDict expects.
void hxDemo::WriteDict(hxFile* demoFile, const hxDict& dict) {
    demoFile->WriteInt(dict.Count());
    for (int i = 0; i < dict.Count(); i++) {
        const hxKeyValue* kv = dict.PairAt(i);
        demoFile->WriteString(kv->Key().Text());
        demoFile->WriteString(kv->Value().Text());
    }
}

// =============================================================================================
// Stop
// =============================================================================================

void hxDemo::EndOfStream() {
    // The hook runs with the files still open and the state unchanged. It may stop the demo
    // itself, so demoState is tested again afterwards.
    if (endOfStream != nullptr) endOfStream();
    if (demoState != 0) Stop();
}

void hxDemo::StopIfActive() {
    if (demoState != 0) Stop();
}

// Ends whatever is active. For a recording it closes both streams with their end marks, appends
// the side file to the demo, and patches the offset into the header. For a playback it closes the
// files and tells the hook. When idle it only warns.
void hxDemo::Stop() {
    if (demoState == DEMO_RECORDING) {
        // A 0 where the next message time would stand tells PlayMessage that the messages are
        // over.
        file->WriteInt(0);
        // A -1 where the next gameFrame would stand ends the command stream; ReadUserCmdRecord
        // stops on it.
        userCmdFile->WriteInt(-1);
        // Taken after the message end mark and before the append, so it is exactly where the
        // commands will begin. If the messages end at byte 5000, the header gets 5000.
        userCmdOffset = file->Tell();
        // Asked for while the handle is still open, since the path is needed to reopen the file
        // and later to remove it.
        const hxStr sidePath = userCmdFile->GetFullPath();
        Files()->CloseFile(userCmdFile);
        userCmdFile = Files()->OpenExplicitFileRead(sidePath.Text());
        const int length = userCmdFile != nullptr ? userCmdFile->Length() : 0;
        std::vector<char> bytes(size_t(length > 0 ? length : 0));
        // A failing disk loses this recording, not the match: the recording ends with the error.
        const char* failure = nullptr;
        // A side file that cannot be reopened is treated like a short read.
        if (userCmdFile == nullptr || (length > 0 && userCmdFile->Read(bytes.data(), length) != length)) {
            failure = "Short read in hxDemo::Stop ( end recording )";
        } else if (length > 0 && file->Write(bytes.data(), length) != length) {
            failure = "Short write in hxDemo::Stop ( end recording )";
        }
        if (failure != nullptr) {
            Common()->Warning("%s", failure);
            CloseFiles();
            Reset();
            ForgetRecording();
            return;
        }
        // The append left the position at the end of the file, so the placeholder is sought out,
        // overwritten with the real offset, and the position put back at the end.
        file->Seek(userCmdOffsetPosition, FS_SEEK_SET);
        file->WriteInt(userCmdOffset);
        file->Seek(0, FS_SEEK_END);
        Common()->Printf("stopped network demo recording. '%s' is %s\n", fileName.Text(),
                         FormatSize(file->Length()).Text());
        CloseFiles();
        // The side file goes only after its bytes have been written into the demo; the failure
        // path above returns before reaching this.
        Files()->RemoveOSFile(sidePath.Text());
        Reset();
        ForgetRecording();
        return;
    }
    if (demoState == DEMO_PLAYING) {
        // A time demo's report comes first, then this line.
        CloseFiles();
        // The files are closed by now, but demoState still says playing and fileName is still set.
        // The hook must not call Stop, which would enter this branch again.
        if (playbackStopped != nullptr) playbackStopped();
        Common()->Printf("stopped demo playback of '%s'\n", fileName.Text());
        Reset();
        if (game != nullptr) game->SetDemoState(0, false, false);
        return;
    }
    Common()->DeveloperWarning("network demo system is not doing anything");
}

// =============================================================================================
// Playback
// =============================================================================================

bool hxDemo::StartPlayback(const char* name, bool allowOSPath) {
    // Unlike StartRecording, this ends a playback as well as a recording before it starts.
    if (demoState != 0) {
        Common()->DeveloperWarning("stopping current demo system activity");
        Stop();
    }
    if (name == nullptr || name[0] == '\0') {
        Common()->DeveloperWarning("usage: %s <demo>", "playNetDemo");
        return false;
    }
    // A name leading out of the tree is tried only as the local operator's OS path; from a
    // remote console it names nothing.
    bool osPath = false;
    if (hxIsSafeRelativePath(name)) {
        // Tried in order: the name as typed, the same under demos/, and that with the demo
        // extension. So "match" can find the extended file in demos/, while a full relative path
        // is found at once.
        hxStr tries[3] = {name, hxStr("demos/") + name, hxStr("demos/") + name};
        tries[2].ReplaceExtension(Extension());
        for (const hxStr& path : tries) {
            Common()->DeveloperPrintf("trying %s\n", path.Text());
            file = Files()->OpenFileRead(path.Text(), true, nullptr);
            if (file != nullptr) {
                fileName = path;
                break;
            }
        }
    }
    if (file == nullptr && allowOSPath) {
        Common()->DeveloperPrintf("trying an OS path\n");
        Common()->DeveloperPrintf("trying %s\n", name);
        file = Files()->OpenExplicitFileRead(name);
        if (file != nullptr) {
            fileName = name;
            osPath = true;
        }
    }
    if (file == nullptr) {
        Common()->Printf("file not found: %s\n", name);
        return false;
    }
    // A second handle on the same file lets messages and user commands advance independently, as
    // the commands lie behind all the messages. For a demo found through the file system, the full
    // path is tried first and the search path after it.
    userCmdFile = osPath ? Files()->OpenExplicitFileRead(fileName.Text()) : nullptr;
    if (userCmdFile == nullptr && !osPath) userCmdFile = Files()->OpenExplicitFileRead(file->GetFullPath());
    if (userCmdFile == nullptr && !osPath) userCmdFile = Files()->OpenFileRead(fileName.Text(), true, nullptr);
    if (userCmdFile == nullptr) {
        // Copied because Reset empties fileName before the error is printed.
        const hxStr shown = fileName;
        CloseFiles();
        Reset();
        Common()->FatalError("failed to open a second handle on '%s'/'%s'", shown.Text(), shown.Text());
        return false;
    }
    // Runs with both handles open but demoState still 0, before any header word is read.
    if (beforeHeader != nullptr) beforeHeader();
    // Only 1 means accepted. ReadHeader also passes on other values from the pak check, so testing
    // for nonzero would not do.
    if (ReadHeader(file) != 1) {
        CloseFiles();
        Reset();
        return false;
    }
    Common()->Printf("start network demo playback from '%s'\n", fileName.Text());
    // Set after the header has been accepted, so a refused file never counts as playing.
    demoState = DEMO_PLAYING;
    hxAsyncNetwork::demoState = demoState;
    uint8_t flag = 0;
    file->ReadUnsignedChar(flag);
    serverDemo = flag != 0;
    nextMessageTime = -1;
    return true;
}

// A file cut inside its four header words says so, rather than naming a word it never held.
int hxDemo::ReadHeader(hxFile* demoFile) {
    // Gives 1 for a playable demo and 0 for a refused one, or the pak check's own result when that
    // is not 1. On success demoFile stands just past the pak state.
    int32_t ident = 0, version = 0, protocol = 0, offset = 0;
    auto cutShort = [] {
        Common()->Printf("hxDemo::ReadHeader: the file ends inside its header\n");
        return 0;
    };
    if (demoFile->ReadInt(ident) != 4) return cutShort();
    if (ident != DEMO_IDENT) {
        Common()->Printf("hxDemo::ReadHeader: expected DEMO_IDENT %d, got %d\n", DEMO_IDENT, ident);
        return 0;
    }
    if (demoFile->ReadInt(version) != 4) return cutShort();
    if (version != DEMO_VERSION) {
        Common()->Printf("hxDemo::ReadHeader: expected DEMO_VERSION %d, got %d\n", DEMO_VERSION, version);
        return 0;
    }
    if (demoFile->ReadInt(protocol) != 4 || demoFile->ReadInt(offset) != 4) return cutShort();
    userCmdOffset = offset;
    // Puts the second handle on the first user command, at the offset Stop wrote.
    if (userCmdFile != nullptr) userCmdFile->Seek(offset, FS_SEEK_SET);
    // Read before the protocol is compared, because this build's protocol word can change once the
    // paks are known. It also moves the file past the pak state.
    const int pakState = Files()->ReadDemoPakState(demoFile);
    if (pakState != 1) return pakState;
    // The unsigned cast keeps a word with its top bit set from giving a negative major: 0x80010002
    // reads as 32769.2.
    const int major = int(uint32_t(protocol) >> 16);
    const int minor = int(uint32_t(protocol) & 0xFFFF);
    if (major != ProtocolMajor()) {
        Common()->Printf("hxDemo::ReadHeader: expected protocol %d.%d, got %d.%d\n", ProtocolMajor(), ProtocolMinor(),
                         major, minor);
        return 0;
    }
    // Majors are equal by this point. A loaded game decides which minors it can play; without one,
    // only the same minor will do.
    const bool compatible =
        game != nullptr ? game->ValidateDemoProtocol(ProtocolMinor(), minor) : minor == ProtocolMinor();
    if (!compatible) {
        Common()->Printf("hxDemo::ReadHeader: incompatible demo protocol %d.%d ( this build is %d.%d )\n",
                         ProtocolMajor(), minor, ProtocolMajor(), ProtocolMinor());
        return 0;
    }
    return 1;
}

// Hands out one message per call. False with size 0 means either that nothing is due yet or that
// playback has ended, and demoState tells the caller which.
bool hxDemo::PlayMessage(int now, void* buffer, int& size, int capacity, int lookahead) {
    size = 0;
    if (demoState != DEMO_PLAYING) {
        Common()->DeveloperWarning("hxDemo::PlayMessage: called with demoState %d != DEMO_PLAYING\n", demoState);
        return false;
    }
    // The time is read once and held across calls until the message is due. Meanwhile the file
    // stands at that record's length field.
    if (nextMessageTime == -1) {
        int32_t time = 0;
        if (file->ReadInt(time) != 4 || time == 0) {
            EndOfStream();
            return false;
        }
        nextMessageTime = time;
    }
    // With lookahead 10, a message of time 1000 still waits at now 990 and is handed out from 991.
    if (nextMessageTime >= now + lookahead) return false;
    int32_t length = 0;
    // A record beyond the caller's buffer ends playback as a cut-off file does.
    if (file->ReadInt(length) != 4 || length < 0 || length > capacity) {
        if (length > capacity) Common()->Printf("demo message of %d bytes does not fit the %d-byte buffer\n", length, capacity);
        EndOfStream();
        return false;
    }
    if (file->Read(buffer, length) != length) {
        EndOfStream();
        return false;
    }
    size = length;
    // The record is used up, so the next call reads a new time.
    nextMessageTime = -1;
    return true;
}

// False covers the -1 end mark as well as a truncated record. cmd has been overwritten by then, so
// its contents count only when the result is true.
bool hxDemo::ReadUserCmdRecord(hxFile* in, hxUserCmd& cmd) {
    cmd = hxUserCmd{};
    if (in->ReadInt(cmd.gameFrame) != 4 || cmd.gameFrame == -1) return false;
    uint8_t rest[DEMO_USERCMD_RECORD_SIZE - 4];
    if (in->Read(rest, int(sizeof(rest))) != int(sizeof(rest))) return false;
    UnpackUserCmdFields(rest, cmd);
    return true;
}

// Offsets count from the byte after gameFrame, which the caller has already read. Values are put
// together from little-endian bytes, so the result does not depend on the host: 0x10 0x27 0 0
// gives 10000.
void hxDemo::UnpackUserCmdFields(const uint8_t* rest, hxUserCmd& cmd) {
    auto word = [&](int at) { return int32_t(uint32_t(rest[at]) | uint32_t(rest[at + 1]) << 8 | uint32_t(rest[at + 2]) << 16 | uint32_t(rest[at + 3]) << 24); };
    auto half = [&](int at) { return uint16_t(rest[at] | rest[at + 1] << 8); };
    cmd.gameTime = word(0);
    cmd.realTime = word(4);
    cmd.duplicateCount = word(8);
    cmd.buttons = half(12);
    cmd.forwardmove = int8_t(rest[14]);
    cmd.rightmove = int8_t(rest[15]);
    cmd.upmove = int8_t(rest[16]);
    // The angles lie at 17, 19 and 21, with the impulse next at 23. The cast restores the sign, so
    // 0xFFFF becomes -1.
    for (int i = 0; i < 3; i++) cmd.angles[i] = int16_t(half(17 + 2 * i));
    cmd.impulse = int8_t(rest[23]);
    cmd.flags = rest[24];
}

bool hxDemo::ReadUserCmd(hxUserCmd& cmd) {
    if (userCmdFile == nullptr || !ReadUserCmdRecord(userCmdFile, cmd)) {
        if (DemoDebug()) Common()->Printf("reached end of usercmd stream\n");
        return false;
    }
    return true;
}

// Finds the command for one frame in a stream that may have gaps, and only for client demos. With
// frames 10 and 13 stored, a request for 11 skips 10, buffers 13 and fails; 12 fails with 13 kept;
// 13 is then served from the buffer.
bool hxDemo::GetUserCmd(int frame, hxUserCmd& cmd) {
    if (demoState != DEMO_PLAYING || serverDemo) return false;
    if (bufferedUserCmd.gameFrame != 0) {
        if (bufferedUserCmd.gameFrame == frame) {
            cmd = bufferedUserCmd;
            bufferedUserCmd = hxUserCmd{};
            return true;
        }
        // The buffered command is for a later frame, so it stays for a later request and the
        // stream is not touched.
        if (bufferedUserCmd.gameFrame > frame) {
            if (DemoDebug()) Common()->Printf("requested ucmd %d, next in stream is %d\n", frame, bufferedUserCmd.gameFrame);
            return false;
        }
        if (DemoDebug()) Common()->Printf("requested ucmd %d, jump buffered %d\n", frame, bufferedUserCmd.gameFrame);
        // The request has moved past the buffered frame; the command is dropped and the search
        // goes on in the stream.
        bufferedUserCmd = hxUserCmd{};
    }
    hxUserCmd next;
    if (!ReadUserCmd(next)) return false;
    int skipped = 0;
    // Relies on frames being stored in rising order. Skipped commands are gone for good, so
    // requests should rise as well.
    while (next.gameFrame < frame) {
        skipped++;
        if (!ReadUserCmd(next)) return false;
    }
    if (skipped > 0 && DemoDebug())
        Common()->Printf("skipped %d ucmds from the stream, to %d in request for %d\n", skipped, next.gameFrame, frame);
    if (next.gameFrame == frame) {
        cmd = next;
        return true;
    }
    if (DemoDebug()) Common()->Printf("requested ucmd %d, next in stream is %d, buffered\n", frame, next.gameFrame);
    // Already taken from the stream, so it is kept here; otherwise the request for its own frame
    // would miss it.
    bufferedUserCmd = next;
    return false;
}

// Each pair takes at least two string lengths, so a count larger than the rest of the file
// allows is damage, not a reason to try.
bool hxDemo::ReadDict(hxFile* demoFile, hxDict& dict) {
    // Old contents go first. After a failure dict can hold the pairs read up to the damage, so
    // callers should go by the result.
    dict.Clear();
    int32_t count = 0;
    if (demoFile->ReadInt(count) != 4 || count < 0) return false;
    const int remaining = demoFile->Length() - demoFile->Tell();
    // The product is formed in 64 bits so that a huge count cannot wrap past the test. With 100
    // bytes left, at most 12 pairs are accepted, as 12 * 8 is 96.
    if (int64_t(count) * 8 > int64_t(remaining)) return false;
    for (int32_t i = 0; i < count; i++) {
        hxStr key, value;
        int32_t keyLength = 0;
        // The length is checked against what is left in the file before ReadString gets to act on
        // it.
        if (demoFile->ReadInt(keyLength) != 4 || keyLength < 0 || keyLength > demoFile->Length() - demoFile->Tell())
            return false;
        // ReadString reads the length itself, so the position goes back over the four bytes just
        // examined.
        demoFile->Seek(-4, FS_SEEK_CUR);
        if (demoFile->ReadString(key) != keyLength) return false;
        int32_t valueLength = 0;
        if (demoFile->ReadInt(valueLength) != 4 || valueLength < 0 ||
            valueLength > demoFile->Length() - demoFile->Tell())
            return false;
        demoFile->Seek(-4, FS_SEEK_CUR);
        // A string that comes back shorter than its stated length fails the whole dictionary, and
        // its pair is not stored.
        if (demoFile->ReadString(value) != valueLength) return false;
        dict.Set(key.Text(), value.Text());
    }
    return true;
}
