// The sound system's console variables as the console completes their values: every boolean
// offers 0 and 1, the per-shader sample limit its range.
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "tests/support/RealCVars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> completions;
void Collect(const char* text) { completions.emplace_back(text); }

std::vector<std::string> Complete(const std::string& line) {
    completions.clear();
    cvarSystem->CompleteVariableArguments(line.c_str(), Collect);
    return completions;
}

class SoundCVarsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::ShutDown(); }
};

}  // namespace

TEST_F(SoundCVarsTest, BooleansCompleteToZeroAndOne) {
    // One of each file that declares some (the ones read only by name are not linked here).
    for (const char* name : {"s_noSound", "s_muteEAXReverb", "s_useOpenAL", "s_useEAXOcclusion", "s_voiceChatSend",
                             "s_normalizeVoice", "s_playDefaultSound", "s_frequencyShift"}) {
        ASSERT_NE(cvarSystem->FindCVar(name), nullptr) << name;
        const std::string n(name);
        EXPECT_EQ(Complete(n + " "), (std::vector<std::string>{n + " 0", n + " 1"})) << name;
    }
}

TEST_F(SoundCVarsTest, TheSamplesPerShaderOfferTheirRange) {
    std::vector<std::string> expected;
    for (int i = 0; i <= 10; i++) expected.push_back("s_maxSoundsPerShader " + std::to_string(i));
    EXPECT_EQ(Complete("s_maxSoundsPerShader "), expected);
    EXPECT_STREQ(cvarSystem->FindCVar("s_maxSoundsPerShader")->GetDescription(), "");
}

TEST_F(SoundCVarsTest, FlagWordsAndDefaultsOfTheRegisteredVariables) {
    const struct {
        const char* name;
        const char* value;
        int flags;
    } cases[] = {
        // Read-only and on: a client's start-up turns it off before its command line is applied.
        {"s_noSound", "1", CVF_BOOL | CVF_SOUND | CVF_STATIC | CVF_READ_ONLY},
        {"s_maxSoundsPerShader", "0", CVF_SOUND | CVF_STATIC | CVF_ARCHIVE},
        // Neither archived nor kept otherwise: the registry counts it as a cheat.
        {"s_normalizeVoice", "1", CVF_BOOL | CVF_GAME | CVF_STATIC | CVF_CHEAT},
    };
    for (const auto& c : cases) {
        const hxCVar* var = cvarSystem->FindCVar(c.name);
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_EQ(var->GetFlags() & ~CVF_MODIFIED, c.flags) << c.name;
        EXPECT_STREQ(var->StringValue(), c.value) << c.name;
    }
}
