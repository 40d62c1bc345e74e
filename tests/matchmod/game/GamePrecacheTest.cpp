// Media precaching by key prefix against recording managers, and the sound conversion script
// written while "com_makingBuild" is set, which leaves out names a batch file would misread.
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/MediaRecorders.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

// Puts recording managers in place of the engine's global ones, so that a test can compare what
// the precaching asked for as plain lists and text. Precache builds a dictionary from pairs and
// hands it to the game. The media manager keeps declaration look-ups and log text, and the other
// two keep render models, guis and icons.
class GamePrecacheTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        declManager = &media;
        renderModelManager = &models;
        uiManager = &guis;
        collisionModelManager = nullptr;
        gameLocal.isMultiplayer = true;
        // The test file system is shared between tests. A makeogg.bat left by one of them would
        // break the check that no script was written, so it is emptied both before and after.
        TestFileSystem().Clear();
    }
    void TearDown() override {
        // The shake sounds belong to the global game object, so names appended by one test would
        // otherwise turn up in the next script.
        gameLocal.shakeSounds.Clear();
        GameFixture::TearDown();
        TestFileSystem().Clear();
    }
    void Precache(const Pairs& pairs) {
        hxDict dict;
        for (const auto& [key, value] : pairs) dict.Set(key.c_str(), value.c_str());
        gameLocal.PrecacheDictMedia(&dict);
    }

    hxMediaDeclManager media;
    hxRecordingModelManager models;
    hxRecordingUiManager guis;
};

// Each row names one kind of key and the exact requests it must cause, in order. A look-up is
// recorded as a number or word for its kind and then the name: materials come as "1 t", sound
// shaders as "3 hum", and an fx_ key as "fx effects/fly".
TEST_F(GamePrecacheTest, EachKeyPrefixLoadsItsKindOfMedia) {
    // Only md_soldier is known as a model definition. "models/box.lwo" is therefore looked up as
    // one first, is not found, and goes on to the render models.
    media.modelDefs = {"md_soldier"};
    const struct {
        const char* what;
        Pairs pairs;
        Texts finds;     // declaration look-ups
        Texts models;    // render models
        Texts guis;
        Texts icons;
        const char* log;
    } cases[] = {
        {"a model definition is all a model key loads", {{"model", "md_soldier"}}, {"5 md_soldier"}, {}, {}, {},
         "Precaching model md_soldier\n"},
        {"otherwise the render model", {{"MODEL", "models/box.lwo"}}, {"5 models/box.lwo"}, {"models/box.lwo"}, {},
         {}, "Precaching model models/box.lwo\n"},
        {"gui keys but the parameters and two flags",
         {{"gui_parm1", "x"}, {"gui_noninteractive", "1"}, {"gui_inventory", "y"}, {"gui_hud", "guis/hud.gui"}},
         {}, {}, {"guis/hud.gui"}, {}, "Precaching gui guis/hud.gui\n"},
        {"teleport 0 is the plain effect", {{"teleport", "0"}}, {"9 effects/teleporter.fx"}, {}, {}, {}, ""},
        {"teleport 2 is its numbered one", {{"teleport", "2"}}, {"9 effects/teleporter2.fx"}, {}, {}, {}, ""},
        {"spawn_ pairs go round again", {{"spawn_model", "models/inner.lwo"}}, {"5 models/inner.lwo"},
         {"models/inner.lwo"}, {}, {}, "Precaching model models/inner.lwo\n"},
        {"an icon without a comma", {{"icon health", "gfx/health"}}, {}, {}, {}, {"health gfx/health -1 -1 -1 -1"},
         ""},
        {"an icon with its four numbers", {{"icon armor", "gfx/armor, 1, 2, 3, 4"}}, {}, {}, {},
         {"armor gfx/armor 1 2 3 4"}, ""},
        {"sound shaders", {{"s_shader", "hum"}, {"snd_fire", "bang"}}, {"3 hum", "3 bang"}, {}, {}, {}, ""},
        {"materials",
         {{"texture", "t"}, {"mtr_glow", "m"}, {"screenShot", "s"}, {"inv_icon", "i"}},
         {"1 t", "1 m", "1 s", "1 i"}, {}, {}, {}, ""},
        {"effects, skins, playbacks and lip-sync",
         {{"fx_fly", "effects/fly"}, {"skin", "skins/red"}, {"playback_walk", "pb"}, {"lipsync_hi", "hi"}},
         {"fx effects/fly", "2 skins/red", "playback pb", "lipsync hi", "sound hi"}, {}, {}, {},
         "Precaching fx effects/fly\nPrecaching skin skins/red\nPrecaching playback pb\nPrecaching lipsync hi\n"},
        {"entity definitions try the _mp one first", {{"def_weapon", "weapon_gun"}},
         {"4 weapon_gun_mp", "4 weapon_gun"}, {}, {}, {}, ""},
        {"other keys load nothing", {{"origin", "0 0 0"}, {"icon", "x"}, {"name", "n"}}, {}, {}, {}, {}, ""},
    };
    for (const auto& c : cases) {
        // The recorders live through the whole loop and the comparisons are for equality, so what
        // the previous row left must go first.
        media.finds.clear();
        media.mediaLog.clear();
        models.lookups.clear();
        guis.guis.clear();
        guis.icons.clear();
        Precache(c.pairs);
        EXPECT_EQ(media.finds, c.finds) << c.what;
        EXPECT_EQ(models.lookups, c.models) << c.what;
        EXPECT_EQ(guis.guis, c.guis) << c.what;
        EXPECT_EQ(guis.icons, c.icons) << c.what;
        EXPECT_EQ(media.mediaLog, c.log) << c.what;
    }
    // No dictionary, no build: nothing.
    media.finds.clear();
    // The next test makes this same call with "com_makingBuild" set and expects a script after it.
    // Here the variable is not set, so the call must leave no trace.
    gameLocal.PrecacheDictMedia(nullptr);
    EXPECT_TRUE(media.finds.empty());
    EXPECT_FALSE(TestFileSystem().Has("makeogg.bat"));
}

// The script has three parts: shake sounds, weapon sounds, and voice sounds to be converted. Sizes
// are cut to whole kilobytes: quake.wav with 3000 bytes prints as 2 kB, and with the 1024 of
// rumble.wav the 4024 bytes add up to 3 kB.
TEST_F(GamePrecacheTest, BuildScriptListsShakeWeaponAndConvertedSoundsLeavingOutUnsafeNames) {
    cvarSystem->SetCVarBool("com_makingBuild", true);
    // old.wav lies below this path, so the script gets a remark about it instead of a conversion,
    // and its 1024 bytes stay out of the OGG total.
    cvarSystem->SetCVarString("fs_cdpath", "sound/vo/cd");
    media.DefineSound("quake", "{ shakes 0.5 sound/world/quake.wav }");
    media.DefineSound("gun", "{ minDistance 2 sound/weapons/gun_fire.wav sound/world/door.wav }");
    // Four samples with four outcomes: hello.wav is converted, the name with a percent sign is
    // left out, cd/old.wav is remarked on, and gone.wav, which has no file, does not appear.
    media.DefineSound("voice", "{ sound/vo/hello.wav \"sound/vo/100%.wav\" sound/vo/cd/old.wav sound/vo/gone.wav }");
    // Neither this shader, defined with false, nor the defaulted one below may bring its sample
    // into the script.
    media.DefineSound("unused", "{ sound/vo/unused.wav }", false);
    media.DefineSound("defaulted", "{ sound/vo/default.wav }", true, DECL_STATE_DEFAULTED);
    media.DefineSound("rumble", "{ sound/world/rumble.wav }");
    TestFileSystem().Put("sound/world/quake.wav", std::string(3000, 'q'));
    TestFileSystem().Put("sound/world/rumble.wav", std::string(1024, 'r'));
    TestFileSystem().Put("sound/weapons/gun_fire.wav", std::string(2048, 'g'));
    TestFileSystem().Put("sound/vo/hello.wav", std::string(5120, 'h'));
    TestFileSystem().Put("sound/vo/100%.wav", std::string(4096, 'p'));
    TestFileSystem().Put("sound/vo/cd/old.wav", std::string(1024, 'o'));

    // A shaking emitter's shader joins the shake sounds while the build runs.
    Precache({{"s_shader", "rumble"}, {"s_shakes", "1"}});
    // Names that would end a quoted argument, expand a variable or start a command.
    for (const char* name : {"sound/x\"y.wav", "sound/50%.wav", "sound/a\nb.wav", "sound/c\rd.wav"}) {
        gameLocal.shakeSounds.Append(hxStr(name));
    }
    gameLocal.PrecacheDictMedia(nullptr);

    ASSERT_TRUE(TestFileSystem().Has("makeogg.bat"));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    // File printing writes each line break as a CR LF, as a batch file has them.
    std::string script = TestFileSystem().Get("makeogg.bat");
    // Erasing one character at the match removes the CR and leaves the LF at the same index, so
    // the search can go on from there. A CR that stands alone is kept and would show up in the
    // comparison.
    for (size_t at = script.find("\r\n"); at != std::string::npos; at = script.find("\r\n", at)) script.erase(at, 1);
    EXPECT_EQ(script,
              "echo \"sound\\world\\rumble.wav\" (1 kB)\n"
              "echo \"sound\\world\\quake.wav\" (2 kB)\n"
              "echo 3 kB in shake sounds\n\n\n"
              "echo \"sound\\weapons\\gun_fire.wav\" (2 kB)\n"
              "echo 2 kB in weapon sounds\n\n\n"
              "echo 0 / 4\n"
              "k:\\utility\\oggenc -q 0 \"sound/vo/hello.wav\"\n"
              "del \"sound/vo/hello.wav\"\n"
              "rem Ignored file from CD path: sound/vo/cd/old.wav\n"
              "\n\necho 5 kB in OGG sounds\n\n\n");
    EXPECT_EQ(TestFileSystem().openFiles, 0);

    // A script that cannot be opened is skipped.
    TestFileSystem().files.erase("makeogg.bat");
    TestFileSystem().refuseWrites = true;
    gameLocal.PrecacheDictMedia(nullptr);
    EXPECT_FALSE(TestFileSystem().Has("makeogg.bat"));
    // Turned off again, because the other test expects a null dictionary to write no script.
    cvarSystem->SetCVarBool("com_makingBuild", false);
}

}  // namespace
