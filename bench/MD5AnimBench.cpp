// Reading a 72-joint md5anim of 400 frames (about 2.5 MB of text) into a clip, next to
// std::strtof reading the same numbers out of the same text as the peer.
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/MD5Anim.h"
#include "tests/support/TestFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kJoints = 72;
constexpr int kFrames = 400;

// Made once and shared, so the loader and the strtof loop go through identical text.
const std::string& ClipText() {
    static const std::string text = [] {
        // The counts in the header have to agree with what the loops below write: 72 joints of 6
        // components give 432 numbers in each frame.
        std::string s = "MD5Version 10\ncommandline \"bench\"\n\nnumFrames " + std::to_string(kFrames) +
                        "\nnumJoints " + std::to_string(kJoints) + "\nframeRate 24\nnumAnimatedComponents " +
                        std::to_string(kJoints * 6) + "\n\nhierarchy {\n";
        char line[256];
        for (int j = 0; j < kJoints; j++) {
            // Each joint hangs from the one before it, and joint 0 has parent -1. Flags 63 set all
            // six component bits, so joint 2 reads six numbers from index 12 of the frame.
            std::snprintf(line, sizeof(line), "\t\"joint%d\"\t%d 63 %d\n", j, j - 1, j * 6);
            s += line;
        }
        s += "}\n\nbounds {\n";
        for (int f = 0; f < kFrames; f++) s += "\t( -12.5 -13.25 0.5 ) ( 14.75 12.125 70.5 )\n";
        s += "}\n\nbaseframe {\n";
        for (int j = 0; j < kJoints; j++) s += "\t( 0.5 1.25 -2.75 ) ( 0.125 -0.25 0.0625 )\n";
        s += "}\n";
        for (int f = 0; f < kFrames; f++) {
            s += "\nframe " + std::to_string(f) + " {\n";
            for (int j = 0; j < kJoints; j++) {
                // Joint 2 in frame 10 gets position (2.1, -1, 2.5) and rotation (0.002, -0.02,
                // 0.0012). The squares of the rotation parts sum to at most about 0.64, which
                // leaves a real w to be rebuilt.
                std::snprintf(line, sizeof(line), "\t%.6f %.6f %.6f %.6f %.6f %.6f\n", 0.01 * f + j, -0.5 * j,
                              0.25 * f, 0.001 * j, -0.002 * f, 0.0001 * (j + f));
                s += line;
            }
            s += "}\n";
        }
        return s;
    }();
    return text;
}

void BM_MD5AnimLoad(benchmark::State& state) {
    const std::string& text = ClipText();
    TestFileSystem().Put("bench/clip.md5anim", text);
    for (auto _ : state) {
        hxMD5Anim clip;
        const bool loaded = clip.Load("bench/clip.md5anim");
        benchmark::DoNotOptimize(loaded);
        // The frame count is checked as well, so a clip cut short is not reported as a good time.
        if (!loaded || clip.FrameCount() != kFrames) state.SkipWithError("clip did not load");
    }
    // Each clip is local to its pass, so none is alive when the library is emptied.
    animationLib.FreeAll();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MD5AnimLoad)->Unit(benchmark::kMillisecond);

// The peer: every number of the text through std::strtof, skipping what is not a number.
void BM_StrtofSameNumbers(benchmark::State& state) {
    const std::string& text = ClipText();
    for (auto _ : state) {
        const char* p = text.c_str();
        float sum = 0.0f;
        while (*p != '\0') {
            // Digits inside words count as well: "joint12" adds 12 to the sum.
            if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
                char* end = nullptr;
                sum += std::strtof(p, &end);
                // When strtof converts nothing, end equals p; stepping one character on keeps the
                // loop from standing still.
                p = end > p ? end : p + 1;
            } else {
                p++;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StrtofSameNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
