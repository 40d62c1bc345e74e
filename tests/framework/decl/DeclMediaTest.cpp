// Lip syncs, material types with their hit-material maps, and the image loader under them.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclLipSync.h"
#include "framework/decl/DeclMatType.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/Material.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// A 32-bit TGA, rows from the top when topDown, pixels given as RGBA.
std::string MakeTga(int w, int h, const std::vector<uint32_t>& rgba, bool topDown = true) {
    // The string is filled with zero bytes first, so it already holds the whole 18-byte TGA
    // header. Only the image type, size, depth and descriptor need setting, and the two sizes go
    // in low byte first.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(w & 0xFF);
    out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xFF);
    out[15] = static_cast<char>(h >> 8);
    out[16] = 32;
    // Bit 0x20 of the descriptor says that the first row in the file is the top one, and the low
    // bits give 8 bits of alpha. Without 0x20 a reader takes the rows from the bottom.
    out[17] = static_cast<char>(topDown ? 0x28 : 0x08);
    for (int row = 0; row < h; row++) {
        // The pixel list is in top-down order for both layouts and only the file order changes.
        // With h = 2 and topDown false, the first row written is y = 1.
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; x++) {
            const uint32_t p = rgba[static_cast<size_t>(y * w + x)];
            // TGA stores blue, green, red, alpha, while Rgba keeps red in the lowest byte, so blue
            // comes from bits 16 to 23 and goes out first.
            out.push_back(static_cast<char>((p >> 16) & 0xFF));
            out.push_back(static_cast<char>((p >> 8) & 0xFF));
            out.push_back(static_cast<char>(p & 0xFF));
            out.push_back(static_cast<char>(p >> 24));
        }
    }
    return out;
}

// Builds a hit-material cache: two 32-bit numbers, low byte first, then one byte per texel. The
// height is written before the width although the parameters come the other way round. The byte
// count is not checked against the size, which lets the tests make caches that do not add up.
std::string MakeHit(int32_t w, int32_t h, const std::string& bytes) {
    std::string out;
    for (int32_t v : {h, w}) {
        // The cast to unsigned gives negative sizes a defined byte pattern: -3 becomes FD FF FF
        // FF.
        for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    }
    return out + bytes;
}

// Red sits in the lowest byte, so on a little-endian machine the bytes in memory read R, G, B, A.
// The parts are not masked: each must be 0 to 255, or it spills into the next one.
constexpr uint32_t Rgba(int r, int g, int b, int a = 255) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

}  // namespace

// Each lookup takes one declaration of the same file through a different case: full text,
// defaults, a refused viseme string and a missing brace. lip2 is then edited in place and written
// back.
TEST_F(DeclManagerTest, LipSyncReadsVisemesAndWritesItsText) {
    fs().Put("lipsync/a.lipsync",
             "lipSync lip1 { DESCRIPTION \"Hello\" visemes \"english\" \"a b c\" visemes \"french\" \"x\" "
             "visemes \"french\" \"y\" }\n"
             "lipSync lip2 { description \"Hi\" hmm \"MALE\" }\n"
             "lipSync lip3 { visemes \"english\" \"50%\" }\n"
             "lipSync lip4 { description \"open\"\n");
    dm.Init();
    const wzDeclLipSync* lip = dm.FindLipSync("lip1");
    EXPECT_STREQ(lip->description.Text(), "Hello");
    EXPECT_STREQ(lip->text.Text(), "");
    // lip1 names no hmm, so this is the default. RebuildText depends on the same default when it
    // decides what to write.
    EXPECT_STREQ(lip->hmm.Text(), "male");
    // The second french entry replaces the first, so three viseme lines leave two languages.
    EXPECT_EQ(lip->visemes.Count(), 2);
    EXPECT_STREQ(lip->visemes.GetString("english"), "a b c");
    EXPECT_STREQ(lip->visemes.GetString("french"), "y");

    // Lookups return const declarations; the cast is needed because this one is rebuilt and edited
    // below.
    wzDeclLipSync* two = const_cast<wzDeclLipSync*>(dm.FindLipSync("lip2"));
    // Without visemes the dictionary holds only a small key index, of 16 and 16 slots.
    EXPECT_EQ(two->visemes.Allocated(), (16u + 16u) * sizeof(int));
    EXPECT_TRUE(two->RebuildText());
    // Fields that hold their default are left out of the text. That covers the empty text and also
    // hmm, since the file's "MALE" counts as the default "male".
    EXPECT_EQ(Text(two), "\r\nlipSync lip2\r\n{\r\n\tdescription\t\"Hi\"\r\n}\r\n\r\n");

    const wzDeclLipSync* three = dm.FindLipSync("lip3");
    // The bad character costs only the viseme entry: it is dropped with a warning and the lookup
    // still returns lip3.
    EXPECT_EQ(three->visemes.Count(), 0);
    EXPECT_TRUE(AnyContains(warnings(), "SetLipSyncData: language english for lipsync 'lip3' has invalid character % in it"));

    // No closing brace: the parse fails and the declaration is the default.
    const wzDeclLipSync* four = dm.FindLipSync("lip4");
    EXPECT_EQ(four->GetState(), DECL_STATE_DEFAULTED);
    EXPECT_STREQ(four->description.Text(), "<DEFAULTED>");

    // Edited through the tools' interface and written back with every field.
    declLipSyncEdit->SetText(two, "say hi");
    // The viseme string comes before the language here, the reverse of the order in the
    // declaration text.
    declLipSyncEdit->SetVisemes(two, "h i", "english");
    two->hmm = "female";
    two->RebuildText();
    EXPECT_EQ(Text(two),
              "\r\nlipSync lip2\r\n{\r\n\tdescription\t\"Hi\"\r\n\ttext\t\t\"say hi\"\r\n\thmm\t\t\"female\"\r\n"
              "\tvisemes\t\"english\"\t\"h i\"\r\n}\r\n\r\n");
}

TEST_F(DeclManagerTest, MaterialTypeColoursAndSearches) {
    fs().Put("materials/types/t.mtt",
             "materialType orange { description \"fruit\" rgb 255,128,0 }\n"
             "materialType wrap { rgb 300, 0, 0 }\n"
             "materialType grey { rgb 100,100,100 }\n"
             "materialType grey2 { rgb 100,100,100 }\n");
    dm.Init();
    const wzDeclMatType* orange = dm.FindMaterialType("orange");
    // Red 255, green 128, blue 0 and an opaque alpha pack to FF 00 80 FF from the high byte down,
    // the same layout as Rgba.
    EXPECT_EQ(orange->rgb, 0xFF0080FFu);
    EXPECT_STREQ(orange->description.Text(), "fruit");
    // Components wrap to a byte instead of clamping: 300 - 256 = 44.
    EXPECT_EQ(dm.FindMaterialType("wrap")->rgb, Rgba(44, 0, 0));
    const wzDeclMatType* grey = dm.FindMaterialType("grey");
    dm.FindMaterialType("grey2");

    // grey and grey2 share one colour, and the earlier declaration wins the tie.
    EXPECT_EQ(FindMaterialTypeByColor(Rgba(100, 100, 100)), grey);
    // The exact search compares alpha too, so 254 instead of 255 is no match. The nearest search
    // below ignores alpha.
    EXPECT_EQ(FindMaterialTypeByColor(Rgba(100, 100, 100, 254)), nullptr);
    EXPECT_EQ(FindNearestMaterialType(Rgba(100, 100, 100, 0)), grey);
    // The differences from orange are 5, 8 and 10, far smaller than those from the greys or from
    // wrap.
    EXPECT_EQ(FindNearestMaterialType(Rgba(250, 120, 10, 7)), orange);
    EXPECT_EQ(FindNearestMaterialType(Rgba(40, 0, 0)), dm.FindMaterialType("wrap"));
}

TEST_F(DeclManagerTest, NoMaterialTypesGiveNoMatch) {
    dm.Init();
    EXPECT_EQ(FindMaterialTypeByColor(Rgba(1, 2, 3)), nullptr);
    // The nearest search also returns null when there is nothing to choose from, so callers must
    // check its result.
    EXPECT_EQ(FindNearestMaterialType(Rgba(1, 2, 3)), nullptr);
}

TEST_F(DeclManagerTest, HitMapsFromImagesAndTheirCache) {
    fs().Put("materials/types/t.mtt",
             "materialType stone { rgb 128,128,128 }\nmaterialType wood { rgb 200,100,0 }\n");
    // The last four pixels test the nearest match. 190,90,10 is off wood by 10 in each part, and
    // its alpha of 3 plays no role. Black is the close call: by squared differences it is 3 * 128
    // * 128 = 49152 from stone and 40000 + 10000 = 50000 from wood, so it becomes stone.
    const std::vector<uint32_t> pixels = {Rgba(128, 128, 128), Rgba(200, 100, 0), Rgba(190, 90, 10, 3),
                                          Rgba(120, 130, 128), Rgba(200, 100, 0), Rgba(0, 0, 0)};
    // Stored bottom-up, while the expected map below is top-down: a loader that ignored the row
    // order would swap the two rows.
    fs().Put("textures/wall_hit.tga", MakeTga(3, 2, pixels, false));
    dm.Init();
    // A map byte is the index of a material type, so the expected bytes are built from the indices
    // the manager gave out.
    const int stone = dm.FindMaterialType("stone")->Index();
    const int wood = dm.FindMaterialType("wood")->Index();
    const std::string expected = {static_cast<char>(stone), static_cast<char>(wood), static_cast<char>(wood),
                                  static_cast<char>(stone), static_cast<char>(wood), static_cast<char>(stone)};

    // Writing is on for the first load only. Left on, later loads could replace the handmade
    // caches that the following checks depend on.
    TestCVars().Set("mat_writeHitMaterials", "1");
    int w = 0;
    int h = 0;
    uint8_t* map = LoadHitMaterialImage("textures/wall_hit.tga", &w, &h);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(map), 6), expected);
    // The caller owns the returned map and must free it with delete[].
    delete[] map;
    ASSERT_TRUE(fs().Has("textures/wall_hit.hit"));
    EXPECT_EQ(fs().Get("textures/wall_hit.hit"), MakeHit(3, 2, expected));
    EXPECT_EQ(fs().lastWriteBase, "fs_savepath");
    TestCVars().Set("mat_writeHitMaterials", "0");

    // The cache is read when present and sound; a different map shows it was used.
    const std::string cached = {1, 1, 1, 0, 0, 0};
    fs().Put("textures/wall_hit.hit", MakeHit(3, 2, cached));
    map = LoadHitMaterialImage("textures/wall_hit.tga", &w, &h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(map), 6), cached);
    delete[] map;

    // Damaged caches are passed by and the map comes from the image.
    const std::string damaged[] = {
        MakeHit(3, 2, "12345"), MakeHit(3, 2, "1234567"), MakeHit(0, 6, cached), MakeHit(-3, -2, cached),
        MakeHit(65536, 65536, cached), MakeHit(3, 2, "").substr(0, 6), std::string(),
    };
    // The cases are a byte too few, a byte too many, a zero width, negative sizes, huge sizes, a
    // cut header and an empty file. Two of them defeat a plain product check: -3 * -2 is 6, which
    // matches the six bytes, and 65536 * 65536 wraps to 0 in 32 bits.
    for (const std::string& bytes : damaged) {
        fs().Put("textures/wall_hit.hit", bytes);
        map = LoadHitMaterialImage("textures/wall_hit.tga", &w, &h);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(map), 6), expected) << bytes.size();
        EXPECT_EQ(w, 3);
        delete[] map;
    }

    // With the cache off it is never read, and the name is kept as given.
    fs().Put("textures/wall_hit.hit", MakeHit(3, 2, cached));
    TestCVars().Set("mat_useHitMaterials", "0");
    map = LoadHitMaterialImage("textures/wall_hit.tga", &w, &h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(map), 6), expected);
    delete[] map;
    // A name without an extension still finds the TGA image.
    map = LoadHitMaterialImage("textures/wall_hit", &w, &h);
    ASSERT_NE(map, nullptr);
    delete[] map;
    TestCVars().Set("mat_useHitMaterials", "1");

    EXPECT_EQ(LoadHitMaterialImage("textures/missing.tga", &w, &h), nullptr);
    EXPECT_TRUE(AnyContains(warnings(), "Failed to load hit material image textures/missing"));

    // A damaged hit image is refused with warnings: it does not end the map.
    std::string bad = MakeTga(3, 2, pixels, false);
    // Byte 16 is the depth. The header now claims 16 bits per pixel while the rest of the file is
    // unchanged, so the depth alone causes the refusal.
    bad[16] = 16;
    fs().Put("textures/bad_hit.tga", bad);
    EXPECT_NO_THROW(map = LoadHitMaterialImage("textures/bad_hit.tga", &w, &h));
    EXPECT_EQ(map, nullptr);
    EXPECT_TRUE(AnyContains(warnings(), "LoadTGA( textures/bad_hit.tga ): Only 32 or 24 bit images supported"));
    EXPECT_TRUE(AnyContains(warnings(), "Failed to load hit material image textures/bad_hit"));
}

TEST_F(DeclManagerTest, MaterialAnswersTheTypeAtATexel) {
    fs().Put("materials/types/t.mtt", "materialType stone { rgb 128,128,128 }\nmaterialType wood { rgb 200,100,0 }\n");
    fs().Put("textures/floor.tga", MakeTga(2, 1, {Rgba(128, 128, 128), Rgba(200, 100, 0)}));
    // The length of 2 must be given because the data starts with a zero byte, which would
    // otherwise end the string at once. The second byte, 0xC8, is index 200, while only two
    // material types exist.
    fs().Put("textures/bad.hit", MakeHit(2, 1, std::string("\x00\xC8", 2)));
    fs().Put("materials/m.mtr",
             "floor { materialType wood\n materialImage textures/floor.tga\n { map x } }\n"
             "plain { materialType stone\n { map x } }\n"
             "bad { materialType stone\n materialImage textures/bad.tga\n }\n");
    dm.Init();
    const wzDeclMatType* stone = dm.FindMaterialType("stone");
    const wzDeclMatType* wood = dm.FindMaterialType("wood");
    const hxMaterial* floor = dm.FindMaterial("floor");
    EXPECT_STREQ(floor->GetMaterialImageName(), "textures/floor.tga");
    ASSERT_TRUE(floor->HasMaterialTypeMap());
    float st[2] = {-0.25f, 0.5f};
    // -0.25 wraps to 0.75, and 0.75 * 2 texels = 1.5 selects texel 1, which is wood. The wrapped
    // coordinate is written back into the caller's array.
    EXPECT_EQ(floor->MaterialTypeAtTexCoord(st), wood);
    EXPECT_FLOAT_EQ(st[0], 0.75f);
    float left[2] = {1.0f, 0.0f};
    // Wood is also the type floor declares, so this stone answer is the one that proves the map
    // was read. 1.0 wraps to 0.0 and selects texel 0.
    EXPECT_EQ(floor->MaterialTypeAtTexCoord(left), stone);
    EXPECT_FLOAT_EQ(left[0], 0.0f);
    float plainSt[2] = {0.9f, 0.9f};
    // With no material image, the declared type answers for every coordinate.
    EXPECT_EQ(dm.FindMaterial("plain")->MaterialTypeAtTexCoord(plainSt), stone);
    // A cached index past the material types falls back on the default type.
    float badSt[2] = {0.75f, 0.0f};
    EXPECT_EQ(dm.FindMaterial("bad")->MaterialTypeAtTexCoord(badSt), stone);
}

TEST(ImageTest, TgaAndJpegToRgba) {
    const std::vector<uint32_t> pixels = {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8), Rgba(9, 10, 11, 12),
                                          Rgba(13, 14, 15, 16)};
    // Both row orders must decode to the same top-down pixels.
    for (bool topDown : {true, false}) {
        const std::string tga = MakeTga(2, 2, pixels, topDown);
        int w = 0;
        int h = 0;
        uint8_t* out = R_DecodeTGA(reinterpret_cast<const uint8_t*>(tga.data()), static_cast<int>(tga.size()), &w, &h);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
        for (int i = 0; i < 4; i++) {
            uint32_t p;
            std::memcpy(&p, out + 4 * i, 4);
            EXPECT_EQ(p, pixels[static_cast<size_t>(i)]);
        }
        // Decoded images are given back through R_StaticRelease, unlike the hit maps, which use
        // delete[].
        R_StaticRelease(out);
        // Cut short anywhere, the image is refused.
        for (size_t cut : {size_t{0}, size_t{17}, tga.size() - 1}) {
            // The whole file is 18 + 4 * 4 = 34 bytes, so the cuts leave nothing, one byte less
            // than a header, and all but the last pixel byte.
            EXPECT_EQ(R_DecodeTGA(reinterpret_cast<const uint8_t*>(tga.data()), static_cast<int>(cut), &w, &h), nullptr);
        }
    }
    // Grey comes uncompressed only: a run-length grey file (type 11) is refused, type 3 loads.
    std::string rle(18, '\0');
    rle[2] = 11;
    rle[12] = 2;
    rle[14] = 2;
    rle[16] = 8;
    rle[17] = 0x20;
    // 0x83 is a run of 3 + 1 = 4 pixels of value 0x40, just enough for 2 by 2. The data is
    // complete, so only the type can be the reason for refusal.
    rle += std::string("\x83\x40", 2);
    int w = 0;
    int h = 0;
    EXPECT_EQ(R_DecodeTGA(reinterpret_cast<const uint8_t*>(rle.data()), static_cast<int>(rle.size()), &w, &h), nullptr);
    std::string flat = rle.substr(0, 18) + std::string(4, '\x40');
    flat[2] = 3;
    uint8_t* grey = R_DecodeTGA(reinterpret_cast<const uint8_t*>(flat.data()), static_cast<int>(flat.size()), &w, &h);
    ASSERT_NE(grey, nullptr);
    // Byte 12 starts the fourth pixel, as the grey is widened to four channels, and byte 15 is its
    // alpha, filled in as opaque.
    EXPECT_EQ(grey[12], 0x40);
    EXPECT_EQ(grey[15], 0xFF);
    R_StaticRelease(grey);

    // A JPEG made here of one colour reads back near it, opaque.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before the compressor is created, because creation
    // already reports its errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and a size of 0 the library allocates the memory itself, so the test has
    // to free it at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality comes
    // after, as this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    unsigned char row[24];
    for (int x = 0; x < 8; x++) {
        row[x * 3] = 200;
        row[x * 3 + 1] = 40;
        row[x * 3 + 2] = 10;
    }
    // The library advances next_scanline itself; the same row is sent eight times.
    while (info.next_scanline < 8) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last bytes and settles buffer and size, so neither may be used before
    // it. Destroying the compressor does not free the buffer.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    uint8_t* out = R_DecodeJPG(buffer, static_cast<int>(size), &w, &h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(w, 8);
    // JPEG is lossy, so the colours are checked within 6 steps. Alpha is exact, because the format
    // has none and the decoder fills it in.
    EXPECT_NEAR(out[0], 200, 6);
    EXPECT_NEAR(out[1], 40, 6);
    EXPECT_NEAR(out[2], 10, 6);
    EXPECT_EQ(out[3], 255);
    R_StaticRelease(out);
    EXPECT_EQ(R_DecodeJPG(buffer, static_cast<int>(size / 3), &w, &h), nullptr);
    std::free(buffer);
}
