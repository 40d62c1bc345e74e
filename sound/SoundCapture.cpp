// Capture of the world's sound in step with recorded frames (one raw file per speaker, joined
// into a WAV for stereo), and the level meter's picture of the last mixed block.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "renderer/image/Cinematic.h"
#include "sound/AudioHardware.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How long, in milliseconds, a peak mark in the bar view stays up before it starts to fall.
hxCVar s_meterTopTime("s_meterTopTime", "2000", CVF_INTEGER | CVF_SOUND | CVF_ARCHIVE, "");

// Must be a power of two, as StartCaptureToRaw rounds with ~(BLOCK - 1), and at least 4096, as the
// waveform view reads 256 columns of 16 values per speaker.
constexpr int BLOCK = MIXBUFFER_SAMPLES;
constexpr int METER_WIDTH = 256;
constexpr int METER_HEIGHT = 128;

const char* const STEREO_NAMES[2] = {"channel_left.raw", "channel_right.raw"};
const char* const SURROUND_NAMES[6] = {"channel_51_left.raw",   "channel_51_right.raw",    "channel_51_center.raw",
                                       "channel_51_lfe.raw",    "channel_51_backleft.raw", "channel_51_backright.raw"};

// NaN fails both range tests, so it needs its own test before lround; it becomes silence.
int16_t ToSample(float v) {
    if (v <= -32768.0f) return -32768;
    if (v >= 32767.0f) return 32767;
    if (v != v) return 0;
    return static_cast<int16_t>(std::lround(v));
}

// Writes the lowest byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes gives 44
// AC 00 00. More than 4 bytes would shift past the width of v.
void PutLE(uint8_t* at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The frame only points at the meter's single picture buffer, so the next call draws over what an
// earlier frame shows.
hxCinematicFrame MeterFrame(int milliseconds, bool waveform) {
    hxSoundImageRecord record;
    soundSystem->WaveformImageForTime(&record, milliseconds, waveform);
    hxCinematicFrame frame;
    frame.width = record.width;
    frame.height = record.height;
    frame.image = record.image;
    return frame;
}

// Constructing the one object below installs the hook during static initialisation; nothing has to
// call a register function.
struct MeterHook {
    MeterHook() { s_waveformImageHook = MeterFrame; }
} meterHook;

}  // namespace

// ---- capture ----

void hxSoundSystemLocal::StartCaptureToRaw(int, const char* baseName, const char* extension) {
    if (Capturing() || hxLib::fileService == nullptr) return;
    const char* base = baseName != nullptr ? baseName : "";
    // The name may come from a remote console: it stays inside the save folder.
    if (!hxIsSafeRelativePath(base) || (extension != nullptr && !hxIsSafeRelativePath(extension))) {
        if (hxLib::commonService) hxLib::commonService->Warning("StartCaptureToRaw: bad file name '%s'", base);
        return;
    }
    captureBase = base;
    captureExtension = extension != nullptr ? extension : "";
    // Rounds down to a block boundary: with blocks of 4096, a clock of 10000 starts the capture at
    // 8192.
    aviTime = game44kHz & ~(BLOCK - 1);
    const bool surround = hardware != nullptr && hardware->GetNumberOfSpeakers() == 6;
    const int count = surround ? 6 : 2;
    for (int i = 0; i < count; ++i) {
        const hxStr name = captureBase + (surround ? SURROUND_NAMES[i] : STEREO_NAMES[i]);
        captureFiles[i] = hxLib::fileService->OpenFileWrite(name.Text(), "fs_savepath", false);
    }
    // The first file alone decides whether the start failed. If a later one is missing, the
    // capture goes on and WriteCaptureBlock skips that speaker.
    if (captureFiles[0] == nullptr) {
        for (hxFile*& f : captureFiles) {
            if (f) hxLib::fileService->CloseFile(f);
            f = nullptr;
        }
        return;
    }
    // Stays muted until StopCaptureAndWriteWav, where each way out after the files are closed
    // lifts it.
    SetMute(true);
}

// Writes one block at most per call, and only once the clock is a whole block past aviTime. A
// capture that lags catches up one block per call.
void hxSoundSystemLocal::WriteCaptureBlock() {
    if (!Capturing() || game44kHz - aviTime < BLOCK) return;
    const int speakers = hardware != nullptr ? std::clamp(hardware->GetNumberOfSpeakers(), 2, 6) : 2;
    alignas(16) static float block[6 * BLOCK];
    // The static buffer still holds the previous block, so it is cleared before mixing.
    std::fill(block, block + speakers * BLOCK, 0.0f);
    MixLoop(aviTime, speakers, block);
    int16_t values[BLOCK];
    for (int s = 0; s < speakers; ++s) {
        if (captureFiles[s] == nullptr) continue;
        // The mix is interleaved: with 2 speakers, speaker 1 takes entries 1, 3, 5 and so on.
        for (int i = 0; i < BLOCK; ++i) values[i] = ToSample(block[i * speakers + s]);
        captureFiles[s]->Write(values, static_cast<int>(sizeof(values)));
    }
    // Advances by exactly one block instead of jumping to the clock, so the files have no gaps.
    aviTime += BLOCK;
}

void hxSoundSystemLocal::StopCaptureAndWriteWav(int) {
    if (!Capturing() || hxLib::fileService == nullptr) return;
    hxFileSystem* fs = hxLib::fileService;
    // Moves the clock a block ahead so that the unfinished last block passes the test in
    // WriteCaptureBlock, then puts it back. With blocks of 4096, aviTime 8192 and clock 9000, the
    // difference of 808 becomes 4904 and the block is written.
    game44kHz += BLOCK;
    WriteCaptureBlock();
    game44kHz -= BLOCK;
    for (hxFile*& f : captureFiles) {
        if (f) fs->CloseFile(f);
        f = nullptr;
    }
    // Only two-speaker output is joined; otherwise the raw files are the result and stay on disk.
    const bool stereo = hardware != nullptr && hardware->GetNumberOfSpeakers() == 2;
    if (stereo) {
        hxStr wavName = captureBase + captureExtension + ".wav";
        hxStr leftName = captureBase + STEREO_NAMES[0];
        hxStr rightName = captureBase + STEREO_NAMES[1];
        hxFile* wav = fs->OpenFileWrite(wavName.Text(), "fs_savepath", false);
        if (wav == nullptr) {
            SetMute(false);
            if (hxLib::commonService) hxLib::commonService->Error("Couldn't write %s", wavName.Text());
            return;
        }
        hxFile* right = fs->OpenFileRead(rightName.Text(), false, nullptr);
        hxFile* left = fs->OpenFileRead(leftName.Text(), false, nullptr);
        if (right == nullptr || left == nullptr) {
            fs->CloseFile(wav);
            if (right) fs->CloseFile(right);
            if (left) fs->CloseFile(left);
            SetMute(false);
            if (hxLib::commonService)
                hxLib::commonService->Error("Couldn't open %s", (right == nullptr ? rightName : leftName).Text());
            return;
        }
        // Two bytes per value, so 8192 bytes in the right file make 4096 frames and 16384 data
        // bytes. The max keeps a negative length from turning into a huge unsigned count.
        const uint32_t frames = static_cast<uint32_t>(std::max(0, right->Length())) / 2;
        const uint32_t dataSize = frames * 4;
        uint8_t header[44];
        std::memcpy(header, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
        PutLE(header + 4, 36 + dataSize, 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutLE(header + 16, 16, 4);
        PutLE(header + 20, 1, 2);
        PutLE(header + 22, 2, 2);
        PutLE(header + 24, 44100, 4);
        // Bytes per second: 44100 frames of 4 bytes.
        PutLE(header + 28, 176400, 4);
        PutLE(header + 32, 4, 2);
        PutLE(header + 34, 16, 2);
        std::memcpy(header + 36, "data", 4);
        PutLE(header + 40, dataSize, 4);
        wav->Write(header, 44);
        for (uint32_t i = 0; i < frames; ++i) {
            // Starts at zero, so a value that a read does not deliver is written as silence.
            int16_t pair[2] = {0, 0};
            left->Read(&pair[0], 2);
            right->Read(&pair[1], 2);
            wav->Write(pair, 4);
        }
        fs->CloseFile(wav);
        fs->CloseFile(right);
        fs->CloseFile(left);
        fs->RemoveFile(leftName.Text(), "fs_savepath");
        fs->RemoveFile(rightName.Text(), "fs_savepath");
    }
    SetMute(false);
}

// ---- the level meter ----

hxSoundImageRecord* hxSoundSystemLocal::WaveformImageForTime(hxSoundImageRecord* image, int, bool waveform) {
    if (image == nullptr) return image;
    *image = hxSoundImageRecord{};
    if (!isInitialized || hardware == nullptr) return image;
    // Every path from here must reach the unlock at the end, so add no early return between them.
    Sys_LockSection(0);
    if (meterImage == nullptr) meterImage = new uint8_t[METER_WIDTH * METER_HEIGHT * 4];
    std::memset(meterImage, 0, METER_WIDTH * METER_HEIGHT * 4);
    const int now = Sys_ElapsedMs();
    const int speakers = std::clamp(hardware->GetNumberOfSpeakers(), 2, 6);
    // Drops pixels outside the picture, which lets the loops below draw without clipping.
    auto put = [this](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || x >= METER_WIDTH || y < 0 || y >= METER_HEIGHT) return;
        uint8_t* p = meterImage + (y * METER_WIDTH + x) * 4;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    };
    if (!waveform) {
        const int width = speakers == 6 ? 20 : 63;
        const int step = speakers == 6 ? 40 : 128;
        const int topTime = hxLib::cvarService ? hxLib::cvarService->GetCVarInteger("s_meterTopTime") : 2000;
        for (int i = 0; i < speakers; ++i) {
            float loudest = 0.0f;
            for (int k = 0; k < BLOCK; ++k) loudest = std::max(loudest, std::fabs(finalMixBuffer[k * speakers + i]));
            // Limits the float first, since converting one too large for an int is undefined. A
            // loudest value of 16384 gives 64, and full scale gives 128.
            const int peak = std::min(static_cast<int>(std::min(loudest, 1.0e9f)) / 256, 128);
            const int rows = std::min(peak + 1, METER_HEIGHT);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x) put(step * i + x, METER_HEIGHT - 1 - y, 0, 255, 0);
            // A louder peak lifts the mark at once and restarts its hold time; after that it sinks
            // 2 rows per call, so its speed depends on how often the picture is drawn.
            if (peak > meterLevels[i]) {
                meterLevels[i] = peak;
                meterPeakTimes[i] = now + topTime;
            } else if (meterPeakTimes[i] < now && meterLevels[i] > 0) {
                meterLevels[i] = std::max(0, meterLevels[i] - 2);
            }
        }
        for (int i = 0; i < speakers; ++i) {
            const int level = meterLevels[i];
            if (level >= 128) continue;
            // Green up to level 80, yellow from 81 to 112, red above.
            const uint8_t r = level < 81 ? 0 : 127;
            const uint8_t g = level <= 112 ? 127 : 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < width; ++x) put(step * i + x, 127 - level - y, r, g, 0);
        }
    } else {
        static const uint8_t colours[6][3] = {{0, 127, 0}, {127, 127, 0}, {127, 0, 0},
                                              {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
        for (int s = 0; s < speakers; ++s) {
            for (int x = 0; x < METER_WIDTH; ++x) {
                float sum = 0.0f;
                for (int k = 0; k < 16; ++k) sum += finalMixBuffer[(x * 16 + k) * speakers + s];
                // The scale gives four times the average of the 16 values, so quiet sound still
                // shows: a steady 4096 becomes 0.5 and lands 31 rows from the centre, and 8192
                // already reaches the limit.
                const float v = std::clamp(sum * (1.0f / 32768.0f) * 0.25f, -1.0f, 1.0f);
                const int y = static_cast<int>(v * 63.0f);
                put(x, y + 64, colours[s][0], colours[s][1], colours[s][2]);
                // Here the level arrays are indexed by column, not by speaker as in the bar view,
                // so they need 256 entries.
                if (std::abs(y) > meterLevels[x]) {
                    meterLevels[x] = std::abs(y);
                    meterPeakTimes[x] = now + 100;
                } else if (meterPeakTimes[x] < now && meterLevels[x] > 0) {
                    meterLevels[x] = std::max(0, meterLevels[x] - 2);
                }
            }
        }
        // Drawn last, over the traces. Level 10 fills rows 54 to 73; level 0 draws nothing.
        for (int x = 0; x < METER_WIDTH; ++x)
            for (int y = 64 - meterLevels[x]; y <= 63 + meterLevels[x]; ++y) put(x, y, 127, 0, 0);
    }
    Sys_UnlockSection(0);
    image->width = METER_WIDTH;
    image->height = METER_HEIGHT;
    image->image = meterImage;
    return image;
}
