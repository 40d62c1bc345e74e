// The clip world's traces against a brute force that asks the collision model manager about the
// world and every linked model, over 500 boxes and cylinders; and the trace rules one by one.
#include "baselib/math/Angles.h"
#include "baselib/math/Rotation.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/TestDeclManager.h"

#include <functional>
#include <random>
#include <set>
#include <utility>

namespace {

constexpr int MODELS = 500;
constexpr int QUERIES = 10000;

class ClipTraceTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // A room 1024 wide and 512 high inside 16-unit walls, with a pillar.
        LoadWorld({{hxVec3(-528, -528, -16), hxVec3(528, 528, 0)},
                   {hxVec3(-528, -528, 512), hxVec3(528, 528, 528)},
                   {hxVec3(-528, -528, 0), hxVec3(-512, 528, 512)},
                   {hxVec3(512, -528, 0), hxVec3(528, 528, 512)},
                   {hxVec3(-512, -528, 0), hxVec3(512, -512, 512)},
                   {hxVec3(-512, 512, 0), hxVec3(512, 528, 512)},
                   {hxVec3(-20, -20, 0), hxVec3(20, 20, 512)}});
    }

    // An entity whose own physics holds the clip model, so that it can be a pass entity.
    hxEntity* Owned(const hxTraceModel& trm, const hxVec3& origin, const hxMat3& axis, int contents) {
        hxEntity* entity = Spawn<hxEntity>();
        auto* model = new hxClipModel(trm);
        model->contents = contents;
        entity->defaultPhysicsObj.SetClipModel(model, 1.0f, 0, true);
        model->LinkIntoSectors(entity, 0, origin, axis);
        owned.push_back(model);
        return entity;
    }

    // The answer of asking the world and then every linked model, nearest first, world winning ties.
    struct Brute {
        hxTrace trace;
        std::set<std::pair<int, int>> hitsAtFraction;   // (entity number, clipId)
    };
    bool Passes(const hxClipModel* model, const hxEntity* pass, int mask) const {
        if (!model->enabled || (model->contents & mask) == 0) return false;
        if (pass == nullptr) return true;
        const hxClipModel* first = pass->physics->ClipModelCount() > 0 ? pass->physics->ClipModelAt(0) : nullptr;
        const hxEntity* passOwner = first != nullptr ? first->owner : nullptr;
        if (model->entity == pass || (passOwner != nullptr && model->entity == passOwner)) return false;
        if (model->owner != nullptr && (model->owner == pass || model->owner == passOwner)) return false;
        return true;
    }
    Brute BruteTranslation(const hxVec3& start, const hxVec3& end, const hxTraceModel* trm, const hxMat3& axis,
                           int mask, const hxEntity* pass, const hxRotation* rotation = nullptr) {
        Brute b;
        auto traceOne = [&](hxTrace& out, hxCollisionModelHandle cm, const hxVec3& origin, const hxMat3& cmAxis) {
            if (rotation != nullptr) {
                collisionModelManager->TraceRotation(&out, start, *rotation, trm, axis, mask, cm, origin, cmAxis);
            } else {
                collisionModelManager->Translation(&out, start, end, trm, axis, mask, cm, origin, cmAxis);
            }
        };
        traceOne(b.trace, Clip().WorldModel(), hxVec3(0, 0, 0), hxMat3::IDENTITY);
        b.trace.contact.entityNumber = b.trace.fraction == 1.0f ? NO_ENTITY_NUM : WORLD_ENTITY_NUM;
        if (b.trace.fraction == 0.0f) return b;
        hxTrace t;
        for (const hxClipModel* model : owned) {
            if (!Passes(model, pass, mask)) continue;
            traceOne(t, model->GetCollisionModel(), model->origin, model->axis);
            if (t.fraction < b.trace.fraction) {
                b.trace = t;
                b.hitsAtFraction.clear();
            }
            if (t.fraction == b.trace.fraction && t.fraction < 1.0f) {
                b.hitsAtFraction.insert({model->entity->entityNumber, model->clipId});
            }
        }
        return b;
    }

    std::vector<hxClipModel*> owned;
    std::vector<hxEntity*> entities;
};

TEST_F(ClipTraceTest, TracesAgreeWithABruteForceOverEveryModel) {
    std::mt19937 random(38);
    std::uniform_real_distribution<float> across(-500.0f, 500.0f);
    std::uniform_real_distribution<float> height(0.0f, 500.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    hxTraceModel cylinder;
    cylinder.SetupCylinder(hxBounds(hxVec3(-10, -10, -20), hxVec3(10, 10, 20)), 8, false);
    for (int i = 0; i < MODELS; i++) {
        const hxVec3 origin(across(random), across(random), height(random));
        const int contents = i % 3 == 0 ? CONTENTS_BODY : CONTENTS_SOLID;
        hxMat3 axis = hxMat3::IDENTITY;
        hxTraceModel trm;
        if (i % 2 == 0) {
            const float half = 2.0f + 14.0f * unit(random);
            trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
        } else {
            trm = cylinder;
            axis = hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 360.0f * unit(random)).ToMat3();
        }
        entities.push_back(Owned(trm, origin, axis, contents));
    }
    // Every tenth model ignores the traces of its neighbour in the list.
    for (int i = 0; i + 1 < MODELS; i += 10) owned[size_t(i)]->owner = entities[size_t(i) + 1];

    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-6, -6, -6), hxVec3(6, 6, 6)));
    hxClipModel boxShape(box);
    hxClipModel cylinderShape(cylinder);
    const int masks[] = {CONTENTS_SOLID, CONTENTS_BODY, CONTENTS_SOLID | CONTENTS_BODY};
    int hitsOnModels = 0;
    for (int q = 0; q < QUERIES; q++) {
        const int kind = q % 5;   // point, box, turned cylinder, rotation, contents
        const hxVec3 start(across(random), across(random), height(random));
        hxVec3 end(across(random), across(random), height(random));
        if (q % 7 == 0) end = start + (end - start) * 0.05f;   // short moves too
        const int mask = masks[q % 3];
        const hxEntity* pass = q % 4 == 0 ? entities[size_t(q % MODELS)] : nullptr;
        const hxClipModel* shape = kind == 1 ? &boxShape : kind >= 2 ? &cylinderShape : nullptr;
        const hxTraceModel* trm = kind == 1 ? &box : kind >= 2 ? &cylinder : nullptr;
        const hxMat3 axis = kind == 2 || kind == 3
                                ? hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 360.0f * unit(random)).ToMat3()
                                : hxMat3::IDENTITY;
        SCOPED_TRACE(q);
        if (kind == 4) {
            int expected = collisionModelManager->ContentsInVolume(start, trm, axis, mask, Clip().WorldModel(),
                                                                   hxVec3(0, 0, 0), hxMat3::IDENTITY);
            for (const hxClipModel* model : owned) {
                if (!Passes(model, pass, mask)) continue;
                if (collisionModelManager->ContentsInVolume(start, trm, axis, -1, model->GetCollisionModel(),
                                                            model->origin, model->axis) != 0) {
                    expected |= model->contents & mask;
                }
            }
            EXPECT_EQ(Clip().ContentsAt(start, shape, axis, mask, pass), expected);
            continue;
        }
        hxTrace trace;
        Brute brute;
        if (kind == 3) {
            const hxRotation turn(start + hxVec3(30.0f * unit(random), 0, 0), hxVec3(0, 0, 1), 180.0f * unit(random));
            brute = BruteTranslation(start, start, trm, axis, mask, pass, &turn);
            EXPECT_EQ(Clip().TraceRotation(trace, start, turn, shape, axis, mask, pass), brute.trace.fraction < 1.0f);
        } else {
            brute = BruteTranslation(start, end, trm, axis, mask, pass);
            EXPECT_EQ(Clip().TraceTranslation(trace, start, end, shape, axis, mask, pass),
                      brute.trace.fraction < 1.0f);
        }
        ASSERT_EQ(trace.fraction, brute.trace.fraction);
        EXPECT_EQ(trace.endPosition, brute.trace.endPosition);
        if (trace.fraction < 1.0f && trace.contact.entityNumber != WORLD_ENTITY_NUM) {
            hitsOnModels++;
            EXPECT_EQ(brute.hitsAtFraction.count({trace.contact.entityNumber, trace.contact.clipId}), 1u);
            EXPECT_NE(trace.contact.entityNumber, pass != nullptr ? pass->entityNumber : -1);
        } else {
            EXPECT_EQ(trace.contact.entityNumber, brute.trace.contact.entityNumber);
        }
    }
    // The oracle saw real work: many queries ended on models rather than on the world.
    EXPECT_GT(hitsOnModels, QUERIES / 10);
}

TEST_F(ClipTraceTest, TheRulesOfOneTrace) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxEntity* a = Owned(box, hxVec3(100, -10, 100), hxMat3::IDENTITY, CONTENTS_SOLID);
    hxEntity* b = Owned(box, hxVec3(100, 10, 100), hxMat3::IDENTITY, CONTENTS_SOLID);
    hxTraceModel wide;
    wide.SetupBox(hxBounds(hxVec3(-4, -20, -4), hxVec3(4, 20, 4)));
    hxClipModel shape(wide);
    hxTrace trace;

    // A miss: fraction 1, the end as asked, nobody hit.
    EXPECT_FALSE(Clip().TraceTranslation(trace, hxVec3(-100, 300, 100), hxVec3(100, 300, 100), nullptr,
                                         hxMat3::IDENTITY, -1, nullptr));
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(trace.endPosition, hxVec3(100, 300, 100));
    EXPECT_EQ(trace.contact.entityNumber, NO_ENTITY_NUM);

    // Both boxes at the same fraction: the one the query lists first keeps the hit.
    EXPECT_TRUE(Clip().TraceTranslation(trace, hxVec3(50, 0, 100), hxVec3(150, 0, 100), &shape, hxMat3::IDENTITY,
                                        -1, nullptr));
    hxClipModel* listed[2];
    ASSERT_EQ(Clip().ClipModelsTouchingBounds(hxBounds(hxVec3(80, -30, 90), hxVec3(120, 30, 110)), -1, listed, 2), 2);
    EXPECT_EQ(trace.contact.entityNumber, listed[0]->entity->entityNumber);
    // Passing the one that won gives the other at the same place.
    const hxEntity* winner = listed[0]->entity;
    const float tie = trace.fraction;
    Clip().TraceTranslation(trace, hxVec3(50, 0, 100), hxVec3(150, 0, 100), &shape, hxMat3::IDENTITY, -1, winner);
    EXPECT_EQ(trace.fraction, tie);
    EXPECT_EQ(trace.contact.entityNumber, (winner == a ? b : a)->entityNumber);

    // With the world as pass entity the wall is not there; the box behind the wall is found.
    hxEntity* world = Spawn<hxEntity>();
    world->entityNumber = WORLD_ENTITY_NUM;
    Owned(box, hxVec3(540, 300, 100), hxMat3::IDENTITY, CONTENTS_SOLID);
    EXPECT_TRUE(Clip().TraceTranslation(trace, hxVec3(400, 300, 100), hxVec3(600, 300, 100), nullptr,
                                        hxMat3::IDENTITY, -1, nullptr));
    EXPECT_EQ(trace.contact.entityNumber, WORLD_ENTITY_NUM);
    EXPECT_TRUE(Clip().TraceTranslation(trace, hxVec3(400, 300, 100), hxVec3(600, 300, 100), nullptr,
                                        hxMat3::IDENTITY, -1, world));
    EXPECT_NE(trace.contact.entityNumber, WORLD_ENTITY_NUM);
    EXPECT_NEAR(trace.endPosition.x, 532.0f, 0.5f);
    world->entityNumber = NO_ENTITY_NUM;

    // Against the wall from the start: fraction 0 and the world, and no model is asked.
    Clip().ResetStatistics();
    EXPECT_TRUE(Clip().TraceTranslation(trace, hxVec3(508, 0, 100), hxVec3(600, 0, 100), &shape, hxMat3::IDENTITY,
                                        -1, nullptr));
    EXPECT_EQ(Clip().translationCount, 1);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_EQ(trace.contact.entityNumber, WORLD_ENTITY_NUM);

    // A motion without a turn and without a move traces nothing.
    const hxRotation still(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 0.0f);
    EXPECT_FALSE(Clip().TraceMotion(trace, hxVec3(0, 300, 100), hxVec3(0, 300, 100), still, &shape, hxMat3::IDENTITY,
                                    -1, nullptr));
    EXPECT_EQ(trace.fraction, 1.0f);
    // A point's motion ignores the turn and is a translation.
    const hxRotation turn(hxVec3(0, 300, 100), hxVec3(0, 0, 1), 90.0f);
    EXPECT_TRUE(Clip().TraceMotion(trace, hxVec3(50, -10, 100), hxVec3(150, -10, 100), turn, nullptr,
                                   hxMat3::IDENTITY, -1, nullptr));
    EXPECT_NEAR(trace.endPosition.x, 92.0f, 0.5f);
}

// A long bar turning about its middle beside a small crate near the path of its tip, on either
// side of the tip's circle and of the box around the whole turn: the motion finds what the world
// and the crate, asked one by one, find.
TEST_F(ClipTraceTest, ATurningBarMeetsACrateOnlyWhereItsArcReaches) {
    hxTraceModel bar;
    bar.SetupBox(hxBounds(hxVec3(-60, -4, -4), hxVec3(60, 4, 4)));
    hxClipModel shape(bar);
    hxTraceModel small;
    small.SetupBox(hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)));
    hxEntity* crate = Owned(small, hxVec3(-400, -400, 100), hxMat3::IDENTITY, CONTENTS_SOLID);
    hxClipModel* crateModel = owned.back();
    const hxVec3 start(-200, 250, 100);
    const hxVec3 end = start + hxVec3(0, 0, 0.5f);
    const float tipRadius = hxVec3(60, 4, 0).Length();
    const float tipAngle = std::atan2(4.0f, 60.0f);
    const hxMat3& I = hxMat3::IDENTITY;
    int hits = 0;
    int misses = 0;
    for (const float angle : {10.0f, 40.0f, 80.0f}) {
        // How far beyond the tip's circle the crate's near face stands, at the middle of the arc
        // (a positive turn goes clockwise seen from above).
        for (const float beyond : {-3.0f, -1.0f, 0.1f, 1.0f, 2.5f, 5.0f, 12.0f}) {
            SCOPED_TRACE(testing::Message() << angle << " " << beyond);
            const float along = -(tipAngle + angle * 0.5f * hxMath::DEG_TO_RAD);
            const float r = tipRadius + beyond + 2.0f;
            crateModel->LinkIntoSectors(crate, 0, start + hxVec3(r * std::cos(along), r * std::sin(along), 0), I);
            const hxRotation turn(start, hxVec3(0, 0, 1), angle);
            hxTrace trace;
            const bool hit = Clip().TraceMotion(trace, start, end, turn, &shape, I, -1, nullptr);

            hxTrace moved, turned, t;
            collisionModelManager->Translation(&moved, start, end, &bar, I, -1, Clip().WorldModel(), hxVec3(0, 0, 0),
                                               I);
            collisionModelManager->Translation(&t, start, end, &bar, I, -1, crateModel->GetCollisionModel(),
                                               crateModel->origin, crateModel->axis);
            if (t.fraction < moved.fraction) moved = t;
            hxRotation endTurn = turn;
            endTurn.SetOrigin(moved.endPosition);
            collisionModelManager->TraceRotation(&turned, moved.endPosition, endTurn, &bar, I, -1, Clip().WorldModel(),
                                                 hxVec3(0, 0, 0), I);
            collisionModelManager->TraceRotation(&t, moved.endPosition, endTurn, &bar, I, -1,
                                                 crateModel->GetCollisionModel(), crateModel->origin, crateModel->axis);
            const bool onCrate = t.fraction < turned.fraction;
            if (onCrate) turned = t;
            EXPECT_EQ(hit, moved.fraction < 1.0f || turned.fraction < 1.0f);
            EXPECT_EQ(trace.endOrientation, turned.endOrientation);
            if (turned.fraction < 1.0f) {
                EXPECT_EQ(trace.endPosition, turned.endPosition);
                EXPECT_EQ(trace.contact.entityNumber, onCrate ? crate->entityNumber : WORLD_ENTITY_NUM);
            }
            (onCrate ? hits : misses)++;
        }
    }
    // The table straddles the reach: some turns end on the crate, some pass it.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

TEST_F(ClipTraceTest, HugeTranslationsStopAtOnceWithAPrintedLine) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4)));
    hxEntity* mover = Owned(box, hxVec3(0, 300, 100), hxMat3::IDENTITY, CONTENTS_BODY);
    mover->SetName("mover");
    hxClipModel& model = *owned.back();
    model.clipId = 2;
    hxTrace trace;
    const hxVec3 start(-200, 300, 100);
    const struct {
        float length;
        bool refused;
    } cases[] = {{4096.0f, false}, {4096.5f, true}};
    for (const auto& c : cases) {
        TestCommon().Clear();
        const bool hit = Clip().TraceTranslation(trace, start, start + hxVec3(0, 0, c.length), &model,
                                                 hxMat3::IDENTITY, -1, mover);
        EXPECT_TRUE(hit) << c.length;   // the ceiling, or the refusal
        const std::string line = "huge translation for clip model 2 on entity " +
                                 std::to_string(mover->entityNumber) + " 'mover'\n";
        EXPECT_EQ(TestCommon().printed.find(line) != std::string::npos, c.refused) << c.length;
        if (c.refused) {
            EXPECT_EQ(trace.fraction, 0.0f);
            EXPECT_EQ(trace.endPosition, start);
            EXPECT_EQ(trace.contact.entityNumber, WORLD_ENTITY_NUM);
            EXPECT_EQ(trace.contact.point, start);
        } else {
            EXPECT_GT(trace.fraction, 0.0f);
        }
    }
    // A point is traced however far it goes.
    TestCommon().Clear();
    EXPECT_TRUE(Clip().TraceTranslation(trace, start, start + hxVec3(0, 0, 9000), nullptr, hxMat3::IDENTITY, -1,
                                        nullptr));
    EXPECT_GT(trace.fraction, 0.0f);
    EXPECT_EQ(TestCommon().printed.find("huge translation"), std::string::npos);
}

TEST_F(ClipTraceTest, ContactsAndContentsFollowTheirMasks) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxEntity* crate = Owned(box, hxVec3(0, 200, 8), hxMat3::IDENTITY, CONTENTS_WATER);
    hxClipModel probe(box);
    hxContactInfo contacts[16];
    const hxVec3 down(0, 0, -1);
    // Resting on the floor beside the crate: floor contacts from the world, crate contacts from it.
    const int n = Clip().CollectContacts(contacts, 16, hxVec3(16.5f, 200, 8.5f), down, 1.0f, &probe,
                                         hxMat3::IDENTITY, -1, nullptr);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; i++) {
        EXPECT_TRUE(contacts[i].entityNumber == WORLD_ENTITY_NUM || contacts[i].entityNumber == crate->entityNumber);
    }
    EXPECT_EQ(Clip().CollectContacts(contacts, 0, hxVec3(16.5f, 200, 8.5f), down, 1.0f, &probe, hxMat3::IDENTITY,
                                     -1, nullptr),
              0);
    // Contents: a mask that misses the crate never tests it; the touched entity is the last tested.
    hxEntity* touched = nullptr;
    Clip().ResetStatistics();
    EXPECT_EQ(Clip().ContentsAt(hxVec3(0, 200, 8), nullptr, hxMat3::IDENTITY, CONTENTS_SOLID, nullptr, &touched), 0);
    EXPECT_EQ(touched, nullptr);
    EXPECT_EQ(Clip().contentsCount, 1);   // the world only
    EXPECT_EQ(Clip().ContentsAt(hxVec3(0, 200, 8), nullptr, hxMat3::IDENTITY, -1, nullptr, &touched), CONTENTS_WATER);
    EXPECT_EQ(touched, crate);
}

// A turned crate whose bounds overlap a moving box's while the shapes themselves stay apart is
// not asked about a short move or a contact probe; a move that reaches it still hits it.
TEST_F(ClipTraceTest, TraceModelsFarFromTheShapeAreNotAsked) {
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxEntity* crate = Owned(box, hxVec3(200, 0, 50), hxAngles(0, 45, 0).ToMat3(), CONTENTS_SOLID);
    hxClipModel probe(box);
    // Diagonally off the crate: about 9 units between the shapes, bounds overlapping.
    const hxVec3 start(180, -20, 50);
    hxTrace t;
    Clip().ResetStatistics();
    EXPECT_FALSE(Clip().TraceTranslation(t, start, start + hxVec3(2, 2, 0), &probe, hxMat3::IDENTITY, -1, nullptr, nullptr));
    EXPECT_EQ(Clip().translationCount, 1);   // the world only
    hxContactInfo contacts[4];
    EXPECT_EQ(Clip().CollectContacts(contacts, 4, start, hxVec3(1, 0, 0), 0.25f, &probe, hxMat3::IDENTITY, -1, nullptr), 0);
    EXPECT_EQ(Clip().contactsCount, 1);
    hxRotation turn(start, hxVec3(0, 0, 1), 10.0f);
    EXPECT_FALSE(Clip().TraceRotation(t, start, turn, &probe, hxMat3::IDENTITY, -1, nullptr));
    EXPECT_EQ(Clip().rotationCount, 1);

    Clip().ResetStatistics();
    EXPECT_TRUE(Clip().TraceTranslation(t, start, start + hxVec3(12, 12, 0), &probe, hxMat3::IDENTITY, -1, nullptr, nullptr));
    EXPECT_EQ(Clip().translationCount, 2);
    EXPECT_EQ(t.contact.entityNumber, crate->entityNumber);
    EXPECT_LT(t.fraction, 1.0f);
}

// A long shot asks the world and the bodies on its line up to the nearest hit found so far: once
// the first body on the line has answered, those behind it are not asked, whether the shot is a
// point or a small box. The answer is the brute force's.
TEST_F(ClipTraceTest, BodiesBehindAStruckOneAreNotAsked) {
    hxTraceModel body;
    body.SetupBox(hxBounds(hxVec3(-16, -16, -32), hxVec3(16, 16, 32)));
    hxTraceModel shot;
    shot.SetupBox(hxBounds(hxVec3(-2, -2, -2), hxVec3(2, 2, 2)));
    hxClipModel shotModel(shot);
    const hxVec3 start(-400, -300, 100);
    const hxVec3 end(-100, 300, 100);
    hxEntity* struck = Owned(body, hxVec3(-350, -200, 100), hxMat3::IDENTITY, CONTENTS_SOLID);
    for (int i = 1; i <= 4; i++) {
        Owned(body, hxVec3(-350.0f + 50.0f * float(i), -200.0f + 100.0f * float(i), 100), hxAngles(0, 30.0f * float(i), 0).ToMat3(),
              CONTENTS_SOLID);
    }
    const struct {
        const char* what;
        const hxClipModel* model;
        const hxTraceModel* trm;
    } cases[] = {{"point", nullptr, nullptr}, {"box", &shotModel, &shot}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Brute brute = BruteTranslation(start, end, c.trm, hxMat3::IDENTITY, -1, nullptr);
        hxTrace t;
        Clip().ResetStatistics();
        EXPECT_TRUE(Clip().TraceTranslation(t, start, end, c.model, hxMat3::IDENTITY, -1, nullptr, nullptr));
        EXPECT_EQ(t.contact.entityNumber, struck->entityNumber);
        EXPECT_EQ(t.fraction, brute.trace.fraction);
        EXPECT_EQ(t.endPosition, brute.trace.endPosition);
        EXPECT_EQ(Clip().translationCount, 2);   // the world and the struck body
    }
}

TEST_F(ClipTraceTest, AMovingShapeWithoutATraceModelIsAnErrorThatMayReturn) {
    hxEntity* holder = Spawn<hxEntity>();
    holder->SetName("holder");
    hxClipModel named("worldMap");   // a collision model: no shape to move
    named.entity = holder;
    named.clipId = 4;
    hxTrace trace;
    EXPECT_THROW(Clip().TraceTranslation(trace, hxVec3(0, 300, 100), hxVec3(0, 200, 100), &named, hxMat3::IDENTITY,
                                         -1, nullptr),
                 hxException);
    EXPECT_EQ(TestCommon().errors.back(), "TraceModelForClipModel: clip model 4 on 'holder' is not a trace model\n");
    // While editor tools run the error returns: the trace goes on as a point's, and the mass is 1.
    TestCommon().editorActive = true;
    EXPECT_FALSE(Clip().TraceTranslation(trace, hxVec3(0, 300, 100), hxVec3(0, 200, 100), &named, hxMat3::IDENTITY,
                                         -1, nullptr));
    EXPECT_EQ(trace.endPosition, hxVec3(0, 200, 100));
    float mass = 0.0f;
    hxVec3 centre(1, 2, 3);
    hxMat3 inertia;
    EXPECT_FALSE(named.GetMassProperties(5.0f, mass, centre, inertia));
    EXPECT_EQ(mass, 1.0f);
    EXPECT_EQ(centre, hxVec3(0, 0, 0));
    TestCommon().editorActive = false;
    named.entity = nullptr;
}

}  // namespace

// A contact probe right after a motion may take its candidates from the motion's gather when only
// the moving entity's own model has moved since: the contacts are those of a fresh gather, in the
// same order. A gather held from an earlier motion is not taken after a later motion that gathered
// nothing, nor a gather of another entity, mask or area query.
TEST_F(ClipTraceTest, AProbeAfterAMotionFindsTheContactsOfAFreshGather) {
    hxTraceModel crate;
    crate.SetupBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 32)));
    hxTraceModel body;
    body.SetupBox(hxBounds(hxVec3(-24, -12, 0), hxVec3(24, 12, 20)));
    const hxVec3 home(200, 200, 0);
    hxEntity* car = Owned(body, home, hxMat3::IDENTITY, CONTENTS_BODY);
    hxClipModel& carModel = *owned.back();
    // Ahead of the car a tenth of a unit away, turned crates beside it within the margins, and one
    // far off that the cases below move in front of it.
    Owned(crate, home + hxVec3(40.1f, 0, 0), hxMat3::IDENTITY, CONTENTS_SOLID);
    Owned(crate, home + hxVec3(0, -34.5f, 0), hxAngles(0, 30, 0).ToMat3(), CONTENTS_BODY);
    Owned(crate, home + hxVec3(-36, 30, 0), hxAngles(0, 45, 0).ToMat3(), CONTENTS_SOLID);
    Owned(crate, home + hxVec3(20, 34, 0), hxAngles(0, 10, 0).ToMat3(), CONTENTS_BODY);
    Owned(crate, hxVec3(-300, -300, 0), hxMat3::IDENTITY, CONTENTS_BODY);
    hxClipModel& mover = *owned.back();
    const auto same = [](const hxContactInfo* a, int na, const hxContactInfo* b, int nb) {
        if (na != nb) return false;
        for (int i = 0; i < na; i++) {
            if (a[i].entityNumber != b[i].entityNumber || a[i].clipId != b[i].clipId || a[i].point != b[i].point ||
                a[i].normal != b[i].normal || a[i].dist != b[i].dist || a[i].kind != b[i].kind) {
                return false;
            }
        }
        return true;
    };
    const int mask = CONTENTS_SOLID | CONTENTS_BODY;
    hxContactInfo held[16];
    hxContactInfo fresh[16];
    const auto probe = [&](bool sinceOwnMotion, hxContactInfo* out, int probeMask) {
        return Clip().CollectContacts(out, 16, carModel.origin, hxVec3(1, 0, 0), 0.25f, &carModel, carModel.axis,
                                      probeMask, car, sinceOwnMotion);
    };
    const auto motion = [&](const hxVec3& from, const hxVec3& move, float angle) {
        hxTrace t;
        Clip().TraceMotion(t, from, from + move, hxRotation(from, hxVec3(0, 0, 1), angle), &carModel, carModel.axis,
                           mask, car);
        return t;
    };
    // The steps of a slow drive, each probed both ways at its end pose.
    const struct {
        hxVec3 move;
        float turn;
    } steps[] = {{{0.05f, 0, 0}, 0.2f}, {{0.02f, 0.05f, -0.1f}, -0.4f}, {{-0.05f, 0, 0}, 0.3f}, {{0, 0, 0}, -0.1f}};
    int onModels = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.turn);
        const hxTrace t = motion(carModel.origin, step.move, step.turn);
        carModel.LinkIntoSectors(car, 0, t.endPosition, t.endOrientation);
        const int n = probe(true, held, mask);
        const int m = probe(false, fresh, mask);
        EXPECT_TRUE(same(held, n, fresh, m));
        for (int i = 0; i < m; i++) onModels += fresh[i].entityNumber != WORLD_ENTITY_NUM ? 1 : 0;
    }
    EXPECT_GT(onModels, 0);

    const auto moveInFront = [&] {
        mover.LinkIntoSectors(mover.entity, 0, carModel.origin + hxVec3(40.1f, 0, 0), hxMat3::IDENTITY);
    };
    const struct {
        const char* what;
        std::function<void()> between;
        int probeMask;
        bool inFrontFirst = false;
    } cases[] = {
        // Refused as too long before either part gathers.
        {"a motion that gathers nothing", [&] { motion(carModel.origin, hxVec3(5000, 0, 0), 0.5f); }, mask},
        // Over the car's own box, a little deeper: its list keeps the car's model.
        {"another entity's probe",
         [&] {
             hxContactInfo scratch[16];
             Clip().CollectContacts(scratch, 16, carModel.origin, hxVec3(1, 0, 0), 0.5f, &carModel, carModel.axis,
                                    mask, mover.entity, false);
         },
         mask},
        // The crate in front already when the motion gathers, of contents the probe's mask misses.
        {"another mask", [] {}, CONTENTS_SOLID, true},
        {"an area query",
         [&] {
             hxClipModel* list[8];
             Clip().ClipModelsTouchingBounds(hxBounds(hxVec3(-320, 280, 0), hxVec3(-280, 320, 40)), -1, list, 8);
         },
         mask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Out of the way (and out of the ahead crate's place) while the car's motion gathers.
        owned[1]->LinkIntoSectors(owned[1]->entity, 0, hxVec3(-300, 300, 0), hxMat3::IDENTITY);
        mover.LinkIntoSectors(mover.entity, 0, hxVec3(-300, -300, 0), hxMat3::IDENTITY);
        if (c.inFrontFirst) moveInFront();
        motion(carModel.origin, hxVec3(0.05f, 0, 0), 0.2f);
        moveInFront();
        c.between();
        const int n = probe(true, held, c.probeMask);
        const int m = probe(false, fresh, c.probeMask);
        EXPECT_TRUE(same(held, n, fresh, m));
        bool meetsMover = false;
        for (int i = 0; i < m; i++) meetsMover |= fresh[i].entityNumber == mover.entity->entityNumber;
        EXPECT_EQ(meetsMover, (c.probeMask & CONTENTS_BODY) != 0);
    }
}

// The debug aid draws a contact's feature with its material's name beside it, for five seconds;
// a render-model clip model's feature is the contact point alone.
TEST_F(ClipTraceTest, AContactFeatureIsDrawnWithItsMaterialsName) {
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    hxTestDeclManager surfaces;
    surfaces.Define("textures/crate", "{ }");
    hxDeclManager* savedDecls = declManager;
    declManager = &surfaces;
    const hxMaterial* crate = surfaces.FindMaterial("textures/crate", false);
    declManager = savedDecls;
    ASSERT_NE(crate, nullptr);

    hxClipModel onRenderModel(0);
    hxContactInfo contact{};
    contact.point = hxVec3(1, 2, 3);
    contact.material = crate;
    EXPECT_TRUE(Clip().DrawContactFeature(contact, &onRenderModel));
    ASSERT_EQ(world.calls.size(), 2u);
    EXPECT_EQ(world.calls[0].rfind("winding ", 0), 0u) << world.calls[0];
    EXPECT_NE(world.calls[0].find("| 1 2 3 | 5000"), std::string::npos) << world.calls[0];
    EXPECT_EQ(world.calls[1].rfind("text textures/crate | 1 2 3 | 0.100000001 |", 0), 0u) << world.calls[1];
    EXPECT_NE(world.calls[1].find(" 5000 "), std::string::npos) << world.calls[1];

    // Nothing to draw without a clip model.
    world.calls.clear();
    EXPECT_TRUE(Clip().DrawContactFeature(contact, nullptr));
    EXPECT_TRUE(world.calls.empty());
    gameLocal.renderWorld = savedWorld;
}
