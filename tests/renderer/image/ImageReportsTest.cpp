// The image report files: the compressor batch and its merge, the bundler's resource description
// and batch, and the level's memory report.
#include "tests/renderer/image/ImageTestSupport.h"

#include "framework/MemInfo.h"

#include <string>

namespace {

using ImageReportsTest = ImageManagerFixture;

// The file layer writes text lines with "\r\n"; the tests read them as plain lines.
std::string Lines(const std::string& path) {
    std::string text = TestFileSystem().Get(path);
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

// Counts line ends, adding each comparison as 0 or 1, so a last line without "\n" is left out:
// "a\nb" gives 1.
int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST_F(ImageReportsTest, CompressorBatch) {
    manager->AddPrecompressCommand("compress a");
    manager->AddPrecompressCommand("compress b");
    manager->AddPrecompressCommand("compress c");
    manager->WriteMakeDDSBatch(false);
    const std::string batch = Lines("makedds.bat");
    // Six lines for each of the three commands and two outside those blocks, 20 in all; "echo off"
    // is one of the two.
    EXPECT_EQ(CountLines(batch), 2 + 3 * 6);
    EXPECT_EQ(batch.substr(0, 9), "echo off\n");
    const std::string last = "@echo Finished compressing 3 of 3.  100.0 percent done.\n";
    // Without this guard a batch shorter than the expected ending would wrap the unsigned
    // subtraction below, and substr would throw instead of the check failing.
    ASSERT_GE(batch.size(), last.size());
    EXPECT_EQ(batch.substr(batch.size() - last.size()), last);
    // Labels count from 0 and a command jumps to the next number, so command 0 of 3 goes on to
    // line1.
    EXPECT_NE(batch.find(":line0\necho 0 / 3\ncompress a\nif errorlevel 0 goto line1\n"), std::string::npos);
    EXPECT_EQ(manager->NumPrecompressCommands(), 0);

    // the merge keeps one copy of each line, each now followed by an empty one
    TestFileSystem().Put("makedds.bat", "x\ny\nx\n");
    // Queued to show that the merge takes its lines from makedds.bat and not from the queue, which
    // it still empties.
    manager->AddPrecompressCommand("discarded");
    manager->WriteMakeDDSBatch(true);
    const std::string merged = Lines("makedds2.bat");
    EXPECT_NE(merged.find("echo 0 / 2\nx\n\n"), std::string::npos);
    EXPECT_EQ(merged.find("discarded"), std::string::npos);
    EXPECT_EQ(manager->NumPrecompressCommands(), 0);
}

// Builds a 64 by 32 DXT1 record whose resource name is the source with "_res" added. Unequal sides
// let the tests tell which of them an entry uses; face 0 makes a plain texture, and the cube test
// passes 1.
hxLevelImageRecord Record(const char* source, int face = 0) {
    hxLevelImageRecord r;
    r.sourceName = source;
    r.resourceName = hxStr(source) + "_res";
    r.formatName = "DXT1";
    r.width = 64;
    r.height = 32;
    r.cubeFace = face;
    return r;
}

TEST_F(ImageReportsTest, ResourceDescriptionAndBundlerBatch) {
    // The six faces share the cubeFace value 1, so that number cannot order them; f0 to f5 come
    // out as Source0 to Source5, as they were added.
    for (int face = 0; face < 6; face++) manager->AddImageRecord(Record(("env/f" + std::to_string(face)).c_str(), 1));
    manager->AddImageRecord(Record("textures\\wall"));
    manager->AddImageRecord(Record("textures\\wall"));   // held once
    EXPECT_EQ(manager->NumImageRecords(), 7);
    manager->ExportLevelImageList(nullptr);
    EXPECT_EQ(manager->NumImageRecords(), 0);

    const std::string rdf = Lines("xpr/common.rdf");
    EXPECT_EQ(rdf.find("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n\n<RDF Version=\"XPR2\">\n"), 0u);
    EXPECT_NE(rdf.find("\n<CubeMap\n\tName\t= \"env/f0_res\"\n\tSource0\t= \"env/f0.tga\"\n"), std::string::npos);
    // A cube map has one Size, here the width 64 and not the height 32.
    EXPECT_NE(rdf.find("\tSource5\t= \"env/f5.tga\"\n\tFormat\t= \"D3DFMT_DXT1\"\n\tSize\t= \"64\"\n"
                       "\tLevels\t= \"1\"\n/>\n"),
              std::string::npos);
    EXPECT_NE(rdf.find("\n<Texture\n\tName\t= \"textures\\wall_res\"\n\tSource\t= \"textures\\wall.tga\"\n"
                       "\tFormat\t= \"D3DFMT_DXT1\"\n\tWidth\t= \"64\"\n\tHeight\t= \"32\"\n\tLevels\t= \"1\"\n/>\n"),
              std::string::npos);
    EXPECT_EQ(rdf.substr(rdf.size() - 6), "</RDF>");
    // The second search starts one character past the first hit, so npos means the repeated wall
    // record was written once.
    EXPECT_EQ(rdf.find("Source\t= \"textures\\wall.tga\"", rdf.find("Source\t= \"textures\\wall.tga\"") + 1),
              std::string::npos);

    const std::string header = "set BUNDLER=Q:\\bin\\dadod\\bundler.exe\nif not exist %BUNDLER% goto fail\n";
    std::string batch = Lines("makexpr.bat");
    EXPECT_EQ(batch.substr(0, header.size()), header);
    EXPECT_NE(batch.find("%BUNDLER% xpr\\common.rdf -a -o xpr\\common.xpr\n"), std::string::npos);

    // a level's export appends its line without the header, and its textures have Levels 0
    manager->AddImageRecord(Record("textures/floor"));
    manager->ExportLevelImageList("mp/arena1");
    batch = Lines("makexpr.bat");
    // The header sits at offset 0; searching from 1 finds just a second copy.
    EXPECT_EQ(batch.find("set BUNDLER", 1), std::string::npos);
    EXPECT_NE(batch.find("%BUNDLER% xpr\\mp\\arena1.rdf -a -o xpr\\mp\\arena1.xpr\n"), std::string::npos);
    EXPECT_NE(Lines("xpr/mp/arena1.rdf").find("\tLevels\t= \"0\"\n"), std::string::npos);
}

TEST_F(ImageReportsTest, MemoryReportLeavesOutUnreferencedImages) {
    TestFileSystem().Put("textures/used.tga", Tga(4, 4));
    TestFileSystem().Put("textures/unused.tga", Tga(4, 4));
    hxImage* used = manager->LoadImageFile("textures/used", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    hxImage* unused = manager->LoadImageFile("textures/unused", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    // Clears the mark on whatever else the manager holds, so that no image but used can enter the
    // report.
    for (int i = 0; i < manager->NumImages(); i++) manager->ImageAt(i)->referencedThisLevel = false;
    used->referencedThisLevel = true;
    used->referenceCount = 3;
    // sizes as a texture would give them
    used->textureNumber = unused->textureNumber = 1;
    used->internalFormat = unused->internalFormat = GL_RGBA8;
    // 32 * 32 * 4 is 4096 bytes, and a third more for the smaller levels gives 5461, rounded down.
    // The 64 by 64 image would add 21845 if it were counted.
    used->uploadWidth = used->uploadHeight = 32;
    unused->uploadWidth = unused->uploadHeight = 64;
    hxMemInfo info;
    info.fileName = "maps/m";
    manager->WriteImageMemoryReport(&info);
    // No texture stands behind number 1, so both go back to -1 before TearDown shuts the manager
    // down.
    used->textureNumber = unused->textureNumber = -1;
    const std::string report = Lines("maps/m_images.txt");
    // the numbers come padded by the library's thousands formatting
    EXPECT_EQ(report, std::string(hxStr::FormatNumber(5461).Text()) + "   3 textures/used\n\nTotal image bytes allocated: " +
                          hxStr::FormatNumber(5461).Text() + " (" + hxStr::FormatNumber(1).Text() + " items)\n");
    // The check above builds its numbers with the same formatter, so this literal pins the
    // thousands comma itself.
    EXPECT_NE(report.find("5,461   3 textures/used\n"), std::string::npos);
    EXPECT_EQ(info.imageBytes, 5461);
    EXPECT_EQ(info.imageItemCount, 1);
}

}  // namespace
