// The model exporter: export declarations read from ".def" files, the converter's command line
// built from their options, targets already up to date counted as converted, the others failing
// with the messages of a missing converter, unsafe names refused, and "exportmodels" driving the
// tests' stand-in converter, which writes the MD5 files.
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/anim/ModelExport.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/NullSys.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFileSystem.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class ModelExportTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Clear();
        // Forgets an earlier search for the converter. Without this, the first failure in a test
        // could read "MayaImport dll not loaded." instead of the message of a first search.
        hxModelExport::UnloadExporterLibrary();
        cvarSystem->SetCVarString("fs_importpath", "import/");
        cvarSystem->SetCVarString("fs_game", "");
        g_exportMask.SetString("");
        // The tools run with developer set: their parse errors print as warnings.
        developer.SetInteger(1);
        // Comes last, so that messages raised while setting up are not found by Reported.
        TestCommon().Clear();
    }
    void TearDown() override {
        hxModelExport::UnloadExporterLibrary();
        developer.SetInteger(0);
        cvarSystem->SetCVarString("fs_importpath", "");
        g_exportMask.SetString("");
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    // An MD5 file head as the converter writes it.
    static std::string Head(const std::string& commandLine, int version = 10) {
        return "MD5Version " + std::to_string(version) + "\ncommandline \"" + commandLine + "\"\n\nnumJoints 0\n";
    }
    // Looks for the text as a substring in the printed output, the warnings and the errors alike,
    // so a match does not tell which channel carried it. Messages pile up until
    // TestCommon().Clear(), which is why tests clear before checking that something was not said.
    static bool Reported(const std::string& text) {
        const hxTestCommon& c = TestCommon();
        if (c.printed.find(text) != std::string::npos) return true;
        for (const auto* list : {&c.warnings, &c.errors}) {
            for (const std::string& line : *list) {
                if (line.find(text) != std::string::npos) return true;
            }
        }
        return false;
    }
};

// The "model" block must be passed over, the options line of "fig" applies to both of its entries,
// and the last export has no name, which matters once a mask is set.
constexpr const char* DEF_TEXT =
    "model notexported {\n\tmesh models/x.md5mesh\n}\n"
    "export fig {\n"
    "\toptions -sourcedir src\n"
    "\tmesh models/a.ma -dest out/b\n"
    "\tanim models/walk.mb -foo 3\n"
    "}\n"
    "export {\n"
    "\tmesh models/c.ma\n"
    "}\n";

TEST_F(ModelExportTest, DeclarationsBuildTheCommandLineAndCountUpToDateTargets) {
    TestFileSystem().Put("def/models.def", DEF_TEXT);
    for (const char* source : {"import/src/a.ma", "import/src/walk.mb", "import/models/c.ma"}) {
        TestFileSystem().Put(source, "scene", 5);
    }
    // Target heads must equal the command line built from the declaration. With -sourcedir src,
    // models/a.ma becomes src/a.ma; -dest out/b gains its extension; -foo 3 follows -game. The
    // anim has no -dest, so its target stays under models/ despite the source folder. Time 9 is
    // newer than the scenes' 5.
    TestFileSystem().Put("out/b.md5mesh", Head("mesh src/a.ma -dest out/b.md5mesh -game Orvan"), 9);
    TestFileSystem().Put("models/walk.md5anim", Head("anim src/walk.mb -dest models/walk.md5anim -game Orvan -foo 3"), 9);

    hxModelExport exporter;
    // The mesh and the anim of "fig" match their targets and count as 2. models/c.ma has a scene
    // but no target, so it needs the converter and fails.
    EXPECT_EQ(exporter.ExportDefFile("def/models.def"), 2);
    EXPECT_TRUE(Reported("Failed to export 'models/c.ma' : Maya not installed in registry."));

    // Once the converter was looked for, later conversions fail before any file is read.
    TestCommon().Clear();
    EXPECT_EQ(exporter.ExportDefFile("def/models.def"), 2);
    EXPECT_TRUE(Reported("Failed to export 'models/c.ma' : MayaImport dll not loaded."));

    // A mask keeps only the declarations of that name: the nameless one is skipped.
    g_exportMask.SetString("FIG");
    // "FIG" selects "fig", so the mask ignores case. The count stays 2 as before, and only the
    // absence of models/c.ma from the messages shows that the nameless export was skipped.
    TestCommon().Clear();
    EXPECT_EQ(exporter.ExportDefFile("def/models.def"), 2);
    EXPECT_FALSE(Reported("models/c.ma"));
    g_exportMask.SetString("other");
    EXPECT_EQ(exporter.ExportDefFile("def/models.def"), 0);

    EXPECT_EQ(hxModelExport::ExportAllModels(), 0);
    TestCommon().Clear();
    EXPECT_EQ(exporter.ExportDefFile("def/missing.def"), 0);
    EXPECT_TRUE(Reported("Could not load 'def/missing.def'\n"));
    EXPECT_EQ(exporter.ExportDefFile("../def/models.def"), 0);
}

TEST_F(ModelExportTest, OnlyAnExactNewerHeadOfVersionTenIsUpToDate) {
    TestFileSystem().Put("import/models/m.ma", "scene", 5);
    // Without a mod folder the mesh is exported for "zvbase".
    const std::string line = "mesh models/m.ma -dest models/m.md5mesh -game zvbase";
    struct Case {
        std::string head;
        uint32_t time;
        bool upToDate;
    };
    // The scene has time 5: a target at 9 or at exactly 5 is current, one at 4 is stale. The
    // remaining heads are new enough but fail on letter case, version 11, a version that is no
    // number, a missing command line or an empty file.
    for (const Case& c : {Case{Head(line), 9, true}, Case{Head(line), 5, true},
                          Case{Head("MESH models/m.ma -dest models/m.md5mesh -game zvbase"), 9, false},
                          Case{Head(line, 11), 9, false}, Case{Head(line), 4, false},
                          Case{"MD5Version ten\ncommandline \"" + line + "\"\n", 9, false},
                          Case{"MD5Version 10\ncommandline", 9, false}, Case{"", 9, false}}) {
        TestFileSystem().Put("models/m.md5mesh", c.head, c.time);
        hxModelExport exporter;
        // No converter can be loaded here, so true means that the target was accepted as it
        // stands, and false that a conversion was tried.
        EXPECT_EQ(exporter.ExportMesh("models/m.ma"), c.upToDate) << c.head << " at " << c.time;
        // The command line is built whether or not the target turns out to be current.
        EXPECT_EQ(exporter.commandLine.Text(), line);
    }
    // Re-exporting converts even an up-to-date target.
    TestFileSystem().Put("models/m.md5mesh", Head(line), 9);
    // The switch is static and has to be turned off again, or later tests would try to convert
    // targets that are up to date.
    hxModelExport::SetReexport(true);
    hxModelExport exporter;
    EXPECT_FALSE(exporter.ExportMesh("models/m.ma"));
    hxModelExport::SetReexport(false);
    EXPECT_TRUE(exporter.ExportMesh("models/m.ma"));

    EXPECT_FALSE(exporter.ExportMesh("models/none.ma"));
    EXPECT_STREQ(hxModelExport::ResultText().Text(), "could not open source file");
}

TEST_F(ModelExportTest, BadEntriesAreSkippedAndUnsafeNamesRefused) {
    TestFileSystem().Put("import/models/a.ma", "scene", 5);
    // Gives the plain "mesh models/a.ma" entry a current target, so it can count without a
    // converter.
    TestFileSystem().Put("models/a.md5mesh", Head("mesh models/a.ma -dest models/a.md5mesh -game Orvan"), 9);
    // In order: a source folder that climbs out, an absolute destination, a dash without an option
    // name, -dest without a file name, a sound entry, an unknown word, and a sound entry after it.
    // The result of 1 shows that the first four are skipped one by one, while the unknown word
    // ends the reading.
    TestFileSystem().Put("def/bad.def",
                         "export one {\n"
                         "\tmesh models/a.ma -sourcedir ../../etc\n"
                         "\tmesh models/a.ma -dest /tmp/owned\n"
                         "\tmesh models/a.ma -\n"
                         "\tmesh models/a.ma -dest\n"
                         "\tmesh models/a.ma\n"
                         "\tbogus\n"
                         "\tmesh models/a.ma\n"
                         "}\n");
    hxModelExport exporter;
    EXPECT_EQ(exporter.ExportDefFile("def/bad.def"), 1) << "the one sound entry before the unknown word";
    EXPECT_TRUE(Reported("Expecting option"));
    EXPECT_TRUE(Reported("Missing filename after -dest"));
    EXPECT_TRUE(Reported("Unknown token: bogus"));
    EXPECT_TRUE(Reported("Unsafe"));
    EXPECT_FALSE(exporter.ExportMesh("../models/a.ma"));
}

// The platform layer's library calls, for real.
class LibrarySys final : public hxNullSys {
public:
    hxLibraryHandle DLL_Open(const char* path) override {
        // RTLD_NOW resolves the library's symbols at once, so an unresolved one fails the open
        // rather than a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
        // afterwards.
        return reinterpret_cast<hxLibraryHandle>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
    }
    void* DLL_Symbol(hxLibraryHandle handle, const char* name) override {
        return dlsym(reinterpret_cast<void*>(handle), name);
    }
    void DLL_Unload(hxLibraryHandle handle) override { dlclose(reinterpret_cast<void*>(handle)); }
};

TEST_F(ModelExportTest, ExportModelsRunsTheConverterOnTheDeclarations) {
    hxTestTempFolder folder("export");
    std::filesystem::create_directories(folder.Path("import/models"));
    const std::string import = folder.Path("import/");
    cvarSystem->SetCVarString("fs_importpath", import.c_str());
    for (const char* scene : {"models/a.ma", "models/walk.mb"}) {
        folder.Put((std::string("import/") + scene).c_str(), "scene");
        TestFileSystem().Put(import + scene, "scene", 5);
    }
    TestFileSystem().Put("def/export.def", "export one {\n\tmesh models/a.ma -dest md5/a\n"
                                           "\tanim models/walk.mb -rate 24\n}\n");
    TestFileSystem().dllModule = ORVAN_TEST_EXPORTER;
    EXPECT_TRUE(hxModelExport::ToolInstalled());

    LibrarySys libraries;
    hxSys* savedSys = sys;
    // sys now points at a local object, so it must be put back before this test returns.
    sys = &libraries;
    // The stand-in file system names OS paths as they are: the converter writes below the
    // working folder.
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is restored as soon as the exports
    // are done, before the checks.
    std::filesystem::current_path(folder.Folder());
    gameLocal.InitConsoleCommands();
    // Runs the command at once; its argument "export" stands for def/export.def.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "exportmodels export");
    hxModelExport exporter;
    // Exports the same scene without a declaration, so the target falls back to models/a.md5mesh
    // and the game name to "zvbase", where the declared entries get "Orvan".
    const bool mesh = exporter.ExportMesh("models/a.ma");
    gameLocal.ShutdownConsoleCommands();
    std::filesystem::current_path(savedFolder);

    EXPECT_FALSE(Reported("Failed to export"));
    EXPECT_TRUE(mesh);
    EXPECT_EQ(folder.Contents("md5/a.md5mesh"),
              "MD5Version 10\ncommandline \"mesh models/a.ma -dest md5/a.md5mesh -game Orvan\"\n\n");
    EXPECT_EQ(folder.Contents("models/walk.md5anim"),
              "MD5Version 10\ncommandline \"anim models/walk.mb -dest models/walk.md5anim -game Orvan -rate 24\"\n\n");
    EXPECT_EQ(folder.Contents("models/a.md5mesh"),
              "MD5Version 10\ncommandline \"mesh models/a.ma -dest models/a.md5mesh -game zvbase\"\n\n");
    EXPECT_STREQ(hxModelExport::ResultText().Text(), "Ok");
    // The converter's paths are under the development folder.
    EXPECT_EQ(TestFileSystem().lastOSPathBase, "fs_devpath");

    // Must run before sys is restored, so that the handle is closed by the same object that opened
    // it. It also empties the result text, which still held "Ok".
    hxModelExport::UnloadExporterLibrary();
    EXPECT_STREQ(hxModelExport::ResultText().Text(), "");
    sys = savedSys;
}

// A library whose entry can be made to refuse to start.
class RefusingLibrarySys final : public hxNullSys {
public:
    bool refuse = false;
    hxLibraryHandle DLL_Open(const char* path) override { return real.DLL_Open(path); }
    void* DLL_Symbol(hxLibraryHandle handle, const char* name) override {
        // Only the entry point is swapped; the library is really opened and its other symbols are
        // the real ones.
        if (refuse && std::string(name) == "dllEntry") return reinterpret_cast<void*>(&Refuse);
        return real.DLL_Symbol(handle, name);
    }
    void DLL_Unload(hxLibraryHandle handle) override { real.DLL_Unload(handle); }

private:
    // Called through a pointer that passed through void*, so nothing checks the signature: it has
    // to match the library's entry exactly. It is static because a plain function address is
    // needed.
    static bool Refuse(int, hxCommon*, hxSys*) { return false; }
    LibrarySys real;
};

TEST_F(ModelExportTest, TheEngineHearsOfTheLibraryOnceItsEntryAgrees) {
    TestFileSystem().Put("import/models/gone.ma", "scene", 5);
    TestFileSystem().dllModule = ORVAN_TEST_EXPORTER;
    // OS paths now start with this root. The target and the failure message show it, while the
    // command line keeps the relative names that are compared with a target's head.
    TestFileSystem().osRoot = "/osroot/";
    RefusingLibrarySys libraries;
    hxSys* savedSys = sys;
    sys = &libraries;
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "agreed");
        // Makes each pass load the library afresh. Otherwise the second pass would find it already
        // started and never ask the refusing entry.
        hxModelExport::UnloadExporterLibrary();
        TestCommon().Clear();
        libraries.refuse = refuse;
        hxModelExport exporter;
        if (refuse) {
            // A refused start is raised as an error out of ExportMesh, unlike a failed conversion,
            // which returns false.
            EXPECT_THROW(exporter.ExportMesh("models/gone.ma"), hxException);
            EXPECT_TRUE(Reported("Export DLL init failed."));
            EXPECT_EQ(TestCommon().exporterLoaded, 0);
        } else {
            // The scene is known to the file system but not on disk: the converter fails, and
            // the failure names the source where the converter looked.
            EXPECT_FALSE(exporter.ExportMesh("models/gone.ma"));
            EXPECT_EQ(TestCommon().exporterLoaded, 1);
            EXPECT_TRUE(Reported("Failed to export '/osroot/models/gone.ma' : no source scene"));
            EXPECT_EQ(exporter.target.Text(), std::string("/osroot/models/gone.md5mesh"));
            EXPECT_EQ(exporter.commandLine.Text(), std::string("mesh models/gone.ma -dest models/gone.md5mesh -game zvbase"));
        }
    }
    hxModelExport::UnloadExporterLibrary();
    sys = savedSys;
}

}  // namespace
