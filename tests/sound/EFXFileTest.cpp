// The reverb file reader: the version line, properties field by field, names compared exactly,
// and the errors that end a load.
#include "sound/EFXFile.h"

#include "baselib/Lib.h"
#include "tests/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test gets a new reader, and the texts go through the fixture's file system, so the whole
// path from file name to parsed effect is exercised.
class EFXFileTest : public SoundFilesTest {
protected:
    bool Load(const std::string& text) {
        TestFileSystem().Put("efxs/test.efx", text);
        return efx.LoadFile("efxs/test.efx");
    }
    // The error a load raised, "" when none.
    std::string LoadError(const std::string& text) {
        // A syntax problem reaches the caller as an exception, after its text has been recorded by
        // the test's common object. The last recorded text is the one that ended the load. A load
        // that merely returns false gives "" as well.
        try {
            Load(text);
        } catch (const hxException&) {
            return TestCommon().errors.empty() ? "<thrown>" : TestCommon().errors.back();
        }
        return "";
    }
    hxEFXFile efx;
};

// Between them the values cover whole numbers, fractions, negatives and three-part vectors. The
// second effect repeats the name and sets a single property, which shows both what a lookup by
// name picks and what unnamed fields hold.
const char* const BOXROOM = R"(Version 1
reverb boxroom
{
	"environment" 7
	"environment size" 2.5
	"environment diffusion" 1
	"room" -1000
	"room hf" -300
	"room lf" 0
	"decay time" 1.49
	"decay hf ratio" 0.54
	"decay lf ratio" 1
	"reflections" -2560
	"reflections delay" 0.007
	"reflections pan" 0 0 1
	"reverb" -229
	"reverb delay" 0.011
	"reverb pan" 1 0 -0.5
	"echo time" 0.25
	"echo depth" 0
	"modulation time" 0.25
	"modulation depth" 0
	"air absorption hf" -5
	"hf reference" 5000
	"lf reference" 250
	"room rolloff factor" 0
	"flags" 63
}
reverb boxroom
{
	"room" -50
}
)";

TEST_F(EFXFileTest, EveryPropertyLandsInItsField) {
    ASSERT_TRUE(Load(BOXROOM));
    ASSERT_EQ(efx.Num(), 2);
    hxSoundEffect* e = nullptr;
    int index = -1;
    ASSERT_TRUE(efx.FindEffect("boxroom", &e, &index));
    EXPECT_EQ(index, 0);   // the first of two of the name
    ASSERT_NE(e->data, nullptr);
    // 24 properties, two of them vectors of three, make 28 values of 4 bytes: 28 * 4 = 112. A
    // field added, dropped or widened changes this.
    EXPECT_EQ(e->dataSize, 112);
    const hxReverbProperties& r = *e->data;
    EXPECT_EQ(r.environment, 7u);
    EXPECT_FLOAT_EQ(r.environmentSize, 2.5f);
    EXPECT_EQ(r.room, -1000);
    EXPECT_EQ(r.roomHF, -300);
    EXPECT_FLOAT_EQ(r.decayTime, 1.49f);
    EXPECT_EQ(r.reflections, -2560);
    // The two pan vectors are not symmetric, so components stored in the wrong order or in the
    // other vector would be noticed.
    EXPECT_FLOAT_EQ(r.reflectionsPan[2], 1.0f);
    EXPECT_EQ(r.reverb, -229);
    EXPECT_FLOAT_EQ(r.reverbPan[0], 1.0f);
    EXPECT_FLOAT_EQ(r.reverbPan[2], -0.5f);
    EXPECT_FLOAT_EQ(r.airAbsorptionHF, -5.0f);
    EXPECT_FLOAT_EQ(r.hfReference, 5000.0f);
    EXPECT_FLOAT_EQ(r.lfReference, 250.0f);
    EXPECT_EQ(r.flags, 63u);
    hxSoundEffect* second = nullptr;
    ASSERT_TRUE(efx.GetEffect(1, &second));
    EXPECT_EQ(second->data->room, -50);
    EXPECT_EQ(second->data->decayTime, 0.0f);   // not named: left 0
    // Two effects make 0 and 1 the valid indexes; one past the end and a negative one are both
    // refused.
    EXPECT_FALSE(efx.GetEffect(2, &second));
    EXPECT_FALSE(efx.GetEffect(-1, &second));
    // A capital letter is enough to miss, because names are compared exactly.
    EXPECT_FALSE(efx.FindEffect("Boxroom", &e, &index));
    efx.Clear();
    EXPECT_EQ(efx.Num(), 0);
}

TEST_F(EFXFileTest, VersionAloneIsAnEmptyList) {
    // An empty list is a successful load; only the missing file below returns false, and it does
    // so without an error being raised.
    EXPECT_TRUE(Load("Version 1\n"));
    EXPECT_EQ(efx.Num(), 0);
    EXPECT_FALSE(efx.LoadFile("efxs/missing.efx"));
}

TEST_F(EFXFileTest, EnvironmentWordStoresZeroAndIsConsumed) {
    // The word is no number, so 0 is stored. Had it been left unread, it would be taken for the
    // next property name and the load would end in an error before "room" was reached. The text on
    // one line also shows that line breaks carry no meaning.
    ASSERT_TRUE(Load("Version 1 reverb a { \"environment\" generic \"room\" -7 }"));
    ASSERT_EQ(efx.Num(), 1);
    hxSoundEffect* e = nullptr;
    ASSERT_TRUE(efx.GetEffect(0, &e));
    EXPECT_EQ(e->data->environment, 0u);
    EXPECT_EQ(e->data->room, -7);
}

TEST_F(EFXFileTest, SyntaxProblemsAreErrors) {
    // Each text breaks the grammar at a different point: the version number, a property name in
    // the wrong case, a brace where a name or the closing brace belongs, a wrong opening bracket,
    // the end of the text inside a body, and an unknown kind of effect.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Version 2", "Unknown file version"},
        {"Version 1 reverb a { \"Room hf\" -5 }", "Invalid parameter in reverb definition"},
        {"Version 1 reverb a { \"room\" 1 {", "Invalid parameter in reverb definition"},
        {"Version 1 reverb a ( }", "{ not found, found ("},
        {"Version 1 reverb a { \"room\" 1", "EOF without closing brace"},
        {"Version 1 echo a { }", "Unknown effect definition"},
    };
    for (const auto& k : cases) {
        // Errors pile up in the shared common object, so it is emptied first; otherwise the
        // message of the case before could satisfy this one.
        TestCommon().Clear();
        const std::string error = LoadError(k.text);
        EXPECT_NE(error.find(k.message), std::string::npos) << k.text << " gave '" << error << "'";
    }
}

// The text of one of the default data's reverb files; empty when it cannot be read.
std::string DefaultDataFile(const char* name) {
    // The path starts from the test data folder set at build time. When the file does not open, no
    // characters are copied and the text stays empty, which callers test for before parsing.
    std::ifstream in(std::string(ORVAN_TEST_DATA) + "/../../data/zvbase/efxs/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(EFXFileTest, TheBoxRoomsFileReads) {
    const std::string text = DefaultDataFile("boxroom.efx");
    // Checked apart from the load, so a file that was not found is not mistaken for one that does
    // not parse.
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(Load(text));
    hxSoundEffect* e = nullptr;
    int index = -1;
    ASSERT_TRUE(efx.FindEffect("boxroom", &e, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(e->data->room, -1000);
    // The same file has to carry an effect named "default" besides the one named for the room.
    EXPECT_TRUE(efx.FindEffect("default", &e, &index));
}

// Every map without a reverb file of its own falls back on this one, so it must hold an effect.
TEST_F(EFXFileTest, TheDefaultFileReads) {
    const std::string text = DefaultDataFile("default.efx");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(Load(text));
    hxSoundEffect* e = nullptr;
    int index = -1;
    ASSERT_TRUE(efx.FindEffect("default", &e, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(e->data->room, -1000);
}

}  // namespace
