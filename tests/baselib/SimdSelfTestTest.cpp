// The SIMD self test: the timing-line layout, the generic processor checked against itself,
// a deliberately wrong operation reported by name, the "testSIMD" command and the math timing.
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/geometry/Joint.h"
#include "baselib/geometry/Plane.h"
#include "baselib/math/MatX.h"
#include "baselib/math/VecX.h"
#include "baselib/simd/SimdGeneric.h"
#include "baselib/simd/SimdTest.h"
#include "baselib/simd/SimdTestCase.h"
#include "baselib/text/Str.h"
#include "sys/Sys.h"
#include "tests/support/NullSys.h"
#include "tests/support/NullCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes the place of the engine's common service, so everything the checks print lands in one
// string that the tests split and compare. Warnings and errors are dropped and never reach that
// string.
class RecordingCommon final : public hxNullCommon {
public:
    std::string printed;
    // Keeps the argument of every SetRefreshOnPrint call in order, which lets the command tests
    // tell "on, then off" from no call at all.
    std::vector<bool> refresh;

    // Hands its arguments to VPrintf, so both ways of printing append to the same string in call
    // order.
    void Printf(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        VPrintf(fmt, args);
        va_end(args);
    }
    void VPrintf(const char* fmt, va_list args) override {
        // One call adds at most 4095 characters, because vsnprintf cuts longer text at the buffer
        // size. The output is compared line by line, so one print must stay below that.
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

class FeatureSys final : public hxNullSys {
public:
    // The bits that ProcessorFeatures reports. CommandArguments changes them for each case to
    // steer which processor the command accepts.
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

// getline drops the newline and yields nothing after a final one: "a\n" gives one line and an
// empty text gives none. The tests count lines exactly and depend on that.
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
    // Searches from the right, so a label that happens to contain "c = " cannot be taken for the
    // count column. The width is then measured in visible columns: "^1X" takes three characters
    // but counts as one.
    size_t at = line.rfind("c = ");
    if (at == std::string::npos || hxStr::VisibleLength(line.substr(0, at).c_str()) != 48) {
        return false;
    }
    std::string rest = line.substr(at);
    int count = 0, clocks = 0, p = 0, used = 0;
    // %n stores how many characters were consumed and does not add to sscanf's return value, so a
    // full match of both numbers returns 2.
    if (std::sscanf(rest.c_str(), "c = %d, clcks = %d%n", &count, &clocks, &used) != 2) {
        return false;
    }
    std::string counts = rest.substr(0, used);
    // sscanf accepts any amount of blanks before a number, so parsing alone would let wrong
    // padding through. Formatting the parsed numbers again pins the widths: "c = 7" parses, but
    // differs from the required "c =    7".
    if (counts != std::string(FormatTemp("c = %4d, clcks = %5d", count, clocks))) {
        return false;
    }
    std::string tail = rest.substr(used);
    if (!percent) {
        return tail.empty();
    }
    int tailUsed = 0;
    // The second %n is reached only once the percent sign has matched. Without the sign tailUsed
    // stays 0 and cannot equal the length of the tail, and trailing text makes the two differ as
    // well.
    return std::sscanf(tail.c_str(), ", %d%%%n", &p, &tailUsed) == 1 && tailUsed == static_cast<int>(tail.size());
}

// The processor under test with one operation made wrong.
class WrongAdd : public hxSIMD_Generic {
public:
    // Not a number where the reference has a value: the tolerance rule must not let it pass.
    void Add(float* dst, const float constant, const float* src, const int count) override {
        hxSIMD_Generic::Add(dst, constant, src, count);
        // With 1024 elements this spoils index 512 alone. The Add overload for two arrays is not
        // overridden, so just one of the two cases in CheckAdd fails.
        dst[count / 2] = NAN;
    }
};

// Runs the correct mix and then changes one float, index 24575 of the 24576 that 4096 frames of
// six channels hold. The check can only notice it by comparing the mix buffer to its very end.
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
        // The index is fixed, so the call must derive at least 101 planes. The normal stays
        // correct and only the distance moves, so a comparison of normals alone would miss it.
        planes[100].d += 0.5f;
    }
};

class WrongMemset : public hxSIMD_Generic {
public:
    void Memset(void* dst, const int value, const int count) override {
        // Leaves the last byte unwritten for long fills only. Of the lengths 5, 36, 67 and so on
        // that CheckMemset tries, 997 is still filled correctly and 1028 is the first to go wrong.
        hxSIMD_Generic::Memset(dst, value, count > 1000 ? count - 1 : count);
    }
};

// Touches the element just past the n it was asked for: the check compares all 1024.
class WrongMulAdd : public hxSIMD_Generic {
public:
    void MulAdd(float* dst, const float constant, const float* src, const int count) override {
        hxSIMD_Generic::MulAdd(dst, constant, src, count);
        // Needs a buffer longer than count. With a count of 0 this changes dst[0], so even the
        // empty case fails, and all 50 lengths from 0 to 49 are expected to be reported.
        dst[count] += 1.0f;
    }
};

// Writes a row below the matrix's last one, which must stay 0.
class WrongMatrixVector : public hxSIMD_Generic {
public:
    void MatX_MultiplyVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override {
        hxSIMD_Generic::MatX_MultiplyVecX(dst, mat, vec);
        // A matrix of six rows is left alone, so the cases with six rows still pass and the
        // failures come from N = 1 to 5.
        if (mat.GetNumRows() < 6) {
            dst[mat.GetNumRows()] = 1.0f;
        }
    }
};

// The same rotation as -q, which the check must not accept.
class WrongQuatSign : public hxSIMD_Generic {
public:
    void ConvertJointMatsToJointQuats(hxJointQuat* quats, const hxJointMat* mats, const int n) override {
        hxSIMD_Generic::ConvertJointMatsToJointQuats(quats, mats, n);
        // Only the sign of one rotation changes and the translation stays as it was, so a failure
        // here can come from nothing but the sign.
        quats[7].rotation = -quats[7].rotation;
    }
};

// Joint 0 is only the first parent and is not compared; the last joint is.
class WrongHierarchyEnds : public hxSIMD_Generic {
public:
    void TransformJoints(hxJointMat* mats, const int* parents, const int first, const int last) override {
        hxSIMD_Generic::TransformJoints(mats, parents, first, last);
        // Needs first to be at least 1. The change comes after the real transform, so no joint
        // computed in that call can pick it up and pass the error on.
        mats[first - 1](0, 3) += 1.0f;
    }
    void UntransformJoints(hxJointMat* mats, const int* parents, const int first, const int last) override {
        hxSIMD_Generic::UntransformJoints(mats, parents, first, last);
        // last is the index of a joint, not one past the end, so this element lies inside the
        // hierarchy and has to be compared.
        mats[last](2, 3) += 1.0f;
    }
};

// Off by less than one in the last unknown: the solves are accepted within 1.0.
class RoughSolve : public hxSIMD_Generic {
public:
    void MatX_LowerTriangularSolve(const hxMatX& L, float* x, const float* b, const int n, int skip) override {
        hxSIMD_Generic::MatX_LowerTriangularSolve(L, x, b, n, skip);
        // Added once the solve is done, so the error does not feed into the other unknowns.
        x[n - 1] += 0.75f;
    }
    // The transposed system is solved from the last row upwards, which makes x[0] the unknown
    // found last. An error of 1.25 exceeds the accepted 1.0, so every size from 1 to 99 must fail,
    // while the 0.75 above must pass.
    void MatX_LowerTriangularSolveT(const hxMatX& L, float* x, const float* b, const int n) override {
        hxSIMD_Generic::MatX_LowerTriangularSolveT(L, x, b, n);
        x[0] += 1.25f;
    }
};

class WrongTraceOr : public hxSIMD_Generic {
public:
    void TracePointCull(uint8_t* cull, uint8_t& totalOr, const float radius, const hxPlane* planes,
                        const hxDrawVert* verts, const int n) override {
        hxSIMD_Generic::TracePointCull(cull, totalOr, radius, planes, verts, n);
        // Flips one bit of the combined result and leaves the cull bytes of the vertices correct,
        // so the check has to compare totalOr on its own.
        totalOr ^= 0x80;
    }
};

// A count beyond the reference's: the entries compared agree, the counts do not.
class WrongShadowCount : public hxSIMD_Generic {
public:
    int CreateShadowCache(hxVec4* cache, int* remap, const hxVec3& light, const hxDrawVert* verts,
                          const int n) override {
        return hxSIMD_Generic::CreateShadowCache(cache, remap, light, verts, n) + 2;
    }
};

// Off in the last float of a two-channel output only.
class WrongSecondChannel : public hxSIMD_Generic {
public:
    void UpSamplePCMTo44kHz(float* dest, const int16_t* pcm, const int n, const int kHz, const int channels) override {
        hxSIMD_Generic::UpSamplePCMTo44kHz(dest, pcm, n, kHz, channels);
        if (channels == 2) {
            // Mono output stays correct, and so does the OGG path, which is not overridden. That
            // leaves the two-channel PCM case at each of the three sample rates, hence the three
            // failures expected below.
            dest[2 * MIXBUFFER_FRAMES - 1] += 1.5f;
        }
    }
};

// Puts the recording services in place of the global ones for the length of one test. GoogleTest
// builds a new fixture for each test, so printed starts out empty every time; a test that runs
// several checks has to clear it between them.
class SimdSelfTest : public testing::Test {
protected:
    RecordingCommon common;
    FeatureSys sys;
    hxCommon* savedCommon = nullptr;
    hxSys* savedSys = nullptr;
    int savedRuns = 0;

    void SetUp() override {
        // The services are global pointers and the replacements are members of this fixture.
        // Without saving and restoring, code run after the test would use destroyed objects.
        savedCommon = hxLib::commonService;
        savedSys = hxLib::systemService;
        hxLib::commonService = &common;
        hxLib::systemService = &sys;
        savedRuns = hxSIMDTestDetail::timingRuns;
        // The layout and verdicts do not depend on the number of timed runs.
        hxSIMDTestDetail::timingRuns = 2;
        // Set for each test because TimingLineLayout changes it to 3, and PrintTiming subtracts it
        // from the clocks it is given.
        timerOverhead = 0;
    }
    void TearDown() override {
        hxSIMDTestDetail::timingRuns = savedRuns;
        hxLib::commonService = savedCommon;
        hxLib::systemService = savedSys;
        // The processors under test are mostly locals of the test body and are gone by now, so the
        // global pointers must not keep their addresses.
        testedSIMD = nullptr;
        referenceSIMD = nullptr;
    }

    // The checks take no arguments: testedSIMD and referenceSIMD must be set before the call. The
    // layout table in EveryCheckPrintsItsCasesInOrder lists the same functions, so a new check
    // belongs in both places.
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

    // A failed case carries "^1X" in its label where a passed one has "ok". The mark is looked for
    // anywhere in the line since the timing columns may follow it. Results keep print order, so
    // element 0 is the first failure.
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
    // The arguments are the label, the count, the clocks and the clocks of the reference, where 0
    // means there is none and no share is printed. With an overhead of 3 this line shows 103 - 3 =
    // 100 clocks.
    PrintTiming("generic->Add( float + float[] )", 1024, 103, 0);
    // The share is the part of the reference's clocks that was saved, both sides less the
    // overhead: 53 becomes 50, 103 becomes 100, and (100 - 50) * 100 / 100 gives 50%. The next
    // line takes 200 clocks and so gives -100%.
    PrintTiming("   simd->Add( float + float[] ) ^1X", 1024, 53, 103);
    PrintTiming("   simd->Add( float + float[] ) ok", 1, 203, 103);
    PrintTiming("   simd->Add( float + float[] ) ok", 1, 1, 103);  // below the overhead
    // A label of 50 columns is neither cut nor padded, and one of exactly 48 gets no blank before
    // the count. The padding must not turn negative or add a space of its own.
    std::string longLabel(50, 'L');
    PrintTiming(longLabel.c_str(), 7, 3, 0);
    std::string exact(48, 'E');
    PrintTiming(exact.c_str(), 7, 3, 0);
    PrintTiming("   simd->x ok", 1, 13, 3);                 // reference no dearer than the overhead
    PrintTiming("   simd->x ok", 1, 3 - 64424499, 3 + 3);   // share of 2147483520, just below 2^31
    PrintTiming("   simd->x ok", 1, 3 - 2147483646, 1 + 3);  // beyond the int range: clamped

    std::vector<std::string> lines = Lines(common.printed);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "generic->Add( float + float[] )                 c = 1024, clcks =   100");
    // "^1" is a colour escape and takes no column.
    EXPECT_EQ(lines[1], "   simd->Add( float + float[] ) ^1X               c = 1024, clcks =    50, 50%");
    // A slower operation gives a negative share. The line after it has clocks below the overhead,
    // 1 - 3 = -2, so its share passes 100: (100 + 2) * 100 / 100 = 102%.
    EXPECT_EQ(lines[2], "   simd->Add( float + float[] ) ok              c =    1, clcks =   200, -100%");
    EXPECT_EQ(lines[3], "   simd->Add( float + float[] ) ok              c =    1, clcks =    -2, 102%");
    EXPECT_EQ(lines[4], longLabel + "c =    7, clcks =     0");
    EXPECT_EQ(lines[5], exact + "c =    7, clcks =     0");
    // The first 48 characters hold the two of the colour escape, so just 46 columns are visible.
    // The label is therefore padded to 50 characters, which keeps the count in the same visible
    // column as on the other lines.
    EXPECT_EQ(hxStr::VisibleLength(lines[1].substr(0, 48).c_str()), 46);
    const std::string pad(48 - 13, ' ');
    // Here the reference costs exactly the overhead, 3 - 3 = 0 clocks. The share is printed as 0
    // instead of dividing by zero.
    EXPECT_EQ(lines[6], "   simd->x ok" + pad + "c =    1, clcks =    10, 0%");
    // The exact share would be (3 + 64424499) * 100 / 3 = 2147483400. The expected number is 2^31
    // - 128, the largest single-precision value below 2^31, so it passes without being clamped.
    EXPECT_EQ(lines[7], "   simd->x ok" + pad + "c =    1, clcks = -64424499, 2147483520%");
    // The share would be (1 + 2147483646) * 100, far beyond an int, and has to come out as the
    // largest int.
    EXPECT_EQ(lines[8], "   simd->x ok" + pad + "c =    1, clcks = -2147483646, 2147483647%");
}

TEST_F(SimdSelfTest, GenericAgainstItselfPassesEveryCase) {
    // A separate object from genericSIMD that runs the same code, so any reported difference comes
    // from the check itself, such as input or output buffers not being set up alike for both runs.
    hxSIMD_Generic tested;
    testedSIMD = &tested;
    referenceSIMD = genericSIMD;
    RunAllChecks();
    // Indexing element 0 does no harm when the list is empty: GoogleTest evaluates the message
    // only when the expectation has failed, and then there is at least one line.
    EXPECT_TRUE(FailedLines().empty()) << FailedLines()[0];

    int reference_lines = 0;
    for (const std::string& line : Lines(common.printed)) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. The Memset and Memcpy verdicts begin with "   simd->" too but carry no timing, so
        // the branch below also asks for "c = ".
        if (line.rfind("generic->", 0) == 0) {
            reference_lines++;
            EXPECT_TRUE(IsTimingLine(line, false)) << line;
        } else if (line.rfind("   simd->", 0) == 0 && line.find("c = ") != std::string::npos) {
            EXPECT_TRUE(IsTimingLine(line, true)) << line;
        }
    }
    // A loose floor that catches checks printing next to nothing. The case counts in the table of
    // the next test add up to 570 reference lines, and that test holds each check to its exact
    // number.
    EXPECT_GT(reference_lines, 400);
    EXPECT_NE(common.printed.find("   simd->Memset() ok\n"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->Memcpy() ok\n"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->MulAdd( float * float[ 0] ) ok"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->UpSamplePCMTo44kHz( 22050, 2 ) ok"), std::string::npos);
    EXPECT_NE(common.printed.find("generic->MatX_MultiplyVecX 6x3*3x1"), std::string::npos);
    EXPECT_NE(common.printed.find("================= 6x6 * 6xN ===================\n"), std::string::npos);
    EXPECT_NE(common.printed.find("   simd->MatX_LDLTFactor 63x63 ok"), std::string::npos);
}

// Each check's banners, its cases in order (first and last label word, the counts they print)
// and nothing else: a reference line followed by its tested line with the same word.
TEST_F(SimdSelfTest, EveryCheckPrintsItsCasesInOrder) {
    struct Layout {
        void (*check)();
        const char* banners;  // '|' between banners; "=" is the separator line
        // Counts pairs of a reference line and a tested line. A 0 marks the two memory checks,
        // which print a verdict without timing.
        int cases;
        const char* firstWord;
        const char* lastWord;
        int firstCount;
        int lastCount;
    };
    // The case counts follow from the sizes tried: MulAdd runs lengths 0 to 49 and gives 50, the
    // triangular solves run 1 to 99, and MatX_MultiplyVecX has three blocks of N = 1 to 6, giving
    // 18. Changing a range in a check means changing its row here.
    const Layout layouts[] = {
        {CheckMemset, "", 0, "", "", 0, 0},
        {CheckMemcpy, "=", 0, "", "", 0, 0},
        {CheckAdd, "=", 2, "Add( float + float[] )", "Add( float[] + float[] )", 1024, 1024},
        {CheckSub, "=", 2, "Sub( float + float[] )", "Sub( float[] + float[] )", 1024, 1024},
        {CheckMul, "=", 2, "Mul( float * float[] )", "Mul( float[] * float[] )", 1024, 1024},
        {CheckDiv, "=", 2, "Div( float * float[] )", "Div( float[] * float[] )", 1024, 1024},
        {CheckMulAdd, "=", 50, "MulAdd( float * float[ 0] )", "MulAdd( float * float[49] )", 1, 1},
        {CheckMulSub, "=", 50, "MulSub( float * float[ 0] )", "MulSub( float * float[49] )", 1, 1},
        {CheckDot, "=|=", 57, "Dot( hxVec3 * hxVec3[] )", "Dot( float[49] * float[49] )", 1024, 1},
        {CheckCompare, "=", 8, "CmpGT( float[] >= float )", "CmpLE( 2, float[] >= float )", 1024, 1024},
        {CheckMinMax, "=", 5, "MinMax( float[] )", "MinMax( hxDrawVert[], indexes[] )", 1024, 1024},
        {CheckClamp, "=", 3, "Clamp( float[] )", "ClampMax( float[] )", 1024, 1024},
        {CheckMatXMultiplyVecX, "NxN * Nx1|Nx6 * 6x1|6xN * Nx1", 18, "MatX_MultiplyVecX 1x1*1x1",
         "MatX_MultiplyVecX 6x6*6x1", 1, 1},
        {CheckMatXMultiplyAddVecX, "NxN * Nx1|Nx6 * 6x1|6xN * Nx1", 18, "MatX_MultiplyAddVecX 1x1*1x1",
         "MatX_MultiplyAddVecX 6x6*6x1", 1, 1},
        {CheckMatXTransposeMulVecX, "Nx6 * Nx1|6xN * 6x1", 12, "MatX_TransposeMulVecX 1x6*1x1",
         "MatX_TransposeMulVecX 6x6*6x1", 1, 1},
        {CheckMatXTransposeMulAddVecX, "Nx6 * Nx1|6xN * 6x1", 12, "MatX_TransposeMulAddVecX 1x6*1x1",
         "MatX_TransposeMulAddVecX 6x6*6x1", 1, 1},
        {CheckMatXMultiplyMatX, "NxN * Nx6|6xN * Nx6|Nx6 * 6xN|6x6 * 6xN", 21, "MatX_MultiplyMatX 1x1*1x6",
         "MatX_MultiplyMatX 6x6*6x6", 1, 1},
        {CheckMatXTransMultiplyMatX, "Nx6 * NxN|6xN * 6x6", 11, "MatX_TransMultiplyMatX 1x6*1x1",
         "MatX_TransMultiplyMatX 6x6*6x6", 1, 1},
        {CheckMatXLowerTriangularSolve, "=", 99, "MatX_LowerTriangularSolve 1x1", "MatX_LowerTriangularSolve 99x99",
         1, 1},
        {CheckMatXLowerTriangularSolveT, "=", 99, "MatX_LowerTriangularSolveT 1x1",
         "MatX_LowerTriangularSolveT 99x99", 1, 1},
        {CheckMatXLDLTFactor, "=", 63, "MatX_LDLTFactor 1x1", "MatX_LDLTFactor 63x63", 1, 1},
        {CheckBlendJoints, "", 1, "BlendJoints()", "BlendJoints()", 1024, 1024},
        {CheckConvertJointQuatsToJointMats, "", 1, "ConvertJointQuatsToJointMats()", "ConvertJointQuatsToJointMats()",
         1024, 1024},
        {CheckConvertJointMatsToJointQuats, "", 1, "ConvertJointMatsToJointQuats()", "ConvertJointMatsToJointQuats()",
         1024, 1024},
        {CheckTransformJoints, "", 1, "TransformJoints()", "TransformJoints()", 1024, 1024},
        {CheckUntransformJoints, "", 1, "UntransformJoints()", "UntransformJoints()", 1024, 1024},
        {CheckTransformVerts, "", 3, "TransformVertsNew()", "TransformVertsAndTangentsFast()", 1024, 1024},
        {CheckTracePointCull, "", 1, "TracePointCull()", "TracePointCull()", 1024, 1024},
        {CheckDecalPointCull, "", 1, "DecalPointCull()", "DecalPointCull()", 1024, 1024},
        {CheckOverlayPointCull, "", 1, "OverlayPointCull()", "OverlayPointCull()", 1024, 1024},
        {CheckDeriveTriPlanes, "", 1, "DeriveTriPlanes()", "DeriveTriPlanes()", 1024, 1024},
        {CheckDeriveTangents, "", 1, "DeriveTangents()", "DeriveTangents()", 1024, 1024},
        {CheckDeriveUnsmoothedTangents, "", 1, "DeriveUnsmoothedTangents()", "DeriveUnsmoothedTangents()", 1024, 1024},
        {CheckNormalizeTangents, "", 1, "NormalizeTangents()", "NormalizeTangents()", 1024, 1024},
        {CheckCreateTextureSpaceLightVectors, "", 1, "CreateTextureSpaceLightVectors()",
         "CreateTextureSpaceLightVectors()", 1024, 1024},
        {CheckCreateSpecularTextureCoords, "", 1, "CreateSpecularTextureCoords()", "CreateSpecularTextureCoords()",
         1024, 1024},
        {CheckCreateShadowCache, "", 2, "CreateShadowCache()", "CreateVertexProgramShadowCache()", 1024, 1024},
        {CheckUpSampling, "", 12, "UpSamplePCMTo44kHz( 11025, 1 )", "UpSampleOGGTo44kHz( 44100, 2 )", 1024, 8192},
        {CheckSoundMixing, "", 5, "MixSoundTwoSpeakerMono()", "MixedSoundToSamples()", 4096, 4096},
    };
    hxSIMD_Generic tested;
    for (const Layout& layout : layouts) {
        // The output is cleared for each check, so the lines, banners and counts gathered below
        // belong to that check alone.
        common.printed.clear();
        testedSIMD = &tested;
        referenceSIMD = genericSIMD;
        layout.check();

        std::vector<std::string> banners, words, memory;
        std::vector<int> counts;
        std::vector<std::string> lines = Lines(common.printed);
        for (size_t i = 0; i < lines.size(); i++) {
            const std::string& line = lines[i];
            // Must be tested before the prefix branch. The separator of 36 signs also begins with
            // 17 of them and would otherwise fail the length test for titled banners.
            if (line == std::string(36, '=')) {
                banners.push_back("=");
            } else if (line.rfind("=================", 0) == 0) {
                // A titled banner is 17 signs, a blank, a title of 9 characters, a blank and 19
                // signs, 47 in all. The title therefore starts at 18 and the tail at 27.
                ASSERT_EQ(line.size(), 47u) << line;
                ASSERT_EQ(line.substr(27), " ===================") << line;
                banners.push_back(line.substr(18, 9));
            } else if (line.rfind("generic->", 0) == 0) {
                ASSERT_TRUE(IsTimingLine(line, false)) << line;
                // Strips "generic->" in front and the padding behind. For BlendJoints() the last
                // character that is not a blank sits at 21, and 21 - 8 gives its length of 13. Raw
                // positions equal columns here because a reference label holds no colour escape.
                std::string word = line.substr(9, line.find_last_not_of(' ', 47) - 8);
                words.push_back(word);
                // The label fills columns 0 to 47 and "c = " the next four, so the number starts
                // at 52. atoi skips the padding and stops at the comma.
                counts.push_back(std::atoi(line.c_str() + 52));
                // The next line is read just below, so a reference line at the very end must stop
                // the test here.
                ASSERT_LT(i + 1, lines.size());
                EXPECT_EQ(lines[i + 1].rfind("   simd->" + word + " ok ", 0), 0u) << lines[i + 1];
                EXPECT_TRUE(IsTimingLine(lines[i + 1], true)) << lines[i + 1];
                // Compares the nine characters of "c = 1024,", so both lines of a pair must report
                // the same count.
                EXPECT_EQ(lines[i + 1].substr(48, 9), line.substr(48, 9)) << lines[i + 1];
                // The tested line has been dealt with together with its reference. Without this
                // extra step it would be counted as a stray line.
                i++;
            } else {
                // Anything not recognised above ends up here, so an unexpected line, or a tested
                // line without its reference, breaks the size comparison below.
                memory.push_back(line);
            }
        }
        std::string joined;
        for (const std::string& b : banners) {
            joined += (joined.empty() ? "" : "|") + b;
        }
        EXPECT_EQ(joined, layout.banners) << layout.firstWord;
        // Stops the test on a mismatch, because front() and back() below need at least one entry
        // and are called whenever cases is above 0.
        ASSERT_EQ(static_cast<int>(words.size()), layout.cases) << layout.firstWord;
        // Only the two memory checks print a line of their own.
        EXPECT_EQ(memory.size(), layout.cases == 0 ? 1u : 0u) << layout.firstWord;
        if (layout.cases > 0) {
            EXPECT_EQ(words.front(), layout.firstWord);
            EXPECT_EQ(words.back(), layout.lastWord);
            EXPECT_EQ(counts.front(), layout.firstCount) << layout.firstWord;
            EXPECT_EQ(counts.back(), layout.lastCount) << layout.lastWord;
        }
    }
}

TEST_F(SimdSelfTest, WrongOperationIsReportedByName) {
    struct Case {
        hxSIMDProcessor* tested;
        void (*check)();
        const char* failure;  // the first failing line starts with it
        // The exact number of failing lines. With 0 the case asserts the opposite, that the
        // deviation is accepted, and the failure text is not compared.
        size_t numFailed;
    };
    WrongAdd wrongAdd;
    WrongMixer wrongMixer;
    WrongPlanes wrongPlanes;
    WrongMemset wrongMemset;
    WrongMulAdd wrongMulAdd;
    WrongMatrixVector wrongMatrixVector;
    WrongQuatSign wrongQuatSign;
    WrongHierarchyEnds wrongHierarchyEnds;
    WrongTraceOr wrongTraceOr;
    RoughSolve roughSolve;
    WrongShadowCount wrongShadowCount;
    WrongSecondChannel wrongSecondChannel;
    // The rows with 0 failures matter as much as the others: a check that compared joint 0, or
    // that held the solves to a tighter tolerance, would fail there.
    const Case cases[] = {
        {&wrongAdd, CheckAdd, "   simd->Add( float + float[] ) ^1X", 1},
        {&wrongMixer, CheckSoundMixing, "   simd->MixSoundSixSpeakerStereo() ^1X", 1},
        {&wrongPlanes, CheckDeriveTriPlanes, "   simd->DeriveTriPlanes() ^1X", 1},
        {&wrongMemset, CheckMemset, "   simd->Memset() ^1X", 1},
        {&wrongMulAdd, CheckMulAdd, "   simd->MulAdd( float * float[ 0] ) ^1X", 50},
        // N x N and N x 6 blocks for N below 6; the 6 x N block writes every row.
        {&wrongMatrixVector, CheckMatXMultiplyVecX, "   simd->MatX_MultiplyVecX 1x1*1x1 ^1X", 10},
        {&wrongQuatSign, CheckConvertJointMatsToJointQuats, "   simd->ConvertJointMatsToJointQuats() ^1X", 1},
        {&wrongHierarchyEnds, CheckTransformJoints, "", 0},
        {&wrongHierarchyEnds, CheckUntransformJoints, "   simd->UntransformJoints() ^1X", 1},
        {&roughSolve, CheckMatXLowerTriangularSolve, "", 0},
        {&roughSolve, CheckMatXLowerTriangularSolveT, "   simd->MatX_LowerTriangularSolveT 1x1 ^1X", 99},
        {&wrongTraceOr, CheckTracePointCull, "   simd->TracePointCull() ^1X", 1},
        {&wrongShadowCount, CheckCreateShadowCache, "   simd->CreateShadowCache() ^1X", 1},
        {&wrongSecondChannel, CheckUpSampling, "   simd->UpSamplePCMTo44kHz( 11025, 2 ) ^1X", 3},
    };
    for (const Case& c : cases) {
        common.printed.clear();
        testedSIMD = c.tested;
        referenceSIMD = genericSIMD;
        c.check();
        std::vector<std::string> failed = FailedLines();
        // Demanding the exact count also shows that an error in one operation is not blamed on its
        // neighbours. A mismatch ends the test before failed[0] is read.
        ASSERT_EQ(failed.size(), c.numFailed) << c.failure << "\n" << common.printed;
        if (c.numFailed > 0) {
            EXPECT_EQ(failed[0].rfind(c.failure, 0), 0u) << failed[0];
        }
    }
}

// The memory checks try 265 lengths from 5 to 8189, Memset with -1, 0 and 1 each; Memcpy always
// copies the whole 8192 bytes but compares only the first length, so its last bytes go unchecked.
TEST_F(SimdSelfTest, MemoryChecksLengths) {
    // Notes the arguments of each call and then does the real work, so the checks behave as usual
    // while their lengths and values are collected.
    class Recording : public hxSIMD_Generic {
    public:
        std::vector<int> setLengths, setValues, copyLengths;
        void Memset(void* dst, const int value, const int count) override {
            setValues.push_back(value);
            setLengths.push_back(count);
            hxSIMD_Generic::Memset(dst, value, count);
        }
        void Memcpy(void* dst, const void* src, const int count) override {
            copyLengths.push_back(count);
            hxSIMD_Generic::Memcpy(dst, src, count);
            // Damages byte 8191 after each copy, since XOR with 0xFF changes any value. The check
            // is still expected to print "ok", as the longest length it compares is 8189.
            static_cast<uint8_t*>(dst)[count - 1] ^= 0xFF;
        }
    } recording;
    testedSIMD = &recording;
    referenceSIMD = genericSIMD;
    CheckMemset();
    CheckMemcpy();
    EXPECT_EQ(common.printed, "   simd->Memset() ok\n" + std::string(36, '=') + "\n   simd->Memcpy() ok\n");
    ASSERT_EQ(recording.setLengths.size(), 265u * 3);
    for (size_t i = 0; i < recording.setLengths.size(); i++) {
        // Three calls share one length. Call 4, for example, has i / 3 = 1 and i % 3 = 1, so its
        // length is 5 + 31 = 36 and its value 0.
        EXPECT_EQ(recording.setLengths[i], 5 + 31 * static_cast<int>(i / 3));
        EXPECT_EQ(recording.setValues[i], static_cast<int>(i % 3) - 1);
    }
    // The last of the 265 lengths has index 264, and 5 + 31 * 264 = 8189.
    EXPECT_EQ(recording.setLengths.back(), 8189);
    EXPECT_EQ(recording.copyLengths, std::vector<int>(265, 8192));
}

TEST_F(SimdSelfTest, OneSidedNanFailsEveryRule) {
    using namespace hxSIMDTestDetail;
    // Any ordered comparison with NaN is false, so a rule that only asks whether the difference
    // exceeds the tolerance would let a one-sided NaN pass. Both orders of the arguments are
    // tried.
    EXPECT_TRUE(Differs(1.0f, NAN, 1.0f));
    EXPECT_TRUE(Differs(NAN, 1.0f, 1.0f));
    // The same result on both sides passes: NaN from both, equal infinities.
    EXPECT_FALSE(Differs(NAN, NAN, 1.0f));
    // Infinity minus infinity is NaN, so equal infinities have to be recognised by value and not
    // by their difference.
    EXPECT_FALSE(Differs(INFINITY, INFINITY, 1.0f));
    EXPECT_TRUE(Differs(INFINITY, -INFINITY, 1.0f));
    // These numbers have exact binary forms, so 1.5 - 1.0 is precisely 0.5 and the boundary itself
    // is tested, free of rounding.
    EXPECT_FALSE(Differs(1.0f, 1.5f, 0.5f));  // equal to the tolerance passes
    EXPECT_TRUE(Differs(1.0f, 1.5f, 0.25f));
    EXPECT_TRUE(DiffersStrict(1.0f, NAN, 1.0f));
    // The strict rule differs at the boundary: a difference equal to the tolerance already fails.
    EXPECT_TRUE(DiffersStrict(1.0f, 1.5f, 0.5f));
    // Plain inequality is the rule here. NaN is unequal even to itself, so it fails on both sides
    // alike, while 0 and -0 compare equal although their bits differ.
    EXPECT_TRUE(DiffersExact(NAN, NAN));
    EXPECT_FALSE(DiffersExact(0.0f, -0.0f));
}

// Blends wrongly, so a "^1X" shows which processor the command tested.
class WrongBlend : public hxSIMD_Generic {
public:
    void BlendJoints(hxJointQuat* joints, const hxJointQuat* blend, const float lerp, const int* index,
                     const int n) override {
        hxSIMD_Generic::BlendJoints(joints, blend, lerp, index, n);
        // Needs at least one joint. The last one is changed, so the check has to compare the array
        // to its end.
        joints[n - 1].translation.x += 1.0f;
    }
};

TEST_F(SimdSelfTest, CommandWithoutArgumentRunsTheSixChecks) {
    // The fixture does not save these two globals. The test changes cpuSIMD itself and puts it
    // back at its end; activeSIMD is kept only to see that the command leaves it alone.
    hxSIMDProcessor* savedCpu = cpuSIMD;
    hxSIMDProcessor* savedActive = activeSIMD;
    // With no processor of its own selected yet the generic one is tested; neither is deleted.
    for (hxSIMDProcessor* cpu : {genericSIMD, static_cast<hxSIMDProcessor*>(nullptr)}) {
        common.printed.clear();
        common.refresh.clear();
        cpuSIMD = cpu;
        hxSIMD::TestCommand(hxCmdArgs("testSIMD", false));
        std::vector<std::string> lines = Lines(common.printed);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "using generic code for SIMD processing");
        const char* order[] = {"BlendJoints()", "ConvertJointQuatsToJointMats()", "ConvertJointMatsToJointQuats()",
                               "TransformJoints()", "UntransformJoints()", "TransformVertsNew()",
                               "TransformVertsAndTangents()", "TransformVertsAndTangentsFast()"};
        // Six checks give eight pairs because CheckTransformVerts has three cases. With the line
        // naming the processor in front, that makes 17.
        ASSERT_EQ(lines.size(), 1u + 2 * 8);
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(lines[1 + i * 2].rfind(std::string("generic->") + order[i], 0), 0u) << lines[1 + i * 2];
            EXPECT_EQ(lines[2 + i * 2].rfind(std::string("   simd->") + order[i] + " ok", 0), 0u) << lines[2 + i * 2];
            EXPECT_TRUE(IsTimingLine(lines[1 + i * 2], false)) << lines[1 + i * 2];
            EXPECT_TRUE(IsTimingLine(lines[2 + i * 2], true)) << lines[2 + i * 2];
        }
        // Refreshing on print is switched on for the run and must be off again when the command
        // returns.
        EXPECT_EQ(common.refresh, (std::vector<bool>{true, false}));
        EXPECT_EQ(testedSIMD, nullptr);
        EXPECT_EQ(referenceSIMD, nullptr);
        EXPECT_EQ(activeSIMD, savedActive);
        EXPECT_EQ(cpuSIMD, cpu);
    }
    cpuSIMD = savedCpu;
}

TEST_F(SimdSelfTest, CommandArguments) {
    struct Case {
        const char* command;
        int features;
        const char* firstLine;
        bool runs;
        // Decides whether the "^1X" of WrongBlend must appear. A processor made for the run blends
        // correctly, so the mark shows that cpuSIMD was the one tested.
        bool testsCpu;  // the selected processor rather than one made for the run
    };
    // AltiVec depends on bit 0x200 alone: ~0x200 sets every other bit and is refused, and an added
    // 2 makes no difference. The name is matched without regard to case, also when split into two
    // words. An unknown name is refused even with the bit set.
    const Case cases[] = {
        {"testSIMD SSE", 0x200, "invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec", false, false},
        {"testSIMD AltiVec", 2, "CPU does not support AltiVec", false, false},
        {"testSIMD AltiVec", ~0x200, "CPU does not support AltiVec", false, false},
        {"testSIMD altivec", 0x200, "using generic code for SIMD processing", true, false},
        {"testSIMD Alti Vec", 0x200, "using generic code for SIMD processing", true, false},
        {"testSIMD ALTIVEC", 0x200 | 2, "using generic code for SIMD processing", true, false},
        {"testSIMD \"\"", 0, "using generic code for SIMD processing", true, true},
        {"testSIMD \"\" AltiVec", 0x200, "using generic code for SIMD processing", true, true},
    };
    hxSIMDProcessor* savedCpu = cpuSIMD;
    hxSIMDProcessor* savedActive = activeSIMD;
    // Lives on the stack: deleting it would be caught.
    WrongBlend cpu;
    cpuSIMD = &cpu;
    for (const Case& c : cases) {
        common.printed.clear();
        common.refresh.clear();
        sys.features = c.features;
        hxSIMD::TestCommand(hxCmdArgs(c.command, false));
        std::vector<std::string> lines = Lines(common.printed);
        ASSERT_FALSE(lines.empty()) << c.command;
        EXPECT_EQ(lines[0], c.firstLine) << c.command;
        // A run prints the same 17 lines as the command without arguments, and a refusal prints
        // its message alone.
        EXPECT_EQ(lines.size(), c.runs ? 17u : 1u) << c.command;
        // A refused command must end before it touches the refresh setting, so no call is
        // recorded.
        EXPECT_EQ(common.refresh.size(), c.runs ? 2u : 0u) << c.command;
        EXPECT_EQ(common.printed.find("   simd->BlendJoints() ^1X") != std::string::npos, c.testsCpu) << c.command;
        if (c.runs) {
            EXPECT_EQ(testedSIMD, nullptr);
            EXPECT_EQ(referenceSIMD, nullptr);
        } else {
            // An early end leaves the two references as the command set them first.
            EXPECT_EQ(testedSIMD, &cpu);
            EXPECT_EQ(referenceSIMD, genericSIMD);
        }
        EXPECT_EQ(cpuSIMD, &cpu);
        EXPECT_EQ(activeSIMD, savedActive);
    }
    // cpu is about to go out of scope, so the global has to stop pointing at it first.
    cpuSIMD = savedCpu;
}

TEST_F(SimdSelfTest, MathTimingLayout) {
    TestMath();
    std::vector<std::string> lines = Lines(common.printed);
    // One separator, 27 timed functions, the line with testvar, then five timed conversions: 34
    // lines, with testvar at index 28.
    ASSERT_EQ(lines.size(), 1u + 27 + 1 + 5);
    EXPECT_EQ(lines[0], "====================================");
    for (int i = 1; i < 34; i++) {
        // The testvar line has no count or clocks and would fail the layout test. Only its start
        // is compared further down, as its value is not part of the layout.
        if (i == 28) {
            continue;
        }
        EXPECT_TRUE(IsTimingLine(lines[i], false)) << lines[i];
        EXPECT_EQ(lines[i].substr(48, 9), "c =    1,") << lines[i];
    }
    // Names are indented from the left, so each comparison includes the leading blanks. The picks
    // cover the first and last line of the 27 and of the five, which would reveal a function added
    // or moved at either end.
    EXPECT_EQ(lines[1].substr(0, 24), "            fabs( tst ) ");
    EXPECT_EQ(lines[22].substr(0, 23), "    hxMath::Pow( tst ) ");
    EXPECT_EQ(lines[27].substr(0, 23), "  hxMath::Log16( tst ) ");
    EXPECT_EQ(lines[28].rfind("testvar = ", 0), 0u);
    EXPECT_EQ(lines[29].substr(0, 23), "       hxQuat::ToMat3()");
    EXPECT_EQ(lines[33].substr(0, 23), "     hxAngles::ToMat3()");
}
