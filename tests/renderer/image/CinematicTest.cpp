// Cinematics: the wrapper's choice of implementation, RoQ names, timing, looping and status, and
// the RoQ decoder (colour conversion, codebooks, cells, motion, packets, key frames) over streams
// the tests write.
#include "renderer/image/Cinematic.h"
#include "renderer/image/RoqCinematic.h"
#include "tests/renderer/image/ImageTestSupport.h"
#include "tests/support/CountingSimd.h"

#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A RoQ stream written chunk by chunk.
class RoqWriter {
public:
    // Starts the stream with its eight-byte header: the type 0x1084 low byte first, a size field
    // of all ones and the frame rate, of which a single byte is kept.
    explicit RoqWriter(int fps = 30) {
        bytes = {'\x84', '\x10', '\xff', '\xff', '\xff', '\xff', static_cast<char>(fps), '\0'};
    }
    // Writes an eight-byte header before the payload: type in two bytes, length in three with a
    // zero on top, argument in two, all low byte first. The length is taken from the payload, so a
    // chunk with a false length has to be appended to bytes by hand.
    RoqWriter& Chunk(int type, const std::string& payload, int arg = 0) {
        Put16(type);
        const size_t n = payload.size();
        bytes += static_cast<char>(n & 0xFF);
        bytes += static_cast<char>((n >> 8) & 0xFF);
        bytes += static_cast<char>((n >> 16) & 0xFF);
        bytes += '\0';
        Put16(arg);
        bytes += payload;
        return *this;
    }
    RoqWriter& Info(int width, int height) {
        std::string p;
        for (int v : {width, height, 8, 4}) {
            p += static_cast<char>(v & 0xFF);
            p += static_cast<char>(v >> 8);
        }
        return Chunk(0x1001, p);
    }
    // 2x2 entries of one colour each (Y, U, V), and 4x4 entries made of one 2x2 entry each.
    RoqWriter& Codebook(const std::vector<int>& yuvs, const std::vector<int>& quads, int arg) {
        std::string p;
        // A 2x2 entry takes six bytes: four brightness values, here equal, then U and V. Nothing
        // here checks the argument against the entries passed: its high byte counts 2x2 entries
        // and its low byte 4x4 entries, so 0x0202 announces two of both and 12 + 8 = 20 bytes
        // follow.
        for (size_t i = 0; i + 2 < yuvs.size(); i += 3) {
            for (int k = 0; k < 4; k++) p += static_cast<char>(yuvs[i]);
            p += static_cast<char>(yuvs[i + 1]);
            p += static_cast<char>(yuvs[i + 2]);
        }
        for (int q : quads) p += std::string(4, static_cast<char>(q));
        return Chunk(0x1002, p, arg);
    }
    std::string bytes;

private:
    void Put16(int v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
};

// The payload of a VQ picture: per 8x8 cell a code and its bytes, in walk order. Codes are packed
// eight to a 16-bit word, read before the bytes that follow them.
std::string VQ(const std::vector<std::pair<int, std::vector<int>>>& cells) {
    // Code 0 skips a cell and has no bytes, 1 takes a motion byte and 2 the index of a 4x4 entry.
    // A split cell, code 3, needs further codes for its four 4x4 sub-cells; SplitPaint packs those
    // itself.
    std::string out;
    for (size_t start = 0; start < cells.size(); start += 8) {
        int word = 0;
        std::string data;
        for (size_t i = 0; i < 8; i++) {
            const size_t k = start + i;
            // Places past the last cell hold code 0, a skip, so four cells still fill a whole
            // word. The first code goes into the top two bits: 2 then 1 give 2 << 14 | 1 << 12 =
            // 0x9000, written as 00 90.
            const int code = k < cells.size() ? cells[k].first : 0;
            word |= code << (14 - 2 * static_cast<int>(i));
            if (k < cells.size()) {
                for (int b : cells[k].second) data += static_cast<char>(b);
            }
        }
        out += static_cast<char>(word & 0xFF);
        out += static_cast<char>(word >> 8);
        out += data;
    }
    return out;
}

// One split 8x8 cell whose first 4x4 sub-cell paints 2x2 entry 4 four times.
std::string SplitPaint() {
    // The word is 0xF000. The first 3 splits the cell, the second makes its first sub-cell take
    // four 2x2 indexes, and the six zeros left skip the other three sub-cells and the three
    // remaining 8x8 cells of a 16x16 picture.
    const int word = 3 << 14 | 3 << 12;
    std::string p;
    p += static_cast<char>(word & 0xFF);
    p += static_cast<char>(word >> 8);
    p += std::string(4, '\x04');
    return p;
}

uint32_t PixelAt(const uint8_t* frame, int width, int x, int y) {
    // Copying the bytes out, unlike casting the pointer, needs no alignment. On a little-endian
    // machine the first byte, red, lands in the low eight bits, as in the values YuvToRgba
    // answers.
    uint32_t p;
    std::memcpy(&p, frame + (static_cast<size_t>(y) * width + x) * 4u, 4);
    return p;
}

std::string SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; x++) {
        row[static_cast<size_t>(x) * 3] = r;
        row[static_cast<size_t>(x) * 3 + 1] = g;
        row[static_cast<size_t>(x) * 3 + 2] = b;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and its size are final only once jpeg_finish_compress has run. jpeg_mem_dest
    // allocated it and jpeg_destroy_compress does not release it, hence the copy into a string and
    // the free below.
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

}  // namespace

// Tests put a stream under video/ and open it by its bare name. Wanted colours come from the
// decoder's own YuvToRgba, so the picture tests check which entry lands where, and
// ColourConversion checks the conversion itself.
class CinematicTest : public ImageManagerFixture {
protected:
    static void Put(const std::string& path, const RoqWriter& w) { TestFileSystem().Put(path, w.bytes); }
    // Two colours in the codebook: entry 0 (Y 60) and entry 1 (Y 200), 4x4 and 8x8 entries alike.
    static RoqWriter Start(int width, int height, int fps = 30) {
        RoqWriter w(fps);
        w.Info(width, height).Codebook({60, 128, 128, 200, 128, 128}, {0, 1}, 0x0202);
        return w;
    }
    static uint32_t Dark() { return ROQCinematic::YuvToRgba(60, 128, 128); }
    static uint32_t Light() { return ROQCinematic::YuvToRgba(200, 128, 128); }
};

TEST_F(CinematicTest, ColourConversion) {
    struct Case {
        int yuv;
        uint32_t rgb;
    } cases[] = {{128, 129u | 128u << 8 | 129u << 16}, {255, 255u | 117u << 8 | 255u << 16}, {0, 0u | 139u << 8}};
    // Y, U and V of 255 push red and blue over the top, where they stop at 255, and pull green
    // down to 117; at 0 red and blue stop at 0 and green rises to 139. The whole word is compared,
    // so the fourth byte has to be 0.
    for (const Case& c : cases) EXPECT_EQ(ROQCinematic::YuvToRgba(c.yuv, c.yuv, c.yuv), c.rgb) << c.yuv;
}

TEST_F(CinematicTest, NamesAndImplementations) {
    Put("video/intro.roq", Start(16, 16).Chunk(0x1011, VQ({{2, {0}}, {2, {0}}, {2, {0}}, {2, {0}}})));
    struct Case {
        const char* name;
        int kind;
        bool opens;
    } cases[] = {{"intro", 1, true}, {"video/intro", 1, true}, {"Video/INTRO", 1, true},
                 {"intro.WMV", 1, false}, {"intro.wmv", 0, false}, {"missing", 1, false}};
    // The wrapper answers kind 2 until a video is opened, then the kind of the implementation
    // chosen: 1 for RoQ, 0 for a name ending in .wmv. The extension is matched with its case, so
    // intro.WMV goes to RoQ and fails there. A RoQ that failed to open still reports 100000 ms.
    for (const Case& c : cases) {
        hxCinematic* cin = hxCinematic::Alloc();
        EXPECT_EQ(cin->Kind(), 2);
        EXPECT_EQ(cin->OpenVideo(c.name, true, 2), c.opens) << c.name;
        EXPECT_EQ(cin->Kind(), c.kind) << c.name;
        if (!c.opens) {
            const hxCinematicFrame f = cin->FrameForTime(100);
            EXPECT_EQ(f.width | f.height | f.status, 0) << c.name;
            EXPECT_EQ(f.image, nullptr) << c.name;
        } else {
            EXPECT_STREQ(static_cast<ROQCinematic*>(cin->Implementation())->FileName(), "video/intro.roq");
        }
        EXPECT_EQ(cin->VideoLengthMs(), c.kind == 1 ? 100000 : 0) << c.name;
        delete cin;
    }
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(CinematicTest, FrameRates) {
    // A header rate of 32 is answered as 31.25, which is 1000 / 32, while 30 is taken as it
    // stands.
    for (int fps : {30, 32}) {
        Put("video/v.roq", Start(16, 16, fps).Chunk(0x1011, VQ({{0, {}}})));
        ROQCinematic roq;
        ASSERT_TRUE(roq.OpenVideo("v", true, 2));
        EXPECT_FLOAT_EQ(roq.FrameRate(), fps == 32 ? 31.25f : 30.0f);
    }
}

TEST_F(CinematicTest, CodebookCountsFollowTheArgument) {
    // 0x0003: all 256 2x2 entries, then three 4x4 entries; entry 2 is made of 2x2 entry 255.
    std::vector<int> yuvs;
    // A count of 256 does not fit a byte, so a high byte of 0 stands for it. Entry i has
    // brightness i, which makes the colour tell the index: seeing 255 proves that the 4x4 entries
    // were read from behind all 256 * 6 = 1536 bytes.
    for (int i = 0; i < 256; i++) yuvs.insert(yuvs.end(), {i, 128, 128});
    RoqWriter w;
    w.Info(16, 16).Codebook(yuvs, {0, 1, 255}, 0x0003).Chunk(0x1011, VQ({{2, {2}}, {0, {}}, {0, {}}, {0, {}}}));
    w.Chunk(0x1011, VQ({{0, {}}}));   // the last chunk of a file is never decoded
    Put("video/a.roq", w);
    ROQCinematic a;
    ASSERT_TRUE(a.OpenVideo("a", true, 2));
    EXPECT_EQ(PixelAt(a.FrameA(), 16, 7, 7), ROQCinematic::YuvToRgba(255, 128, 128));

    // 0x0500: five 2x2 entries and no 4x4 entries; a split cell paints 2x2 entry 4.
    RoqWriter b;
    b.Info(16, 16)
        .Codebook({10, 128, 128, 20, 128, 128, 30, 128, 128, 40, 128, 128, 250, 128, 128}, {}, 0x0500)
        .Chunk(0x1011, SplitPaint())
        .Chunk(0x1011, VQ({{0, {}}}));
    Put("video/b.roq", b);
    ROQCinematic c;
    ASSERT_TRUE(c.OpenVideo("b", true, 2));
    EXPECT_EQ(PixelAt(c.FrameA(), 16, 0, 0), ROQCinematic::YuvToRgba(250, 128, 128));
    EXPECT_EQ(PixelAt(c.FrameA(), 16, 3, 3), ROQCinematic::YuvToRgba(250, 128, 128));
}

TEST_F(CinematicTest, PicturesAlternateBetweenTheFramesAndMotionReadsThePrevious) {
    // Picture 1 (frame A, copied to B): the second 8x8 cell light, the rest dark.
    // Picture 2 (frame B): the first cell moves from 8 pixels right in A (m 0x08), the rest skip.
    // Picture 3 (frame A): everything skips, so A still shows picture 1.
    RoqWriter w = Start(16, 16);
    // A motion byte holds x in its high and y in its low four bits, both as 8 less the value: 0x08
    // gives x 8 - 0 = 8 and y 8 - 8 = 0, so the first cell takes the light pixels beside it.
    w.Chunk(0x1011, VQ({{2, {0}}, {2, {1}}, {2, {0}}, {2, {0}}}))
        .Chunk(0x1011, VQ({{1, {0x08}}, {0, {}}, {0, {}}, {0, {}}}))
        .Chunk(0x1011, VQ({{0, {}}, {0, {}}, {0, {}}, {0, {}}}))
        .Chunk(0x1011, VQ({{0, {}}}));
    Put("video/m.roq", w);
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("m", true, 2));
    EXPECT_EQ(roq.FrameCount(), 1);
    EXPECT_EQ(PixelAt(roq.FrameA(), 16, 0, 0), Dark());
    EXPECT_EQ(PixelAt(roq.FrameA(), 16, 8, 0), Light());
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 8, 0), Light()) << "the first picture is copied into frame B";

    // At 30 frames a second 34 ms is frame 1.02, 67 ms is 2.01 and 101 ms is 3.03, so these times
    // lie just past the start of the frame they ask for.
    EXPECT_EQ(roq.FrameForTime(34).image, roq.FrameA()) << "frame 1 is the picture decoded at open";
    hxCinematicFrame f = roq.FrameForTime(67);   // frame 2 at 30 fps
    EXPECT_EQ(roq.FrameCount(), 2);
    EXPECT_EQ(f.image, roq.FrameB());
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 0, 0), Light());
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 7, 7), Light());
    EXPECT_EQ(PixelAt(roq.FrameA(), 16, 0, 0), Dark());

    f = roq.FrameForTime(101);
    EXPECT_EQ(roq.FrameCount(), 3);
    EXPECT_EQ(f.image, roq.FrameA());
    EXPECT_EQ(PixelAt(roq.FrameA(), 16, 0, 0), Dark()) << "a skipped cell keeps the picture of two frames back";

    // Asking for an earlier frame rewinds and decodes forward to it.
    f = roq.FrameForTime(67);
    EXPECT_EQ(roq.FrameCount(), 2);
    EXPECT_EQ(f.image, roq.FrameB());
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 0, 0), Light());
}

TEST_F(CinematicTest, WideVideosDoubleTheirMotion) {
    // Cell 0 moves by (8 - 7) pixels, twice that in a video four times as wide as high.
    for (int width : {32, 64}) {
        RoqWriter w = Start(width, 16);
        // Cells are listed in groups of four per 16x16 block, so a width of 32 needs 8 and 64
        // needs 16, and index 1 is the upper right cell of the first block.
        std::vector<std::pair<int, std::vector<int>>> first(static_cast<size_t>(width / 16 * 4), {2, {0}});
        first[1] = {2, {1}};   // the 8x8 cell right of cell 0 is light
        w.Chunk(0x1011, VQ(first)).Chunk(0x1011, VQ({{1, {0x78}}})).Chunk(0x1011, VQ({{0, {}}}));
        Put("video/w.roq", w);
        ROQCinematic roq;
        ASSERT_TRUE(roq.OpenVideo("w", true, 2));
        roq.FrameForTime(67);
        const int shift = width == 64 ? 2 : 1;
        for (int x = 0; x < 8; x++) {
            // A shift of 1 brings in light pixels at x 7, a shift of 2 at x 6 and 7.
            EXPECT_EQ(PixelAt(roq.FrameB(), width, x, 3), x >= 8 - shift ? Light() : Dark()) << width << " x " << x;
        }
    }
}

TEST_F(CinematicTest, MotionFromOutsideTheFrameKeepsTheDestination) {
    RoqWriter w = Start(16, 16);
    w.Chunk(0x1011, VQ({{2, {1}}, {2, {0}}, {2, {0}}, {2, {0}}}))
        .Chunk(0x1011, VQ({{1, {0xF8}}, {1, {0x80}}, {1, {0x00}}, {0, {}}}))   // 7 left, 8 up, 8 down-right
        .Chunk(0x1011, VQ({{0, {}}}));
    Put("video/o.roq", w);
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("o", true, 2));
    roq.FrameForTime(67);
    // 0xF8 asks for x 8 - 15 = -7, which for cell 0 starts left of the frame. Nothing is copied,
    // so the cell keeps what frame B already held: the light cell of the first picture, copied
    // there when the video was opened.
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 0, 0), Light());
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 8, 0), Dark());
}

TEST_F(CinematicTest, APacketChunkDecodesTheChunkItHolds) {
    RoqWriter inner;
    // Drops the stream header the constructor wrote, leaving a bare chunk of 8 + 6 = 14 bytes to
    // nest in the packet.
    inner.bytes.clear();
    inner.Chunk(0x1011, VQ({{2, {1}}, {2, {1}}, {2, {1}}, {2, {1}}}));
    RoqWriter w = Start(16, 16);
    w.Chunk(0x1030, inner.bytes, 1).Chunk(0x1011, VQ({{2, {0}}, {0, {}}, {0, {}}, {0, {}}})).Chunk(0x1011, VQ({{0, {}}}));
    Put("video/p.roq", w);
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("p", true, 2));
    EXPECT_EQ(roq.FrameCount(), 1);
    EXPECT_EQ(PixelAt(roq.FrameA(), 16, 15, 15), Light());
    roq.FrameForTime(67);
    EXPECT_EQ(roq.FrameCount(), 2) << "the stream stays in step after the packet";
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 0, 0), Dark());
    EXPECT_EQ(PixelAt(roq.FrameB(), 16, 15, 15), Light());
}

TEST_F(CinematicTest, KeyFramesOnlyBeforeTheFirstPicture) {
    const std::string jpeg = SolidJpeg(16, 16, 200, 40, 40);
    RoqWriter keyed;
    // The picture after the key frame skips its cells, so what both frames show can come only from
    // the JPEG, whose lossy coding is allowed a difference of 3.
    keyed.Info(16, 16).Chunk(0x1012, jpeg).Codebook({60, 128, 128}, {0}, 0x0101).Chunk(0x1011, VQ({{0, {}}}));
    Put("video/k.roq", keyed);
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("k", true, 2));
    for (const uint8_t* frame : {roq.FrameA(), roq.FrameB()}) {
        const uint32_t p = PixelAt(frame, 16, 5, 9);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 200, 3);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 40, 3);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 40, 3);
    }

    RoqWriter late = Start(16, 16);
    // Here the JPEG follows a picture and has to be ignored. The second picture skips everything,
    // so frame B keeps the dark first picture; a reddish pixel would mean that the key frame was
    // taken.
    late.Chunk(0x1011, VQ({{2, {0}}, {2, {0}}, {2, {0}}, {2, {0}}}))
        .Chunk(0x1012, jpeg)
        .Chunk(0x1011, VQ({{0, {}}}))
        .Chunk(0x1011, VQ({{0, {}}}));
    Put("video/l.roq", late);
    ROQCinematic later;
    ASSERT_TRUE(later.OpenVideo("l", true, 2));
    later.FrameForTime(67);
    EXPECT_EQ(PixelAt(later.FrameB(), 16, 5, 9), Dark());
}

// Frame A reaches frame B through the vector processor's copy, once: after the first picture or
// after a key frame, never after a later picture.
TEST_F(CinematicTest, FrameCopiesGoThroughTheVectorProcessor) {
    RoqWriter pictures = Start(16, 16);
    pictures.Chunk(0x1011, VQ({{2, {1}}, {2, {0}}, {2, {0}}, {2, {0}}}))
        .Chunk(0x1011, VQ({{0, {}}}))
        .Chunk(0x1011, VQ({{0, {}}}));
    RoqWriter keyed;
    keyed.Info(16, 16).Chunk(0x1012, SolidJpeg(16, 16, 200, 40, 40)).Codebook({60, 128, 128}, {0}, 0x0101);
    keyed.Chunk(0x1011, VQ({{0, {}}})).Chunk(0x1011, VQ({{0, {}}}));
    const struct {
        const char* name;
        const RoqWriter& stream;
    } cases[] = {{"pictures", pictures}, {"key frame", keyed}};
    const int frameBytes = 16 * 16 * 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("video/copies.roq", c.stream);
        // Has to be in place before OpenVideo, which already makes the one copy, and is made anew
        // for each stream so that its count starts from zero.
        hxCountingSIMD simd;
        ROQCinematic roq;
        ASSERT_TRUE(roq.OpenVideo("copies", true, 2));
        EXPECT_EQ(simd.Copies(frameBytes), 1);
        EXPECT_EQ(std::memcmp(roq.FrameA(), roq.FrameB(), frameBytes), 0);
        roq.FrameForTime(67);
        EXPECT_EQ(roq.FrameCount(), 2);
        EXPECT_EQ(simd.Copies(frameBytes), 1) << "a later picture is not copied";
    }
}

TEST_F(CinematicTest, ANonLoopingVideoWaitsForARestartAndEndsIdle) {
    RoqWriter w = Start(16, 16);
    w.Chunk(0x1011, VQ({{2, {0}}})).Chunk(0x1011, VQ({{2, {1}}})).Chunk(0x1011, VQ({{0, {}}}));
    Put("video/n.roq", w);
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("n", false, 2));
    // Opened without looping, the video hands out no picture until RestartAtTime gives it a
    // starting point; from then on time is measured from 1000.
    EXPECT_EQ(roq.FrameForTime(0).image, nullptr);
    EXPECT_EQ(roq.FrameForTime(50).status, HX_CINEMATIC_IDLE);
    roq.RestartAtTime(1000);
    hxCinematicFrame f = roq.FrameForTime(1000);
    EXPECT_EQ(f.status, HX_CINEMATIC_PLAYING);
    ASSERT_NE(f.image, nullptr);
    EXPECT_EQ(f.width, 16);
    std::vector<int> statuses;
    for (int t = 1000; t < 1400; t += 33) statuses.push_back(roq.FrameForTime(t).status);
    // Playing, then one idle record after the last picture, then nothing.
    ASSERT_GE(statuses.size(), 4u);
    // Finds the first status that is not playing. The exact moment of the end is left open; what
    // counts is the order: playing, a single idle, then zeros.
    size_t idle = 0;
    while (idle < statuses.size() && statuses[idle] == HX_CINEMATIC_PLAYING) idle++;
    ASSERT_LT(idle, statuses.size());
    EXPECT_EQ(statuses[idle], HX_CINEMATIC_IDLE);
    for (size_t i = idle + 1; i < statuses.size(); i++) EXPECT_EQ(statuses[i], 0);
    EXPECT_EQ(roq.FrameForTime(2000).image, nullptr);
}

TEST_F(CinematicTest, SkippingDecodingGivesNothing) {
    Put("video/s.roq", Start(16, 16).Chunk(0x1011, VQ({{2, {0}}})).Chunk(0x1011, VQ({{0, {}}})));
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("s", true, 2));
    // Set after opening, so it is FrameForTime that heeds the variable. Once it is set back, the
    // same time must give a picture, which shows that skipping did not end the video.
    hxRealCVars::Set("r_skipROQ", "1");
    const hxCinematicFrame f = roq.FrameForTime(10);
    EXPECT_EQ(f.image, nullptr);
    EXPECT_EQ(f.width | f.height | f.status, 0);
    hxRealCVars::Set("r_skipROQ", "0");
    EXPECT_NE(roq.FrameForTime(10).image, nullptr);
}

TEST_F(CinematicTest, BrokenStreamsEndWithoutHarm) {
    // The truncated stream keeps 8 bytes of header, 16 of info and 16 of the codebook chunk, whose
    // payload is cut from 20 bytes to 8. The oversized chunk announces 0x1FFFF = 131071 bytes and
    // brings none. In the short picture 0xFFFF is eight codes of 3 with no index bytes after them.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"width not a multiple of 16", RoqWriter().Info(20, 16).Chunk(0x1011, VQ({{2, {0}}})).bytes},
        {"too many cells", RoqWriter().Info(1024, 1024).Chunk(0x1011, VQ({{2, {0}}})).bytes},
        {"picture before the info", RoqWriter().Chunk(0x1011, VQ({{2, {0}}})).Info(16, 16).bytes},
        {"unknown chunk", RoqWriter().Info(16, 16).Chunk(0x7777, "abc").Chunk(0x1011, VQ({{2, {0}}})).bytes},
        {"truncated", Start(16, 16).Chunk(0x1011, VQ({{2, {0}}, {2, {1}}})).bytes.substr(0, 40)},
        {"oversized chunk", Start(16, 16).Chunk(0x1011, VQ({{2, {0}}})).bytes + std::string("\x11\x10\xff\xff\x01\x00\x00\x00", 8)},
        {"short picture", Start(16, 16).Chunk(0x1011, std::string("\xff\xff", 2)).Chunk(0x1011, "").bytes},
    };
    for (const Case& c : cases) {
        TestFileSystem().Put("video/bad.roq", c.bytes);
        // A looping video starts over at its end, and one that holds no picture must still return
        // from FrameForTime. The result of OpenVideo is left unchecked: a stream may open or not,
        // as long as no frame larger than 16x16 in area comes out.
        for (bool loop : {false, true}) {
            ROQCinematic roq;
            roq.OpenVideo("bad", loop, 2);
            for (int t = 0; t < 500; t += 50) {
                const hxCinematicFrame f = roq.FrameForTime(t);
                if (f.image != nullptr) {
                    EXPECT_LE(f.width * f.height, 16 * 16) << c.what;
                }
            }
        }
    }
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(CinematicTest, SoundWindows) {
    static bool askedWaveform = false;
    s_waveformImageHook = [](int, bool waveform) {
        askedWaveform = waveform;
        return hxCinematicFrame{4, 4, nullptr, HX_CINEMATIC_PLAYING};
    };
    for (const char* name : {"WaveForm", "meter"}) {
        hxSndWindow window;
        EXPECT_TRUE(window.OpenVideo(name, true, 2));
        EXPECT_EQ(window.VideoLengthMs(), -1);
        EXPECT_EQ(window.FrameForTime(5).width, 4);
        EXPECT_EQ(askedWaveform, std::string(name) == "WaveForm") << name;
    }
    // The hook outlives the windows made here and would otherwise stay set for later tests.
    s_waveformImageHook = nullptr;
}

// The generator's videos against ffmpeg's decoder (a reference only the tests use): every
// picture the same within 3 per colour channel.
TEST_F(CinematicTest, GeneratedVideosMatchAReferenceDecoder) {
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::filesystem::path source = std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvan_roq_" + std::to_string(::getpid()));
    const std::string make = "python3 " + (source / "scripts" / "make_test_roq.py").string() + " " + folder.string() +
                             " 2> /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string reference = "ffmpeg -v quiet -i " + (folder / "roq_cells.roq").string() +
                                  " -f rawvideo -pix_fmt rgba -y " + (folder / "frames.rgba").string();
    ASSERT_EQ(std::system(reference.c_str()), 0);
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string frames = read(folder / "frames.rgba");
    const size_t frameBytes = 64u * 48u * 4u;
    // A picture is 64 * 48 * 4 = 12288 bytes. One dropped or repeated by the reference would shift
    // the comparison below, so the total is checked first.
    ASSERT_EQ(frames.size(), 5 * frameBytes);

    TestFileSystem().Put("video/cells.roq", read(folder / "roq_cells.roq"));
    ROQCinematic roq;
    ASSERT_TRUE(roq.OpenVideo("cells", true, 2));
    // The division rounds down, so 1 is added to land inside the frame: for k = 2, 2000 / 30 = 66
    // and 67 ms is asked for. The first picture is there from opening and is asked for at 0.
    for (int k = 1; k <= 5; k++) {
        // Frame k is shown from k / 30 s on; the picture decoded at open is the first.
        const hxCinematicFrame f = roq.FrameForTime(k == 1 ? 0 : k * 1000 / 30 + 1);
        ASSERT_NE(f.image, nullptr) << k;
        ASSERT_EQ(roq.FrameCount(), k);
        int worst = 0;
        for (size_t i = 0; i < frameBytes; i++) {
            if (i % 4 == 3) continue;   // the fourth byte is not a colour
            const int ours = f.image[i];
            const int theirs = static_cast<uint8_t>(frames[(static_cast<size_t>(k) - 1) * frameBytes + i]);
            // Prints a single difference a picture: once worst has passed 3 the second condition
            // fails. The byte offset is turned into column and row, so byte 260 is pixel 65, at
            // 1,1.
            if (std::abs(ours - theirs) > 3 && worst <= 3) {
                std::printf("picture %d first difference at pixel %zu,%zu: %d vs %d\n", k, (i / 4) % 64, (i / 4) / 64, ours, theirs);
            }
            worst = std::max(worst, std::abs(ours - theirs));
        }
        EXPECT_LE(worst, 3) << "picture " << k;
    }

    // The broken copies and the key-frame video decode without harm.
    for (const char* name : {"roq_truncated", "roq_oversized", "roq_key"}) {
        if (!std::filesystem::exists(folder / (std::string(name) + ".roq"))) continue;
        TestFileSystem().Put(std::string("video/") + name + ".roq", read(folder / (std::string(name) + ".roq")));
        ROQCinematic broken;
        broken.OpenVideo(name, false, 2);
        // A video opened without looping hands out no frames before a restart, so without this
        // call the loop below would ask in vain.
        broken.RestartAtTime(0);
        for (int t = 0; t < 400; t += 33) broken.FrameForTime(t);
    }
    std::filesystem::remove_all(folder);
}
