// hxSIMD: creation, selection by the processor feature word with its printed lines, release.
#include "baselib/simd/Simd.h"

#include "baselib/Lib.h"
#include "baselib/simd/SimdAltiVec.h"
#include "baselib/simd/SimdSSE2.h"
#include "sys/CpuFeatures.h"
#include "sys/Sys.h"
#include "tests/support/NullSys.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <typeinfo>

namespace {

// A system service with a chosen feature word that records the control-register switches.
class FeatureSys final : public hxNullSys {
public:
    // Each test sets its own feature word before selecting, so this default serves only until
    // then.
    int features = 2;
    int featureQueries = 0;
    int flushToZeroOn = 0;
    int denormalsAreZeroOn = 0;

    void DebugPrint(const char*, ...) override {}
    void DebugPrintArgs(const char*, va_list) override {}
    double ReadClockTicks() override { return 0; }
    double ProcessorSpeedTicks() override { return 1; }
    int ProcessorFeatures() override {
        featureQueries++;
        return features;
    }
    // Adding a bool counts 1 for on and 0 for off, so the counter holds the number of enabling
    // calls and a switch to off would leave it unchanged.
    void SetFlushToZero(bool on) override { flushToZeroOn += on; }
    void SetDenormalsAreZero(bool on) override { denormalsAreZeroOn += on; }
    bool PinMemory(const void*, int) override { return true; }
    bool UnpinMemory(const void*, int) override { return true; }
    int Milliseconds() override { return 0; }
};

// Swaps the global system service for the recording one and rebuilds the SIMD objects around each
// test, since hxSIMD keeps its processors in globals that would otherwise carry over from one test
// to the next.
class SimdSelectTest : public testing::Test {
protected:
    FeatureSys sys;
    hxSys* saved = nullptr;

    // The old service is saved before it is replaced. The printed text is cleared last, so that a
    // test sees only the lines of its own selections.
    void SetUp() override {
        saved = hxLib::systemService;
        hxLib::systemService = &sys;
        hxSIMD::Release();
        hxSIMD::CreateGeneric();
        TestCommon().Clear();
    }
    // A fresh generic object is left for whatever runs next. The saved service must go back before
    // the fixture ends, because sys is a member and the global pointer would dangle.
    void TearDown() override {
        hxSIMD::Release();
        hxSIMD::CreateGeneric();
        hxLib::systemService = saved;
        TestCommon().Clear();
    }
};

}  // namespace

TEST_F(SimdSelectTest, WithoutAltiVecOrSSE2TheGenericObjectBecomesTheCpuProcessor) {
    // SSE without SSE2 is not enough for a processor object of its own.
    sys.features = CPUID_INTEL | CPUID_MMX | CPUID_SSE;
    hxSIMDProcessor* generic = genericSIMD;
    hxSIMD::SelectProcessor("game", false);
    EXPECT_EQ(cpuSIMD, generic);
    EXPECT_EQ(activeSIMD, generic);
    // The generic object takes over the feature word here because it also serves as cpuSIMD. In
    // the SSE2 test below it keeps its 2.
    EXPECT_EQ(generic->cpuid, sys.features);
    EXPECT_EQ(TestCommon().printed, "");   // already active: no line
    EXPECT_EQ(sys.featureQueries, 1);
    // genericSIMD and cpuSIMD point at one object at this moment, so releasing both pointers
    // blindly would delete it twice.
    hxSIMD::Release();   // the shared object is deleted once (ASan would say otherwise)
    EXPECT_EQ(activeSIMD, nullptr);
    EXPECT_EQ(cpuSIMD, nullptr);
}

#if defined(HX_SIMD_HAS_SSE2)
// SSE2 brings its own triangular solves and factorisation; the rest is the generic code.
TEST_F(SimdSelectTest, SSE2IsCreatedByTheFirstUnforcedSelectionAndReleasedApart) {
    sys.features = CPUID_INTEL | CPUID_MMX | CPUID_SSE | CPUID_SSE2;
    hxSIMD::SelectProcessor("game", false);
    ASSERT_NE(cpuSIMD, nullptr);
    EXPECT_NE(cpuSIMD, genericSIMD);
    EXPECT_NE(dynamic_cast<hxSIMD_SSE2*>(cpuSIMD), nullptr);
    EXPECT_EQ(cpuSIMD->cpuid, sys.features);
    EXPECT_EQ(genericSIMD->cpuid, 2);
    EXPECT_EQ(activeSIMD, cpuSIMD);
    EXPECT_EQ(TestCommon().printed, "game using SSE2 for SIMD processing\n");

    TestCommon().Clear();
    // Forcing generic code moves only activeSIMD.
    hxSIMD::SelectProcessor("game", true);
    EXPECT_EQ(activeSIMD, genericSIMD);
    EXPECT_EQ(TestCommon().printed, "game using generic code for SIMD processing\n");
    hxSIMD::Release();   // both objects deleted, each once (ASan would say otherwise)
    EXPECT_EQ(cpuSIMD, nullptr);
}

// With both, the AltiVec unit wins.
TEST_F(SimdSelectTest, AltiVecComesBeforeSSE2) {
    sys.features = CPUID_ALTIVEC | CPUID_SSE2;
    hxSIMD::SelectProcessor("game", false);
    EXPECT_NE(dynamic_cast<hxSIMD_AltiVec*>(cpuSIMD), nullptr);
}
#endif

TEST_F(SimdSelectTest, AltiVecIsCreatedByTheFirstUnforcedSelectionAndSwitchesPrint) {
    sys.features = CPUID_ALTIVEC | CPUID_GENERIC;
    // Forced generic code as the very first selection creates no CPU object despite the AltiVec
    // bit, and prints nothing because the generic object was active already.
    hxSIMD::SelectProcessor("game", true);
    EXPECT_EQ(cpuSIMD, nullptr);
    EXPECT_EQ(activeSIMD, genericSIMD);
    EXPECT_EQ(genericSIMD->cpuid, 2);
    EXPECT_EQ(TestCommon().printed, "");

    hxSIMD::SelectProcessor("game", false);
    ASSERT_NE(cpuSIMD, nullptr);
    EXPECT_NE(cpuSIMD, genericSIMD);
    EXPECT_NE(dynamic_cast<hxSIMD_AltiVec*>(cpuSIMD), nullptr);
    EXPECT_EQ(cpuSIMD->cpuid, sys.features);
    EXPECT_EQ(activeSIMD, cpuSIMD);
    // The AltiVec object prints the same name as the generic one, so the line proves only that a
    // switch took place; the pointer and type checks above tell which object is active.
    EXPECT_EQ(TestCommon().printed, "game using generic code for SIMD processing\n");

    hxSIMDProcessor* altiVec = cpuSIMD;
    TestCommon().Clear();
    hxSIMD::SelectProcessor("game", false);   // no change, no line, no second object
    EXPECT_EQ(cpuSIMD, altiVec);
    EXPECT_EQ(TestCommon().printed, "");

    hxSIMD::SelectProcessor("game", true);
    EXPECT_EQ(activeSIMD, genericSIMD);
    EXPECT_EQ(cpuSIMD, altiVec);
    EXPECT_EQ(TestCommon().printed, "game using generic code for SIMD processing\n");
    // Every one of the four selections asks for the features again, including the forced ones and
    // the one that changes nothing.
    EXPECT_EQ(sys.featureQueries, 4);
}

TEST_F(SimdSelectTest, FlushAndDenormalModesAreEnabledOnEverySelection) {
    sys.features = CPUID_INTEL | CPUID_SSE | CPUID_FTZ | CPUID_DAZ;
    hxSIMD::SelectProcessor("game", true);
    hxSIMD::SelectProcessor("game", false);
    // Two selections give the pair of lines twice, whether forced or not. No processor line joins
    // them, because without SSE2 or AltiVec the generic object stays active.
    EXPECT_EQ(TestCommon().printed,
              "enabled Flush-To-Zero mode\nenabled Denormals-Are-Zero mode\n"
              "enabled Flush-To-Zero mode\nenabled Denormals-Are-Zero mode\n");
    EXPECT_EQ(sys.flushToZeroOn, 2);
    EXPECT_EQ(sys.denormalsAreZeroOn, 2);

    TestCommon().Clear();
    // With the DAZ bit gone only the other mode is reported, so each mode depends on its own bit.
    sys.features = CPUID_INTEL | CPUID_SSE | CPUID_FTZ;
    hxSIMD::SelectProcessor("game", false);
    EXPECT_EQ(TestCommon().printed, "enabled Flush-To-Zero mode\n");
}

// The real platform: features come from cpuid, and x86-64 always has SSE and SSE2.
TEST(SimdFeatureTest, CpuidReportsTheBaselineOfX8664) {
    int features = hxSysInstance()->ProcessorFeatures();
    // A second query must give the same word.
    EXPECT_EQ(features, hxSysInstance()->ProcessorFeatures());
    EXPECT_EQ(features & CPUID_ALTIVEC, 0);
    EXPECT_NE(features & CPUID_SSE, 0);
    EXPECT_NE(features & CPUID_SSE2, 0);
    EXPECT_NE(features & CPUID_FTZ, 0);
    EXPECT_NE(features & CPUID_MMX, 0);
    EXPECT_NE(features & CPUID_EM64T, 0);
    // One of the three vendor bits is enough, so the test does not depend on the maker of the
    // processor.
    EXPECT_NE(features & (CPUID_INTEL | CPUID_AMD | CPUID_GENERIC), 0);
}
