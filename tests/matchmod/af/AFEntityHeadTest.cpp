// Attachments and the map figure with a head: which body joint a copy key follows and how, the
// head's script anims, hits on the head reaching the body at the head's joint, a head definition
// that is no attachment, the frozen "dead" head, the sound offset, the saved attachment and the
// damage rule of "noPlayerImpactFX" it shares with the figure.
#include "tests/matchmod/af/AFFixture.h"

#include "framework/files/File.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/player/Player.h"
#include "matchmod/script/Event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The three child joints hang straight off the root at the model origin, so each offset is also
// the joint's place in the model. Tests count on the heights: the jaw at 2 is the sound offset
// checked further down. There is no "nose" here, which is what makes one copy key fail. The list
// is built once and handed out by reference.
const std::vector<hxTestSkeleton::Joint>& HeadJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = {
        {"origin", -1, {0, 0, 0}}, {"jaw", 0, {0, 0, 2}}, {"head", 0, {0, 0, 4}}, {"chest", 0, {0, 0, 1}}};
    return joints;
}

// Writes a clip from the same joint list the head models use, so that clip and model agree joint
// for joint. The three frames are empty and each joint carries only its base position, so the head
// keeps one pose however long the clip plays.
ClipText HeadClip() {
    ClipText c;
    for (const auto& j : HeadJoints()) {
        const hxVec3 t = j.origin;
        c.joints.push_back(ClipJointText{j.name, j.parent, 0, 0, {t.x, t.y, t.z}, {0, 0, 0}});
    }
    c.frames = {{}, {}, {}};
    return c;
}

// A body that keeps the damage it is handed.
class DamageRecorder : public hxAFEntity_WithAttachedHead {
public:
    // Only records the hit and doesn't call the base class, so a test sees exactly what the head
    // passed on and the figure takes no damage from it.
    void ReceiveDamage(hxEntity*, hxEntity*, const hxVec3&, const char* damageDefName, float, int location) override {
        damage = damageDefName;
        damageLocation = location;
    }
    std::string damage;
    // Starts at a number that is neither a joint index nor the -1 an attachment reports for no
    // joint, so a hit that never arrived can't look like one that did.
    int damageLocation = -100;
};

// A head that keeps the wounds projected onto it.
class WoundedHead : public hxAFAttachment {
    // The class needs its own type information, since the test has it spawned through the
    // "spawnclass" key and then checks IsType before casting to it.
    HX_CLASS_PROTOTYPE(WoundedHead)

public:
    // Packs size, material and height into one string so that a single comparison covers all
    // three. Size and z are cut to whole numbers: size 20 at z 3 reads "20 gash at 3".
    void ProjectDecalOnModel(const hxVec3& point, const hxVec3&, float size, const char* material) override {
        wounds.push_back(std::to_string(int(size)) + " " + material + " at " + std::to_string(int(point.z)));
    }
    std::vector<std::string> wounds;
};
HX_CLASS_DECLARATION(hxAFAttachment, WoundedHead)

class AFEntityHeadTest : public AFFixture {
protected:
    void SetUp() override {
        AFFixture::SetUp();
        TestFileSystem().Put("anim/head_still.md5anim", HeadClip().Text());
        // "idle" and "dead" share a clip but are two entries in the model's anim list, so a test
        // can still tell by index which of them is playing.
        skeleton->Add("head_fig", HeadJoints(), "anim idle anim/head_still.md5anim\nanim dead anim/head_still.md5anim\n");
        skeleton->Add("head_plain", HeadJoints(), "");
        // Each copy_joint key names a joint of the head. How it is copied, and from which body
        // joint, is left to keys on the body. The fourth names a joint that doesn't exist and must
        // drop out without disturbing the three before it.
        decls.DefineEntity("head_fig", {{"spawnclass", "hxAFAttachment"}, {"model", "head_fig"},
                                        {"copy_joint", "head"}, {"copy_joint2", "jaw"}, {"copy_joint3", "chest"},
                                        {"copy_joint4", "nose"}});
        decls.DefineEntity("head_plain", {{"spawnclass", "hxAFAttachment"}, {"model", "head_plain"}});
        decls.DefineEntity("head_statue", {{"spawnclass", "hxStaticEntity"}});
        decls.DefineEntity("damage_bullet", {{"damage", "5"}});
        gameLocal.gameTime = 1000;
    }
    // Spawns a figure with working defaults already in the spawn args. The caller's pairs win over
    // them, which is how a test can replace "joint_head" with a bad name. A failed spawn returns
    // null and leaves the fixture's figure as it was, so after several calls Joint() reads the
    // last one that succeeded.
    template <typename T = hxAFEntity_WithAttachedHead>
    T* Headed(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        for (const char* key : {"model", "articulatedFigure"}) gameLocal.spawnArgs.Set(key, "fig");
        gameLocal.spawnArgs.Set("joint_head", "head");
        gameLocal.spawnArgs.Set("nodrop", "1");
        T* spawned = Spawn<T>(pairs);
        // Joint() reads the body's joints.
        if (spawned != nullptr) figure = spawned;
        return spawned;
    }
};

// A body key made of a mode word and the head joint's name picks both mode and source.
// "copy_joint_world head" gives mode 4 from the chest, "copy_joint jaw" gives mode 2 from the
// pelvis. The head's "chest" has no such key on the body, so it falls back to mode 2 and the body
// joint of the same name.
TEST_F(AFEntityHeadTest, CopyKeysFollowTheBodyJointInTheModeTheBodyKeysChoose) {
    hxAFEntity_WithAttachedHead* e =
        Headed({{"name", "statue"}, {"def_head", "head_fig"}, {"copy_joint_world head", "chest"},
                {"copy_joint jaw", "pelvis"}, {"bleed", "3"}});
    ASSERT_NE(e, nullptr);
    hxAFAttachment* head = e->Head();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->NameText(), "statue_head");
    EXPECT_EQ(head->OwnerBody(), e);
    EXPECT_EQ(head->AttachJoint(), Joint("head"));
    // The body's "bleed" of 3 arrives as "1": the head is given a yes or no, not the number.
    EXPECT_STREQ(head->spawnArgs.GetString("bleed"), "1");
    EXPECT_TRUE(head->AcceptsDamage());
    struct Want {
        int mode;
        const char* bodyJoint;
        const char* headJoint;
    };
    // "nose" is on neither model: it warns and is skipped.
    const Want wants[] = {{4, "chest", "head"}, {2, "pelvis", "jaw"}, {2, "chest", "chest"}};
    // Has to hold before the loop indexes the list. The entries keep the order of the head's
    // copy_joint keys.
    ASSERT_EQ(head->CopyJoints().Num(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(head->CopyJoints()[i].mode, wants[i].mode);
        EXPECT_EQ(head->CopyJoints()[i].bodyJoint, Joint(wants[i].bodyJoint));
        EXPECT_EQ(head->CopyJoints()[i].attachmentJoint, head->AnimatorOf()->FindJoint(wants[i].headJoint));
    }
    EXPECT_TRUE(Warned("Unknown copy_joint 'nose' on entity statue_head"));

    // The modifiers the copy sets: the world chest brought into the head's frame.
    head->CopyJointsFromBody();
    hxVec3 chest;
    hxMat3 chestAxis;
    ASSERT_TRUE(e->JointWorldTransform(Joint("chest"), gameLocal.gameTime, chest, chestAxis));
    const hxJointModifier* mod = head->AnimatorOf()->FindJointModifier(head->AnimatorOf()->FindJoint("head"));
    ASSERT_NE(mod, nullptr);
    const hxVec3 o = head->physics->OriginOf(0);
    const hxMat3 a = head->physics->AxisOf(0);
    const hxVec3 d = chest - o;
    // The dot products with the rows of the head's axis turn the world distance into the head's
    // own coordinates. With an unturned head and the chest 2 below its origin, the offset would be
    // (0, 0, -2).
    EXPECT_TRUE(Near(mod->offset, hxVec3(d * a[0], d * a[1], d * a[2]), 1e-4f));
}

TEST_F(AFEntityHeadTest, AMissingAnimWarnsClearsAndReturnsZero) {
    hxAFEntity_WithAttachedHead* e = Headed({{"name", "statue"}, {"def_head", "head_fig"}});
    ASSERT_NE(e, nullptr);
    hxAFAttachment* head = e->Head();
    ASSERT_NE(head, nullptr);
    EXPECT_NE(head->IdleAnim(), 0);
    // Drops whatever the spawn logged, so the warning found below can only come from the script
    // call.
    TestCommon().Clear();
    ASSERT_TRUE(head->ProcessEvent(&EV_PlayAnim, 0, "wave"));
    EXPECT_EQ(ReturnedFloat(), 0.0f);
    EXPECT_TRUE(Warned("missing 'wave' animation on 'statue_head' (head_fig)"));
    // A known anim on the same channel must still start after the failed one. Its return is above
    // zero, so zero is free to mean that nothing was played.
    ASSERT_TRUE(head->ProcessEvent(&EV_PlayAnim, 0, "idle"));
    EXPECT_GT(ReturnedFloat(), 0.0f);
}

TEST_F(AFEntityHeadTest, AHitOnTheHeadIsTheBodysAtTheHeadJoint) {
    auto* e = Headed<DamageRecorder>({{"name", "statue"}, {"def_head", "head_fig"}});
    ASSERT_NE(e, nullptr);
    hxAFAttachment* head = e->Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->DamageForwardTarget(), e);
    // The location handed in is 0, yet the body must receive the index of its head joint: the
    // attachment replaces the location and doesn't pass it through.
    head->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, 0);
    EXPECT_EQ(e->damage, "damage_bullet");
    EXPECT_EQ(e->damageLocation, Joint("head"));
    // The push goes to the body holding the head joint.
    const int headBody = e->GetAF()->FindBodyByName("head");
    // The 0 is the id on the head entity and must not be read as body 0 of the figure. That is why
    // the test looks at two velocities: the body holding the head joint has to move along x and
    // body 0 has to stay still.
    head->ApplyImpulseAt(Thing({{"name", "shooter"}}), 0, e->GetAFPhysics()->OriginOf(headBody),
                         hxVec3(10000, 0, 0));
    EXPECT_GT(e->GetAFPhysics()->LinearVelocityOf(headBody).x, 0.0f);
    EXPECT_EQ(e->GetAFPhysics()->LinearVelocityOf(0).x, 0.0f);
    // Once the body is gone the head keeps its damage to itself.
    head->ClearBody();
    EXPECT_TRUE(head->IsConcealed());
    EXPECT_EQ(head->DamageForwardTarget(), head);
    // Emptied so that the second hit, if it were still passed on, would show up as a new name.
    e->damage.clear();
    head->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_bullet", 1.0f, 0);
    EXPECT_TRUE(e->damage.empty());
}

// A wound on a figure reaches the head it carries, at the same point and size.
TEST_F(AFEntityHeadTest, AWoundOnTheFigureIsProjectedOntoItsHeadToo) {
    decls.DefineEntity("head_wounded", {{"spawnclass", "WoundedHead"}, {"model", "head_plain"}});
    decls.DefineEntity("damage_bleeding", {{"damage", "5"}, {"bleed", "1"}});
    g_decals.SetBool(true);
    auto* e = Headed({{"name", "statue"}, {"def_head", "head_wounded"}, {"bleed", "1"}, {"mtr_wound", "gash"}});
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->Head(), nullptr);
    // Guards the cast below, which would be undefined on a head of another class.
    ASSERT_TRUE(e->Head()->IsType(WoundedHead::Type));
    auto* head = static_cast<WoundedHead*>(e->Head());
    hxTrace hit{};
    hit.fraction = 0.5f;
    hit.endPosition = hxVec3(0, 0, 3);
    e->ShowDamageEffect(hit, hxVec3(1, 0, 0), "damage_bleeding", nullptr);
    EXPECT_EQ(head->wounds, (std::vector<std::string>{"20 gash at 3"}));
}

// Covers three outcomes: no "def_head" gives a working figure without a head, a head of the wrong
// class gives a warning and a figure without a head, and a bad "joint_head" fails the spawn
// altogether.
TEST_F(AFEntityHeadTest, HeadlessFiguresAndHeadsThatAreNoAttachment) {
    hxAFEntity_WithAttachedHead* plain = Headed({{"name", "plain"}});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Head(), nullptr);
    EXPECT_TRUE(plain->GetAF()->IsActive());

    // Counted before the spawn because removal is only posted as an event: the figure and the
    // rejected statue are both still in the list afterwards, hence the 2.
    const int before = gameLocal.spawnedEntities.Num();
    hxAFEntity_WithAttachedHead* stone = Headed({{"name", "stone"}, {"def_head", "head_statue"}});
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->Head(), nullptr);
    EXPECT_TRUE(Warned("head definition 'head_statue' on 'stone' is not an attachment"));
    // The statue head spawned and is on its way out.
    EXPECT_EQ(gameLocal.spawnedEntities.Num(), before + 2);
    // The loop by itself would pass with no statue in the list. Together with the count above it
    // shows that the statue exists and is waiting for its removal.
    for (hxEntity* ent = gameLocal.spawnedEntities.First(); ent != nullptr; ent = ent->spawnNode.NextOwner()) {
        if (ent->IsType(hxStaticEntity::Type) && ent != stone) {
            EXPECT_TRUE(hxEvent::EventIsPosted(ent, &EV_Remove));
        }
    }

    TestCommon().Clear();
    EXPECT_EQ(Headed({{"name", "broken"}, {"def_head", "head_fig"}, {"joint_head", "neck"}}), nullptr);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("Joint 'neck' not found for 'joint_head' on 'broken'"), std::string::npos);
}

TEST_F(AFEntityHeadTest, TheHeadFreezesOnDeadAndGoesWithTheFigure) {
    hxAFEntity_WithAttachedHead* e = Headed({{"name", "statue"}, {"def_head", "head_fig"}});
    ASSERT_NE(e, nullptr);
    hxAFAttachment* head = e->Head();
    ASSERT_NE(head, nullptr);
    const hxAnimBlend* blend = head->AnimatorOf()->CurrentAnim(0);
    ASSERT_NE(blend, nullptr);
    // The model has an idle anim too, so this shows that "dead" is the one left on channel 0 after
    // the spawn.
    EXPECT_EQ(blend->AnimIndex(), head->AnimatorOf()->FindAnim("dead"));

    e->Conceal();
    EXPECT_TRUE(head->IsConcealed());
    e->Reveal();
    EXPECT_FALSE(head->IsConcealed());

    // Taken before the figure is deleted. The raw head pointer may be used afterwards only because
    // the handle still resolves to it: the head outlives the figure, cut loose and concealed,
    // until its posted removal runs.
    const hxEntityHandle headHandle(head);
    delete e;
    ASSERT_EQ(headHandle.GetEntity(), head);
    EXPECT_EQ(head->OwnerBody(), nullptr);
    EXPECT_EQ(head->AttachJoint(), -1);
    EXPECT_TRUE(head->IsConcealed());
    EXPECT_TRUE(hxEvent::EventIsPosted(head, &EV_Remove));
}

TEST_F(AFEntityHeadTest, TheSoundSitsOnTheSoundBoneOrAtTheOrigin) {
    struct Case {
        const char* bone;
        hxVec3 offset;
    };
    const Case cases[] = {{"", hxVec3(0, 0, 0)}, {"jaw", hxVec3(0, 0, 2)}, {"beak", hxVec3(0, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        TestCommon().Clear();
        hxAFAttachment* a = Spawn<hxAFAttachment>({{"name", "part"}, {"model", "head_plain"}, {"sound_bone", c.bone}});
        ASSERT_NE(a, nullptr);
        // Starts away from zero so that a result at the origin proves the call wrote it. The call
        // returns true even for an unknown bone, which falls back to the origin.
        hxVec3 origin(9, 9, 9);
        hxMat3 axis;
        EXPECT_TRUE(a->SoundOffsetTransform(origin, axis));
        EXPECT_TRUE(Near(origin, c.offset, 1e-4f));
        // Compares two truths, so the warning must appear for "beak" and must be absent for the
        // empty name and for "jaw".
        EXPECT_EQ(Warned("cannot find joint 'beak' for sound playback"), std::string(c.bone) == "beak");
        delete a;
    }
}

TEST_F(AFEntityHeadTest, TheAttachmentRestoresItsLinksAndRefusesACountPastTheEnd) {
    hxAFEntity_WithAttachedHead* e = Headed({{"name", "statue"}, {"def_head", "head_fig"}});
    ASSERT_NE(e, nullptr);
    hxAFAttachment* head = e->Head();
    ASSERT_NE(head, nullptr);
    hxFile_Memory file;
    {
        hxSaveGame save(&file);
        // Only the head is put in the object list, yet the restored copy must find the same body
        // as its owner. The qualified Save writes the attachment's own level and leaves out those
        // of other classes.
        save.AddObject(head);
        head->hxAFAttachment::Save(&save);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    const std::vector<uint8_t> bytes(data, data + file.Length());

    // Feeds a record to one attachment in the same order as the save: object list first, then the
    // attachment's level. The result says whether the reader stayed free of failure, so one helper
    // serves the good and the damaged record.
    auto restoreInto = [](hxAFAttachment* into, const std::vector<uint8_t>& record) {
        hxFile_Memory in("save");
        in.SetData(reinterpret_cast<const char*>(record.data()), static_cast<int>(record.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(into);
        into->hxAFAttachment::Restore(&restore);
        return !restore.Failed();
    };
    hxAFAttachment* copy = Spawn<hxAFAttachment>({{"name", "copy"}, {"model", "head_fig"}});
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(restoreInto(copy, bytes));
    EXPECT_EQ(copy->OwnerBody(), e);
    EXPECT_EQ(copy->AttachJoint(), head->AttachJoint());
    ASSERT_EQ(copy->CopyJoints().Num(), head->CopyJoints().Num());
    EXPECT_EQ(copy->CopyJoints()[0].bodyJoint, head->CopyJoints()[0].bodyJoint);

    // The copy-joint count sits after five ints; a count past what remains is refused.
    std::vector<uint8_t> bad = bytes;
    const int32_t huge = 1 << 28;
    // Five ints of four bytes put the count at byte 20. Only these four bytes differ from the
    // record that has just restored well, so a refusal can be due to nothing but the count of
    // 268435456.
    std::memcpy(bad.data() + 5 * 4, &huge, 4);
    hxAFAttachment* other = Spawn<hxAFAttachment>({{"name", "other"}, {"model", "head_fig"}});
    ASSERT_NE(other, nullptr);
    // With an editor tool up the error returns, and the restore stops at the count.
    TestCommon().editorActive = true;
    EXPECT_FALSE(restoreInto(other, bad));
    EXPECT_EQ(other->CopyJoints().Num(), 0);
}

}  // namespace

// Damage is refused only if it comes from a player and the entity carries the flag. With a master,
// the master must carry it as well: own "1" under master "0" still lets the player through, while
// "1" under "1" does not.
TEST_F(AFEntityHeadTest, NoPlayerImpactFXRefusesAPlayersDamageWhereTheRuleDecides) {
    hxPlayer* player = Spawn<hxPlayer>({{"name", "shooter"}});
    ASSERT_NE(player, nullptr);
    hxEntity* thing = Thing({{"name", "thing"}});
    struct Case {
        const char* own;      // the entity's "noPlayerImpactFX"
        const char* master;   // a figure master's, null for none
        int attacker;         // 0 the player, 1 another entity, 2 none
        bool allowed;
    };
    const Case cases[] = {
        {"1", nullptr, 0, false}, {"1", nullptr, 1, true}, {"1", nullptr, 2, true}, {"0", nullptr, 0, true},
        {"0", "1", 0, true},      {"1", "0", 0, true},     {"1", "1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " master " << (c.master ? c.master : "-") << " attacker " << c.attacker);
        hxAFEntity_Base* master = nullptr;
        if (c.master != nullptr) master = Spawn<hxAFEntity_Base>({{"name", "master"}, {"noPlayerImpactFX", c.master}});
        // The figure and the attachment get the same flag and the same master, so any difference
        // in their answers would mean that the two classes no longer share one rule.
        hxAFEntity_Base* body = Spawn<hxAFEntity_Base>({{"name", "body"}, {"noPlayerImpactFX", c.own}});
        hxAFAttachment* part = Spawn<hxAFAttachment>({{"name", "part"}, {"model", "head_plain"}, {"noPlayerImpactFX", c.own}});
        ASSERT_NE(body, nullptr);
        ASSERT_NE(part, nullptr);
        if (master != nullptr) {
            body->AttachTo(master, false);
            part->AttachTo(master, false);
        }
        const hxEntity* attacker = c.attacker == 0 ? player : c.attacker == 1 ? thing : nullptr;
        EXPECT_EQ(body->DamageAllowedBetween(attacker, body), c.allowed);
        EXPECT_EQ(part->DamageAllowedBetween(attacker, part), c.allowed);
        // What is attached goes before its master. Where a case has no master the last delete gets
        // null, which does nothing.
        delete part;
        delete body;
        delete master;
    }
}
