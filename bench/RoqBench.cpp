// RoQ videos: decoding a generated 640 x 480 video of 30 vector-quantised pictures (a codebook
// before each, every cell code and motion) in frames per second, next to libavcodec's RoQ decoder.
#include "renderer/image/Cinematic.h"
#include "renderer/image/RoqCinematic.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#ifdef ORVAN_HAVE_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int FRAMES = 30;
constexpr int FPS = 30;

class Writer {
public:
    void U8(int v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
    void U16(int v) {
        U8(v);
        U8(v >> 8);
    }
    // The 8-byte chunk head: type, 24-bit size and a zero byte, argument.
    void Chunk(int type, const std::string& payload, int arg) {
        U16(type);
        const size_t n = payload.size();
        U8(static_cast<int>(n));
        U8(static_cast<int>(n >> 8));
        U8(static_cast<int>(n >> 16));
        U8(0);
        U16(arg);
        bytes += payload;
    }
    std::string bytes;
};

// Deterministic pseudo-random numbers, so both decoders see the same video on every run.
struct Random {
    uint32_t state = 76;
    int Next(int below) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(below));
    }
};

// Two-bit codes packed eight to a little-endian 16-bit word, each word ahead of the bytes after it.
class Codes {
public:
    void Code(int value) {
        if (left == 0) {
            at = out.size();
            out += std::string(2, '\0');
            left = 8;
        }
        left--;
        const uint32_t word = (static_cast<uint8_t>(out[at]) | static_cast<uint8_t>(out[at + 1]) << 8) |
                              static_cast<uint32_t>(value) << (left * 2);
        out[at] = static_cast<char>(word & 0xFF);
        out[at + 1] = static_cast<char>(word >> 8);
    }
    void Byte(int value) { out.push_back(static_cast<char>(value & 0xFF)); }
    std::string out;

private:
    size_t at = 0;
    int left = 0;
};

// A motion byte whose block of that size stays inside the frame.
int Motion(Random& rng, int x, int y, int size) {
    for (;;) {
        const int m = rng.Next(256);
        const int dx = 8 - (m >> 4);
        const int dy = 8 - (m & 15);
        if (x + dx >= 0 && x + dx <= WIDTH - size && y + dy >= 0 && y + dy <= HEIGHT - size) return m;
    }
}

std::string Codebook(Random& rng) {
    std::string book;
    for (int i = 0; i < 256; i++) {
        for (int k = 0; k < 4; k++) book.push_back(static_cast<char>(rng.Next(256)));
        book.push_back(static_cast<char>(64 + rng.Next(128)));
        book.push_back(static_cast<char>(64 + rng.Next(128)));
    }
    for (int i = 0; i < 256 * 4; i++) book.push_back(static_cast<char>(rng.Next(256)));
    return book;
}

std::string Picture(Random& rng, bool first) {
    Codes c;
    for (int by = 0; by < HEIGHT; by += 16) {
        for (int bx = 0; bx < WIDTH; bx += 16) {
            for (int q = 0; q < 4; q++) {
                const int x = bx + (q & 1) * 8;
                const int y = by + (q >> 1) * 8;
                // The first picture has nothing to keep or move from.
                const int code = first ? 2 + rng.Next(2) : rng.Next(4);
                c.Code(code);
                if (code == 1) c.Byte(Motion(rng, x, y, 8));
                if (code == 2) c.Byte(rng.Next(256));
                if (code != 3) continue;
                for (int s = 0; s < 4; s++) {
                    const int sub = first ? 2 + rng.Next(2) : rng.Next(4);
                    c.Code(sub);
                    if (sub == 1) c.Byte(Motion(rng, x + (s & 1) * 4, y + (s >> 1) * 4, 4));
                    if (sub == 2) c.Byte(rng.Next(256));
                    if (sub == 3) {
                        for (int k = 0; k < 4; k++) c.Byte(rng.Next(256));
                    }
                }
            }
        }
    }
    return c.out;
}

struct Video {
    std::string file;                  // the whole .roq file
    std::vector<std::string> packets;  // codebook and picture chunks of each frame, heads included
};

const Video& TheVideo() {
    static const Video video = [] {
        Video v;
        Random rng;
        Writer w;
        w.U16(0x1084);
        w.U16(0xFFFF);
        w.U16(0xFFFF);
        w.U16(FPS);
        std::string info;
        for (int value : {WIDTH, HEIGHT, 8, 4}) {
            info.push_back(static_cast<char>(value & 0xFF));
            info.push_back(static_cast<char>(value >> 8));
        }
        w.Chunk(0x1001, info, 0);
        for (int f = 0; f < FRAMES; f++) {
            const size_t start = w.bytes.size();
            w.Chunk(0x1002, Codebook(rng), 0);   // argument 0: 256 entries of each size
            w.Chunk(0x1011, Picture(rng, f == 0), 0);
            v.packets.push_back(w.bytes.substr(start));
        }
        v.file = w.bytes;
        return v;
    }();
    return video;
}

void BM_RoqDecode(benchmark::State& state) {
    const Video& video = TheVideo();
    hxFileSystem* savedFiles = hxLib::fileService;
    hxLib::fileService = &TestFileSystem();
    TestFileSystem().snapshotReads = false;
    TestFileSystem().Put("video/bench.roq", video.file);
    hxCinematic::StartUpSystem();
    int decoded = 0;
    for (auto _ : state) {
        ROQCinematic roq;
        if (!roq.OpenVideo("bench", true, 0)) {
            state.SkipWithError("the generated video did not open");
            break;
        }
        for (int f = 1; f < FRAMES; f++) {
            const hxCinematicFrame frame = roq.FrameForTime(f * 1000 / FPS + 1);
            benchmark::DoNotOptimize(frame.image);
        }
        decoded = roq.FrameCount();
        roq.CloseVideo();
    }
    if (decoded != FRAMES - 1) state.SkipWithError("not every picture was decoded");
    state.SetItemsProcessed(state.iterations() * FRAMES);
    hxCinematic::ShutDownSystem();
    TestFileSystem().Clear();
    hxLib::fileService = savedFiles;
}
BENCHMARK(BM_RoqDecode)->Unit(benchmark::kMillisecond);

#ifdef ORVAN_HAVE_AVCODEC
// libavcodec's decoder, fed the packets its RoQ demuxer would make (a codebook with the picture
// after it). Its pictures stay in YUV; the engine's decoder also turns them into RGBA.
void BM_RoqDecode_libavcodec(benchmark::State& state) {
    const Video& video = TheVideo();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ROQ);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr) {
        state.SkipWithError("libavcodec has no RoQ decoder");
        return;
    }
    context->width = WIDTH;
    context->height = HEIGHT;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) < 0) state.SkipWithError("the RoQ decoder did not open");
    int decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        for (const std::string& bytes : video.packets) {
            if (av_new_packet(packet, static_cast<int>(bytes.size())) < 0) break;
            std::copy(bytes.begin(), bytes.end(), packet->data);
            if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0) decoded++;
            av_packet_unref(packet);
            benchmark::DoNotOptimize(frame->data[0]);
        }
    }
    if (decoded != FRAMES) state.SkipWithError("not every picture was decoded");
    state.SetItemsProcessed(state.iterations() * FRAMES);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
BENCHMARK(BM_RoqDecode_libavcodec)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
