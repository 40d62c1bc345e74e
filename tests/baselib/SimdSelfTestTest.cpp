// The SIMD self test: the timing-line layout, the generic processor checked against itself,
// a deliberately wrong operation reported by name, the "testSIMD" command and the math timing.
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/geometry/Plane.h"
#include "baselib/simd/SimdGeneric.h"
#include "baselib/simd/SimdTest.h"
#include "baselib/simd/SimdTestCase.h"
#include "baselib/text/Str.h"
#include "sys/Sys.h"
#include "tests/support/NullCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

class RecordingCommon final : public hxNullCommon {
public:
    std::string printed;
    std::vector<bool> refresh;

    void Printf(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        VPrintf(fmt, args);
        va_end(args);
    }
    void VPrintf(const char* fmt, va_list args) override {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), fmt, args);
        printed += buffer;
    }
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override {}
    void FatalError(const char*, ...) override {}
    void SetRefreshOnPrint(bool on) override { refresh.push_back(on); }
};

class FeatureSys final : public hxSys {
public:
    int features = 2;
    void DebugPrint(const char*, ...) override {}
    void DebugPrintArgs(const char*, va_list) override {}
    double ReadClockTicks() override { return 0; }
    double ProcessorSpeedTicks() override { return 1; }
    int ProcessorFeatures() override { return features; }
    void SetFlushToZero(bool) override {}
    void SetDenormalsAreZero(bool) override {}
    bool PinMemory(const void*, int) override { return true; }
    bool UnpinMemory(const void*, int) override { return true; }
    int Milliseconds() override { return 0; }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A timing line: the label filled to 48 visible columns, "c = %4d, clcks = %5d" and, on tested
// lines only, ", %d%%".
bool IsTimingLine(const std::string& line, bool percent) {
    size_t at = line.rfind("c = ");
    if (at == std::string::npos || hxStr::VisibleLength(line.substr(0, at).c_str()) != 48) {
        return false;
    }
    std::string rest = line.substr(at);
    int count = 0, clocks = 0, p = 0, used = 0;
    if (std::sscanf(rest.c_str(), "c = %d, clcks = %d%n", &count, &clocks, &used) != 2) {
        return false;
    }
    std::string counts = rest.substr(0, used);
    if (counts != std::string(FormatTemp("c = %4d, clcks = %5d", count, clocks))) {
        return false;
    }
    std::string tail = rest.substr(used);
    if (!percent) {
        return tail.empty();
    }
    int tailUsed = 0;
    return std::sscanf(tail.c_str(), ", %d%%%n", &p, &tailUsed) == 1 && tailUsed == static_cast<int>(tail.size());
}

// The processor under test with one operation made wrong.
class WrongAdd : public hxSIMD_Generic {
public:
    // Not a number where the reference has a value: the tolerance rule must not let it pass.
    void Add(float* dst, const float constant, const float* src, const int count) override {
        hxSIMD_Generic::Add(dst, constant, src, count);
        dst[count / 2] = NAN;
    }
};

class WrongMixer : public hxSIMD_Generic {
public:
    void MixSoundSixSpeakerStereo(float* mix, const float* samples, const int n, const float lastV[6],
                                  const float currentV[6]) override {
        hxSIMD_Generic::MixSoundSixSpeakerStereo(mix, samples, n, lastV, currentV);
        mix[6 * 4095 + 5] += 3.0f;  // back right of the last frame
    }
};

class WrongPlanes : public hxSIMD_Generic {
public:
    void DeriveTriPlanes(hxPlane* planes, const hxDrawVert* verts, const int numVerts, const int* indexes,
                         const int numIndexes) override {
        hxSIMD_Generic::DeriveTriPlanes(planes, verts, numVerts, indexes, numIndexes);
        planes[100].d += 0.5f;
    }
};

class WrongMemset : public hxSIMD_Generic {
public:
    void Memset(void* dst, const int value, const int count) override {
        hxSIMD_Generic::Memset(dst, value, count > 1000 ? count - 1 : count);
    }
};

class SimdSelfTest : public testing::Test {
protected:
    RecordingCommon common;
    FeatureSys sys;
    hxCommon* savedCommon = nullptr;
    hxSys* savedSys = nullptr;
    int savedRuns = 0;

    void SetUp() override {
        savedCommon = hxLib::commonService;
        savedSys = hxLib::systemService;
        hxLib::commonService = &common;
        hxLib::systemService = &sys;
        savedRuns = hxSIMDTestDetail::timingRuns;
        // The layout and verdicts do not depend on the number of timed runs.
        hxSIMDTestDetail::timingRuns = 2;
        timerOverhead = 0;
    }
    void TearDown() override {
        hxSIMDTestDetail::timingRuns = savedRuns;
        hxLib::commonService = savedCommon;
        hxLib::systemService = savedSys;
        testedSIMD = nullptr;
        referenceSIMD = nullptr;
    }

    void RunAllChecks() {
        void (*checks[])() = {
            CheckMemset, CheckMemcpy, CheckAdd, CheckSub, CheckMul, CheckDiv, CheckMulAdd, CheckMulSub, CheckDot,
            CheckCompare, CheckMinMax, CheckClamp, CheckMatXMultiplyVecX, CheckMatXMultiplyAddVecX,
            CheckMatXTransposeMulVecX, CheckMatXTransposeMulAddVecX, CheckMatXMultiplyMatX, CheckMatXTransMultiplyMatX,
            CheckMatXLowerTriangularSolve, CheckMatXLowerTriangularSolveT, CheckMatXLDLTFactor, CheckBlendJoints,
            CheckConvertJointQuatsToJointMats, CheckConvertJointMatsToJointQuats, CheckTransformJoints,
            CheckUntransformJoints, CheckTransformVerts, CheckTracePointCull, CheckDecalPointCull,
            CheckOverlayPointCull, CheckDeriveTriPlanes, CheckDeriveTangents, CheckDeriveUnsmoothedTangents,
            CheckNormalizeTangents, CheckCreateTextureSpaceLightVectors, CheckCreateSpecularTextureCoords,
            CheckCreateShadowCache, CheckUpSampling, CheckSoundMixing,
        };
        for (auto check : checks) {
            check();
        }
    }

    std::vector<std::string> FailedLines() const {
        std::vector<std::string> failed;
        for (const std::string& line : Lines(common.printed)) {
            if (line.find("^1X") != std::string::npos) {
                failed.push_back(line);
            }
        }
        return failed;
    }
};

}  // namespace

TEST_F(SimdSelfTest, TimingLineLayout) {
    timerOverhead = 3;
    PrintTiming("generic->Add( float + float[] )", 1024, 103, 0);
    PrintTiming("   simd->Add( float + float[] ) ^1X", 1024, 53, 103);
    PrintTiming("   simd->Add( float + float[] ) ok", 1, 203, 103);
    PrintTiming("   simd->Add( float + float[] ) ok", 1, 1, 103);  // below the overhead
    std::string longLabel(50, 'L');
    PrintTiming(longLabel.c_str(), 7, 3, 0);
    std::string exact(48, 'E');
    PrintTiming(exact.c_str(), 7, 3, 0);

    std::vector<std::string> lines = Lines(common.printed);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "generic->Add( float + float[] )                 c = 1024, clcks =   100");
    // "^1" is a colour escape and takes no column.
    EXPECT_EQ(lines[1], "   simd->Add( float + float[] ) ^1X               c = 1024, clcks =    50, 50%");
    EXPECT_EQ(lines[2], "   simd->Add( float + float[] ) ok              c =    1, clcks =   200, -100%");
    EXPECT_EQ(lines[3], "   simd->Add( float + float[] ) ok              c =    1, clcks =    -2, 102%");
    EXPECT_EQ(lines[4], longLabel + "c =    7, clcks =     0");
    EXPECT_EQ(lines[5], exact + "c =    7, clcks =     0");
    EXPECT_EQ(hxStr::VisibleLength(lines[1].substr(0, 48).c_str()), 46);
}

TEST_F(SimdSelfTest, GenericAgainstItselfPassesEveryCase) {
    hxSIMD_Generic tested;
    testedSIMD = &tested;
    referenceSIMD = genericSIMD;
    RunAllChecks();
    EXPECT_TRUE(FailedLines().empty()) << FailedLines()[0];

    int reference_lines = 0;
    for (const std::string& line : Lines(common.printed)) {
        if (line.rfind("generic->", 0) == 0) {
            reference_lines++;
            EXPECT_TRUE(IsTimingLine(line, false)) << line;
        } else if (line.rfind("   simd->", 0) == 0 && line.find("c = ") != std::string::npos) {
            EXPECT_TRUE(IsTimingLine(line, true)) << line;
        }
    }
    EXPECT_GT(reference_lines, 400);
    EXPECT_NE(common.printed.find("   simd->Memset() ok\n"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->Memcpy() ok\n"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->MulAdd( float * float[ 0] ) ok"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->UpSamplePCMTo44kHz( 22050, 2 ) ok"), std::string::npos);
    EXPECT_NE(common.printed.find("generic->MatX_MultiplyVecX 6x3*3x1"), std::string::npos);
    EXPECT_NE(common.printed.find("================= 6x6 * 6xN ===================\n"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->MatX_LDLTFactor 63x63 ok"), std::string::npos);
}

TEST_F(SimdSelfTest, WrongOperationIsReportedByName) {
    struct Case {
        hxSIMDProcessor* tested;
        void (*check)();
        const char* failure;
    };
    WrongAdd wrongAdd;
    WrongMixer wrongMixer;
    WrongPlanes wrongPlanes;
    WrongMemset wrongMemset;
    const Case cases[] = {
        {&wrongAdd, CheckAdd, "   simd->Add( float + float[] ) ^1X"},
        {&wrongMixer, CheckSoundMixing, "   simd->MixSoundSixSpeakerStereo() ^1X"},
        {&wrongPlanes, CheckDeriveTriPlanes, "   simd->DeriveTriPlanes() ^1X"},
        {&wrongMemset, CheckMemset, "   simd->Memset() ^1X"},
    };
    for (const Case& c : cases) {
        common.printed.clear();
        testedSIMD = c.tested;
        referenceSIMD = genericSIMD;
        c.check();
        std::vector<std::string> failed = FailedLines();
        ASSERT_EQ(failed.size(), 1u) << c.failure << "\n" << common.printed;
        EXPECT_EQ(failed[0].rfind(c.failure, 0), 0u) << failed[0];
    }
}

TEST_F(SimdSelfTest, NanDifferenceFailsEveryRule) {
    using namespace hxSIMDTestDetail;
    EXPECT_TRUE(Differs(1.0f, NAN, 1.0f));
    EXPECT_TRUE(Differs(NAN, NAN, 1.0f));
    EXPECT_FALSE(Differs(1.0f, 1.5f, 0.5f));  // equal to the tolerance passes
    EXPECT_TRUE(Differs(1.0f, 1.5f, 0.25f));
    EXPECT_TRUE(DiffersStrict(1.0f, NAN, 1.0f));
    EXPECT_TRUE(DiffersStrict(1.0f, 1.5f, 0.5f));
    EXPECT_TRUE(DiffersExact(NAN, NAN));
    EXPECT_FALSE(DiffersExact(0.0f, -0.0f));
}

TEST_F(SimdSelfTest, CommandWithoutArgumentRunsTheSixChecks) {
    hxSIMDProcessor* savedCpu = cpuSIMD;
    hxSIMDProcessor* savedActive = activeSIMD;
    cpuSIMD = genericSIMD;
    hxSIMD::TestCommand(hxCmdArgs("testSIMD", false));
    std::vector<std::string> lines = Lines(common.printed);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "using generic code for SIMD processing");
    const char* order[] = {"BlendJoints()", "ConvertJointQuatsToJointMats()", "ConvertJointMatsToJointQuats()",
                           "TransformJoints()", "UntransformJoints()", "TransformVertsNew()",
                           "TransformVertsAndTangents()", "TransformVertsAndTangentsFast()"};
    ASSERT_EQ(lines.size(), 1u + 2 * 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(lines[1 + i * 2].rfind(std::string("generic->") + order[i], 0), 0u) << lines[1 + i * 2];
        EXPECT_EQ(lines[2 + i * 2].rfind(std::string("   simd->") + order[i] + " ok", 0), 0u) << lines[2 + i * 2];
        EXPECT_TRUE(IsTimingLine(lines[1 + i * 2], false)) << lines[1 + i * 2];
        EXPECT_TRUE(IsTimingLine(lines[2 + i * 2], true)) << lines[2 + i * 2];
    }
    EXPECT_EQ(common.refresh, (std::vector<bool>{true, false}));
    EXPECT_EQ(testedSIMD, nullptr);
    EXPECT_EQ(referenceSIMD, nullptr);
    EXPECT_EQ(activeSIMD, savedActive);
    cpuSIMD = savedCpu;
}

TEST_F(SimdSelfTest, CommandArguments) {
    struct Case {
        const char* command;
        int features;
        const char* firstLine;
        bool runs;
    };
    const Case cases[] = {
        {"testSIMD SSE", 0x200, "invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec", false},
        {"testSIMD AltiVec", 2, "CPU does not support AltiVec", false},
        {"testSIMD altivec", 0x200, "using generic code for SIMD processing", true},
        {"testSIMD Alti Vec", 0x200, "using generic code for SIMD processing", true},
        {"testSIMD ALTIVEC", 0x200 | 2, "using generic code for SIMD processing", true},
        {"testSIMD \"\"", 0, "using generic code for SIMD processing", true},
    };
    hxSIMDProcessor* savedCpu = cpuSIMD;
    hxSIMDProcessor* savedActive = activeSIMD;
    for (const Case& c : cases) {
        common.printed.clear();
        common.refresh.clear();
        sys.features = c.features;
        hxSIMD::TestCommand(hxCmdArgs(c.command, false));
        std::vector<std::string> lines = Lines(common.printed);
        ASSERT_FALSE(lines.empty()) << c.command;
        EXPECT_EQ(lines[0], c.firstLine) << c.command;
        EXPECT_EQ(lines.size(), c.runs ? 17u : 1u) << c.command;
        EXPECT_EQ(common.refresh.size(), c.runs ? 2u : 0u) << c.command;
        EXPECT_EQ(common.printed.find("^1X"), std::string::npos) << c.command;
        if (c.runs) {
            EXPECT_EQ(testedSIMD, nullptr);
        }
    }
    EXPECT_EQ(cpuSIMD, savedCpu);
    EXPECT_EQ(activeSIMD, savedActive);
}

TEST_F(SimdSelfTest, MathTimingLayout) {
    TestMath();
    std::vector<std::string> lines = Lines(common.printed);
    ASSERT_EQ(lines.size(), 1u + 27 + 1 + 5);
    EXPECT_EQ(lines[0], "====================================");
    for (int i = 1; i < 34; i++) {
        if (i == 28) {
            continue;
        }
        EXPECT_TRUE(IsTimingLine(lines[i], false)) << lines[i];
        EXPECT_EQ(lines[i].substr(48, 9), "c =    1,") << lines[i];
    }
    EXPECT_EQ(lines[1].substr(0, 24), "            fabs( tst ) ");
    EXPECT_EQ(lines[22].substr(0, 23), "    hxMath::Pow( tst ) ");
    EXPECT_EQ(lines[27].substr(0, 23), "  hxMath::Log16( tst ) ");
    EXPECT_EQ(lines[28].rfind("testvar = ", 0), 0u);
    EXPECT_EQ(lines[29].substr(0, 23), "       hxQuat::ToMat3()");
    EXPECT_EQ(lines[33].substr(0, 23), "     hxAngles::ToMat3()");
}
