// The md5mesh model: joints relative to their parents, names found ignoring case, bind-pose
// bounds from the weights, and the default model for a missing or damaged file.
#include "renderer/ModelMD5.h"

#include "baselib/Lib.h"
#include "tests/support/TestFileSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Root at (0, 0, 10); the arm at (0, 4, 10) turned 90 degrees about z; one triangle whose
// vertices hang off the arm by one weight each and one shared between both joints.
const char* const MESH = R"(MD5Version 10
commandline ""
numJoints 2
numMeshes 1
joints {
	"origin" -1 ( 0 0 10 ) ( 0 0 0 )
	"Arm" 0 ( 0 4 10 ) ( 0 0 0.7071068 )
}
mesh {
	shader "skin"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 0 0 ) 1 1
	vert 2 ( 0 0 ) 2 2
	numtris 1
	tri 0 0 1 2
	numweights 4
	weight 0 1 1 ( 2 0 0 )
	weight 1 0 1 ( 0 0 -10 )
	weight 2 0 0.5 ( 1 0 0 )
	weight 3 1 0.5 ( 1 0 0 )
}
)";

class ModelMD5Test : public testing::Test {
protected:
    void SetUp() override {
        saved = hxLib::fileService;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
    }
    void TearDown() override {
        TestFileSystem().Clear();
        hxLib::fileService = saved;
    }
    hxFileSystem* saved = nullptr;
};

TEST_F(ModelMD5Test, JointsPoseAndBoundsComeFromTheFile) {
    TestFileSystem().Put("models/arm.md5mesh", MESH);
    hxRenderModelMD5 model("models/arm.md5mesh");
    ASSERT_TRUE(model.Load());
    EXPECT_EQ(model.NumJoints(), 2);
    EXPECT_STREQ(model.GetJointName(1), "Arm");
    EXPECT_STREQ(model.GetJointName(2), "");
    EXPECT_EQ(model.JointParent(1), 0);
    EXPECT_EQ(model.FindJoint("arm"), 1);
    EXPECT_EQ(model.FindJoint("leg"), -1);
    const hxJointQuat* pose = model.DefaultPose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose[0].translation, hxVec3(0, 0, 10));
    EXPECT_NEAR(pose[1].translation.y, 4.0f, 1e-5f);
    EXPECT_NEAR(pose[1].translation.z, 0.0f, 1e-5f);
    EXPECT_NEAR(pose[1].rotation.z, 0.7071068f, 1e-6f);
    EXPECT_NEAR(pose[1].rotation.w, 0.7071068f, 1e-5f);
    // Vertex 0: the arm's x axis points along world y, so (2, 0, 0) sits at (0, 6, 10); vertex
    // 1 at the floor below the root; vertex 2 halfway between (1, 0, 10) and (0, 5, 10).
    const hxBounds b = model.GetBounds(nullptr);
    EXPECT_NEAR(b[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(b[1].x, 0.5f, 1e-5f);
    EXPECT_NEAR(b[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(b[1].y, 6.0f, 1e-5f);
    EXPECT_NEAR(b[0].z, 0.0f, 1e-5f);
    EXPECT_NEAR(b[1].z, 10.0f, 1e-5f);
}

TEST_F(ModelMD5Test, MissingOrDamagedFilesGiveTheDefaultModel) {
    std::string text = MESH;
    const std::string damaged[] = {
        text.replace(text.find("numJoints 2"), 11, "numJoints 900000"),
        std::string(MESH).replace(std::string(MESH).find("weight 3 1"), 10, "weight 3 7"),
        std::string(MESH).replace(std::string(MESH).find("vert 2 ( 0 0 ) 2 2"), 18, "vert 2 ( 0 0 ) 2 9"),
        std::string(MESH).substr(0, 200),
    };
    for (size_t i = 0; i < std::size(damaged); i++) {
        const std::string path = "models/bad" + std::to_string(i) + ".md5mesh";
        TestFileSystem().Put(path, damaged[i]);
        hxRenderModelMD5 model(path.c_str());
        EXPECT_FALSE(model.Load()) << i;
        EXPECT_EQ(model.NumJoints(), 0) << i;
        EXPECT_EQ(model.DefaultPose(), nullptr) << i;
        hxRenderModel* looked = renderModelManager->LookupModel(path.c_str());
        ASSERT_NE(looked, nullptr);
        EXPECT_TRUE(looked->IsDefaultModel()) << i;
    }
    EXPECT_TRUE(renderModelManager->LookupModel("models/none.md5mesh")->IsDefaultModel());
    TestFileSystem().Put("models/good.md5mesh", MESH);
    hxRenderModel* good = renderModelManager->LookupModel("models/good.md5mesh");
    EXPECT_FALSE(good->IsDefaultModel());
    EXPECT_EQ(good->NumJoints(), 2);
}

}  // namespace
