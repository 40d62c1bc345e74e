// Paks from outside tools read back byte for byte; the pak checksum against nettle's MD4;
// purity, path hashing and comparison; archives the reader must not open; entries that lie.
#include "tests/framework/files/FileSystemFixture.h"

#include "framework/async/AsyncNetwork.h"

#include <fcntl.h>
#include <nettle/md4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The expected pak checksum: MD4 over the little-endian CRC-32s of the non-empty entries in
// directory order, its four little-endian words folded by exclusive or.
uint32_t ExpectedChecksum(const std::vector<hxZipMakerEntry>& entries) {
    std::vector<uint8_t> bytes;
    for (const hxZipMakerEntry& e : entries) {
        if (e.data.empty()) continue;
        const uint32_t crc = hxZipCrc(e.data);
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
    md4_ctx context;
    md4_init(&context);
    md4_update(&context, bytes.size(), bytes.data());
    uint8_t digest[16];
    md4_digest(&context, 16, digest);
    uint32_t folded = 0;
    for (int w = 0; w < 4; w++) {
        folded ^= uint32_t(digest[4 * w]) | uint32_t(digest[4 * w + 1]) << 8 | uint32_t(digest[4 * w + 2]) << 16 |
                  uint32_t(digest[4 * w + 3]) << 24;
    }
    return folded;
}

hxPak* OnlyPak() {
    for (hxSearchElement* e = fileSystemLocal.searchPaths; e != nullptr; e = e->next) {
        if (e->pak != nullptr) return e->pak;
    }
    return nullptr;
}

class FileSystemPakTest : public FileSystemTest {
protected:
    // Files the outside tools pack, under src/.
    void MakeSources() {
        files = {{"maps/box.map", Noise(70000, 1)},
                 {"maps/text.def", std::string(20000, 'a') + "entityDef x { }\n"},
                 {"autoexec.cfg", "// pak settings\n"},
                 {"empty.txt", ""}};
        for (const auto& [name, bytes] : files) Put(temp->Path("src") + "/" + name, bytes);
    }
    void ExpectAllRead(const char* tag) {
        for (const auto& [name, bytes] : files) {
            if (bytes.empty()) continue;
            EXPECT_EQ(Read(name.c_str()), bytes) << tag << " " << name;
        }
    }
    bool Loaded(const std::string& pak) { return Printed().find("Loaded pk4 " + pak) != std::string::npos; }

    std::vector<std::pair<std::string, std::string>> files;
};

TEST_F(FileSystemPakTest, PaksFromOutsideToolsReadBackIdentical) {
    if (!Have("zip") || !Have("python3")) GTEST_SKIP() << "zip or python3 missing";
    MakeSources();
    const std::string src = temp->Path("src");
    const std::string pak = base + "/zvbase/pak001.pk4";
    const std::string comment(65535, 'c');
    Put(temp->Path("comment.txt"), comment);
    Put(temp->Path("pack.py"),
        "import sys, zipfile, os\n"
        "method = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflated' else zipfile.ZIP_STORED\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
        "    z.writestr('maps/', '')\n"
        "    for root, dirs, names in os.walk(sys.argv[3]):\n"
        "        for n in sorted(names):\n"
        "            p = os.path.join(root, n)\n"
        "            z.write(p, os.path.relpath(p, sys.argv[3]))\n");
    const std::string cd = "cd '" + src + "' && ";
    const std::string makers[] = {
        "python3 '" + temp->Path("pack.py") + "' '" + pak + "' stored '" + src + "'",
        "python3 '" + temp->Path("pack.py") + "' '" + pak + "' deflated '" + src + "'",
        cd + "zip -q -0 -r '" + pak + "' .",
        cd + "zip -q -9 -r '" + pak + "' .",
        cd + "zip -q -r -z '" + pak + "' . < '" + temp->Path("comment.txt") + "'",
        // Streamed to a pipe: every entry carries a data descriptor.
        cd + "zip -q -r - . | cat > '" + pak + "'",
    };
    for (const std::string& make : makers) {
        std::filesystem::remove(pak);
        ASSERT_EQ(Shell(make), 0) << make;
        Start();
        ASSERT_TRUE(Loaded(pak)) << make;
        ExpectAllRead(make.c_str());
        hxFile* f = fileSystemLocal.OpenFileRead("empty.txt", false, nullptr);
        ASSERT_NE(f, nullptr) << make;
        EXPECT_EQ(f->Length(), 0);
        fileSystemLocal.CloseFile(f);
    }
}

TEST_F(FileSystemPakTest, SplitAndZip64ArchivesAreSkipped) {
    if (!Have("zip") || !Have("python3")) GTEST_SKIP() << "zip or python3 missing";
    MakeSources();
    Put(temp->Path("src") + "/big.bin", Noise(200000, 7));
    const std::string cd = "cd '" + temp->Path("src") + "' && ";
    // A split archive: its last part is the one with the directory, which names other disks.
    ASSERT_EQ(Shell(cd + "zip -q -0 -r -s 64k '" + temp->Path("split.zip") + "' ."), 0);
    std::filesystem::rename(temp->Path("split.zip"), base + "/zvbase/pak001.pk4");
    // Python writes the Zip64 end record and locator in front of the end record past 65535
    // entries; a lower limit gives the same layout with two entries.
    Put(temp->Path("zip64.py"),
        "import sys, zipfile\n"
        "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('maps/box.map', 'zip64 map')\n"
        "    z.writestr('other.txt', 'zip64 text')\n");
    ASSERT_EQ(Shell("python3 '" + temp->Path("zip64.py") + "' '" + base + "/zvbase/pak002.pk4'"), 0);
    // Streamed from a pipe into a pipe: read back when the tool wrote no Zip64 end record.
    ASSERT_EQ(Shell("printf 'streamed data' | zip -q - - | cat > '" + base + "/zvbase/pak003.pk4'"), 0);
    Start();
    EXPECT_FALSE(Loaded(base + "/zvbase/pak001.pk4")) << Printed();
    EXPECT_FALSE(Loaded(base + "/zvbase/pak002.pk4")) << Printed();
    EXPECT_NE(Printed().find("pak002.pk4: Zip64 archives are not supported"), std::string::npos) << Printed();
    EXPECT_EQ(Read("maps/box.map"), "<missing>");
    EXPECT_EQ(Read("other.txt"), "<missing>");
    if (Loaded(base + "/zvbase/pak003.pk4")) {
        EXPECT_EQ(Read("-"), "streamed data");
    } else {
        EXPECT_NE(Printed().find("pak003.pk4: Zip64 archives are not supported"), std::string::npos) << Printed();
    }
}

TEST_F(FileSystemPakTest, ChecksumIsMd4OfNonEmptyEntryCrcs) {
    std::vector<hxZipMakerEntry> entries = {Entry("maps/", "", 0), Entry("a.txt", "alpha"), Entry("b.txt", "beta"),
                                            Entry("empty.txt", "", 0), Entry("c.txt", "gamma", 0)};
    PutZip(base + "/zvbase/pak000.pk4", entries);
    Start();
    ASSERT_NE(OnlyPak(), nullptr);
    const uint32_t first = static_cast<uint32_t>(OnlyPak()->checksum);
    EXPECT_EQ(first, ExpectedChecksum(entries));
    char line[64];
    std::snprintf(line, sizeof(line), "with checksum 0x%x\n", first);
    EXPECT_NE(Printed().find(line), std::string::npos);

    std::swap(entries[1], entries[2]);
    PutZip(base + "/zvbase/pak000.pk4", entries);
    Start();
    EXPECT_EQ(static_cast<uint32_t>(OnlyPak()->checksum), ExpectedChecksum(entries));
    EXPECT_NE(static_cast<uint32_t>(OnlyPak()->checksum), first);

    // Empty entries take no part.
    entries.push_back(Entry("more/", "", 0));
    PutZip(base + "/zvbase/pak000.pk4", entries);
    Start();
    EXPECT_EQ(static_cast<uint32_t>(OnlyPak()->checksum), ExpectedChecksum(entries));
}

TEST_F(FileSystemPakTest, PurityByContentAndName) {
    struct Case {
        const char* file;
        std::vector<hxZipMakerEntry> entries;
        int purity;
    } cases[] = {
        {"zz.pk4", {Entry("default.cfg", "x"), Entry("guis/a.gui", "g"), Entry("guis/", "", 0),
                    Entry("strings/english.lang", "l"), Entry("fonts/a.tga", "t")}, PURITY_EXEMPT},
        {"PAK003.pk4", {Entry("maps/box.map", "m"), Entry("default.cfg", "x")}, PURITY_ALWAYS},
        {"pAk9.pk4", {Entry("maps/box.map", "m")}, PURITY_ALWAYS},
        {"mymaps.pk4", {Entry("maps/box.map", "m")}, PURITY_IF_REFERENCED},
        // A language file outside its folder makes the pak matter.
        {"zz.pk4", {Entry("english.lang", "l"), Entry("default.cfg", "x")}, PURITY_IF_REFERENCED},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(base + "/zvbase");
        Put(base + "/zvbase/default.cfg", "d");
        PutZip(base + "/zvbase/" + c.file, c.entries);
        Start();
        ASSERT_NE(OnlyPak(), nullptr) << c.file;
        EXPECT_EQ(fileSystemLocal.PakPurity(OnlyPak()), c.purity) << c.file;
    }
}

TEST(FileSystemPaths, HashIgnoresCaseSlashKindAndAllAfterTheFirstDot) {
    EXPECT_EQ(FS_HashPath("maps/box.map"), FS_HashPath("MAPS\\BOX.other"));
    EXPECT_EQ(FS_HashPath("a.b.c"), FS_HashPath("a"));
    EXPECT_NE(FS_HashPath("maps/box.map"), FS_HashPath("maps/bo.map"));
    // 'a' * 119 + 'b' * 120, masked to the bucket range.
    EXPECT_EQ(FS_HashPath("ab"), (97 * 119 + 98 * 120) & 1023);
    for (const char* name : {"", "x", "textures/a/b/c/d/e/f.tga", "\xff\xfe"}) {
        EXPECT_GE(FS_HashPath(name), 0);
        EXPECT_LT(FS_HashPath(name), 1024);
    }
    EXPECT_FALSE(FS_PathsDiffer("maps/Box.map", "MAPS\\box.MAP"));
    EXPECT_FALSE(FS_PathsDiffer("a:b", "a/b"));
    EXPECT_TRUE(FS_PathsDiffer("maps/box.map", "maps/box.ma"));
    EXPECT_TRUE(FS_PathsDiffer("maps/box", "maps/box.map"));
    // Only a-z fold: other letters compare as they are.
    EXPECT_TRUE(FS_PathsDiffer("\xe9", "\xc9"));
    // Names that compare equal share their lookup key.
    const char* pairs[][2] = {{"maps/Box.map", "MAPS\\box.MAP"}, {"a:b", "a/b"}, {"a\\b", "A:B"}, {"", ""}};
    for (const auto& pair : pairs) {
        ASSERT_FALSE(FS_PathsDiffer(pair[0], pair[1]));
        EXPECT_EQ(FS_NameKey(pair[0]), FS_NameKey(pair[1])) << pair[0];
    }
    EXPECT_NE(FS_NameKey("maps/box.map"), FS_NameKey("maps/box.cm"));
    for (const char* name : {"", "maps/Box.MAP", "a\\b:c.d.e", "\xff.x", "textures/Set01\\Wall_00001_d.tga",
                             "A\\B\\C\\D\\E\\F\\G\\H\\I\\J.x\\y", "\xe9\xc9/\xff\\abcdefgh\\ijk.tga", "abcdefgh",
                             "sound/vo/a_much_longer_name_of_forty_characters_or_more.ogg"}) {
        int hash;
        uint32_t key;
        FS_HashPathAndKey(name, hash, key);
        EXPECT_EQ(hash, FS_HashPath(name)) << name;
        EXPECT_EQ(key, FS_NameKey(name)) << name;
    }
}

TEST_F(FileSystemPakTest, LookupFindsEntriesSharingABucket) {
    // Same bucket (hash stops at the first dot), different names.
    PutZip(base + "/zvbase/pak000.pk4", {Entry("maps/box.map", "map"), Entry("maps/box.cm", "cm"),
                                         Entry("Maps\\Box.Proc", "proc")});
    Start();
    EXPECT_EQ(Read("maps/box.map"), "map");
    EXPECT_EQ(Read("maps/box.cm"), "cm");
    EXPECT_EQ(Read("maps/box.proc"), "proc");
    EXPECT_EQ(Read("maps/box.aas"), "<missing>");
    EXPECT_TRUE(fileSystemLocal.FileIsInPAK("/maps/box.cm"));
    EXPECT_FALSE(fileSystemLocal.FileIsInPAK("maps/../maps/box.cm"));
    EXPECT_FALSE(fileSystemLocal.FileIsInPAK("default.cfg"));   // a folder file
}

// The look-up table answers what walking the name's bucket chain answers: the first entry there
// equal to the name, also with the same name twice in one pak, and nothing for a name equal to
// an entry's but for ':' in place of '/', which sums into another bucket.
TEST_F(FileSystemPakTest, LookupAnswersAsTheBucketChain) {
    std::vector<hxZipMakerEntry> entries;
    for (int i = 0; i < 300; i++) entries.push_back(Entry("textures/set" + std::to_string(i % 7) + "/w" + std::to_string(i) + ".tga", "t"));
    entries.push_back(Entry("maps/twice.map", "first"));
    entries.push_back(Entry("Maps\\Twice.map", "second"));
    // Names past one cache line, differing only at their ends; a ':' kept in a name; a letter
    // outside A-Z in either case.
    const std::string longName = "sound/vo/a_name_much_longer_than_a_cache_line_of_the_table_";
    for (const char* end : {"ends.ogg", "ends.wav", "Ends.ogg2", "e"}) entries.push_back(Entry(longName + end, "l"));
    entries.push_back(Entry("a:b/colon.txt", "c"));
    entries.push_back(Entry("textures/\xc9" "cole/\xe9t\xe9.tga", "e"));
    PutZip(base + "/zvbase/pak000.pk4", entries);
    Start();
    const hxPak* pak = OnlyPak();
    ASSERT_NE(pak, nullptr);
    const auto chainFind = [pak](const char* name) -> const hxPakEntry* {
        for (const hxPakEntry* e = pak->buckets[FS_HashPath(name)]; e != nullptr; e = e->next) {
            if (!FS_PathsDiffer(e->name.Text(), name)) return e;
        }
        return nullptr;
    };
    std::vector<std::string> names = {"maps/twice.map", "MAPS/TWICE.MAP", "maps:twice.map", "maps/twice", "nothing",
                                      "a/b/colon.txt"};
    for (const hxZipMakerEntry& e : entries) {
        names.push_back(e.name);
        std::string upper = e.name, backslashes = e.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : backslashes) c = c == '/' ? '\\' : c;
        names.insert(names.end(), {upper, backslashes, e.name + "x", e.name.substr(0, e.name.size() - 1)});
        std::string colon = e.name;
        const size_t slash = colon.find('/');
        if (slash == std::string::npos) continue;
        colon[slash] = ':';
        names.push_back(colon);
    }
    for (const std::string& name : names) {
        EXPECT_EQ(pak->Find(name.c_str()), chainFind(name.c_str())) << name;
        EXPECT_EQ(pak->Find(name.c_str(), FS_HashPath(name.c_str())), chainFind(name.c_str())) << name;
    }
    EXPECT_NE(pak->Find("maps/twice.map"), nullptr);
    EXPECT_EQ(pak->Find("maps:twice.map"), nullptr);
    EXPECT_NE(pak->Find("A:B\\COLON.TXT"), nullptr);
    EXPECT_NE(pak->Find((longName + "ENDS.wav").c_str()), nullptr);
    EXPECT_EQ(pak->Find((longName + "ends.og").c_str()), nullptr);
}

TEST_F(FileSystemPakTest, EntriesThatClaimMoreThanTheyHoldReadAsMissing) {
    std::vector<hxZipMakerEntry> entries = {Entry("short.txt", "0123456789", 0), Entry("huge.txt", "abc", 0),
                                            Entry("good.txt", "fine")};
    hxZipImage image = hxMakeZip(entries);
    // short.txt: both headers claim 15 bytes where 10 are stored.
    image.Put32(image.localOffsets[0] + 22, 15);
    image.Put32(image.centralOffsets[0] + 24, 15);
    // huge.txt: the directory claims more than 2 GiB.
    image.Put32(image.localOffsets[1] + 22, 0x80000001u);
    image.Put32(image.centralOffsets[1] + 24, 0x80000001u);
    hxWriteBytes(base + "/zvbase/pak000.pk4", image.bytes);
    Start();
    EXPECT_EQ(Read("short.txt"), "<missing>");
    EXPECT_EQ(Read("huge.txt"), "<missing>");
    EXPECT_EQ(Read("good.txt"), "fine");
}

TEST_F(FileSystemPakTest, PaksBeyondTwoGigabytesAndDamagedDirectoriesAreSkipped) {
    // A sparse file: 2 GiB of nothing, then a whole archive.
    const std::string big = base + "/zvbase/pak001.pk4";
    {
        const std::vector<uint8_t> zip = hxMakeZip({Entry("big.txt", "far away")}).bytes;
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, off_t(1) << 31, SEEK_SET), 0);
        std::fwrite(zip.data(), 1, zip.size(), f);
        std::fclose(f);
    }
    // Every central header damaged: the archive opens but no entry can be named.
    hxZipImage image = hxMakeZip({Entry("lost.txt", "lost")});
    image.Put32(image.centralOffsets[0], 0x12345678);
    hxWriteBytes(base + "/zvbase/pak002.pk4", image.bytes);
    Start();
    EXPECT_FALSE(Loaded(big));
    EXPECT_FALSE(Loaded(base + "/zvbase/pak002.pk4"));
    EXPECT_EQ(Read("big.txt"), "<missing>");
    EXPECT_EQ(OnlyPak(), nullptr);
}

// A pak cut short (a copy that failed, a download that stopped) is named when it is skipped; the
// whole paks beside it load.
TEST_F(FileSystemPakTest, APakCutShortIsNamedWhenSkipped) {
    const std::vector<uint8_t> whole = hxMakeZip({Entry("maps/addon.map", std::string(3000, 'm'))}).bytes;
    const size_t cuts[] = {0, 1, whole.size() / 2, whole.size() - 1};
    int n = 1;
    for (const size_t cut : cuts) {
        char name[32];
        std::snprintf(name, sizeof(name), "/zvbase/pak%03d.pk4", n++);
        hxWriteBytes(base + name, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    }
    PutZip(base + "/zvbase/pak009.pk4", {Entry("real.txt", "a pak")});
    Start();
    for (int i = 1; i < n; i++) {
        char name[32];
        std::snprintf(name, sizeof(name), "/zvbase/pak%03d.pk4", i);
        const std::string said =
            "pak file " + base + name + " is not a whole zip archive (cut short or damaged), skipped\n";
        EXPECT_NE(Printed().find(said), std::string::npos)
            << name << Printed();
        EXPECT_FALSE(Loaded(base + name));
    }
    EXPECT_TRUE(Loaded(base + "/zvbase/pak009.pk4"));
    EXPECT_EQ(Read("real.txt"), "a pak");
}

// Names in the game folder that end in .pk4 but are no files: the start neither waits on a
// FIFO nor takes a folder for a pak.
TEST_F(FileSystemPakTest, OnlyRegularFilesAreOpenedAsPaks) {
    const std::string fifo = base + "/zvbase/pak001.pk4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir((base + "/zvbase/pak002.pk4").c_str(), 0700), 0);
    PutZip(base + "/zvbase/pak003.pk4", {Entry("real.txt", "a pak")});
    // Should the start wait on the FIFO, a writer lets it go on after a while.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    const auto started = std::chrono::steady_clock::now();
    Start();
    const auto waited = std::chrono::steady_clock::now() - started;
    writer.join();
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_FALSE(Loaded(fifo));
    EXPECT_FALSE(Loaded(base + "/zvbase/pak002.pk4"));
    EXPECT_NE(Printed().find("pak file " + fifo + " is not a regular file, skipped\n"), std::string::npos);
    EXPECT_TRUE(Loaded(base + "/zvbase/pak003.pk4"));
    EXPECT_EQ(Read("real.txt"), "a pak");
}

TEST_F(FileSystemPakTest, AppendedPakIsSearchedLast) {
    Put(base + "/zvbase/a.txt", "folder");
    PutZip(save + "/downloads/new.pk4", {Entry("a.txt", "appended"), Entry("b.txt", "only here")});
    Start();
    const int checksum = fileSystemLocal.AddZipFile("downloads/new.pk4");
    EXPECT_NE(checksum, 0);
    EXPECT_NE(Printed().find("Appended pk4 " + save + "/downloads/new.pk4 with checksum 0x"), std::string::npos);
    EXPECT_EQ(Read("a.txt"), "folder");
    EXPECT_EQ(Read("b.txt"), "only here");
    EXPECT_EQ(fileSystemLocal.AddZipFile("downloads/none.pk4"), 0);
}

}  // namespace

namespace {

// The German edition's pak changes the protocol the network layer and its demos speak, once; the
// demo extension keeps the number from before the change.
TEST_F(FileSystemPakTest, TheGermanPakChangesTheNetworkProtocolOnce) {
    PutZip(base + "/zvbase/pak000.pk4", {Entry("a.txt", "alpha")});
    Start();
    ASSERT_NE(OnlyPak(), nullptr);
    EXPECT_EQ(ASYNC_PROTOCOL_VERSION, ASYNC_PROTOCOL_BASE_VERSION);
    EXPECT_STREQ(fileSystemLocal.DemoExtension(), ".ndmo86");
    OnlyPak()->checksum = static_cast<int32_t>(0x9ef595cfu);
    const struct {
        uint32_t before;
        uint32_t after;
        const char* extension;
        const char* printed;
    } cases[] = {
        {0x20056, 0x28056, ".ndmo86G", "German version of Orvan detected, setting protocol to 2.32854\n"},
        {0x28056, 0x28056, ".ndmo32854G", nullptr},
        {0x2003e, 0x2003f, ".ndmo62G", "German version of Orvan detected, setting protocol to 2.63\n"},
        {0x2003f, 0x2003f, ".ndmo63G", nullptr},
        {0x2003d, 0x2003d, ".ndmo61G", nullptr},
    };
    for (const auto& c : cases) {
        ASYNC_PROTOCOL_VERSION = c.before;
        TestCommon().Clear();
        fileSystemLocal.DetectGermanVersion();
        EXPECT_EQ(ASYNC_PROTOCOL_VERSION, c.after) << c.extension;
        EXPECT_STREQ(fileSystemLocal.DemoExtension(), c.extension);
        EXPECT_EQ(Printed().find("German version"), c.printed != nullptr ? 0u : std::string::npos) << Printed();
        if (c.printed != nullptr) {
            EXPECT_EQ(Printed(), c.printed);
        }
    }
    ASYNC_PROTOCOL_VERSION = ASYNC_PROTOCOL_BASE_VERSION;
}

}  // namespace
