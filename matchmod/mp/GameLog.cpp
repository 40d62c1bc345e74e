// The game log: keys recorded each frame as text, the changed ones written with their index
// after a header line that names each key once. The file's Printf ends lines with CR LF.
#include "matchmod/mp/GameLog.h"

#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "sys/Sys.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

float wzGameLogLocal::fpsSamples[4] = {};
int wzGameLogLocal::fpsSampleCount = 0;

namespace {

constexpr int MAX_LOG_NUMBER = 1000000;   // six digits

// Where the next key's search starts: after the key found last (the game has one log).
int nextKeyGuess = 0;
constexpr int FPS_LIMIT = 60;
// Values shorter than this go into the frame's line directly: with the index and quotes the
// part stays well inside the 4096-byte buffer of the file's Printf.
constexpr int MAX_DIRECT_VALUE = 1024;

// A path part from outside (the server info, the user's name) that would leave the log folder
// is left out.
hxStr SafePart(const char* text) {
    hxStr part(text != nullptr ? text : "");
    if (!hxIsSafeRelativePath(part.Text())) part.SetEmpty();
    return part;
}

const char* LogBase() {
    const char* cd = cvarSystem != nullptr ? cvarSystem->GetCVarString("fs_cdpath") : "";
    return cd != nullptr && cd[0] != '\0' ? "fs_cdpath" : "fs_savepath";
}

hxStr NumberedName(const hxStr& base, int number) {
    char suffix[16];
    hxStr::snPrintf(suffix, sizeof(suffix), "%06d.log", number);
    return base + suffix;
}

// The clock's rate, read once: it does not change while the program runs.
double TicksPerMs() {
    static double rate = 0.0;
    if (rate <= 0.0 && hxLib::systemService != nullptr) rate = hxLib::systemService->ProcessorSpeedTicks() * 0.001;
    return rate > 0.0 ? rate : 1.0;
}

}  // namespace

void wzGameLogLocal::Init() {
    nextKeyGuess = 0;
    logFile = nullptr;
    headersWritten = 0;
    active = true;
    keyNames.Clear();
    frameValues.Clear();
    writtenValues.Clear();
}

void wzGameLogLocal::Shutdown() {
    keyNames.Clear();
    frameValues.Clear();
    writtenValues.Clear();
    if (active && logFile != nullptr) {
        logFile->Printf(":%d %d", gameLocal.gameTime, gameLocal.frameNum);
        logFile->Flush();
        if (fileSystem != nullptr) fileSystem->CloseFile(logFile);
        logFile = nullptr;
    }
    active = false;
}

void wzGameLogLocal::SyncWithCvar(int) {
    if ((g_gamelog.IntegerValue() != 0) == active) return;
    if (active) Shutdown();
    else Init();
}

hxStr wzGameLogLocal::BaseName() {
    hxStr map = SafePart(gameLocal.serverInfo.GetString("si_map", ""));
    map.RemoveExtension();
    const hxStr user = SafePart(cvarSystem != nullptr ? cvarSystem->GetCVarString("win_username") : "");
    return hxStr("logs/") + map + "/" + user + "_";
}

bool wzGameLogLocal::OpenLog() {
    if (fileSystem == nullptr) return false;
    const hxStr base = BaseName();
    int number = 0;
    while (number < MAX_LOG_NUMBER && fileSystem->ReadFile(NumberedName(base, number).Text(), nullptr, nullptr) >= 1) {
        number++;
    }
    if (number >= MAX_LOG_NUMBER) return false;
    logFile = fileSystem->OpenFileWrite(NumberedName(base, number).Text(), LogBase(), false);
    return logFile != nullptr;
}

void wzGameLogLocal::RunFrame() {
    if (g_gamelog.IntegerValue() == 0) return;

    if (!gameLocal.isMultiplayer) {
        if (const hxPlayer* player = gameLocal.GetLocalPlayer()) {
            char text[96];
            const hxVec3 origin = player->physics != nullptr ? player->physics->OriginOf() : hxVec3(0.0f, 0.0f, 0.0f);
            const auto trunc = [](float v) { return int(std::clamp(v, -2147483520.0f, 2147483520.0f)); };
            hxStr::snPrintf(text, sizeof(text), "%d %d %d", trunc(origin.x), trunc(origin.y), trunc(origin.z));
            SetString("player0_origin", text);
            SetFloat("player0_angles_yaw", player->viewAngles.yaw);
            SetFloat("player0_angles_pitch", player->viewAngles.pitch);
            SetInt("player0_buttons", int(int16_t(player->usercmd.buttons)));
            SetInt("player0_health", player->health);
            SetInt("player0_armor", player->inventory.armor);
        }
    }

    if (logFile != nullptr) {
        frameTimer.Stop();
        const double elapsedMs = frameTimer.ClockTicks() / TicksPerMs();
        fpsSamples[fpsSampleCount % 4] = float(1000.0 / (elapsedMs + 1.0));
        fpsSampleCount++;
        if (fpsSampleCount > 3 && g_gamelog.IntegerValue() != 0) {
            const double sum = double(fpsSamples[0]) + fpsSamples[1] + fpsSamples[2] + fpsSamples[3];
            const int whole = int(std::clamp(sum, 0.0, 2147483520.0));
            const int fps = int(double(whole) / 40.0) * 10;
            SetInt("fps", std::min(fps, FPS_LIMIT));
        }
        frameTimer.Clear();
        frameTimer.Start();
    } else {
        if (!OpenLog()) return;
        frameTimer.Stop();
        frameTimer.Clear();
        frameTimer.Start();
    }

    for (; headersWritten < keyNames.Num(); headersWritten++) {
        logFile->Printf("#%d %s\n", headersWritten, keyNames[headersWritten].Text());
    }
    // The frame's line is put together here and written at once: the same bytes as a Printf of
    // each part (values hold no line breaks, so only the line's end becomes CR LF). A part too
    // long for Printf's buffer still goes through Printf, which cuts it.
    std::string& line = frameLine;
    line.clear();
    bool wrote = false;
    char number[16];
    auto appendInt = [&](int value) {
        const auto end = std::to_chars(number, number + sizeof(number), value).ptr;
        line.append(number, size_t(end - number));
    };
    for (int i = keyNames.Num() - 1; i >= 0; i--) {
        if (frameValues[i].Compare(writtenValues[i].Text()) == 0) continue;
        if (!wrote) {
            line += ':';
            appendInt(gameLocal.gameTime);
            line += ' ';
            appendInt(gameLocal.frameNum);
        }
        wrote = true;
        if (frameValues[i].Length() < MAX_DIRECT_VALUE) {
            line += ' ';
            appendInt(i);
            line += " \"";
            line.append(frameValues[i].Text(), size_t(frameValues[i].Length()));
            line += '"';
        } else {
            logFile->Write(line.data(), int(line.size()));
            line.clear();
            logFile->Printf(" %d \"%s\"", i, frameValues[i].Text());
        }
        writtenValues[i] = frameValues[i];
    }
    if (wrote) {
        line += "\r\n";
        logFile->Write(line.data(), int(line.size()));
        logFile->Flush();
    }
    for (int i = 0; i < frameValues.Num(); i++) frameValues[i].SetEmpty();
}

// Keys and values may carry names from outside (declarations, players): a line break in one
// would forge lines of the file, so CR and LF become blanks.
static hxStr OneLine(const char* text) {
    hxStr line(text != nullptr ? text : "");
    line.ReplaceChar('\r', ' ');
    line.ReplaceChar('\n', ' ');
    return line;
}

int wzGameLogLocal::KeyIndex(const char* rawKey) {
    // Most keys have no line break, and come in the order of the frame before.
    const bool plain = std::strpbrk(rawKey, "\r\n") == nullptr;
    const hxStr key = plain ? hxStr() : OneLine(rawKey);
    const char* text = plain ? rawKey : key.Text();
    const int count = keyNames.Num();
    for (int n = 0; n < count; n++) {
        const int i = (nextKeyGuess + n) % count;
        if (keyNames[i].Compare(text) == 0) {
            nextKeyGuess = (i + 1) % count;
            return i;
        }
    }
    keyNames.Append(text);
    nextKeyGuess = 0;
    frameValues.SetNum(keyNames.Num(), false);
    writtenValues.SetNum(keyNames.Num(), false);
    return keyNames.Num() - 1;
}

const char* wzGameLogLocal::FrameValue(const char* rawKey) const {
    const hxStr key = OneLine(rawKey);
    for (int i = 0; i < keyNames.Num(); i++) {
        if (keyNames[i].Compare(key.Text()) == 0) return frameValues[i].Text();
    }
    return nullptr;
}

void wzGameLogLocal::SetString(const char* key, const char* value) {
    if (key == nullptr) return;
    hxStr& slot = frameValues[KeyIndex(key)];
    if (value != nullptr && std::strpbrk(value, "\r\n") == nullptr) {
        slot = value;
    } else {
        slot = OneLine(value);
    }
}

void wzGameLogLocal::SetInt(const char* key, int value) {
    // The text "%d" gives.
    char text[16];
    *std::to_chars(text, text + sizeof(text) - 1, value).ptr = '\0';
    SetString(key, text);
}

void wzGameLogLocal::SetFloat(const char* key, float value) {
    char text[64];
    hxStr::snPrintf(text, sizeof(text), "%g", double(value));
    SetString(key, text);
}

void wzGameLogLocal::SetBool(const char* key, bool value) { SetInt(key, value ? 1 : 0); }

void wzGameLogLocal::AddInt(const char* key, int delta) {
    if (key == nullptr) return;
    const int index = KeyIndex(key);
    // Summed in 64 bits and held at the ends of the int range.
    const int64_t sum = int64_t(std::atoi(frameValues[index].Text())) + delta;
    char text[16];
    hxStr::snPrintf(text, sizeof(text), "%d", int(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
    frameValues[index] = text;
}

void wzGameLogLocal::AddFloat(const char* key, float delta) {
    if (key == nullptr) return;
    const int index = KeyIndex(key);
    const double sum = double(delta) + std::atof(frameValues[index].Text());
    char text[64];
    hxStr::snPrintf(text, sizeof(text), "%g", sum);
    frameValues[index] = text;
}
