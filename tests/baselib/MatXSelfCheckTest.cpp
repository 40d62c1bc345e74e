// hxMatX::Test, the matrix self check: silent when every routine is sound, and naming the routine
// when one is broken on purpose through the check's test seam.
#include "baselib/math/MatX.h"
#include "baselib/math/MatXTestSeam.h"

#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

const char* tamperedRoutine = nullptr;
float tamperedValue = 0.0f;
bool tamperAdds = true;

void TamperOne(const char* routine, hxMatX& result) {
    if (std::strcmp(routine, tamperedRoutine) != 0 || result.numRows == 0) return;
    if (tamperAdds) result.mat[0] += tamperedValue; else result.mat[0] = tamperedValue;
}

// Runs the check with one routine's result damaged; returns the warnings it gave.
std::vector<std::string> RunWithTamper(const char* routine, float value, bool adds) {
    tamperedRoutine = routine;
    tamperedValue = value;
    tamperAdds = adds;
    hxMatXTestTamperHook = routine != nullptr ? TamperOne : nullptr;
    TestCommon().Clear();
    hxMatX::Test();
    hxMatXTestTamperHook = nullptr;
    return TestCommon().warnings;
}

}  // namespace

TEST(MatXSelfCheckTest, SilentWhenEveryRoutineIsSound) {
    std::vector<std::string> warnings = RunWithTamper(nullptr, 0.0f, true);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(TestCommon().printed.empty());
}

TEST(MatXSelfCheckTest, NamesTheBrokenRoutineOncePerIndex) {
    struct Case {
        const char* routine;
        const char* message;
        size_t count;
    } cases[] = {
        {"LowerTriangularInverse", "hxMatX::LowerTriangularInverse failed", 1},
        {"Inverse_UpdateRowColumn", "hxMatX::Inverse_UpdateRowColumn failed", 6},
        {"LU_UpdateDecrement", "hxMatX::LU_UpdateDecrement failed", 6},
        {"QR_Factor", "hxMatX::QR_Factor failed", 1},
        {"QR_UpdateIncrement", "hxMatX::QR_UpdateIncrement failed", 1},
        {"SVD_Inverse", "hxMatX::SVD_Inverse failed", 1},
        {"Cholesky_UpdateRankOne", "hxMatX::Cholesky_UpdateRankOne failed", 1},
        {"Cholesky_UpdateDecrement", "hxMatX::Cholesky_UpdateDecrement failed", 2},
        {"LDLT_Factor", "hxMatX::LDLT_Factor failed", 2},   // the rebuild and the unpacked factors
        {"LDLT_UpdateRowColumn", "hxMatX::LDLT_UpdateRowColumn failed", 6},
        {"LDLT_Inverse", "hxMatX::LDLT_Inverse failed", 1},
        {"Eigen_SolveSymmetric", "hxMatX::Eigen_SolveSymmetric failed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        std::vector<std::string> warnings = RunWithTamper(c.routine, 0.05f, true);
        ASSERT_EQ(warnings.size(), c.count);
        for (const std::string& text : warnings) EXPECT_EQ(text, c.message);
    }
}

TEST(MatXSelfCheckTest, NanFailsAndDifferencesWithinTolerancePass) {
    std::vector<std::string> nan = RunWithTamper("Cholesky_Factor", std::numeric_limits<float>::quiet_NaN(), false);
    ASSERT_FALSE(nan.empty());
    EXPECT_EQ(nan.front(), "hxMatX::Cholesky_Factor failed");

    // Well inside the update tolerance of 1e-3, outside the factor tolerance of 1e-4.
    EXPECT_TRUE(RunWithTamper("LDLT_UpdateDecrement", 5e-4f, true).empty());
    EXPECT_FALSE(RunWithTamper("LDLT_UpdateRankOne", 5e-4f, true).empty());
}
