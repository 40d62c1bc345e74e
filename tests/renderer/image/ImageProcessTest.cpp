// The pixel arithmetic: mip levels (blocks, lines, kept borders), tinting, channel scaling and
// adding, the resampler's size cap and sampling, mirroring, and the three normal-map operations.
#include "renderer/image/ImageProcess.h"
#include "renderer/world/StaticMemory.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

std::vector<uint8_t> Fill(int count, Pixel p) {
    std::vector<uint8_t> out(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; i++) std::memcpy(out.data() + i * 4, p.data(), 4);
    return out;
}

Pixel At(const uint8_t* pixels, int width, int x, int y) {
    Pixel p;
    std::memcpy(p.data(), pixels + (static_cast<size_t>(y) * width + x) * 4, 4);
    return p;
}

// Each pixel's four bytes all carry the given value.
std::vector<uint8_t> Grey(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out;
    for (uint8_t v : values) out.insert(out.end(), {v, v, v, v});
    return out;
}

class ImageProcessTest : public testing::Test {
protected:
    void SetUp() override { TestCommon().Clear(); }
};

TEST_F(ImageProcessTest, MipMapAveragesBlocksAndLines) {
    struct Case {
        int width, height;
        std::vector<uint8_t> values;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {2, 2, {0, 1, 2, 3}, {1}},               // (0 + 1 + 2 + 3) >> 2
        {4, 1, {10, 20, 30, 40}, {15, 35}},      // a line halves along its length
        {1, 4, {10, 20, 30, 40}, {15, 35}},
        {2, 1, {7, 8}, {7}},                     // (7 + 8) >> 1
        {4, 2, {0, 4, 8, 12, 1, 5, 9, 13}, {2, 10}},
        {3, 3, {4, 8, 99, 12, 16, 99, 99, 99, 99}, {10}},   // odd sides drop the last row and column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> in = Grey(c.values);
        uint8_t* out = R_MipMap(in.data(), c.width, c.height, false);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.expected.size() * 4), Grey(c.expected));
        R_StaticRelease(out);
    }
}

TEST_F(ImageProcessTest, MipMapKeepBorderPaintsTheFirstPixel) {
    std::vector<uint8_t> in = Fill(64, {200, 100, 50, 25});
    std::memcpy(in.data(), Pixel{1, 2, 3, 4}.data(), 4);
    uint8_t* out = R_MipMap(in.data(), 8, 8, true);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            const bool ring = x == 0 || y == 0 || x == 3 || y == 3;
            EXPECT_EQ(At(out, 4, x, y), ring ? Pixel({1, 2, 3, 4}) : Pixel({200, 100, 50, 25})) << x << "," << y;
        }
    }
    R_StaticRelease(out);
    // a line keeps only the border colour
    const std::vector<uint8_t> line = Grey({9, 50, 60, 70});
    out = R_MipMap(line.data(), 4, 1, true);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), Grey({9, 9}));
    R_StaticRelease(out);
}

TEST_F(ImageProcessTest, MipMapOfNothingIsFatal) {
    const std::vector<uint8_t> in = Fill(4, {0, 0, 0, 0});
    const int sizes[][2] = {{1, 1}, {0, 4}, {4, 0}, {-1, 2}};
    for (const auto& s : sizes) {
        TestCommon().Clear();
        EXPECT_THROW(R_MipMap(in.data(), s[0], s[1], false), hxTestFatalError);
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        EXPECT_EQ(TestCommon().errors[0], "R_MipMap called with size " + std::to_string(s[0]) + "," + std::to_string(s[1]));
    }
}

TEST_F(ImageProcessTest, TintHalvesTheBlend) {
    std::vector<uint8_t> in = Fill(2, {255, 255, 255, 77});
    const uint8_t red[4] = {255, 0, 0, 128};
    R_TintTexels(in.data(), 2, red);
    for (int i = 0; i < 2; i++) EXPECT_EQ(At(in.data(), 2, i, 0), Pixel({127, 63, 63, 77}));
}

TEST_F(ImageProcessTest, ChannelOperationsSaturate) {
    std::vector<uint8_t> in = {200, 255, 10, 99};
    const float factors[4] = {2.0f, 0.5f, -1.0f, 1.0f};
    R_ScaleChannels(1, in.data(), 1, factors);
    EXPECT_EQ(in, (std::vector<uint8_t>{255, 127, 0, 99}));

    std::vector<uint8_t> first = Fill(4, {200, 200, 200, 200});
    const std::vector<uint8_t> second = Fill(4, {100, 100, 100, 100});
    R_AddImages(2, 2, second.data(), first.data(), 2, 2);
    EXPECT_EQ(first, Fill(4, {255, 255, 255, 255}));

    // a smaller second image is sampled up to the first's size
    std::vector<uint8_t> small = Fill(4, {1, 2, 3, 4});
    const std::vector<uint8_t> one = {10, 20, 30, 40};
    R_AddImages(1, 1, one.data(), small.data(), 2, 2);
    EXPECT_EQ(small, Fill(4, {11, 22, 33, 44}));

    std::vector<uint8_t> inv = {10, 20, 30, 40};
    R_InvertAlphaChannel(1, inv.data(), 1);
    EXPECT_EQ(inv, (std::vector<uint8_t>{10, 20, 30, 215}));
    R_InvertColorChannels(1, inv.data(), 1);
    EXPECT_EQ(inv, (std::vector<uint8_t>{245, 235, 225, 215}));
}

// A program's arithmetic may give NaN or infinities: each byte comes out clamped, NaN as 0.
TEST_F(ImageProcessTest, NaNAndInfiniteFactorsGiveClampedBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> in = {200, 0, 10, 99};
    const float factors[4] = {nan, nan, inf, -inf};
    R_ScaleChannels(1, in.data(), 1, factors);
    EXPECT_EQ(in, (std::vector<uint8_t>{0, 0, 255, 0}));
    // An infinite height scale makes every slope 0 / 0.
    for (const float scale : {inf, nan, -inf}) {
        std::vector<uint8_t> map = Fill(4, {0, 0, 0, 255});
        map[0] = 200;
        R_NormalsFromHeight(map.data(), 2, 2, scale, "textures/odd");
        for (size_t i = 3; i < map.size(); i += 4) EXPECT_EQ(map[i], 255) << scale;
    }
}

TEST_F(ImageProcessTest, ResamplerCapsAndSamples) {
    const std::vector<uint8_t> in = Fill(16, {9, 9, 9, 9});
    uint8_t* wide = R_Resample4Tap(in.data(), 4, 4, 5000, 2);
    // the last column of a 4096-wide row is still inside the buffer and carries the colour
    EXPECT_EQ(At(wide, 4096, 4095, 1), Pixel({9, 9, 9, 9}));
    R_StaticRelease(wide);

    // halving a 4 x 1 line averages neighbour pairs: columns 0,1 and 2,3 (rows all 0)
    const std::vector<uint8_t> line = Grey({0, 100, 200, 40});
    uint8_t* half = R_Resample4Tap(line.data(), 4, 1, 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(half, half + 8), Grey({50, 120}));
    R_StaticRelease(half);

    // nearest sampling of 4 columns to 2 takes columns 0 and 2; rows 4 to 2 take rows 0 and 2
    std::vector<uint8_t> grid;
    for (int i = 0; i < 16; i++) grid.insert(grid.end(), {static_cast<uint8_t>(i), 0, 0, 0});
    uint8_t* point = R_PointSample(grid.data(), 4, 4, 2, 2);
    EXPECT_EQ(point[0], 0);
    EXPECT_EQ(point[4], 2);
    EXPECT_EQ(point[8], 8);
    EXPECT_EQ(point[12], 10);
    R_StaticRelease(point);
}

TEST_F(ImageProcessTest, MirrorFlipTranspose) {
    std::vector<uint8_t> grid;
    for (int i = 0; i < 9; i++) grid.insert(grid.end(), {static_cast<uint8_t>(i), 0, 0, 0});
    auto reds = [](const std::vector<uint8_t>& g) {
        std::vector<int> out;
        for (size_t i = 0; i < g.size(); i += 4) out.push_back(g[i]);
        return out;
    };
    std::vector<uint8_t> m = grid;
    R_MirrorRows(m.data(), 3, 3);
    EXPECT_EQ(reds(m), (std::vector<int>{2, 1, 0, 5, 4, 3, 8, 7, 6}));
    std::vector<uint8_t> f = grid;
    R_FlipColumns(f.data(), 3, 3);
    EXPECT_EQ(reds(f), (std::vector<int>{6, 7, 8, 3, 4, 5, 0, 1, 2}));
    std::vector<uint8_t> t = grid;
    R_TransposeSquare(t.data(), 3);
    EXPECT_EQ(reds(t), (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
}

TEST_F(ImageProcessTest, FlatHeightMapPointsUpJustBelowOne) {
    for (float scale : {0.5f, 1.0f, 4.0f, 100.0f}) {
        std::vector<uint8_t> map = Fill(16, {77, 0, 0, 0});
        R_NormalsFromHeight(map.data(), 4, 4, scale, "flat");
        for (int i = 0; i < 16; i++) EXPECT_EQ(At(map.data(), 4, i % 4, i / 4), Pixel({128, 128, 254, 255})) << scale;
    }
    EXPECT_TRUE(TestCommon().warnings.empty());
    std::vector<uint8_t> map = Fill(4, {5, 0, 0, 0});
    R_NormalsFromHeight(map.data(), 2, 2, 0.0f, "textures/flat");
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("Redundant bumpmap (flat, scale <= 0) : textures/flat"), std::string::npos);
    EXPECT_EQ(At(map.data(), 2, 0, 0), Pixel({128, 128, 254, 255}));
}

TEST_F(ImageProcessTest, HeightMapSlopesWrapToTheRealNeighbour) {
    // One column of heights 0, 90, 180 (three rows, not a power of two). Row 0's next row is row 1,
    // so b = 2 x (0 - 90); row 2 wraps to row 0. Masking with side - 1 would pair row 0 with itself.
    std::vector<uint8_t> map = Grey({0, 90, 180});
    R_NormalsFromHeight(map.data(), 1, 3, 4.0f, "slope");
    EXPECT_LT(map[1], 128);          // row 0 slopes down the column
    EXPECT_LT(map[4 + 1], 128);      // row 1 too
    EXPECT_GT(map[8 + 1], 128);      // row 2 rises back to row 0
    for (int y = 0; y < 3; y++) EXPECT_EQ(map[y * 4], 128);   // no slope across a single column
}

TEST_F(ImageProcessTest, CombineAddsTheSecondSlopes) {
    std::vector<uint8_t> first = Fill(4, {128, 128, 255, 255});
    const std::vector<uint8_t> flat = Fill(1, {128, 128, 0, 0});
    R_CombineNormalMaps(first.data(), 2, 2, flat.data(), 1, 1);
    EXPECT_EQ(At(first.data(), 2, 1, 1), Pixel({128, 128, 255, 255}));

    // a slope of 1 along x added to straight up gives 45 degrees: 127 x 0.7071 + 128 = 217.8
    std::vector<uint8_t> up = Fill(1, {128, 128, 255, 0});
    const std::vector<uint8_t> slope = Fill(1, {255, 128, 77, 0});
    R_CombineNormalMaps(up.data(), 1, 1, slope.data(), 1, 1);
    EXPECT_EQ(At(up.data(), 1, 0, 0), Pixel({217, 128, 217, 255}));

    // a short first vector (all 128) is stood up before the slopes are added
    std::vector<uint8_t> blank = Fill(1, {128, 128, 128, 0});
    R_CombineNormalMaps(blank.data(), 1, 1, flat.data(), 1, 1);
    EXPECT_EQ(At(blank.data(), 1, 0, 0), Pixel({128, 128, 255, 255}));
}

TEST_F(ImageProcessTest, BlurSkipsBlankNeighbours) {
    // all blank stays blank, alpha untouched
    std::vector<uint8_t> blank = Fill(9, {128, 128, 128, 7});
    R_BlurNormalMap(blank.data(), 3, 3);
    EXPECT_EQ(blank, Fill(9, {128, 128, 128, 7}));

    // one normal among blanks (and zeros) spreads to every pixel of a 3 x 3 map, wrapping
    std::vector<uint8_t> one = Fill(9, {0, 0, 0, 1});
    std::memcpy(one.data() + 4 * 4, Pixel{255, 128, 128, 9}.data(), 4);
    std::memcpy(one.data(), Pixel{128, 128, 128, 1}.data(), 4);
    R_BlurNormalMap(one.data(), 3, 3);
    for (int i = 0; i < 9; i++) EXPECT_EQ(At(one.data(), 3, i % 3, i / 3), Pixel({255, 128, 128, i == 4 ? uint8_t(9) : uint8_t(1)})) << i;

    // On a 3-wide row the right neighbour of column 2 is column 0; masking with 3 - 1 would give
    // column 2 again and leave it blank.
    std::vector<uint8_t> row = Fill(3, {128, 128, 128, 0});
    std::memcpy(row.data(), Pixel{128, 255, 128, 0}.data(), 4);
    R_BlurNormalMap(row.data(), 3, 1);
    for (int x = 0; x < 3; x++) EXPECT_EQ(At(row.data(), 3, x, 0), Pixel({128, 255, 128, 0})) << x;
}

TEST_F(ImageProcessTest, StaticMemoryIsAlignedAndCounted) {
    const int64_t before = R_StaticAllocatedBytes();
    void* blocks[3] = {R_StaticAlloc(1), R_StaticAlloc(100), R_StaticAlloc(0)};
    for (void* b : blocks) EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(R_StaticAllocatedBytes() - before, 101);
    for (void* b : blocks) R_StaticRelease(b);
    R_StaticRelease(nullptr);
    EXPECT_EQ(R_StaticAllocatedBytes(), before);
    EXPECT_THROW(R_StaticAlloc(-5), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "R_StaticAlloc failed on -5 bytes");
}

}  // namespace
