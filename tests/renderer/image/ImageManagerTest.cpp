// The image manager: keys and the name hash, repeated requests and their merging, the cube-map
// conflict, the dedicated server's stand-in, level loads, name lengths, precompression commands,
// the filter table and the normal-map palette.
#include "tests/renderer/image/ImageTestSupport.h"

#include "baselib/Exception.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "tests/support/MediaRecorders.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using ImageManagerTest = ImageManagerFixture;

// A request and a lookup both reduce the name to a key before comparing, so slash direction,
// letter case and a .tga ending do not create new records. The stored name is the reduced form,
// without the extension.
TEST_F(ImageManagerTest, ThreeSpellingsNameOneImage) {
    TestFileSystem().Put("textures/a/b.tga", Tga(4, 4));
    hxImage* first = manager->LoadImageFile("textures/a/b.tga", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.Text(), "textures/a/b");
    EXPECT_FALSE(first->defaulted);
    EXPECT_EQ(first->uploadWidth, 4);
    for (const char* spelling : {"textures\\a\\b", "TEXTURES/A/B", "textures/a/b.tga"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(manager->LoadImageFile(spelling, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0), first);
        EXPECT_EQ(manager->LookupImage(spelling), first);
    }
    EXPECT_EQ(manager->LookupImage("textures/a/c"), nullptr);

    // another filter or repeat makes a second record, which lookups find from then on
    hxImage* nearest = manager->LoadImageFile("textures/a/b", TF_NEAREST, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    EXPECT_NE(nearest, first);
    EXPECT_EQ(manager->LookupImage("textures/a/b"), nearest);
    hxImage* clamped = manager->LoadImageFile("textures/a/b", TF_DEFAULT, true, TR_CLAMP, TD_DEFAULT, CF_2D, 0);
    EXPECT_NE(clamped, first);
    EXPECT_NE(clamped, nearest);
    EXPECT_EQ(manager->LoadImageFile("textures/a/b", TF_NEAREST, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0), nearest);
}

// The extension is removed wherever it occurs, but in a single pass. In "x/.t.tgaga" taking out
// the inner ".tga" joins "x/.t" and "ga" into "x/.tga", and that newly formed ending stays. The
// match is case-sensitive, so "A.TGA" keeps its ending, and letter case is not changed here.
TEST(ImageKeyTest, EveryTgaGoesAndSlashesTurnForward) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"textures/a.tga", "textures/a"}, {"a.tga.tga", "a"},     {"x/.t.tgaga", "x/.tga"},
                 {"dir\\A.TGA", "dir/A.TGA"},   {"plain", "plain"},       {"", ""}};
    for (const auto& c : cases) {
        hxStr key;
        R_ImageKey(c.name, key);
        EXPECT_STREQ(key.Text(), c.key) << c.name;
    }
}

// The hash weights each character by 119 plus its position, so the last three digits of the long
// names have weights 138, 139 and 140. The digits 060 add 6 * 139 = 834, 141 adds 138 + 556 + 140
// = 834, and 222 and 303 also add 834. With the rest of the name equal, the four hashes are
// identical and only a comparison of the full names can separate the records.
TEST_F(ImageManagerTest, NamesSharingABucketAreToldApart) {
    // Four names of one length in one bucket, and one of another length.
    std::vector<std::string> names = {"textures/set/image_060", "textures/set/image_141", "textures/set/image_222",
                                      "textures/set/image_303", "textures/set/image_1"};
    // This guards the premise of the test: if the hash changed and the names no longer collided,
    // the lookups below would pass without proving anything.
    for (size_t i = 1; i < 4; i++) ASSERT_EQ(R_ImageNameHash(names[i].c_str()), R_ImageNameHash(names[0].c_str()));
    std::vector<hxImage*> made;
    for (const std::string& n : names) made.push_back(manager->AllocImage(n.c_str()));
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(manager->LookupImage(names[i].c_str()), made[i]) << names[i];
        std::string upper = names[i];
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(manager->LookupImage(upper.c_str()), made[i]) << upper;
    }
    // Neither name was allocated. The first has the same length as the existing "image_1", and the
    // second differs from "image_303" in its last digit, so a near match must not count as a hit.
    EXPECT_EQ(manager->LookupImage("textures/set/image_0"), nullptr);
    EXPECT_EQ(manager->LookupImage("textures/set/image_302"), nullptr);
}

TEST_F(ImageManagerTest, RequestsGoToTheMediaLog) {
    hxMediaDeclManager decls;
    hxDeclManager* saved = declManager;
    // The global pointer is redirected to a local object, so it has to be put back before the test
    // returns. The log is compared afterwards from the local object itself.
    declManager = &decls;
    TestFileSystem().Put("textures/m.tga", Tga(8, 4));
    manager->LoadImageFile("textures/m", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    manager->LookupImage("_default");
    // With preloading off the request does not read the file, so no size is known and the log line
    // holds the name alone, without the "8x4" form of the first entry.
    hxRealCVars::Set("image_preload", "0");
    manager->LoadImageFile("textures/later", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    declManager = saved;
    EXPECT_EQ(decls.mediaLog, "8x4 textures/m\nDEFAULTED\ntextures/later\n");
}

TEST_F(ImageManagerTest, HashReadsHighBytesAsUnsigned) {
    const char name[] = {'t', '/', static_cast<char>(0xE9), '\0'};
    // The sum is 13804 + 5640 + 28193 = 47637, which leaves 533 in the low ten bits. Read as a
    // signed char, the last byte would be -23 and the result would be 277, so the two readings are
    // told apart.
    const uint32_t expected = ('t' * 119u + '/' * 120u + 0xE9u * 121u) & 1023u;
    EXPECT_EQ(R_ImageNameHash(name), static_cast<int>(expected));
    // the part after the first dot and the case of letters do not count
    EXPECT_EQ(R_ImageNameHash("Textures\\A.b"), R_ImageNameHash("textures/a"));
}

// The empty name and the default names, in any letter case, lead to the shared default image
// whatever else is requested, and a lookup of a null name does too.
TEST_F(ImageManagerTest, DefaultNamesAndBuiltinsReturnUnchanged) {
    for (const char* name : {"", "default", "_DEFAULT", "_emptyName"}) {
        EXPECT_EQ(manager->LoadImageFile(name, TF_LINEAR, false, TR_CLAMP, TD_BUMP, CF_2D, 0), manager->DefaultImage())
            << name;
        EXPECT_EQ(manager->LookupImage(name), manager->DefaultImage()) << name;
    }
    EXPECT_EQ(manager->LookupImage(nullptr), manager->DefaultImage());
    hxImage* white = manager->WhiteImage();
    struct Request {
        int filter, repeat, depth, cube, flags;
    };
    // Neither request may alter the built-in record. The first asks for a native cube map, which
    // for an image requested as a 2D file ends the map with an error, and both ask for a different
    // filter, repeat and depth without a second record being made.
    for (const Request& r : {Request{TF_NEAREST, TR_CLAMP, TD_BUMP, CF_NATIVE, 1}, Request{TF_LINEAR, TR_MIRRORED_REPEAT, TD_SPECULAR, CF_2D, 0}}) {
        EXPECT_EQ(manager->LoadImageFile("_white", r.filter, true, r.repeat, r.depth, r.cube, r.flags), white);
    }
    EXPECT_EQ(white->filter, TF_DEFAULT);
    EXPECT_EQ(white->repeat, TR_REPEAT);
    EXPECT_EQ(white->depth, TD_DEFAULT);
    EXPECT_EQ(white->cubeMapKind, CF_2D);
    EXPECT_FALSE(white->allowDownsizing);
}

// A repeated request is merged into the existing record, and a new upload happens only if the
// merge demands more quality. Downsizing stays allowed only while each request allows it, and the
// deeper depth kind wins. The upload counter shows whether a reload took place.
TEST_F(ImageManagerTest, DownsizingMergeReloadsOnlyWhenItTightens) {
    hxRealCVars::Set("image_downSize", "1");
    TestFileSystem().Put("textures/big.tga", Tga(256, 128));
    TestFileSystem().Put("textures/small.tga", Tga(256, 128));

    hxImage* big = manager->LoadImageFile("textures/big", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    // The size limit is left at its default, which works as 64, so 256x128 is halved twice to
    // 64x32.
    EXPECT_EQ(big->uploadWidth, 64);
    EXPECT_EQ(big->uploadHeight, 32);
    int before = uploadCount;
    // Forbidding downsizing on a record that was shrunk forces one reload at full size.
    EXPECT_EQ(manager->LoadImageFile("textures/big", TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, CF_2D, 0), big);
    EXPECT_EQ(uploadCount, before + 1);
    EXPECT_FALSE(big->allowDownsizing);
    EXPECT_EQ(big->uploadWidth, 256);
    EXPECT_EQ(big->uploadHeight, 128);

    hxImage* small = manager->LoadImageFile("textures/small", TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    before = uploadCount;
    // In the opposite order nothing changes: the record already forbids downsizing, and a later
    // request that allows it cannot loosen that.
    EXPECT_EQ(manager->LoadImageFile("textures/small", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0), small);
    EXPECT_EQ(uploadCount, before);
    EXPECT_FALSE(small->allowDownsizing);
    EXPECT_EQ(small->uploadWidth, 256);

    // a deeper depth kind is merged in and reloads; a shallower one changes nothing
    EXPECT_EQ(manager->LoadImageFile("textures/small", TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY, CF_2D, 0), small);
    EXPECT_EQ(small->depth, TD_HIGH_QUALITY);
    EXPECT_EQ(uploadCount, before + 1);
    EXPECT_EQ(manager->LoadImageFile("textures/small", TF_DEFAULT, false, TR_REPEAT, TD_SPECULAR, CF_2D, 0), small);
    EXPECT_EQ(small->depth, TD_HIGH_QUALITY);
    EXPECT_EQ(uploadCount, before + 1);

    // the limit -1 means none
    hxRealCVars::Set("image_downSizeLimit", "-1");
    // The clamp repeat makes a new record. The earlier one for this file already forbids
    // downsizing, so it would be 256 wide whatever the limit says and could not show the effect of
    // -1.
    hxImage* free = manager->LoadImageFile("textures/big", TF_DEFAULT, true, TR_CLAMP, TD_DEFAULT, CF_2D, 0);
    EXPECT_EQ(free->uploadWidth, 256);
}

// A name containing "fontimage" turns downsizing off even though the request allows it, so the
// picture keeps its 256 pixels where 64 would otherwise result.
TEST_F(ImageManagerTest, FontImagesAreNeverDownsized) {
    hxRealCVars::Set("image_downSize", "1");
    TestFileSystem().Put("fonts/english/fontimage_0_24.tga", Tga(256, 256));
    hxImage* font =
        manager->LoadImageFile("fonts/english/fontimage_0_24.tga", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    EXPECT_FALSE(font->allowDownsizing);
    EXPECT_EQ(font->uploadWidth, 256);
    // the search is case-sensitive
    TestFileSystem().Put("fonts/fontimage_1.tga", Tga(256, 256));
    // The file is still found under the upper-case spelling, but the exemption is missed, so 256
    // is halved twice to 64.
    hxImage* upper = manager->LoadImageFile("fonts/FONTIMAGE_1", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    EXPECT_TRUE(upper->allowDownsizing);
    EXPECT_EQ(upper->uploadWidth, 64);
}

TEST_F(ImageManagerTest, ReloadRegeneratesAndRereadsChangedFiles) {
    // The last argument is the file time, which the image keeps and compares on reload.
    TestFileSystem().Put("textures/r.tga", Tga(4, 4, 10), 5);
    hxImage* image = manager->LoadImageFile("textures/r", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    EXPECT_EQ(image->timestamp, 5);
    int before = uploadCount;
    image->Reload(true, false);   // not newer: nothing happens
    EXPECT_EQ(uploadCount, before);
    TestFileSystem().Put("textures/r.tga", Tga(8, 8, 20), 6);
    // Clearing the output here makes sure that the "reloading" line found below comes from the
    // second reload and not from an earlier step.
    TestCommon().Clear();
    image->Reload(true, false);
    EXPECT_EQ(uploadCount, before + 1);
    EXPECT_EQ(image->uploadWidth, 8);
    EXPECT_EQ(image->timestamp, 6);
    EXPECT_NE(TestCommon().printed.find("reloading textures/r.\n"), std::string::npos);
    // The last pixel of level 0 carries the new fill value, which shows that the contents were
    // replaced along with the size.
    EXPECT_EQ(Upload("textures/r").Pixel(0, 7, 7)[0], 20);
    // every image, generators included, comes again
    before = uploadCount;
    manager->ReloadAllImages();
    // This holds because each image present uploads exactly once. An image that uploaded nothing,
    // or twice, would break the equality.
    EXPECT_EQ(uploadCount, before + manager->NumImages());
    manager->Shutdown();
    EXPECT_EQ(manager->NumImages(), 0);
    EXPECT_EQ(manager->LookupImage("textures/r"), nullptr);
}

TEST_F(ImageManagerTest, ConflictingCubeStateEndsTheMap) {
    // No such file exists, yet the request still leaves a record with the 2D state, and that is
    // enough for the next request to conflict.
    manager->LoadImageFile("env/box", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    // The first request has already reported the missing file, so the recorder is emptied before
    // the errors are counted.
    TestCommon().Clear();
    EXPECT_THROW(manager->LoadImageFile("env/box", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_NATIVE, 0), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "Image 'env/box' has been referenced with conflicting cube map states");
}

TEST_F(ImageManagerTest, CubeMapsFromSixFaces) {
    for (const char* suffix : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
        TestFileSystem().Put(std::string("env/box") + suffix + ".tga", Tga(8, 8));
        // The second set lacks its _nz face. One missing face must make the whole cube map fall
        // back to the default, with a warning that gives the base name and not the name of the
        // face.
        if (std::string(suffix) != "_nz") TestFileSystem().Put(std::string("env/half") + suffix + ".tga", Tga(8, 8));
    }
    hxImage* box = manager->LoadImageFile("env/box", TF_DEFAULT, false, TR_CLAMP, TD_DEFAULT, CF_NATIVE, 0);
    EXPECT_EQ(box->textureType, TT_CUBIC);
    EXPECT_EQ(box->uploadWidth, 8);
    EXPECT_EQ(Upload("env/box").faces.size(), 6u);
    EXPECT_FALSE(box->defaulted);
    TestCommon().Clear();
    hxImage* half = manager->LoadImageFile("env/half", TF_DEFAULT, false, TR_CLAMP, TD_DEFAULT, CF_NATIVE, 0);
    EXPECT_TRUE(half->defaulted);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Couldn't load cube image: env/half");
}

TEST_F(ImageManagerTest, MissingFileTakesTheDefaultPattern) {
    hxImage* image = manager->LoadImageFile("textures/none", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    EXPECT_TRUE(image->defaulted);
    // The failed image keeps a record of its own that is merely filled with the default pattern.
    // It is marked as defaulted, but it is not the shared default image.
    EXPECT_NE(image, manager->DefaultImage());
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Couldn't load image: textures/none");
}

TEST_F(ImageManagerTest, NonPowerOfTwoSourceEndsTheMap) {
    // files reach the upload rounded down to powers of two; other sources are refused there
    TestFileSystem().Put("textures/odd.tga", Tga(3, 2));
    hxImage* rounded = manager->LoadImageFile("textures/odd", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    // Each side is rounded down separately: 3 becomes 2, while 2 is already a power of two.
    EXPECT_EQ(rounded->uploadWidth, 2);
    EXPECT_EQ(rounded->uploadHeight, 2);
    TestCommon().Clear();
    const std::vector<uint8_t> pixels(3 * 2 * 4, 7);
    hxImage* image = manager->AllocImage("textures/odd2");
    // Calling the upload directly goes around the rounding done for files, so the 3x2 size arrives
    // as it is and is refused. The buffer holds 3 * 2 * 4 = 24 bytes, which matches the size
    // passed in.
    EXPECT_THROW(image->UploadPixels(pixels.data(), 3, 2, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, 0), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "R_CreateImage: not a power of 2 image");
}

// On a dedicated server a file request gets the shared quickload image unless its name starts with
// the GUI or the font folder, in any letter case. The request here forbids downsizing and is still
// replaced, unlike the quick-load variable tested at the end, which respects that argument.
TEST_F(ImageManagerTest, DedicatedServerAnswersMostFilesWithQuickload) {
    hxRealCVars::Set("net_serverDedicated", "1");
    struct Case {
        const char* name;
        bool quick;
    };
    const Case cases[] = {
        {"models/x/skin", true}, {"textures/base/wall", true}, {"gfx/env/sky", true}, {"GFX/ENVIRONMENT/x", true},
        {"gfx/guis/x", false},   {"GFX/Guis/y", false},         {"fonts/x", false},     {"Fonts/english/z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hxImage* image = manager->LoadImageFile(c.name, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
        if (c.quick) {
            EXPECT_EQ(image, manager->quickLoadImage);
            EXPECT_STREQ(image->name.Text(), "_quickload");
        } else {
            // These files do not exist either, but they get records of their own, and a lookup
            // finds the same record again.
            EXPECT_NE(image, manager->quickLoadImage);
            EXPECT_EQ(manager->LookupImage(c.name), image);
        }
    }
    // quick loading stands in only for images that may be downsized
    hxRealCVars::Set("net_serverDedicated", "0");
    hxRealCVars::Set("com_QuickLoad", "1");
    EXPECT_EQ(manager->LoadImageFile("models/y", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0),
              manager->quickLoadImage);
    EXPECT_NE(manager->LoadImageFile("models/z", TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, CF_2D, 0),
              manager->quickLoadImage);
}

TEST_F(ImageManagerTest, EndLevelLoadOnDedicatedServerIsSilent) {
    // With preloading off the GUI image is only recorded by the request, so it would still be
    // waiting for its upload when the level load ends.
    hxRealCVars::Set("image_preload", "0");
    hxRealCVars::Set("net_serverDedicated", "1");
    manager->StartImageLevelLoad();
    hxImage* gui = manager->LoadImageFile("gfx/guis/x", TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    TestCommon().Clear();
    const int uploadsBefore = uploadCount;
    manager->EndLevelLoad();
    EXPECT_FALSE(manager->InsideLevelLoad());
    EXPECT_EQ(TestCommon().printed, "");
    // The end of the load closes the level state and does nothing more: there is no report, no
    // upload, and the referenced mark is left as it was.
    EXPECT_EQ(uploadCount, uploadsBefore);
    EXPECT_TRUE(gui->referencedThisLevel);
}

// Between the start and the end of a level load, requests only mark images as referenced. The end
// then purges file images that were not marked and loads those that were marked but are not yet
// loaded. Generator images count as referenced throughout and take no part in the purge.
TEST_F(ImageManagerTest, LevelLoadPurgesUnreferencedFilesButNeverGenerators) {
    hxRealCVars::Set("image_preload", "0");
    TestFileSystem().Put("textures/a.tga", Tga(4, 4));
    manager->StartImageLevelLoad();
    EXPECT_TRUE(manager->InsideLevelLoad());
    hxImage* a = manager->LoadImageFile("textures/a", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    EXPECT_EQ(a->uploadWidth, 0);   // only recorded inside a level load
    TestCommon().Clear();
    manager->EndLevelLoad();
    const std::string& out = TestCommon().printed;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the report begins with the header.
    EXPECT_EQ(out.rfind("----- hxImageManagerLocal::EndLevelLoad -----\n", 0), 0u);
    EXPECT_NE(out.find("    0 purged from previous\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    1 new loaded\n"), std::string::npos) << out;
    EXPECT_NE(out.find("all images loaded in "), std::string::npos);
    EXPECT_NE(out.find("    0 deferred loading\n---------------------------------------------\n"), std::string::npos);
    EXPECT_EQ(a->uploadWidth, 4);

    // the next level references nothing: the file image goes, the seventeen generator images stay
    a->usageCount = 5;
    manager->WhiteImage()->usageCount = 3;
    manager->WhiteImage()->referencedThisLevel = true;
    manager->StartImageLevelLoad();
    EXPECT_FALSE(a->referencedThisLevel);
    EXPECT_EQ(a->usageCount, 0);
    EXPECT_EQ(manager->WhiteImage()->usageCount, 0);
    EXPECT_TRUE(manager->WhiteImage()->referencedThisLevel);
    // The variable out refers to the recorder's own string, so it is empty from here on, and the
    // checks below read the recorder directly.
    TestCommon().Clear();
    manager->EndLevelLoad();
    EXPECT_NE(TestCommon().printed.find("    1 purged from previous\n"), std::string::npos) << TestCommon().printed;
    EXPECT_NE(TestCommon().printed.find("    0 new loaded\n"), std::string::npos);
}

// The longest accepted name has 255 characters, and 256 is refused. The error text repeats the
// whole name, so the message itself must not cut it off.
TEST_F(ImageManagerTest, NameLengthLimit) {
    const std::string ok(255, 'n');
    hxImage* image = manager->AllocImage(ok.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(manager->LookupImage(ok.c_str()), image);
    const std::string tooLong(256, 'n');
    TestCommon().Clear();
    EXPECT_THROW(manager->AllocImage(tooLong.c_str()), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "hxImageManagerLocal::AllocImage: \"" + tooLong + "\" is too long\n");
    // the request path reaches the same rule
    EXPECT_THROW(manager->LoadImageFile(("gfx/guis/" + tooLong).c_str(), TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0),
                 hxException);
    EXPECT_THROW(manager->AllocPBufferImage(tooLong.c_str()), hxException);
}

TEST_F(ImageManagerTest, BindingAPartialImageStartsOneReadAndMovesToTheCacheFront) {
    hxImage* full = manager->AllocImage("textures/big");
    hxImage* other = manager->AllocImage("textures/other");
    hxImage placeholder;
    placeholder.isPartial = true;
    full->partialImage = &placeholder;
    other->partialImage = &placeholder;
    TestCommon().Clear();
    full->BindTexture();
    other->BindTexture();
    EXPECT_EQ(manager->CacheNewest(), other);
    EXPECT_EQ(manager->CacheOldest(), full);
    full->BindTexture();
    EXPECT_EQ(manager->CacheNewest(), full);
    EXPECT_EQ(manager->CacheOldest(), other);
    // The list is closed by a sentinel, so the newest entry has the sentinel before it and not a
    // null pointer.
    EXPECT_EQ(full->cachePrev, manager->CacheSentinel());
    // without a precompressed file the read fails once and is not tried again
    EXPECT_TRUE(full->backgroundLoadActive);
    // Three binds give two warnings, one for each image. The flag checked above stays set after
    // the failed read, which is why binding the first image again does not start another one.
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_EQ(TestCommon().warnings[0],
              "hxImageManagerLocal::StartBackgroundImageLoad: textures/big wasn't a precompressed file");
    EXPECT_EQ(placeholder.bindCount, 3);
    full->partialImage = nullptr;
    other->partialImage = nullptr;
}

TEST_F(ImageManagerTest, StorageBytesAndTheFrameTotal) {
    struct Case {
        int type, width, height, depth, format, bytes;
    };
    // The base level is increased by a third for the smaller levels, and the fraction is dropped.
    // DXT1 at 256x256 takes 32768 bytes, giving 43690. The cube takes 16 * 16 * 4 * 6 = 6144,
    // giving 8192. The volume takes 8 * 8 * 4 * 2 = 512, giving 682. The largest case starts from
    // 67108864 bytes, so careless intermediate products can overflow an int.
    const Case cases[] = {
        {TT_2D, 256, 256, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 43690},
        {TT_2D, 256, 256, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 87381},
        {TT_CUBIC, 16, 16, 0, GL_RGBA8, 8192},
        {TT_3D, 8, 8, 4, GL_LUMINANCE8_ALPHA8, 682},
        {TT_2D, 4096, 4096, 0, GL_RGBA8, 89478485},
    };
    int expectedTotal = 0;
    for (const Case& c : cases) {
        // The byte count goes into the name to keep the five records apart, which works because
        // the counts all differ.
        hxImage* image = manager->AllocImage(("report/" + std::to_string(c.bytes)).c_str());
        image->textureType = c.type;
        image->uploadWidth = c.width;
        image->uploadHeight = c.height;
        image->uploadDepth = c.depth;
        image->internalFormat = c.format;
        EXPECT_EQ(image->StorageBytes(), 0);   // no texture yet
        image->textureNumber = 7;
        EXPECT_EQ(image->StorageBytes(), c.bytes);
        // Only the 2D cases are marked as used in frame 3, so the frame total is 43690 + 87381 +
        // 89478485 = 89609556, and the cube and the volume are left out of it.
        image->lastUsedFrame = c.type == TT_2D ? 3 : 2;
        if (image->lastUsedFrame == 3) expectedTotal += c.bytes;
    }
    r_frameCount = 3;
    EXPECT_EQ(manager->FrameImageBytes(), expectedTotal);
    // The total over all images equals these five cases, so the built-in images must contribute
    // nothing here.
    EXPECT_EQ(manager->TotalImageBytes(), 43690 + 87381 + 8192 + 682 + 89478485);
    r_frameCount = 0;
    // The texture number 7 was made up for the size checks, so it is taken back before the manager
    // is used or torn down again.
    for (int i = 0; i < manager->NumImages(); i++) manager->ImageAt(i)->textureNumber = -1;
}

TEST_F(ImageManagerTest, PBufferImagesAttachOnlyToTheirOwnKind) {
    hxPBufferImage* target = manager->AllocPBufferImage("_pbufferTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target->pbuffer, nullptr);
    // Asking again for a name that already has a pbuffer returns the same image. Only a name held
    // by an ordinary image, such as _white below, is an error.
    EXPECT_EQ(manager->AllocPBufferImage("_pbufferTarget"), target);
    TestCommon().Clear();
    EXPECT_THROW(manager->AllocPBufferImage("_white"), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "Trying to attach a pbuffer to an existing image '_white'");
}

// Commands are stored with backslashes and compared without regard to case, so the three spellings
// count as one. The first one added decides the letter case that is kept. Empty and null commands
// are ignored.
TEST_F(ImageManagerTest, PrecompressCommandHeldOnce) {
    manager->AddPrecompressCommand("");
    manager->AddPrecompressCommand(nullptr);
    EXPECT_EQ(manager->NumPrecompressCommands(), 0);
    manager->AddPrecompressCommand("nvdxt -file textures/a/b.tga");
    manager->AddPrecompressCommand("nvdxt -file textures\\a\\b.tga");
    manager->AddPrecompressCommand("NVDXT -FILE TEXTURES/A/B.TGA");
    ASSERT_EQ(manager->NumPrecompressCommands(), 1);
    EXPECT_STREQ(manager->PrecompressCommand(0), "nvdxt -file textures\\a\\b.tga");
    manager->AddPrecompressCommand("nvdxt -file textures/a/c.tga");
    EXPECT_EQ(manager->NumPrecompressCommands(), 2);
    manager->ClearPrecompressCommands();
    EXPECT_EQ(manager->NumPrecompressCommands(), 0);
    // Clearing must also forget what was seen before, otherwise this command would be taken for a
    // duplicate and dropped.
    manager->AddPrecompressCommand("nvdxt -file textures/a/b.tga");
    EXPECT_EQ(manager->NumPrecompressCommands(), 1);
}

TEST_F(ImageManagerTest, FilterTableAnyCaseAndBadNameFallsBack) {
    struct Case {
        const char* value;
        int minimize;
        int maximize;
    };
    // Magnification has no use for mipmaps, so each name maps to plain nearest or plain linear
    // there, according to the first word after the GL prefix.
    const Case cases[] = {
        {"gl_nearest", GL_NEAREST, GL_NEAREST},
        {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
        {"gl_linear_mipmap_nearest", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {"Gl_Nearest_Mipmap_Nearest", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        // the variable's value list already turns a name outside it into the first row, so the
        // manager's own fallback warning is not reached through the variable
        {"bilinear", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        hxRealCVars::Set("image_filter", c.value);
        TestCommon().Clear();
        manager->ChangeTextureFilterMode();
        EXPECT_EQ(manager->TextureMinFilter(), c.minimize);
        EXPECT_EQ(manager->TextureMagFilter(), c.maximize);
        // Applying the mode also resets the variable's modified mark. Without that, the check at
        // the end of a frame would apply the same setting again each time.
        EXPECT_FALSE(image_filter.IsModified());
        EXPECT_TRUE(TestCommon().warnings.empty());
    }
    // The last case asked for a name outside the list, and the variable itself now holds the name
    // from the first row, not the text that was set.
    EXPECT_STREQ(image_filter.StringValue(), "GL_LINEAR_MIPMAP_NEAREST");
    // the start-up default is the second row
    hxRealCVars::Restart();
    manager->ChangeTextureFilterMode();
    EXPECT_EQ(manager->TextureMinFilter(), GL_LINEAR_MIPMAP_LINEAR);
    // anisotropy below 1 is raised to 1
    hxRealCVars::Set("image_anisotropy", "0.25");
    hxRealCVars::Set("image_lodbias", "-0.5");
    manager->ChangeTextureFilterMode();
    EXPECT_EQ(manager->TextureAnisotropy(), 1.0f);
    EXPECT_EQ(manager->TextureLodBias(), -0.5f);
}

// A filter setting changed at the console takes effect at the end of the next frame.
TEST_F(ImageManagerTest, TheFrameEndAppliesAChangedFilter) {
    hxRealCVars::Set("image_filter", "GL_NEAREST");
    // This confirms that setting the variable does not reach the manager by itself, so the change
    // seen below comes from the check that follows.
    ASSERT_TRUE(image_filter.IsModified());
    R_CheckCvars();
    EXPECT_EQ(manager->TextureMinFilter(), GL_NEAREST);
    EXPECT_FALSE(image_filter.IsModified());
    hxRealCVars::Restart();
    // Restoring the variables does not update the manager, so the filter mode is applied once more
    // to bring both back to the default.
    manager->ChangeTextureFilterMode();
}

// The table sends each byte to the nearest of sixteen levels, which lie symmetrically around
// 127.5, so that 43 + 212 = 255. The levels are dense in the middle and sparse at the ends. For 57
// the distances to 43 and 72 are 14 and 15, giving index 0, while for 58 they are 15 and 14,
// giving index 1.
TEST_F(ImageManagerTest, NormalPaletteLevelsAndIndexTable) {
    manager->BuildNormalPalette();
    const int levels[16] = {43, 72, 90, 103, 112, 119, 123, 126, 129, 132, 136, 143, 152, 165, 183, 212};
    for (int i = 0; i < 16; i++) EXPECT_EQ(manager->NormalPaletteIndex(levels[i]), i) << levels[i];
    struct Case {
        int value;
        int index;
    };
    // below the first and above the last level; between 43 and 72 the upper level wins a tie or nearer
    const Case cases[] = {{0, 0}, {42, 0}, {57, 0}, {58, 1}, {213, 15}, {255, 15}, {127, 7}, {128, 8}};
    for (const Case& c : cases) EXPECT_EQ(manager->NormalPaletteIndex(c.value), c.index) << c.value;
    const uint8_t* palette = manager->NormalPalette();
    // entry 255 is the flat (128, 128, 128); entry 0 points down-left with x and y from level 43
    EXPECT_EQ(palette[765], 128);
    EXPECT_EQ(palette[766], 128);
    EXPECT_EQ(palette[767], 128);
    // Here x is -84.5 / 128, about -0.660, and x * 127 is about -83.84, so red and green both come
    // out as -84 + 128 = 44. Blue is rebuilt from the unit length: the root of 1 - 2 * x * x is
    // about 0.358, times 127 about 45.51, which is cut to 45 and gives 173. Rounding to nearest
    // would give 174, so the rounding mode matters.
    const double x = (43 - 127.5) / 128.0;
    EXPECT_EQ(palette[0], static_cast<int>(std::floor(x * 127 + 0.5)) + 128);
    EXPECT_EQ(palette[1], static_cast<int>(std::floor(x * 127)) + 128);
    EXPECT_EQ(palette[2], static_cast<int>(std::floor(std::sqrt(1 - 2 * x * x) * 127)) + 128);
}

}  // namespace

namespace {

// Both sides are halved together until they fit the limit, and no side drops below 1, so 1024x1
// ends as 64x1 after four steps. Specular and bump maps have their own switch and limit, which
// apply even when downsizing is not allowed for the image. A specular map whose own switch is off
// follows the diffuse rule, and that rule does respect the image's setting.
TEST_F(ImageManagerTest, UploadSizeLimits) {
    struct Case {
        const char* what;
        int depth;
        bool allow;
        std::vector<std::pair<const char*, const char*>> cvars;
        int width, height, outWidth, outHeight;
    };
    const Case cases[] = {
        {"diffuse limit 0 means 64", TD_DEFAULT, true, {{"image_downSize", "1"}}, 256, 128, 64, 32},
        {"limit -1 means none", TD_DEFAULT, true, {{"image_downSize", "1"}, {"image_downSizeLimit", "-1"}}, 256, 128, 256, 128},
        {"not allowed", TD_DEFAULT, false, {{"image_downSize", "1"}}, 256, 128, 256, 128},
        {"switch off", TD_DEFAULT, true, {}, 256, 128, 256, 128},
        {"specular own limit", TD_SPECULAR, false, {{"image_downSizeSpecular", "1"}, {"image_downSizeSpecularLimit", "128"}}, 256, 128, 128, 64},
        {"specular falls to diffuse", TD_SPECULAR, true, {{"image_downSize", "1"}}, 256, 128, 64, 32},
        {"bump own limit", TD_BUMP, false, {{"image_downSizeBump", "1"}}, 512, 512, 64, 64},
        {"thin side stays 1", TD_DEFAULT, true, {{"image_downSize", "1"}}, 1024, 1, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The variables are reset on each round, because a switch left on by an earlier case would
        // shrink the "switch off" case as well.
        hxRealCVars::Restart();
        for (const auto& [name, value] : c.cvars) hxRealCVars::Set(name, value);
        hxImage image;
        image.depth = c.depth;
        image.allowDownsizing = c.allow;
        int w = c.width;
        int h = c.height;
        // Width and height are passed by reference and changed in place. The image needs neither
        // pixels nor a texture for this, only its depth kind and its downsizing flag.
        image.LimitUploadSize(w, h);
        EXPECT_EQ(w, c.outWidth);
        EXPECT_EQ(h, c.outHeight);
    }
}

}  // namespace
