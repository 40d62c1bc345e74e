// Persistent arguments of the built-in functions across map restarts and map changes: a map's
// own script counts its runs in them.
#include "tests/matchmod/LoadedMapFixture.h"
#include "tests/matchmod/script/ScriptFixture.h"

#include <string>

namespace {

// Runs one self-counting script through a map load, a restart and a change to a second map,
// checking the stored count after each.
class ScriptBuiltinsMapTest : public LoadedMapFixture {
protected:
    static void Frames(int count) { RunScriptFrames(count); }
};

TEST_F(ScriptBuiltinsMapTest, PersistentArgumentsOutliveMapRestartsAndChanges) {
    TestFileSystem().Put("scripts/defs.script",
                         "scriptEvent void setPersistantArg(string key, string value);\n"
                         "scriptEvent float getPersistantFloat(string key);\n");
    gameLocal.program.Startup("");
    // The count is read back from the persistent arguments on each run, so the global `seen` need
    // not survive; `"" +` makes the sum the string that the setter takes.
    const char* const counting =
        "float seen;\nvoid main() { seen = sys.getPersistantFloat(\"visits\"); "
        "sys.setPersistantArg(\"visits\", \"\" + (seen + 1)); }\n";
    TestFileSystem().Put("maps/counting.script", counting);
    TestFileSystem().Put("maps/again.script", counting);
    PutMap("counting", {{{"classname", "worldspawn"}}});
    PutMap("again", {{{"classname", "worldspawn"}}});
    ASSERT_EQ(Load("maps/counting"), "");
    Frames(3);
    // An unset key reads as 0, so the first run stores 0 + 1; three frames still add only one, as
    // main runs once per start.
    EXPECT_STREQ(gameLocal.persistentLevelInfo.GetString("visits"), "1");

    gameLocal.MapRestart(-1);
    Frames(3);
    EXPECT_STREQ(gameLocal.persistentLevelInfo.GetString("visits"), "2");

    game->ShutdownMap();
    ASSERT_EQ(Load("maps/again"), "");
    Frames(3);
    // Two runs in the first map plus one here; arguments cleared by the change would give "1".
    EXPECT_STREQ(gameLocal.persistentLevelInfo.GetString("visits"), "3");
}

}  // namespace
