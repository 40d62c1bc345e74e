// Patch surface construction and sizing.
#include "baselib/geometry/Surface_Patch.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>


TEST(SurfacePatchTest, ConstructAndSize) {
    hxSurface_Patch patch(3, 5);
    EXPECT_EQ(patch.GetWidth(), 0);
    EXPECT_EQ(patch.GetHeight(), 0);
    EXPECT_FALSE(patch.IsExpanded());
    ASSERT_EQ(patch.GetNumVertices(), 15);
    EXPECT_EQ(patch.GetVertices().NumAllocated(), 15);
    EXPECT_EQ(patch[14].position, hxVec3(0.0f, 0.0f, 0.0f));

    patch[4].position = hxVec3(1.0f, 2.0f, 3.0f);
    patch.SetSize(3, 3);
    EXPECT_EQ(patch.GetWidth(), 3);
    EXPECT_EQ(patch.GetHeight(), 3);
    ASSERT_EQ(patch.GetNumVertices(), 9);
    EXPECT_EQ(patch[4].position, hxVec3(1.0f, 2.0f, 3.0f));
    patch.SetSize(3, 5);
    EXPECT_EQ(patch.GetNumVertices(), 15);
    EXPECT_EQ(patch[4].position, hxVec3(1.0f, 2.0f, 3.0f));

    struct Case {
        int width, height;
        const char* message;
    } cases[] = {
        {0, 1, "hxSurface_Patch::SetSize: invalid patchWidth"},
        {4, 1, "hxSurface_Patch::SetSize: invalid patchWidth"},
        {-1, 1, "hxSurface_Patch::SetSize: invalid patchWidth"},
        {1, 0, "hxSurface_Patch::SetSize: invalid patchHeight"},
        {1, 6, "hxSurface_Patch::SetSize: invalid patchHeight"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(patch.SetSize(c.width, c.height), hxTestFatalError);
        EXPECT_EQ(TestCommon().errors.back(), c.message);
    }
    EXPECT_EQ(patch.GetWidth(), 3);
    EXPECT_EQ(patch.GetHeight(), 5);
}
