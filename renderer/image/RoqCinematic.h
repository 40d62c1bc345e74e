// ROQCinematic: the cinematic that plays RoQ files, decoding them step by step into RGBA
// pictures (the decoding core is RoqDecoder.cpp).
#pragma once

#include "baselib/text/Str.h"
#include "renderer/image/Cinematic.h"

#include <cstdint>

class hxFile;

class ROQCinematic final : public hxCinematic {
public:
    static void StartUpDecoder();
    static void ShutDownDecoder();

    ROQCinematic() = default;
    ~ROQCinematic() override;

    bool OpenVideo(const char* name, bool looping, int unused) override;
    int VideoLengthMs() override { return lengthMs; }
    hxCinematicFrame FrameForTime(int milliseconds) override;
    void CloseVideo() override;
    void RestartAtTime(int milliseconds) override;
    void UpdateFrame() override {}
    bool ReservedOperation7(int, int, int, int) override { return false; }
    bool ReservedOperation8(int, int, int, int) override { return false; }
    bool ReservedOperation9() override { return false; }

    const char* FileName() const { return fileName.Text(); }
    float FrameRate() const { return frameRate; }
    int Status() const { return status; }
    int FrameCount() const { return frameCount; }
    // Frame A and frame B of the double buffer; null before the first info chunk.
    const uint8_t* FrameA() const { return frameBuffer; }
    const uint8_t* FrameB() const { return frameBuffer != nullptr ? frameBuffer + frameSize : nullptr; }

    // Red | green << 8 | blue << 16, the fourth byte 0.
    static uint32_t YuvToRgba(int y, int u, int v);

    // The cell lists hold 32,768 pointers; the last 64 entries end the walk.
    static constexpr int kCellListEntries = 32768;
    static constexpr int kListTerminators = 64;
    // The largest accepted payload, and the chunk buffer that holds it and the next header.
    static constexpr int kMaxChunkPayload = 65536;
    static constexpr int kChunkBufferSize = kMaxChunkPayload + 8;
    static constexpr int kSignature = 0x1084;

private:
    hxStr fileName;
    hxFile* file = nullptr;
    int status = HX_CINEMATIC_IDLE;
    int lengthMs = 100000;
    int wantedFrame = 0;
    int startTime = 0;
    float frameRate = 30.0f;
    bool looping = false;
    int reportedWidth = 512;
    int reportedHeight = 512;
    const uint8_t* picture = nullptr;

    // ---- decoding state ----
    int frameWidth = 0;
    int frameHeight = 0;
    int stride = 0;
    int frameSize = 0;
    uint8_t* frameBuffer = nullptr;        // owned: frame A then frame B
    uint8_t** cellsA = nullptr;            // owned, kCellListEntries entries
    uint8_t** cellsB = nullptr;
    int motionDx[256] = {};                // the displacement of each motion byte, in pixels
    int motionDy[256] = {};
    int frameCount = -1;
    int chunkType = 0;
    int chunkSize = 0;
    int chunkArg = 0;
    int8_t argHigh = 0;
    int8_t argLow = 0;
    int64_t streamPosition = 0;
    int64_t fileLength = 0;
    bool packet = false;

    void CloseStream();
    void RewindStream();
    void ReadStreamHeader(const uint8_t* header);
    void DecodeStep();
    bool StreamEnded();
    void DecodeChunk(const uint8_t* payload);
    void ReadInfo(const uint8_t* payload);
    void BuildCellList();
    void BuildCodebooks(const uint8_t* payload);
    void SetMotionOffsets(int meanX, int meanY);
    void DecodeVQFrame(const uint8_t* payload);
    void DecodeKeyFrame(const uint8_t* payload);
    void FreeFrames();
};
