// The sound shader's keyword parser against a sample cache that knows a few names, its implicit
// and regenerated texts, and the questions the emitters ask it.
#include "sound/SoundShader.h"

#include "sound/SoundCache.h"
#include "sound/SoundSystem.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A declaration's base record: its name and file, and what the shader hands back to it.
class RecordingBase final : public hxNullDeclBase {
public:
    explicit RecordingBase(std::string declName) : name(std::move(declName)) {}
    std::string name;
    // The last text handed over by the shader. Tests compare it and also parse it back.
    std::string text;
    // A counter rather than a flag, so that a test can demand exactly one call for one bad body.
    int madeDefault = 0;
    const char* GetName() const override { return name.c_str(); }
    const char* GetFileName() const override { return "sound/test.sndshd"; }
    int GetLineNumber() const override { return 7; }
    // This number shows up as the "5:" that opens the shader's listing.
    int Index() const override { return 5; }
    void SetText(const char* newText) override { text = newText; }
    void MakeDefault() override { madeDefault++; }
};

// Answers every name it was given a sample for; null for the others, and for all without a cache.
class CacheSoundSystem final : public hxSoundSystem {
public:
    // FindSample does not look at this flag. The shader has to ask HasSampleCache and then make no
    // lookups at all, which an empty lookups list proves.
    bool cache = true;
    bool levelLoad = false;
    // Owns the samples. A shader keeps bare pointers to them, and these stay valid while the map
    // grows because the map holds each sample on the heap.
    std::map<std::string, std::unique_ptr<hxSoundSample>> samples;
    std::vector<std::string> lookups;

    // Adding a name a second time destroys the earlier sample and puts a fresh one in its place.
    // Do it before the parse that takes pointers, or the shader is left with one to freed memory.
    hxSoundSample& Add(const std::string& name) {
        auto& s = samples[name];
        s = std::make_unique<hxSoundSample>();
        s->name = name.c_str();
        return *s;
    }
    bool HasSampleCache() const override { return cache; }
    hxSoundSample* FindSample(const char* name) override {
        // The name is noted before the search, so misses are recorded as well, in the order asked.
        lookups.emplace_back(name);
        auto found = samples.find(name);
        return found != samples.end() ? found->second.get() : nullptr;
    }
    bool IsInsideLevelLoad() const override { return levelLoad; }
    int compactions = 0;
    void CompactSampleMemory() override { compactions++; }
};

// Stands in for the declaration manager. A sound name gets a shader on its first request and the
// same shader afterwards, so two parses that name one altSound can be compared by pointer.
class AltSoundDecls final : public hxNullDeclManager {
public:
    std::map<std::string, std::pair<std::unique_ptr<RecordingBase>, std::unique_ptr<hxSoundShader>>> made;
    const hxSoundShader* FindSound(const char* name, bool) override {
        auto& m = made[name];
        if (!m.second) {
            m.first = std::make_unique<RecordingBase>(name);
            m.second = std::make_unique<hxSoundShader>();
            // The shader holds a bare pointer to its base. A pair destroys its second member
            // first, so the shader goes before the base it points to.
            m.second->base = m.first.get();
        }
        return m.second.get();
    }
    int scratches = 0;
    // Every sound request gets a new shader with a base of its own, so a text that fails to parse
    // marks that base as default and not the one of the shader being edited.
    hxDecl* AllocateDecl(int type) override {
        if (type != DECL_SOUND) return nullptr;
        scratches++;
        auto* decl = new hxSoundShader;
        decl->base = new RecordingBase("scratch");
        return decl;
    }
};

// Puts the two fakes in place of the global sound system and declaration manager for the length of
// one test. The shader is declared last and so destroyed first, while its base and the samples it
// points to still exist.
class SoundShaderTest : public ::testing::Test {
protected:
    CacheSoundSystem sounds;
    AltSoundDecls decls;
    hxSoundSystem* savedSounds = nullptr;
    hxDeclManager* savedDecls = nullptr;
    RecordingBase base{"shaders/test"};
    hxSoundShader shader;

    void SetUp() override {
        savedSounds = soundSystem;
        savedDecls = declManager;
        soundSystem = &sounds;
        declManager = &decls;
        shader.base = &base;
        TestCommon().Clear();
        TestCVars().Clear();
        // These five names are the ones the cache knows at first. Any other name is an unknown
        // sample until a test adds it.
        for (const char* n : {"sound/a.wav", "sound/b.wav", "sound/c.wav", "sound/d.wav", "sound/e.wav"})
            sounds.Add(n);
    }
    void TearDown() override {
        soundSystem = savedSounds;
        declManager = savedDecls;
        // Cleared again on the way out, so that a sample limit set by one test doesn't reach the
        // next.
        TestCVars().Clear();
    }
    bool ParseText(const std::string& text) { return shader.Parse(text.c_str(), int(text.size()), false); }
    std::string Warnings() const {
        std::string all;
        for (const std::string& w : TestCommon().warnings) all += w + "\n";
        return all;
    }
};

TEST_F(SoundShaderTest, DefaultsAndEmptyBody) {
    ASSERT_TRUE(ParseText("{ }"));
    EXPECT_EQ(shader.numEntries, 0);
    EXPECT_EQ(shader.EntryCount(), 0);
    const hxSoundParms* p = shader.ShaderParms();
    EXPECT_EQ(p->minDistance, 40.0f);
    EXPECT_EQ(p->maxDistance, 400.0f);
    EXPECT_EQ(p->volume, 1.0f);
    EXPECT_EQ(p->frequencyShift, 1.0f);
    EXPECT_EQ(p->shakes, 0.0f);
    EXPECT_EQ(p->soundShaderFlags, 0);
    EXPECT_EQ(shader.frequencyShiftMin, 1.0f);
    EXPECT_EQ(shader.leadinVolume, 1.0f);
    EXPECT_STREQ(shader.GetDescription(), "<no description>");
    EXPECT_EQ(shader.GetAltSound(), nullptr);
    // An empty body is a valid shader with no samples, not a reason to fall back to the default.
    EXPECT_EQ(base.madeDefault, 0);
    EXPECT_STREQ(shader.DefaultDefinition(), "{\n\tsound/_default.wav\n}");
}

TEST_F(SoundShaderTest, SampleLimits) {
    // Forty known names are more than a shader can hold, so a count of 32 shows the cap at work
    // and not the end of the list.
    std::string many;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "sound/m" + std::to_string(i) + ".wav";
        sounds.Add(name);
        many += " " + name;
    }
    const std::string five = " sound/a.wav sound/b.wav sound/c.wav sound/d.wav sound/e.wav ";
    struct Case {
        const char* what;
        const char* maxPerShader;
        const char* makingBuild;
        std::string body;
        int entries;
        int names;   // what the body lists
    };
    // The larger of s_maxSoundsPerShader and minSamples decides how many samples are kept: 2 and 4
    // give 4, 3 and 1 give 3. While a build is being made the limit of 2 is ignored and all five
    // stay. Unknown samples don't use up the limit, so the last case skips two names and still
    // keeps two.
    const Case cases[] = {
        {"no limit", "0", "0", five, 5, 5},
        {"limit 2 keeps the first two", "2", "0", five, 2, 5},
        {"minSamples raises it", "2", "0", "minSamples 4" + five, 4, 5},
        {"minSamples below the limit", "3", "0", "minSamples 1" + five, 3, 5},
        {"limit out of range", "40", "0", five, 5, 5},
        {"making a build", "2", "1", five, 5, 5},
        {"minSamples 100 stops at 32", "2", "0", "minSamples 100" + many, 32, 40},
        {"unknown samples leave no entry", "2", "0", " sound/zz.wav sound/yy.wav sound/a.wav sound/b.wav", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCVars().Set("s_maxSoundsPerShader", c.maxPerShader);
        TestCVars().Set("com_makingBuild", c.makingBuild);
        // The same shader parses every case, so a parse must clear what the one before it left.
        // Going from five entries to two, the null check below would catch a stale third pointer.
        ASSERT_TRUE(ParseText("{" + c.body + "}"));
        EXPECT_EQ(shader.numEntries, c.entries);
        EXPECT_NE(shader.entries[0], nullptr);
        // A full list has no element after its last one, so there is nothing to check at that
        // index.
        if (c.entries < SOUND_MAX_LIST_WAVS) {
            EXPECT_EQ(shader.entries[c.entries], nullptr);
        }
        // The names are counted as listed in the body, whether or not a sample was kept: the last
        // case lists four and holds two.
        EXPECT_EQ(shader.NumSounds(), c.names);
    }
    // The limit bounds lookups too: the third sample is never asked for.
    TestCVars().Set("s_maxSoundsPerShader", "2");
    sounds.lookups.clear();
    ASSERT_TRUE(ParseText("{" + five + "}"));
    EXPECT_EQ(sounds.lookups, (std::vector<std::string>{"sound/a.wav", "sound/b.wav"}));
}

TEST_F(SoundShaderTest, LeadinsKeepTheirCountAndEntriesIndexAfterThem) {
    // Replaces the fixture's sample with one marked as the default sound, before the parse takes a
    // pointer to it.
    sounds.Add("sound/a.wav").defaultSound = true;
    ASSERT_TRUE(ParseText("{ leadin sound/b.wav leadin sound/missing.wav sound/zz.wav sound/a.wav }"));
    EXPECT_EQ(shader.numLeadins, 2);   // a missing lead-in keeps its slot
    EXPECT_EQ(shader.leadins[1], nullptr);
    // The unknown sound/zz.wav is dropped without a gap, unlike the missing lead-in, so
    // sound/a.wav becomes entry 0.
    EXPECT_EQ(shader.numEntries, 1);
    EXPECT_EQ(shader.EntryCount(), 3);
    // The index runs over the lead-ins first and then the entries: with two lead-ins, index 2 is
    // entries[0]. An index outside 0 to 2 gives an empty name, and so does the empty lead-in slot
    // 1.
    const std::pair<int, const char*> names[] = {{-1, ""}, {0, "sound/b.wav"}, {1, ""}, {2, "sound/a.wav"}, {3, ""}};
    for (const auto& [index, name] : names) EXPECT_STREQ(shader.EntryName(index), name) << index;
    EXPECT_TRUE(shader.HasDefaultSound());
    ASSERT_TRUE(ParseText("{ leadin sound/a.wav sound/b.wav }"));
    EXPECT_FALSE(shader.HasDefaultSound());   // lead-ins are not examined
}

TEST_F(SoundShaderTest, WithoutCacheParsesAndHoldsNoSamples) {
    sounds.cache = false;
    ASSERT_TRUE(ParseText("{ mindistance 5 leadin sound/a.wav sound/a.wav sound/b.wav }"));
    EXPECT_EQ(shader.numEntries, 0);
    // With a cache a missing lead-in still counts. Without one none is counted, while the other
    // keywords are read as usual.
    EXPECT_EQ(shader.numLeadins, 0);
    EXPECT_EQ(shader.MinDistance(), 5.0f);
    EXPECT_TRUE(sounds.lookups.empty());
    // The listed names are kept even though no sample is. The lead-in is not among them, so index
    // 1 is sound/b.wav.
    ASSERT_EQ(shader.NumSounds(), 2);
    EXPECT_STREQ(shader.Sound(1), "sound/b.wav");
}

TEST_F(SoundShaderTest, KeywordValues) {
    struct Case {
        const char* body;
        float minDistance, maxDistance, volume, shakes;
        int flags, soundClass;
    };
    // Six decibels double the volume, so the factor is 2^(dB/6). Values above 10 are cut to 10,
    // which gives 2^(10/6), about 3.17.
    const float plus10 = std::pow(2.0f, 10.0f / 6.0f);
    // One shader parses the rows in turn, so each row also shows that the fields it doesn't name
    // return to their defaults. In "shakes looping" the word after shakes is no number, so the
    // strength becomes 1 and looping is read as the next keyword, setting 0x20.
    const Case cases[] = {
        {"mindistance 10 maxdistance 20", 10, 20, 1, 0, 0, 0},
        {"MinDistance 1.5 MAXDISTANCE 300", 1.5f, 300, 1, 0, 0, 0},
        {"shakes }", 40, 400, 1, 1.0f, 0, 0},   // the brace closes the shader
        {"shakes 0.25", 40, 400, 1, 0.25f, 0, 0},
        {"shakes looping", 40, 400, 1, 1.0f, 0x20, 0},
        {"volumeDb 6", 40, 400, 2.0f, 0, 0, 0},
        {"volumeDb 12", 40, 400, plus10, 0, 0, 0},
        {"volumeDb -70", 40, 400, 0.0f, 0, 0, 0},
        {"soundClass 3", 40, 400, 1, 0, 0, 3},
        {"private antiPrivate no_occlusion global omnidirectional looping playonce unclamped", 40, 400, 1, 0, 0xFF, 0},
        {"no_flicker NO_DUPS useDoppler noRandomStart voForPlayer causeRumble center", 40, 400, 1, 0, 0xDF00, 0},
        {"onDemand no_shakes frequentlyUsed leadinVolume 0.5", 40, 400, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(ParseText(std::string("{ ") + c.body + " }"));
        const hxSoundParms* p = shader.ShaderParms();
        EXPECT_FLOAT_EQ(p->minDistance, c.minDistance);
        EXPECT_FLOAT_EQ(p->maxDistance, c.maxDistance);
        // For -70 the formula alone would give about 0.0003, well outside this tolerance, so the
        // row passes only if very low values become silence.
        EXPECT_NEAR(p->volume, c.volume, 1e-5f);
        EXPECT_FLOAT_EQ(p->shakes, c.shakes);
        EXPECT_EQ(p->soundShaderFlags, c.flags);
        EXPECT_EQ(p->soundClass, c.soundClass);
        EXPECT_EQ(shader.numEntries, 0);   // no keyword was taken for a sample
    }
    // These three checks read what the last row left in the shader, so that row has to stay last.
    EXPECT_TRUE(shader.noShakes);
    EXPECT_TRUE(shader.frequentlyUsed);
    EXPECT_EQ(shader.leadinVolume, 0.5f);

    TestCommon().Clear();
    ASSERT_TRUE(ParseText("{ volumeDb 12 }"));
    EXPECT_EQ(Warnings(), "Clamping volume of 'shaders/test' to +10dB (3 times louder)\n");

    // The comma between the two values is required. The same line without it is one of the bad
    // bodies further down.
    ASSERT_TRUE(ParseText("{ frequencyshift 0.5, 2 description \"low hum\" }"));
    EXPECT_EQ(shader.frequencyShiftMin, 0.5f);
    EXPECT_EQ(shader.frequencyShiftMax, 2.0f);
    EXPECT_EQ(shader.ShaderParms()->frequencyShift, 1.0f);   // the range is not used for playback
    EXPECT_STREQ(shader.GetDescription(), "low hum");

    // The fake manager makes a shader for whatever name it is asked, so a non-null answer with
    // this name shows that the parser passed the name on unchanged.
    ASSERT_TRUE(ParseText("{ altSound sounds/broken }"));
    ASSERT_NE(shader.GetAltSound(), nullptr);
    EXPECT_STREQ(shader.GetAltSound()->GetName(), "sounds/broken");
}

TEST_F(SoundShaderTest, ShakeDataResizesToTheIndex) {
    ASSERT_TRUE(ParseText("{ shakeData 3 \"abc\" }"));
    ASSERT_EQ(shader.shakeData.Num(), 4);
    EXPECT_STREQ(shader.shakeData[0].Text(), "");
    EXPECT_STREQ(shader.shakeData[3].Text(), "abc");
    // The latest index sets the size, downwards too: index 3 makes four strings, then index 1 cuts
    // the list to two and "abc" is lost. Texts therefore have to give their indices in ascending
    // order to keep them all.
    ASSERT_TRUE(ParseText("{ shakeData 3 \"abc\" shakeData 1 xy }"));
    ASSERT_EQ(shader.shakeData.Num(), 2);
    EXPECT_STREQ(shader.shakeData[1].Text(), "xy");
    shader.FreeData();
    EXPECT_EQ(shader.shakeData.Num(), 0);
}

TEST_F(SoundShaderTest, BadBodiesWarnAndMakeTheShaderDefault) {
    struct Case {
        const char* text;
        const char* warning;   // part of the one warning
    };
    // Class 3 is accepted by the keyword test and 4 and -1 are refused here, so the range is 0 to
    // 3. Cases that expect the file name have it from the base record, which shows that the
    // warning says where the text came from.
    const Case cases[] = {
        {"{ soundClass 4 }", "SoundClass out of range"},
        {"{ soundClass -1 }", "SoundClass out of range"},
        {"{ shakeData -1 abc }", "shakeData index -1"},
        {"{ shakeData -", "file sound/test.sndshd"},
        {"{ leadin", "Expected sound after leadin"},
        {"{ frequencyshift 0.5 2 }", "file sound/test.sndshd"},
        {"{ sound/a.wav", "file sound/test.sndshd"},
        {"{", "file sound/test.sndshd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestCommon().Clear();
        // The base is shared by all the cases, so its counter starts again for each one.
        base.madeDefault = 0;
        EXPECT_FALSE(ParseText(c.text));
        EXPECT_EQ(base.madeDefault, 1);
        ASSERT_FALSE(TestCommon().warnings.empty());
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << Warnings();
    }
}

TEST_F(SoundShaderTest, DistancesAreCheckedOutsideLevelLoad) {
    struct Case {
        const char* body;
        bool levelLoad;
        int warnings;
    };
    // Equal distances pass, so the maximum must be strictly less to be refused. During a level
    // load the comparison is not reported at all.
    const Case cases[] = {{"mindistance 100 maxdistance 50", false, 1},
                          {"mindistance 50 maxdistance 50", false, 0},
                          {"mindistance 100 maxdistance 50", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TestCommon().Clear();
        base.madeDefault = 0;
        sounds.levelLoad = c.levelLoad;
        // Unlike the bad bodies, swapped distances don't fail the parse: it returns true even
        // though it warns and makes the shader default.
        EXPECT_TRUE(ParseText(std::string("{ ") + c.body + " }"));
        EXPECT_EQ(int(TestCommon().warnings.size()), c.warnings);
        // The count of expected warnings serves here too, since one warning goes with one call to
        // MakeDefault.
        EXPECT_EQ(base.madeDefault, c.warnings);
        if (c.warnings) {
            EXPECT_EQ(TestCommon().warnings[0], "max distance less than min distance for 'shaders/test'");
        }
    }
}

TEST_F(SoundShaderTest, ImplicitTextNamesTheSample) {
    // A name without an extension gets .wav in the body, and one that has an extension is kept as
    // it is. The heading repeats the declaration's name unchanged in both cases.
    const std::pair<const char*, const char*> cases[] = {
        {"sound/hum", "sound sound/hum // IMPLICITLY GENERATED\n{\nsound/hum.wav\n}\n"},
        {"sound/hum.ogg", "sound sound/hum.ogg // IMPLICITLY GENERATED\n{\nsound/hum.ogg\n}\n"},
    };
    for (const auto& [name, text] : cases) {
        base.name = name;
        EXPECT_TRUE(shader.GenerateDefaultText());
        EXPECT_EQ(base.text, text);
    }
    // The fixture's cache doesn't know this name, and an unknown sample would leave the parsed
    // shader without an entry.
    sounds.Add("sound/hum.wav");
    base.name = "sound/hum";
    ASSERT_TRUE(shader.GenerateDefaultText());
    // The generated text starts with a type, a name and a comment before the brace. The parser has
    // to skip these, or the heading would be taken for part of the body.
    ASSERT_TRUE(ParseText(base.text));
    EXPECT_EQ(shader.numEntries, 1);
    EXPECT_STREQ(shader.EntryName(0), "sound/hum.wav");
}

TEST_F(SoundShaderTest, RebuiltTextParsesBackToTheSameFields) {
    ASSERT_TRUE(ParseText("{ description \"door slam\" mindistance 12 maxdistance 345 volumeDb -6 "
                          "frequencyshift 0.75, 1.5 shakes 0.5 soundClass 2 altSound sounds/other frequentlyUsed "
                          "private looping playonce no_dups center voForPlayer no_shakes leadinVolume 0.3 "
                          "leadin sound/c.wav sound/a.wav shakeData 0 \"aazz\" sound/b.wav }"));
    // Copied by value, because ShaderParms points at the shader's own record.
    const hxSoundParms before = *shader.ShaderParms();
    ASSERT_TRUE(shader.RebuildText());
    const std::string text = base.text;
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text. Its lines end in a carriage return and a line feed.
    EXPECT_EQ(text.rfind("\r\n\r\nsound shaders/test\r\n{\r\n\tdescription\t\"door slam\"\r\n\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tminDistance\t12\r\n\tmaxDistance\t345\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tplayOnce\r\n"), std::string::npos);
    // This keyword is not written out, which is why its flag is masked off in the comparison
    // below.
    EXPECT_EQ(text.find("voForPlayer"), std::string::npos);
    EXPECT_NE(text.find("\tleadin\tsound/c\r\n"), std::string::npos) << text;
    // Samples are written without their extension, and a shake string follows the entry with its
    // index, so number 0 stands between the first and the second sample wherever it was in the
    // source.
    EXPECT_NE(text.find("\tsound/a\r\n\tshakeData 0 aazz\r\n\tsound/b\r\n}\r\n"), std::string::npos) << text;

    // The rebuilt names have no extension: the cache answers them as the loader would.
    sounds.Add("sound/a");
    sounds.Add("sound/b");
    sounds.Add("sound/c");
    hxSoundShader again;
    RecordingBase againBase("shaders/test");
    again.base = &againBase;
    ASSERT_TRUE(again.Parse(text.c_str(), int(text.size()), false));
    const hxSoundParms& after = *again.ShaderParms();
    EXPECT_EQ(after.minDistance, before.minDistance);
    EXPECT_EQ(after.maxDistance, before.maxDistance);
    // Volume is the one value compared with a tolerance. It started as -6 decibels, a factor of
    // 0.5, and the others must come back exactly.
    EXPECT_NEAR(after.volume, before.volume, 0.01f);
    EXPECT_EQ(after.shakes, before.shakes);
    EXPECT_EQ(after.soundClass, before.soundClass);
    EXPECT_EQ(after.soundShaderFlags, before.soundShaderFlags & ~SSF_VO_FOR_PLAYER);
    EXPECT_EQ(again.frequencyShiftMin, 0.75f);
    EXPECT_EQ(again.frequencyShiftMax, 1.5f);
    EXPECT_STREQ(again.GetDescription(), "door slam");
    // Both parses asked the fake manager for the same name, so the pointers themselves must match.
    EXPECT_EQ(again.GetAltSound(), shader.GetAltSound());
    EXPECT_TRUE(again.frequentlyUsed);
    EXPECT_TRUE(again.noShakes);
    EXPECT_EQ(again.numLeadins, 1);
    EXPECT_EQ(again.numEntries, 2);
    ASSERT_EQ(again.shakeData.Num(), 1);
    EXPECT_STREQ(again.shakeData[0].Text(), "aazz");
}

TEST_F(SoundShaderTest, ListingAndSize) {
    // A sample starts out mono at 44100 per second, so 44100 samples last 1000 ms. The other
    // counts 44100 over both channels at 22050, which is again 1000 ms.
    hxSoundSample& a = sounds.Add("sound/a.wav");
    a.numSamples = 44100;
    a.memSize = 88200;
    hxSoundSample& b = sounds.Add("sound/b.ogg");
    b.compressed = true;
    b.channels = 2;
    b.samplesPerSec = 22050;
    b.numSamples = 44100;
    b.memSize = 3000;
    ASSERT_TRUE(ParseText("{ description \"humming\" leadin sound/b.ogg sound/a.wav }"));
    TestCommon().printed.clear();
    shader.List();
    // Sizes are cut to whole kilobytes: 3000 bytes print as 2Kb and 88200 as 86Kb. The figure
    // after the size is the channel count, and lead-ins are listed ahead of the entries.
    EXPECT_EQ(TestCommon().printed, "   5: shaders/test\n"
                                    "      description: humming\n"
                                    "       1000ms    2Kb 2 sound/b.ogg (LEADIN)\n"
                                    "       1000ms   86Kb 1 sound/a.wav\n");
    // A short description fits inside the string object, so the size is that of the structure
    // alone.
    const int small = shader.Size();
    EXPECT_EQ(small, int(sizeof(hxSoundShader)));
    // This text has 42 characters, enough to raise the size by more than 40 once its storage is
    // counted.
    shader.description = "a description long enough to need the heap";
    EXPECT_GT(shader.Size(), small + 40);
}

TEST_F(SoundShaderTest, TestTextParsesIntoAScratchShader) {
    ASSERT_TRUE(ParseText("{ mindistance 3 sound/a.wav }"));
    hxStr report;
    const std::pair<const char*, bool> cases[] = {{"{ sound/b.wav sound/c.wav }", true}, {"{ soundClass 9 }", false}};
    for (const auto& [text, ok] : cases) {
        EXPECT_EQ(shader.TestText(text, int(std::strlen(text)), report), ok) << text;
    }
    // Each text got a scratch shader of its own, including the one that failed.
    EXPECT_EQ(decls.scratches, 2);
    // The shader itself is untouched.
    EXPECT_EQ(shader.MinDistance(), 3.0f);
    EXPECT_EQ(shader.numEntries, 1);
    // The failing text called MakeDefault on the scratch shader's base, not on this one.
    EXPECT_EQ(base.madeDefault, 0);
}

TEST_F(SoundShaderTest, EditInterfaceAnswersPerEntry) {
    hxSoundSample& b = sounds.Add("sound/b.wav");
    b.samplesPerSec = 22050;
    b.channels = 2;
    b.numSamples = 1234;
    b.memSize = 2468;
    // The sample's own address serves as a value that is easy to recognise. The test compares the
    // pointer and doesn't read through it.
    b.data = &b;
    ASSERT_TRUE(ParseText("{ leadin sound/a.wav sound/b.wav shakeData 0 \"mm\" }"));
    ASSERT_NE(soundShaderEdit, nullptr);
    EXPECT_STREQ(soundShaderEdit->SampleName(&shader, 0), "sound/b.wav");   // entries only, no lead-ins
    EXPECT_EQ(soundShaderEdit->SampleRate(&shader, 0), 22050);
    EXPECT_EQ(soundShaderEdit->SampleChannels(&shader, 0), 2);
    EXPECT_EQ(soundShaderEdit->SampleCount(&shader, 0), 1234);
    EXPECT_EQ(soundShaderEdit->SampleMemorySize(&shader, 0), 2468);
    EXPECT_EQ(soundShaderEdit->SampleData(&shader, 0), &b);
    // One below the range, one just past the single entry, and one past the whole array. All must
    // get an empty answer instead of an element.
    for (int outside : {-1, 1, 40}) {
        EXPECT_STREQ(soundShaderEdit->SampleName(&shader, outside), "");
        EXPECT_EQ(soundShaderEdit->SampleRate(&shader, outside), 0);
        EXPECT_EQ(soundShaderEdit->SampleData(&shader, outside), nullptr);
        EXPECT_STREQ(soundShaderEdit->ShakeData(&shader, outside), "");
    }
    EXPECT_STREQ(soundShaderEdit->ShakeData(&shader, 0), "mm");
    // Setting index 2 grows the list from one string to three. A negative index is refused and
    // leaves the size alone.
    EXPECT_TRUE(soundShaderEdit->SetShakeData(&shader, 2, "zz"));
    EXPECT_EQ(shader.shakeData.Num(), 3);
    EXPECT_STREQ(soundShaderEdit->ShakeData(&shader, 2), "zz");
    EXPECT_FALSE(soundShaderEdit->SetShakeData(&shader, -1, "bad"));
    EXPECT_EQ(shader.shakeData.Num(), 3);
}

TEST_F(SoundShaderTest, EditInterfacePurgesAndReloadsLeadInsAndEntries) {
    ASSERT_TRUE(ParseText("{ leadin sound/a.wav sound/c.wav sound/d.wav }"));
    ASSERT_EQ(shader.numLeadins, 1);
    ASSERT_EQ(shader.numEntries, 2);
    // The pointers are taken while the shader is known to hold all three, and the flags are then
    // read from the samples themselves.
    hxSoundSample* all[] = {shader.leadins[0], shader.entries[0], shader.entries[1]};

    soundShaderEdit->PurgeSamples(&shader, false);
    for (hxSoundSample* s : all) EXPECT_TRUE(s->purged) << s->name.Text();
    EXPECT_EQ(sounds.compactions, 0);
    // The second argument asks for the sample memory to be compacted after the purge. It works
    // even though the samples were already purged, and compaction runs once, not once per sample.
    soundShaderEdit->PurgeSamples(&shader, true);
    EXPECT_EQ(sounds.compactions, 1);
    EXPECT_FALSE(sounds.samples["sound/b.wav"]->purged);   // not named by the shader

    // No such files: each comes back as the default beep, no longer purged.
    soundShaderEdit->ReloadSamples(&shader, -1);
    for (hxSoundSample* s : all) {
        EXPECT_FALSE(s->purged) << s->name.Text();
        EXPECT_TRUE(s->defaultSound) << s->name.Text();
    }
    // Drops the beeps loaded by the reload before the fake cache destroys its samples.
    soundShaderEdit->PurgeSamples(&shader, false);
}

}  // namespace
