// The figure editor's hooks of the game-edit interface: the test figure spawned before the local
// player, figures reloaded after an edit and after the edits are undone, and the figure's model
// posed from "af_pose" and the "body " keys.
#include "framework/decl/DeclAF.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/Game.h"
#include "matchmod/game/GameCvars.h"
#include "renderer/RenderDefs.h"
#include "tests/matchmod/af/AFFixture.h"
#include "tests/matchmod/edit/EditPlayerFixture.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullRenderModel.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Figure files the hooks read: each declaration keeps the text of its file, which an
// invalidated declaration parses again at its next look-up. Other kinds go to the manager behind.
class FigureFiles final : public hxNullDeclManager {
public:
    // The manager behind is borrowed, not owned. SetUp passes the one current at that moment, and
    // it must stay alive for as long as look-ups come here.
    explicit FigureFiles(hxDeclManager* behind) : fallback(behind) {}
    // Parses at once and takes the index from the length of the order list before the name joins
    // it, so "fig" is 0, "other" 1 and "bare" 2. Define a name once: a second call would append it
    // again, and loops over the declarations would meet it twice.
    hxDeclAF* Define(const std::string& name, const std::string& text) {
        File& file = files[name];
        file.text = text;
        file.base = std::make_unique<Base>(name, int(order.size()));
        file.decl = std::make_unique<hxDeclAF>();
        file.decl->base = file.base.get();
        file.decl->Parse(text.c_str(), int(text.size()), false);
        order.push_back(name);
        return file.decl.get();
    }
    // Hands out the declaration as it stands, without the second parse that FindType does, so a
    // test sees whether the code under test has looked it up since it was invalidated. An
    // undefined name throws from at().
    hxDeclAF* Figure(const std::string& name) { return files.at(name).decl.get(); }
    // An unknown figure answers null even when a default is asked for; the tests of the figure
    // "missing" depend on that.
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        if (type != DECL_AF) return fallback->FindType(type, name, makeDefault, noCaching);
        auto found = files.find(name);
        if (found == files.end()) return nullptr;
        File& file = found->second;
        // The same object is emptied and filled again, so pointers to it stay good. The text is
        // the one given to Define, which an edit parsed straight into the declaration does not
        // touch; that is how edits get lost here. Clearing the flag keeps later look-ups from
        // parsing again.
        if (file.base->invalid) {
            file.decl->FreeData();
            file.decl->Parse(file.text.c_str(), int(file.text.size()), false);
            file.base->invalid = false;
        }
        return file.decl.get();
    }
    // Other kinds count as none instead of being asked of the manager behind, so a walk by index
    // sees just the figures defined here.
    int GetNumDecls(int type) override { return type == DECL_AF ? int(order.size()) : 0; }
    // Goes by definition order and does not parse an invalidated declaration again. An index
    // outside the list answers null.
    hxDecl* DeclByIndex(int type, int index, bool) override {
        return type == DECL_AF && index >= 0 && index < int(order.size()) ? files.at(order[size_t(index)]).decl.get()
                                                                          : nullptr;
    }
    const hxDeclSkin* FindSkin(const char* name, bool makeDefault) override {
        return fallback->FindSkin(name, makeDefault);
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        Base(std::string declName, int declIndex) : name(std::move(declName)), index(declIndex) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_AF; }
        int Index() const override { return index; }
        hxDeclState GetState() const override { return DECL_STATE_PARSED; }
        // Leaves a mark and nothing else; the data stays as it is until FindType next meets the
        // name.
        void Invalidate() override { invalid = true; }
        bool invalid = false;

    private:
        std::string name;
        int index;
    };
    // Members are destroyed last to first, so the declaration goes before the base it points to.
    struct File {
        std::string text;
        std::unique_ptr<Base> base;
        std::unique_ptr<hxDeclAF> decl;
    };
    hxDeclManager* fallback;
    std::map<std::string, File> files;
    // The map sorts by name, which would put "bare" first although its index is 2, so the
    // definition order needs a list of its own.
    std::vector<std::string> order;
};

// The figure skeleton's mesh; its posed copies record the joints they were posed with.
class PosedFigure final : public hxNullRenderModel {
public:
    PosedFigure() {
        const auto& joints = FigureJoints();
        // Sized before the loop because the parent pointers aim into this list; growing it
        // afterwards would move the joints and leave those pointers dangling.
        list.resize(joints.size());
        for (size_t i = 0; i < joints.size(); i++) {
            list[i].name = joints[i].name.c_str();
            list[i].parent = joints[i].parent >= 0 ? &list[size_t(joints[i].parent)] : nullptr;
            hxJointQuat q{};
            q.rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
            // Joint origins are given in the model's space, while the default pose wants them
            // relative to the parent. With unturned joints a subtraction is enough: the head,
            // twelve units above the chest, gets (0, 0, 12). A root has no parent and keeps its
            // origin.
            q.translation = joints[i].parent >= 0 ? joints[i].origin - joints[size_t(joints[i].parent)].origin
                                                  : joints[i].origin;
            pose.push_back(q);
        }
    }
    int JointCount() const override { return int(list.size()); }
    const hxMD5Joint* JointList() const override { return list.data(); }
    const hxJointQuat* DefaultPose() const override { return pose.data(); }
    // Letter case is ignored, and -1 means no such joint.
    int FindJoint(const char* name) const override {
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].name.CompareNoCase(name) == 0) return int(i);
        }
        return -1;
    }
    const char* JointNameAt(int joint) const override { return list[size_t(joint)].name.Text(); }
    const char* Name() const override { return "models/posed.md5mesh"; }
    // The joints are copied, so the record outlives the entity parameters. It lands on the model
    // that was asked, not on the returned copy, whose own record starts empty. The caller owns
    // that copy; the tests put it in a unique_ptr.
    hxRenderModel* InstantiateDynamicModel(const hxRenderEntityParms* ent, const hxViewDef*, hxRenderModel*,
                                           int) override {
        poses.emplace_back(ent->joints, ent->joints + ent->numJoints);
        return new PosedFigure;
    }
    std::vector<hxMD5Joint> list;
    std::vector<hxJointQuat> pose;
    // One entry for each posed copy, oldest first, so back() is the latest.
    std::vector<std::vector<hxJointMat>> poses;
};

// Whatever name is looked up, the same mesh answers, so the poses gather in one place where the
// test can read them.
class PosedFigureModels final : public hxNullRenderModelManager {
public:
    hxRenderModel* LookupModel(const char*) override { return &mesh; }
    hxRenderModel* LookupModelNoDefault(const char*) override { return &mesh; }
    PosedFigure mesh;
};

// Cuts the text where the head's body begins, which leaves two of the three bodies. Were that text
// not found, substr would return everything and the count of two in the reload test would fail.
std::string TwoBodies() {
    const std::string all = FigureBodies();
    return all.substr(0, all.find("\tbody \"head\""));
}

// The settings name no model, so spawning this figure has to fall back on the declaration's own
// name.
std::string BareFigure() {
    return "articulatedFigure bare {\n\tsettings {\n\t\tcontents corpse\n\t\tclipMask solid, corpse\n\t}\n" +
           FigureBodies() + FigureConstraints() + "}\n";
}

class GameEditAFTest : public EditPlayerFixture {
protected:
    void SetUp() override {
        EditPlayerFixture::SetUp();
        // Spawning a test figure is refused without this, as the first test shows by switching it
        // off.
        developer.SetInteger(1);
        animationLib.FreeAll();
        // The clip has to be in the file system before the skeleton's definitions name it.
        TestFileSystem().Put("anim/fig_pose.md5anim", FigureClip(1, 0.0f).Text());
        skeleton = std::make_unique<hxTestSkeleton>(FigureJoints(), "fig", "anim af_pose anim/fig_pose.md5anim\n");
        skeleton->Add("bare", FigureJoints(), "anim af_pose anim/fig_pose.md5anim\n");
        // No "af_pose" here: the mesh test uses this model to see a posing refused.
        skeleton->Add("nopose", FigureJoints(), "");
        // A definition over the recording mesh, for the posed views.
        hxRenderModelManager* savedModels = renderModelManager;
        // The mesh is looked up while the definition is made, so the recording manager stands in
        // for that one line and the usual one returns straight after.
        renderModelManager = &posedModels;
        skeleton->decls.DefineModel("posed", "{\n\tmesh models/posed.md5mesh\n\tanim af_pose anim/fig_pose.md5anim\n}");
        renderModelManager = savedModels;
        // Built before it is installed. Taking declManager after the switch below would make the
        // manager its own fallback, and a look-up of another kind would call itself without end.
        files = std::make_unique<FigureFiles>(declManager);
        files->Define("fig", FigureText(FigureBodies(), FigureConstraints()));
        files->Define("other", FigureText(FigureBodies(), FigureConstraints()));
        files->Define("bare", BareFigure());
        declManager = files.get();
        edit = GameEditLocal();
        TestCommon().Clear();
    }
    void TearDown() override {
        // The figures go while their model is still there.
        std::vector<hxEntity*> figures;
        // Collected first and deleted afterwards, because deleting an entity while walking the
        // list would take away the node that leads to the next one. The player is left to the base
        // fixture.
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (e->IsType(hxAFEntity_Base::Type) && e != player) figures.push_back(e);
        }
        for (hxEntity* e : figures) delete e;
        // The skeleton's manager goes back in before the figure files are freed, so declManager
        // does not point at a destroyed object.
        declManager = &skeleton->decls;
        files.reset();
        skeleton.reset();
        animationLib.FreeAll();
        developer.SetInteger(0);
        EditPlayerFixture::TearDown();
    }
    // The newest generic figure in the spawned list.
    hxAFEntity_Generic* LastFigure() {
        // Walks the list to its end and keeps the last match, which relies on new entities being
        // added at the tail.
        hxAFEntity_Generic* last = nullptr;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
            if (e->IsType(hxAFEntity_Generic::Type)) last = static_cast<hxAFEntity_Generic*>(e);
        }
        return last;
    }
    // The interface answers just yes or no, so the entity is fetched from the list. A refusal
    // gives null rather than an older figure, which would otherwise pass for the new one.
    hxAFEntity_Generic* Spawned(const char* afName) {
        return edit->ArticulatedFigureSpawnEntity(afName) ? LastFigure() : nullptr;
    }

    std::unique_ptr<hxTestSkeleton> skeleton;
    std::unique_ptr<FigureFiles> files;
    // The "posed" definition was made over this mesh. TearDown drops the skeleton explicitly, so
    // the definition goes while the mesh still exists.
    PosedFigureModels posedModels;
    hxGameEdit* edit = nullptr;
};

// Runs two yaws, since one could pass with the axes mixed up. At yaw 90 the point 80 ahead is (0,
// 80) and the figure looks back along 90 + 180 = 270; the 1 in z lifts it just off the player's
// feet.
TEST_F(GameEditAFTest, TheTestFigureStandsEightyAheadFacingThePlayer) {
    struct Case {
        float yaw;
        hxVec3 ahead;
        const char* angle;
    };
    for (const Case& c : {Case{0.0f, hxVec3(80, 0, 1), "180.000000"}, Case{90.0f, hxVec3(0, 80, 1), "270.000000"}}) {
        player->viewAngles = hxAngles(0.0f, c.yaw, 0.0f);
        const hxVec3 feet = player->physics->OriginOf(0);
        hxAFEntity_Generic* figure = Spawned("fig");
        ASSERT_NE(figure, nullptr) << c.yaw;
        const hxDict& args = figure->spawnArgs;
        EXPECT_STREQ(args.GetString("angle"), c.angle);
        hxVec3 origin;
        ASSERT_TRUE(args.GetVector("origin", "", origin));
        EXPECT_TRUE(Near(origin, feet + c.ahead, 0.01f)) << origin.ToString(2);
        EXPECT_STREQ(args.GetString("spawnclass"), "hxAFEntity_Generic");
        EXPECT_STREQ(args.GetString("model"), "fig");
        EXPECT_STREQ(args.GetString("articulatedFigure"), "fig");
        EXPECT_STREQ(args.GetString("nodrop"), "1");
        EXPECT_FALSE(args.FindKey("skin") != nullptr) << "the declaration names no skin";
        EXPECT_TRUE(figure->keepRunningPhysics);
        EXPECT_TRUE(figure->HasFlag(EF_FORCE_VISUAL_UPDATE));
        EXPECT_NE(figure->thinkFlags & TH_THINK, 0u);
        // On the second pass this also shows that the new figure takes the selection over from the
        // first.
        EXPECT_EQ(player->entityDragger.Selected(), figure);
        EXPECT_EQ(figure->GetAF()->GetPhysics()->BodyCount(), 3);
    }

    // A declaration without a model names the figure's own model.
    hxAFEntity_Generic* bare = Spawned("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->spawnArgs.GetString("model"), "bare");

    EXPECT_FALSE(edit->ArticulatedFigureSpawnEntity("missing"));
    // Both settings are shared by the whole game, so each refusal is followed by setting the value
    // back; the checks after it and TearDown count on a working local player.
    developer.SetInteger(0);
    EXPECT_FALSE(edit->ArticulatedFigureSpawnEntity("fig")) << "cheats are not allowed";
    developer.SetInteger(1);
    gameLocal.localClientNum = -1;
    EXPECT_FALSE(edit->ArticulatedFigureSpawnEntity("fig")) << "no local player";
    gameLocal.localClientNum = 0;
}

// Three bodies against two tell the reloaded figure from the untouched one. The edits go straight
// into the declarations, as a tool would make them, while the texts kept in FigureFiles still
// describe three bodies.
TEST_F(GameEditAFTest, EditedFiguresReloadAndUndoneEditsComeBack) {
    hxAFEntity_Generic* edited = Spawned("fig");
    hxAFEntity_Generic* untouched = Spawned("other");
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(untouched, nullptr);

    // The tool edits "fig" down to two bodies; the update names the file in other letters.
    hxDeclAF* fig = files->Figure("fig");
    // No constraints are passed, so none can name the body that was cut.
    const std::string twoBodies = FigureText(TwoBodies(), "");
    fig->FreeData();
    fig->Parse(twoBodies.c_str(), int(twoBodies.size()), false);
    // This mark is what the undo goes by; "other" is edited below without it.
    fig->modified = true;
    edit->ArticulatedFigureUpdateEntities("FIG.af");
    EXPECT_EQ(edited->GetAFPhysics()->BodyCount(), 2);
    EXPECT_TRUE(edited->GetAFPhysics()->IsResting());
    EXPECT_EQ(untouched->GetAFPhysics()->BodyCount(), 3);

    // "other" is changed in memory but not marked: the undo leaves it and its entity alone.
    hxDeclAF* other = files->Figure("other");
    other->FreeData();
    other->Parse(twoBodies.c_str(), int(twoBodies.size()), false);
    // Undoing invalidates the marked declaration, looks it up again and reloads the entities built
    // on it. "other" keeps two bodies in its declaration while its entity still has three, so a
    // reload of it would show in either number.
    edit->ArticulatedFigureUndoChanges();
    EXPECT_EQ(files->Figure("fig")->bodies.Num(), 3) << "the file's text replaced the edits";
    EXPECT_EQ(edited->GetAFPhysics()->BodyCount(), 3);
    EXPECT_EQ(other->bodies.Num(), 2);
    EXPECT_EQ(untouched->GetAFPhysics()->BodyCount(), 3);
}

TEST_F(GameEditAFTest, TheMeshIsPosedFromThePoseAnimAndTheBodyKeys) {
    PosedFigure& mesh = posedModels.mesh;
    // Deliberately wrong starting values: if the call left an output untouched, the checks below
    // would see it.
    hxVec3 meshOrigin(9, 9, 9);
    hxMat3 meshAxis = hxMat3::ZERO;
    bool poseIsSet = true;

    hxDict args;
    args.Set("model", "posed");
    args.Set("articulatedFigure", "fig");
    std::unique_ptr<hxRenderModel> plain(edit->ArticulatedFigureCreateMesh(&args, meshOrigin, meshAxis, poseIsSet));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(poseIsSet);
    EXPECT_EQ(meshOrigin, hxVec3(0, 0, 0));
    EXPECT_TRUE(Near(meshAxis, hxMat3::IDENTITY, 0.0f));
    ASSERT_EQ(mesh.poses.size(), 1u);
    // Without "body " keys the pose is that of the one-frame clip, which puts the joints at their
    // own origins.
    for (int j = 0; j < FIGURE_JOINTS; j++) {
        EXPECT_TRUE(Near(mesh.poses[0][size_t(j)].GetTranslation(), FigureJoints()[size_t(j)].origin, 1e-4f)) << j;
    }

    // The origin body's key moves the whole mesh; another body's key only turns its joint.
    args.Set("body pelvis", "10 0 40 0 90 0");
    // The position is absurd on purpose. It must be ignored, and the check on the chest's place
    // would miss by hundreds of units if it were used.
    args.Set("body chest", "500 500 500 90 0 0");
    std::unique_ptr<hxRenderModel> posed(edit->ArticulatedFigureCreateMesh(&args, meshOrigin, meshAxis, poseIsSet));
    ASSERT_NE(posed, nullptr);
    EXPECT_TRUE(poseIsSet);
    const hxMat3 yaw90 = hxAngles(0, 90, 0).ToMat3();
    EXPECT_TRUE(Near(meshAxis, yaw90, 1e-5f));
    // The pelvis key asks for (10, 0, 40). Taking off the pelvis's own height of 40, which a yaw
    // does not change, leaves (10, 0, 0) for the mesh.
    EXPECT_TRUE(Near(meshOrigin, hxVec3(10, 0, 0), 1e-4f)) << meshOrigin.ToString(3);
    const std::vector<hxJointMat>& pose = mesh.poses.back();
    // The chest keeps its place and turns by the key's pitch seen from the turned mesh.
    EXPECT_TRUE(Near(pose[2].GetTranslation(), hxVec3(0, 0, 56), 1e-4f));
    // The key's angles are in the world, the joint matrix in the mesh's space. Multiplying by the
    // transpose, which is the inverse of a rotation, takes the mesh's own yaw back out.
    const hxMat3 chestAxis = hxAngles(90, 0, 0).ToMat3() * yaw90.Transpose();
    for (int r = 0; r < 3; r++) {
        // The indices are swapped because the joint matrix holds as columns what hxMat3 holds as
        // rows.
        for (int c = 0; c < 3; c++) EXPECT_NEAR(pose[2](c, r), chestAxis[r][c], 1e-5f) << r << c;
    }
    // The head rides on the turned chest.
    const hxVec3 head = hxVec3(0, 0, 12) * chestAxis + hxVec3(0, 0, 56);
    EXPECT_TRUE(Near(pose[3].GetTranslation(), head, 1e-4f)) << pose[3].GetTranslation().ToString(3);
    // The pelvis's turn has gone into the mesh axis, so within the mesh the leg stays where it
    // was.
    EXPECT_TRUE(Near(pose[4].GetTranslation(), FigureJoints()[4].origin, 1e-4f)) << "the leg is on no body of its own";

    // Missing pieces give no mesh and leave the outputs cleared.
    for (const auto& [model, figure] : {std::pair{"nopose", "fig"}, std::pair{"nothing", "fig"},
                                        std::pair{"posed", "missing"}}) {
        // In turn: a model without "af_pose", a name with no model definition, and a figure nobody
        // declared. The pelvis key is given so that a call which read the keys before failing
        // would leave a nonzero origin. On the first pass the outputs still hold the good mesh's
        // values, so clearing them is visible.
        hxDict bad;
        bad.Set("model", model);
        bad.Set("articulatedFigure", figure);
        bad.Set("body pelvis", "10 0 40 0 90 0");
        EXPECT_EQ(edit->ArticulatedFigureCreateMesh(&bad, meshOrigin, meshAxis, poseIsSet), nullptr) << model;
        EXPECT_FALSE(poseIsSet);
        EXPECT_EQ(meshOrigin, hxVec3(0, 0, 0));
    }
}

}  // namespace
