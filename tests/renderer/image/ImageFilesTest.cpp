// Image files: TGA row orders, run-length packets across rows, grey files, the header errors and
// their quiet form for hit images, the extension fallback, power-of-two shrinking, JPEG colour
// spaces, cube-map faces and TGA writing.
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Pixel = std::array<uint8_t, 4>;

// Builds the 18-byte header by offset, with sizes stored low byte first: a width of 300 is 0x2C
// then 0x01. In byte 17 the bit 0x20 marks rows stored top first. The bytes not set here stay
// zero, which also means no colour map.
std::string TgaHeader(int type, int width, int height, int bits, bool topDown, int idLength = 0) {
    std::string h(18, '\0');
    h[0] = static_cast<char>(idLength);
    h[2] = static_cast<char>(type);
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(bits);
    h[17] = static_cast<char>(topDown ? 0x20 : 0);
    // The identification bytes sit between header and pixels. A reader that fails to skip them
    // would take these letters for colour.
    return h + std::string(static_cast<size_t>(idLength), 'i');
}

// Uncompressed true colour from RGBA rows given top first, stored in the requested row order.
std::string MakeTga(int width, int height, const std::vector<Pixel>& rgba, int bits, bool topDown) {
    // Three identification bytes go into each file made here, so every load of one also checks
    // that they are skipped.
    std::string out = TgaHeader(2, width, height, bits, topDown, 3);
    for (int r = 0; r < height; r++) {
        // Bottom-up files start with the last row: with a height of 2, r = 0 writes row 1 and r =
        // 1 writes row 0.
        const int row = topDown ? r : height - 1 - r;
        for (int x = 0; x < width; x++) {
            const Pixel& p = rgba[static_cast<size_t>(row * width + x)];
            // TGA stores blue, green, red, so the pixel {1, 2, 3, 4} is written as 3, 2, 1 and, at
            // 32 bits, 4.
            out += static_cast<char>(p[2]);
            out += static_cast<char>(p[1]);
            out += static_cast<char>(p[0]);
            if (bits == 32) out += static_cast<char>(p[3]);
        }
    }
    return out;
}

// The count is in pixels, not bytes; the source must hold four bytes for each of them.
std::vector<Pixel> ToPixels(const uint8_t* data, int count) {
    std::vector<Pixel> out(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) std::memcpy(out[static_cast<size_t>(i)].data(), data + i * 4, 4);
    return out;
}

// Encodes an image of one flat colour in memory, so a test can compare any decoded pixel with the
// same value.
std::string MakeJpeg(int width, int height, J_COLOR_SPACE space, int components, const uint8_t value[4]) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // With a null buffer jpeg_mem_dest allocates the memory itself and enlarges it as needed. It
    // then belongs to the caller.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // Has to be set before jpeg_set_defaults, which chooses the file's own colour space from it.
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width * components));
    for (size_t i = 0; i < row.size(); i++) row[i] = value[i % static_cast<size_t>(components)];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Writes out the remaining data and settles buffer and size, so neither may be read before
    // this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    // jpeg_destroy_compress does not release the output buffer, so it is freed here once the bytes
    // have been copied.
    std::free(buffer);
    return out;
}

class ImageFilesTest : public testing::Test {
protected:
    // The test services are shared by all tests in the program, so files, messages and cvars from
    // an earlier test have to go before this one starts.
    void SetUp() override {
        TestFileSystem().Clear();
        TestCommon().Clear();
        TestCVars().Clear();
    }
    void TearDown() override {
        TestFileSystem().Clear();
        TestCVars().Clear();
    }

    // Loads through LoadTGA; the pixels are copied out and released.
    std::vector<Pixel> Load(const std::string& name, int* w, int* h) {
        uint8_t* pixels = nullptr;
        LoadTGA(name.c_str(), &pixels, w, h, nullptr);
        // A load that gives no pixels comes back as an empty vector, which callers see as a wrong
        // size or a mismatch.
        if (pixels == nullptr) return {};
        std::vector<Pixel> out = ToPixels(pixels, *w * *h);
        // The loader's pixels come from the static memory allocator and must go back through it,
        // not through free or delete.
        R_StaticRelease(pixels);
        return out;
    }
};

// All 24 bytes differ, so a swapped channel, column or row cannot go unnoticed.
const std::vector<Pixel> kSix = {{1, 2, 3, 4},     {5, 6, 7, 8},     {9, 10, 11, 12},
                                 {13, 14, 15, 16}, {17, 18, 19, 20}, {21, 22, 23, 24}};

TEST_F(ImageFilesTest, BothRowOrdersGiveTheSamePixels) {
    for (int bits : {24, 32}) {
        std::vector<Pixel> expected = kSix;
        if (bits == 24) {
            // A 24-bit file has no alpha byte, so the loader must fill in 255.
            for (Pixel& p : expected) p[3] = 255;
        }
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            TestFileSystem().Put("a.tga", MakeTga(3, 2, kSix, bits, topDown));
            int w = 0;
            int h = 0;
            EXPECT_EQ(Load("a.tga", &w, &h), expected);
            EXPECT_EQ(w, 3);
            EXPECT_EQ(h, 2);
        }
    }
}

TEST_F(ImageFilesTest, RunPacketsCrossRowsAndStopAtTheTop) {
    // 3 x 2, bottom-up: a run of 4 red fills the bottom row and the first pixel of the top row;
    // a raw packet of 2 finishes the top row; a run of 5 after it finds no rows left.
    std::string tga = TgaHeader(10, 3, 2, 24, false);
    // The top bit marks a run and the low seven bits hold the count less one, so 0x83 is 4 pixels.
    // The lengths are given explicitly because the data contains zero bytes, which would otherwise
    // end the string.
    tga += std::string("\x83\x00\x00\xff", 4);
    // 0x01 is a raw packet of 2 pixels: 00 ff 00 is green and ff 00 00, blue first, is blue.
    tga += std::string("\x01\x00\xff\x00\xff\x00\x00", 7);
    tga += std::string("\x84\x11\x22\x33", 4);
    TestFileSystem().Put("rle.tga", tga);
    int w = 0;
    int h = 0;
    const Pixel red{255, 0, 0, 255};
    // Listed top row first. The run's fourth pixel opens the top row, though the file stores the
    // bottom row before it.
    const std::vector<Pixel> expected = {red, {0, 255, 0, 255}, {0, 0, 255, 255}, red, red, red};
    EXPECT_EQ(Load("rle.tga", &w, &h), expected);

    // 32-bit runs keep their alpha
    std::string alpha = TgaHeader(10, 2, 1, 32, true);
    alpha += std::string("\x81\x01\x02\x03\x40", 5);
    TestFileSystem().Put("alpha.tga", alpha);
    EXPECT_EQ(Load("alpha.tga", &w, &h), (std::vector<Pixel>{{3, 2, 1, 0x40}, {3, 2, 1, 0x40}}));
}

TEST_F(ImageFilesTest, GreyFilesLoadAsOpaqueGrey) {
    std::string tga = TgaHeader(3, 2, 1, 8, true);
    tga += std::string("\x10\xf0", 2);
    TestFileSystem().Put("grey.tga", tga);
    int w = 0;
    int h = 0;
    // The single grey byte is repeated in red, green and blue, and alpha is set to 255.
    EXPECT_EQ(Load("grey.tga", &w, &h), (std::vector<Pixel>{{0x10, 0x10, 0x10, 255}, {0xf0, 0xf0, 0xf0, 255}}));
}

TEST_F(ImageFilesTest, DamagedHeadersEndTheMapWithTheirMessage) {
    std::string colorMapped = TgaHeader(2, 1, 1, 24, false) + "abc";
    // Byte 1 announces a colour map. The rest is a complete 1 x 1 file, so this byte alone must
    // cause the refusal.
    colorMapped[1] = 1;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Each row gives the file and a part of the message it must produce. A 4 x 4 image at 32 bits
    // needs 64 bytes and gets 63. The 65535 x 65535 one would unpack to about 17 GB, more than 32
    // bits can count, from a single 5-byte packet.
    const Case cases[] = {
        {"16-bit colour", TgaHeader(2, 1, 1, 16, false) + "ab", "Only 32 or 24 bit images supported (no colormaps)"},
        {"16-bit grey", TgaHeader(3, 1, 1, 16, false) + "ab", "illegal pixel_size '16'"},
        {"8-bit run-length", TgaHeader(10, 1, 1, 8, false) + "\x80\x01", "Only 32 or 24 bit images supported"},
        {"colour-mapped type", TgaHeader(1, 1, 1, 8, false) + "a", "Only type 2 (RGB), 3 (gray), and 10 (RGB)"},
        {"run-length grey", TgaHeader(11, 2, 2, 8, true) + "\x83\x40", "Only type 2 (RGB), 3 (gray), and 10 (RGB)"},
        {"colour map present", colorMapped, "colormaps not supported"},
        {"4 x 4 x 32 one byte short", TgaHeader(2, 4, 4, 32, false) + std::string(63, 'x'), "incomplete file"},
        {"identification past the end", TgaHeader(2, 1, 1, 24, false, 0).replace(0, 1, 1, '\x20') + "abc",
         "incomplete file"},
        {"run-length data ends early", TgaHeader(10, 4, 4, 24, false) + "\x83\x01\x02\x03", "incomplete file"},
        {"run-length size beyond its bytes", TgaHeader(10, 65535, 65535, 32, false) + "\xff\x01\x02\x03\x04",
         "incomplete file"},
        {"short header", std::string(10, '\0'), "incomplete file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCommon().Clear();
        TestFileSystem().Put("textures/bad.tga", c.bytes);
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        // The loud form reports through the common error path, which throws here; the output
        // pointer must still be null afterwards.
        EXPECT_THROW(LoadTGA("textures/bad.tga", &pixels, &w, &h, nullptr), hxException);
        EXPECT_EQ(pixels, nullptr);
        ASSERT_EQ(TestCommon().errors.size(), 1u);
        // rfind with position 0 matches only at the start, so the message has to open with the
        // function and the file name.
        EXPECT_EQ(TestCommon().errors[0].rfind("LoadTGA( textures/bad.tga ): ", 0), 0u) << TestCommon().errors[0];
        EXPECT_NE(TestCommon().errors[0].find(c.message), std::string::npos) << TestCommon().errors[0];

        // the hit-image form refuses the same file with a warning and carries on
        TestCommon().Clear();
        // The same file is still in place from above, so the two forms are compared on identical
        // bytes.
        EXPECT_NO_THROW(R_TryLoadImagePixels("textures/bad.tga", &pixels, &w, &h, nullptr));
        EXPECT_EQ(pixels, nullptr);
        EXPECT_TRUE(TestCommon().errors.empty());
        ASSERT_FALSE(TestCommon().warnings.empty());
        EXPECT_NE(TestCommon().warnings[0].find(c.message), std::string::npos);
        // and the memory decoder just says no
        EXPECT_EQ(R_DecodeTGA(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()), &w, &h),
                  nullptr);
    }
    // with the last byte there the same 4 x 4 file loads
    TestFileSystem().Put("full.tga", TgaHeader(2, 4, 4, 32, false) + std::string(64, 'x'));
    int w = 0;
    int h = 0;
    EXPECT_EQ(Load("full.tga", &w, &h).size(), 16u);
}

TEST_F(ImageFilesTest, NameWithoutExtensionTriesTgaThenJpg) {
    const uint8_t colour[4] = {200, 40, 10, 0};
    TestFileSystem().Put("env/sky.jpg", MakeJpeg(8, 8, JCS_RGB, 3, colour), 7);
    uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    uint32_t stamp = 0;
    // The name is asked for in mixed case while the file is stored in lower case, and no TGA
    // exists yet, so the JPEG has to be found.
    R_LoadImagePixels("ENV/Sky", &pixels, &w, &h, &stamp, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(stamp, 7u);
    EXPECT_EQ(w, 8);
    // JPEG is lossy, so the colour is compared with a tolerance; alpha is not stored in the file
    // and must be exactly 255.
    EXPECT_NEAR(pixels[0], 200, 6);
    EXPECT_EQ(pixels[3], 255);
    R_StaticRelease(pixels);

    // The JPEG is still there. From now on the same name must give the TGA, with its own size,
    // pixels and date.
    TestFileSystem().Put("env/sky.tga", MakeTga(3, 2, kSix, 32, true), 9);
    R_LoadImagePixels("env/sky", &pixels, &w, &h, &stamp, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(stamp, 9u);
    EXPECT_EQ(ToPixels(pixels, 6), kSix);
    R_StaticRelease(pixels);

    // only the timestamp, and nothing at all for a missing name or an unknown extension
    R_LoadImagePixels("env/sky", nullptr, nullptr, nullptr, &stamp, false);
    EXPECT_EQ(stamp, 9u);
    // "env/sky.png" has an extension, so it must not fall back to the sky.tga that exists.
    for (const char* name : {"env/none", "env/sky.png", ""}) {
        // Set to 5 first, so the zeros checked below must have been written by the call.
        w = h = 5;
        R_LoadImagePixels(name, &pixels, &w, &h, &stamp, false);
        EXPECT_EQ(pixels, nullptr) << name;
        EXPECT_EQ(stamp, IMAGE_FILE_MISSING) << name;
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
}

TEST_F(ImageFilesTest, PowerOfTwoShrinksToTheLowerSide) {
    // Each row is the source size, then the expected one. Sides are rounded down on their own: 300
    // x 200 becomes 256 x 128, and a side that is already a power of two stays.
    const int sizes[][4] = {{300, 200, 256, 128}, {256, 200, 256, 128}, {256, 256, 256, 256}, {3, 5, 2, 4}, {1, 1, 1, 1},
                            {8200, 1, 4096, 1}};   // 8192 is beyond what the resampler makes
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        const std::vector<Pixel> rgba(static_cast<size_t>(s[0] * s[1]), Pixel{10, 20, 30, 40});
        TestFileSystem().Put("p.tga", MakeTga(s[0], s[1], rgba, 32, true));
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        R_LoadImagePixels("p.tga", &pixels, &w, &h, nullptr, true);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, s[2]);
        EXPECT_EQ(h, s[3]);
        // a flat colour stays flat, to the last pixel
        EXPECT_EQ(ToPixels(pixels + (w * h - 1) * 4, 1)[0], (Pixel{10, 20, 30, 40}));
        R_StaticRelease(pixels);
    }
}

TEST_F(ImageFilesTest, JpegColourSpacesBecomeRgba) {
    struct Case {
        const char* what;
        J_COLOR_SPACE space;
        int components;
        uint8_t value[4];
        Pixel expected;
    };
    const Case cases[] = {
        {"colour", JCS_RGB, 3, {200, 40, 10, 0}, {200, 40, 10, 255}},
        {"grey", JCS_GRAYSCALE, 1, {90, 0, 0, 0}, {90, 90, 90, 255}},
        // inverted CMYK as stored: c * k / 255
        {"cmyk", JCS_CMYK, 4, {255, 128, 0, 200}, {200, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCommon().Clear();
        TestFileSystem().Put("j.jpg", MakeJpeg(16, 8, c.space, c.components, c.value));
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        LoadJPEGImage("j.jpg", &pixels, &w, &h, nullptr);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        // A step of 37 in rows of 16 visits pixels 0, 37, 74 and 111, which lie in different rows
        // and columns.
        for (int i = 0; i < 16 * 8; i += 37) {
            for (int k = 0; k < 3; k++) EXPECT_NEAR(pixels[i * 4 + k], c.expected[static_cast<size_t>(k)], 4) << i;
            EXPECT_EQ(pixels[i * 4 + 3], 255);
        }
        EXPECT_TRUE(TestCommon().warnings.empty());
        R_StaticRelease(pixels);
    }
    // a damaged JPEG warns and gives nothing
    const uint8_t colour[4] = {1, 2, 3, 0};
    const std::string jpeg = MakeJpeg(16, 16, JCS_RGB, 3, colour);
    // Twenty bytes keep the opening marker but no image data, so the decoder fails after it has
    // begun. That must end in a warning and not in an exception or the library's own exit.
    TestFileSystem().Put("cut.jpg", jpeg.substr(0, 20));
    uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    EXPECT_NO_THROW(LoadJPEGImage("cut.jpg", &pixels, &w, &h, nullptr));
    EXPECT_EQ(pixels, nullptr);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings[0].rfind("JPG cut.jpg", 0), 0u);
}

TEST_F(ImageFilesTest, SavedTgaBytesAndRoundTrip) {
    const uint8_t redGreen[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    R_SaveTGAFile("shot.tga", redGreen, 2, 1, false);
    const std::string bytes = TestFileSystem().Get("shot.tga");
    ASSERT_EQ(bytes.size(), 18u + 8u);
    std::string header(18, '\0');
    header[2] = 2;
    header[12] = 2;
    header[14] = 1;
    header[16] = 32;
    header[17] = 0x20;
    EXPECT_EQ(bytes.substr(0, 18), header);
    // Blue comes first again: opaque red is written as 00 00 ff ff and opaque green as 00 ff 00
    // ff.
    EXPECT_EQ(bytes.substr(18), std::string("\x00\x00\xff\xff\x00\xff\x00\xff", 8));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");

    R_SaveTGAFile("flip.tga", redGreen, 2, 1, true);
    // The flipped form differs in the row-order byte: 0 says that the first stored row is the
    // bottom one.
    EXPECT_EQ(TestFileSystem().Get("flip.tga")[17], 0);
    // This cvar moves the written file from the save path to the development path.
    TestCVars().Set("image_writeProgramImages", "1");
    R_SaveTGAFile("prog.tga", redGreen, 2, 1, false);
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_devpath");

    // 300 x 2 needs both header bytes of the width; what goes in comes back
    std::vector<uint8_t> picture(300 * 2 * 4);
    // The pattern varies in all four channels, so lost alpha, swapped channels or a shifted row
    // would break the comparison.
    for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<uint8_t>(i * 7 + i / 5);
    R_SaveTGAFile("round.tga", picture.data(), 300, 2, false);
    int w = 0;
    int h = 0;
    const std::vector<Pixel> back = Load("round.tga", &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, ToPixels(picture.data(), 600));
}

// Face files whose first pixel's red byte names the face, and whose other pixels show orientation.
class CubeFacesTest : public ImageFilesTest {
protected:
    // 2 x 2 face: pixel (x, y) has red = face * 10 + y * 2 + x
    void PutFace(const std::string& name, int face, int w, int h, uint32_t time) {
        // Rows are written top first, so the red values read 0 1 / 2 3 plus ten times the face.
        // The values are distinct only for 2 x 2 faces.
        std::vector<Pixel> rgba;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) rgba.push_back({static_cast<uint8_t>(face * 10 + y * 2 + x), 0, 0, 255});
        }
        TestFileSystem().Put(name, MakeTga(w, h, rgba, 32, true), time);
    }
};

TEST_F(CubeFacesTest, CameraFacesAreTurnedIntoPlace) {
    const char* kind1[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
    const char* kind2[6] = {"_forward", "_back", "_left", "_right", "_up", "_down"};
    for (int face = 0; face < 6; face++) {
        PutFace(std::string("env/a") + kind1[face] + ".tga", face, 2, 2, static_cast<uint32_t>(10 + face));
        // The dates fall from 20 to 15 here but rise from 10 to 15 above, so taking the date of
        // the first or the last face would fail one of the two sets.
        PutFace(std::string("env/b") + kind2[face] + ".tga", face, 2, 2, static_cast<uint32_t>(20 - face));
    }
    uint8_t* faces[6];
    int size = 0;
    uint32_t stamp = 0;
    ASSERT_TRUE(R_LoadCubeMapFaces("env/a", 1, faces, &size, &stamp));
    EXPECT_EQ(size, 2);
    EXPECT_EQ(stamp, 15u);
    for (int face = 0; face < 6; face++) {
        // Kind 1 faces are used as stored, so the reds come back in reading order.
        for (int i = 0; i < 4; i++) EXPECT_EQ(faces[face][i * 4], face * 10 + i);
        R_StaticRelease(faces[face]);
    }

    // source reds in reading order 0 1 / 2 3 (plus face * 10)
    const int turned[6][4] = {
        {0, 2, 1, 3},   // transposed
        {3, 1, 2, 0},   // transposed, mirrored, flipped
        {2, 3, 0, 1},   // flipped
        {1, 0, 3, 2},   // mirrored
        {0, 2, 1, 3},
        {0, 2, 1, 3},
    };
    // Kind 2 faces are reoriented. For "_back", 0 1 / 2 3 is transposed to 0 2 / 1 3, mirrored to
    // 2 0 / 3 1 and flipped to 3 1 / 2 0.
    ASSERT_TRUE(R_LoadCubeMapFaces("env/b", 2, faces, &size, &stamp));
    EXPECT_EQ(stamp, 20u);
    for (int face = 0; face < 6; face++) {
        for (int i = 0; i < 4; i++) EXPECT_EQ(faces[face][i * 4], face * 10 + turned[face][i]) << face << " " << i;
        R_StaticRelease(faces[face]);
    }
    // timestamps only
    ASSERT_TRUE(R_LoadCubeMapFaces("env/b", 2, nullptr, &size, &stamp));
    EXPECT_EQ(stamp, 20u);
}

// A camera cube map marked for the program-image writer stays marked only while one of its faces
// is newer than the writer's log; with no log every cube stays marked.
TEST_F(CubeFacesTest, TheProgramImageMarkerSurvivesOnlyAFaceNewerThanTheLog) {
    const char* kind2[6] = {"_forward", "_back", "_left", "_right", "_up", "_down"};
    for (int face = 0; face < 6; face++) {
        PutFace(std::string("env/old") + kind2[face] + ".tga", face, 2, 2, 10);
        // Only one face of "env/new" is dated 30, past the reference of 20; the others are older.
        // One newer face must be enough to keep the marker.
        PutFace(std::string("env/new") + kind2[face] + ".tga", face, 2, 2, face == 3 ? 30 : 10);
    }
    // A reference of -1 stands for no log. The missing cube must lose its marker even then,
    // because there are no faces to write.
    const struct {
        const char* base;
        int reference;
        bool marked;
    } cases[] = {{"env/old", 20, false}, {"env/new", 20, true}, {"env/old", -1, true}, {"env/missing", -1, false}};
    const int savedReference = programReferenceTime;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + std::to_string(c.reference));
        programReferenceTime = c.reference;
        // The marker has to come out the same whether the pixels are loaded or only the dates are
        // read.
        for (const bool withPixels : {true, false}) {
            uint8_t* faces[6];
            int size = 0;
            uint32_t stamp = 0;
            // Set again before each call, because the call itself may clear it.
            programImageWriteMarker = true;
            R_LoadCubeMapFaces(c.base, 2, withPixels ? faces : nullptr, &size, &stamp);
            EXPECT_EQ(programImageWriteMarker, c.marked) << withPixels;
            // The array is filled only when pixels were asked for and the cube was found. A date
            // of 0 means failure, so nothing is released then.
            for (int face = 0; withPixels && stamp != 0 && face < 6; face++) R_StaticRelease(faces[face]);
        }
    }
    programReferenceTime = savedReference;
    programImageWriteMarker = false;
}

TEST_F(CubeFacesTest, MismatchedOrMissingFacesFail) {
    const char* kind2[6] = {"_forward", "_back", "_left", "_right", "_up", "_down"};
    for (int face = 0; face < 6; face++) {
        // Face 2 of the first set is 4 x 2 among 4 x 4 faces; the second set lacks face 4. Both
        // faults come after some faces have loaded, so the loader has something to give back.
        PutFace(std::string("gfx/env/c") + kind2[face] + ".tga", face, 4, face == 2 ? 2 : 4, 5);
        if (face != 4) PutFace(std::string("gfx/env/d") + kind2[face] + ".tga", face, 4, 4, 5);
    }
    // Taken before the failing calls, so that any face they keep shows up as a difference at the
    // end.
    const int64_t before = R_StaticAllocatedBytes();
    uint8_t* faces[6];
    int size = -1;
    uint32_t stamp = 1;
    EXPECT_FALSE(R_LoadCubeMapFaces("gfx/env/c", 2, faces, &size, &stamp));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "Mismatched sizes on cube map 'gfx/env/c'");
    EXPECT_EQ(stamp, 0u);
    // On failure the size keeps the caller's -1, while the date is set to 0 and all six pointers
    // are cleared.
    EXPECT_EQ(size, -1);
    for (uint8_t* f : faces) EXPECT_EQ(f, nullptr);

    TestCommon().Clear();
    EXPECT_FALSE(R_LoadCubeMapFaces("gfx/env/d", 2, faces, &size, &stamp));
    // A missing face is an ordinary failure and stays silent, unlike the mismatched sizes above.
    EXPECT_TRUE(TestCommon().warnings.empty());
    for (uint8_t* f : faces) EXPECT_EQ(f, nullptr);
    // the faces that did load went back
    EXPECT_EQ(R_StaticAllocatedBytes(), before);
}

TEST_F(CubeFacesTest, FacesAreReadAsProgramSources) {
    // rounded to powers of two like any 2D source, so the upload never sees odd sides
    const char* kind1[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
    for (int face = 0; face < 6; face++) {
        PutFace(std::string("textures/sky/odd") + kind1[face] + ".tga", face, 3, 3, 7);
        PutFace(std::string("elsewhere/sky") + kind1[face] + ".tga", face, 2, 2, 7);
    }
    uint8_t* faces[6];
    int size = 0;
    uint32_t stamp = 0;
    ASSERT_TRUE(R_LoadCubeMapFaces("textures/sky/odd", 1, faces, &size, &stamp));
    // The 3 x 3 faces come back as 2 x 2, the next power of two below.
    EXPECT_EQ(size, 2);
    EXPECT_EQ(stamp, 7u);
    EXPECT_TRUE(TestCommon().warnings.empty());
    for (uint8_t* f : faces) R_StaticRelease(f);

    ASSERT_TRUE(R_LoadCubeMapFaces("elsewhere/sky", 1, faces, &size, &stamp));
    // A folder outside the accepted ones brings one warning for each face but does not stop the
    // load, so the faces still have to be released.
    ASSERT_EQ(TestCommon().warnings.size(), 6u);
    EXPECT_EQ(TestCommon().warnings[0], "Invalid folder for map 'elsewhere/sky_px.tga'");
    EXPECT_EQ(TestCommon().warnings[5], "Invalid folder for map 'elsewhere/sky_nz.tga'");
    for (uint8_t* f : faces) R_StaticRelease(f);
}

// Zero and negative values give 1, and an exact power is returned unchanged: 1024 stays, 1025
// becomes 2048.
TEST(NextPowerOfTwoTest, SmallestPowerAtOrAbove) {
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

}  // namespace
