// A translation gathers its candidates along its path rather than over the whole box around it:
// every trace must still answer as the box walk did, ties included (the box walk's order settles
// them), over long rays along the axes, along sector edges, through sector corners, out of and
// into the world, for points and for turned shapes.
#include "baselib/math/Rotation.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/physics/Physics.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

constexpr float FLOOR_HALF = 1024.0f;

class ClipSweepTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        // A floor with two pillars: most rays above it leave the world without touching it.
        LoadWorld({{hxVec3(-FLOOR_HALF, -FLOOR_HALF, -16), hxVec3(FLOOR_HALF, FLOOR_HALF, 0)},
                   {hxVec3(300, 300, 0), hxVec3(340, 340, 400)},
                   {hxVec3(-600, 100, 0), hxVec3(-560, 140, 400)}});
    }

    // The answer of the box walk: the world, then every model the sweep's box finds, in the box
    // walk's order, the strictly nearer one winning.
    hxTrace BoxWalk(const hxVec3& start, const hxVec3& end, const hxTraceModel* trm, const hxMat3& axis, int mask,
                    const hxEntity* pass, bool withWorld) {
        hxTrace result{};
        result.fraction = 1.0f;
        result.endPosition = end;
        result.endOrientation = axis;
        result.contact.entityNumber = NO_ENTITY_NUM;
        if (withWorld) {
            collisionModelManager->Translation(&result, start, end, trm, axis, mask, Clip().WorldModel(),
                                               hxVec3(0, 0, 0), hxMat3::IDENTITY);
            result.contact.entityNumber = result.fraction == 1.0f ? NO_ENTITY_NUM : WORLD_ENTITY_NUM;
            if (result.fraction == 0.0f) return result;
        }
        hxBounds sweep;
        if (trm != nullptr) {
            sweep.FromBoundsTranslation(trm->bounds, start, axis, result.endPosition - start);
        } else {
            sweep.FromPointTranslation(start, result.endPosition - start);
        }
        static hxClipModel* listed[MAX_CLIP_QUERY_MODELS];
        const int count = Clip().ClipModelsTouchingBounds(sweep, mask, listed, MAX_CLIP_QUERY_MODELS);
        for (int i = 0; i < count; i++) {
            const hxClipModel* model = listed[i];
            if (pass != nullptr && (model->entity == pass || model->owner == pass)) continue;
            hxTrace trace;
            collisionModelManager->Translation(&trace, start, end, trm, axis, mask, model->GetCollisionModel(),
                                               model->origin, model->axis);
            if (!(trace.fraction < result.fraction)) continue;
            result = trace;
            result.contact.entityNumber = model->entity->entityNumber;
            result.contact.clipId = model->clipId;
            if (withWorld) result.contact.contents = model->contents;
            if (result.fraction == 0.0f) break;
        }
        return result;
    }

    static void ExpectSame(const hxTrace& got, const hxTrace& want) {
        EXPECT_EQ(got.fraction, want.fraction);
        EXPECT_EQ(got.endPosition, want.endPosition);
        // A miss names nobody only where the world was asked; the entities-only trace leaves it.
        if (want.fraction < 1.0f) {
            EXPECT_EQ(got.contact.entityNumber, want.contact.entityNumber);
            EXPECT_EQ(got.contact.clipId, want.contact.clipId);
            EXPECT_EQ(got.contact.contents, want.contact.contents);
            EXPECT_EQ(got.contact.point, want.contact.point);
            EXPECT_EQ(got.contact.normal, want.contact.normal);
        }
    }

    // Boxes over the floor, every third one twice at the same place (their hits tie), a few wide
    // slabs over many sectors, and turned cylinders.
    void Scatter(int count, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> across(-1000.0f, 1000.0f);
        std::uniform_real_distribution<float> height(8.0f, 300.0f);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        hxTraceModel cylinder;
        cylinder.SetupCylinder(hxBounds(hxVec3(-10, -10, -20), hxVec3(10, 10, 20)), 8, false);
        for (int i = 0; i < count; i++) {
            const hxVec3 origin(across(random), across(random), height(random));
            const int contents = i % 4 == 0 ? CONTENTS_BODY : CONTENTS_SOLID;
            hxTraceModel trm;
            hxMat3 axis = hxMat3::IDENTITY;
            if (i % 10 == 9) {
                trm.SetupBox(hxBounds(hxVec3(-150, -6, -6), hxVec3(150, 6, 6)));
            } else if (i % 5 == 4) {
                trm = cylinder;
                axis = hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 360.0f * unit(random)).ToMat3();
            } else {
                const float half = 4.0f + 20.0f * unit(random);
                trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
            }
            things.push_back(Thing(trm, origin, contents, axis));
            if (i % 3 == 0) things.push_back(Thing(trm, origin, contents, axis));
        }
    }

    // Turning moves of a box among crate twins (turns up to maxTurn degrees, travel up to
    // maxTravel along x and y), each against the box walk of the turn's exact bounds; the number
    // that end on a crate.
    int TurningMovesAmongTwins(unsigned seed, float maxTurn, float maxTravel, int queries) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        hxTraceModel crate;
        crate.SetupBox(hxBounds(hxVec3(-20, -14, 0), hxVec3(20, 14, 24)));
        for (int i = 0; i < 120; i++) {
            const hxVec3 origin(400.0f * unit(random), 400.0f * unit(random), 0.5f);
            const hxMat3 axis = hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 180.0f * unit(random)).ToMat3();
            things.push_back(Thing(crate, origin, CONTENTS_SOLID, axis));
            things.push_back(Thing(crate, origin, CONTENTS_SOLID, axis));
        }
        hxTraceModel box;
        box.SetupBox(hxBounds(hxVec3(-24, -16, 0), hxVec3(24, 16, 20)));
        hxClipModel shape(box);
        const hxVec3 up(0, 0, 1);
        // The box walk of a candidate list: the strictly nearer answer wins, the first on a tie.
        const auto walk = [&](hxTrace& result, const hxBounds& sweep, const auto& ask) {
            static hxClipModel* listed[MAX_CLIP_QUERY_MODELS];
            const int count = Clip().ClipModelsTouchingBounds(sweep, CONTENTS_SOLID, listed, MAX_CLIP_QUERY_MODELS);
            for (int i = 0; i < count && result.fraction > 0.0f; i++) {
                hxTrace trace;
                ask(trace, listed[i]);
                if (!(trace.fraction < result.fraction)) continue;
                result = trace;
                result.contact.entityNumber = listed[i]->entity->entityNumber;
                result.contact.clipId = listed[i]->clipId;
            }
        };
        int modelHits = 0;
        for (int q = 0; q < queries; q++) {
            SCOPED_TRACE(q);
            const hxVec3 start(420.0f * unit(random), 420.0f * unit(random), 1.0f + unit(random) * 0.5f);
            const hxMat3 axis = hxRotation(hxVec3(0, 0, 0), up, 180.0f * unit(random)).ToMat3();
            const hxVec3 end = start + hxVec3(maxTravel * unit(random), maxTravel * unit(random), -0.5f);
            hxRotation turn(start, up, maxTurn * unit(random));
            hxTrace got;
            Clip().TraceMotion(got, start, end, turn, &shape, axis, CONTENTS_SOLID, nullptr);

            hxTrace move{};
            collisionModelManager->Translation(&move, start, end, &box, axis, CONTENTS_SOLID, Clip().WorldModel(),
                                               hxVec3(0, 0, 0), hxMat3::IDENTITY);
            move.contact.entityNumber = move.fraction == 1.0f ? NO_ENTITY_NUM : WORLD_ENTITY_NUM;
            hxBounds sweep;
            sweep.FromBoundsRotation(box.bounds, start, axis, turn);
            const hxVec3 travel = move.endPosition - start;
            for (int k = 0; k < 3; k++) (travel[k] < 0.0f ? sweep[0][k] : sweep[1][k]) += travel[k];
            if (move.fraction != 0.0f) {
                walk(move, sweep, [&](hxTrace& trace, const hxClipModel* m) {
                    collisionModelManager->Translation(&trace, start, end, &box, axis, CONTENTS_SOLID,
                                                       m->GetCollisionModel(), m->origin, m->axis);
                });
            }
            hxRotation endTurn = turn;
            endTurn.SetOrigin(move.endPosition);
            hxTrace spin{};
            collisionModelManager->TraceRotation(&spin, move.endPosition, endTurn, &box, axis, CONTENTS_SOLID,
                                                 Clip().WorldModel(), hxVec3(0, 0, 0), hxMat3::IDENTITY);
            spin.contact.entityNumber = spin.fraction == 1.0f ? NO_ENTITY_NUM : WORLD_ENTITY_NUM;
            if (spin.fraction != 0.0f) {
                if (move.fraction == 0.0f) sweep.FromBoundsRotation(box.bounds, move.endPosition, axis, endTurn);
                walk(spin, sweep, [&](hxTrace& trace, const hxClipModel* m) {
                    collisionModelManager->TraceRotation(&trace, move.endPosition, endTurn, &box, axis, CONTENTS_SOLID,
                                                         m->GetCollisionModel(), m->origin, m->axis);
                });
            }
            hxTrace want = spin.fraction < 1.0f ? spin : move;
            if (spin.fraction >= 1.0f) want.endOrientation = spin.endOrientation;
            want.fraction = move.fraction > spin.fraction ? move.fraction : spin.fraction;

            EXPECT_EQ(got.fraction, want.fraction);
            EXPECT_EQ(got.endPosition, want.endPosition);
            EXPECT_EQ(got.contact.entityNumber, want.contact.entityNumber);
            EXPECT_EQ(got.contact.clipId, want.contact.clipId);
            EXPECT_EQ(got.contact.point, want.contact.point);
            // Each crate has a twin at its place: a crate's hit is a tie the walk's order settled.
            if (want.contact.entityNumber != WORLD_ENTITY_NUM && want.contact.entityNumber != NO_ENTITY_NUM) modelHits++;
        }
        return modelHits;
        }

    std::vector<hxEntity*> things;
};

TEST_F(ClipSweepTest, TracesAlongTheirPathAnswerAsTheBoxWalkDid) {
    Scatter(400, 17);
    // Sector edges: the grid's cells are 2048 / 64 = 32 units from the floor's corner.
    const float edge = -FLOOR_HALF + 32.0f * 20.0f;
    const float far = 40000.0f;
    const struct {
        const char* what;
        hxVec3 start;
        hxVec3 end;
    } rays[] = {
        {"along +x", hxVec3(-1000, 12, 100), hxVec3(far, 12, 100)},
        {"along -x", hxVec3(1000, -40, 30), hxVec3(-far, -40, 30)},
        {"along +y", hxVec3(-200, -1000, 60), hxVec3(-200, far, 60)},
        {"along -y", hxVec3(500, 1000, 20), hxVec3(500, -far, 20)},
        {"on a sector edge along x", hxVec3(-1000, edge, 40), hxVec3(far, edge, 40)},
        {"on a sector edge along y", hxVec3(edge, -1000, 40), hxVec3(edge, far, 40)},
        {"through sector corners", hxVec3(edge, edge, 50), hxVec3(edge + far, edge + far, 50)},
        {"through corners the other way", hxVec3(edge, edge, 70), hxVec3(edge - far, edge + far, 70)},
        {"from outside the world in", hxVec3(-far, -far * 0.3f, 80), hxVec3(far, far * 0.3f, 80)},
        {"outside the world", hxVec3(-far, 3000, 80), hxVec3(far, 3000, 80)},
        {"straight down", hxVec3(100, 100, 1000), hxVec3(100, 100, -far)},
        {"steep", hxVec3(-900, -900, 300), hxVec3(-880, -860, -far)},
        {"nearly along x", hxVec3(-1000, 0, 150), hxVec3(far, 3, 150)},
        {"short", hxVec3(0, 0, 100), hxVec3(20, 30, 100)},
        {"none at all", hxVec3(5, 5, 50), hxVec3(5, 5, 50)},
    };
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-6, -6, -6), hxVec3(6, 6, 6)));
    hxTraceModel slab;
    slab.SetupBox(hxBounds(hxVec3(-30, -2, -10), hxVec3(30, 2, 10)));
    hxClipModel boxShape(box);
    hxClipModel slabShape(slab);
    const hxMat3 turned = hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 37.0f).ToMat3();
    const struct {
        const char* what;
        const hxClipModel* shape;
        const hxTraceModel* trm;
        const hxMat3* axis;
    } shapes[] = {{"point", nullptr, nullptr, &hxMat3::IDENTITY}, {"box", &boxShape, &box, &hxMat3::IDENTITY},
                  {"turned slab", &slabShape, &slab, &turned}};
    const int masks[] = {CONTENTS_SOLID, CONTENTS_BODY, CONTENTS_SOLID | CONTENTS_BODY};
    int modelHits = 0;
    for (const auto& r : rays) {
        for (const auto& s : shapes) {
            for (const int mask : masks) {
                SCOPED_TRACE(std::string(r.what) + ", " + s.what + ", mask " + std::to_string(mask));
                // Long moves of a shape are refused before any gathering; those stay short.
                hxVec3 end = r.end;
                if (s.shape != nullptr && (end - r.start).LengthSqr() > MAX_CLIP_TRANSLATION_SQUARED) {
                    hxVec3 dir = end - r.start;
                    dir.Normalize();
                    end = r.start + dir * 4000.0f;
                }
                hxTrace trace;
                Clip().TraceTranslation(trace, r.start, end, s.shape, *s.axis, mask, nullptr);
                const hxTrace want = BoxWalk(r.start, end, s.trm, *s.axis, mask, nullptr, true);
                ExpectSame(trace, want);
                EXPECT_EQ(trace.contact.entityNumber, want.contact.entityNumber);
                if (want.fraction < 1.0f && want.contact.entityNumber != WORLD_ENTITY_NUM) modelHits++;

                hxTrace entitiesOnly;
                Clip().TraceTranslationEntitiesOnly(entitiesOnly, r.start, end, s.shape, *s.axis, mask, nullptr,
                                                    nullptr);
                ExpectSame(entitiesOnly, BoxWalk(r.start, end, s.trm, *s.axis, mask, nullptr, false));
            }
        }
    }
    // The table reached the models, not only the world.
    EXPECT_GT(modelHits, 20);
}

TEST_F(ClipSweepTest, RandomRaysAndTiesAgreeWithTheBoxWalk) {
    Scatter(600, 91);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-1100.0f, 1100.0f);
    std::uniform_real_distribution<float> height(0.0f, 320.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    hxTraceModel box;
    box.SetupBox(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)));
    hxClipModel boxShape(box);
    int modelHits = 0;
    int ties = 0;
    for (int q = 0; q < 3000; q++) {
        SCOPED_TRACE(q);
        const hxVec3 start(across(random), across(random), height(random));
        hxVec3 dir(unit(random), unit(random), 0.2f * unit(random));
        if (dir.Normalize() == 0.0f) dir.Set(1, 0, 0);
        const bool point = q % 2 == 0;
        const hxVec3 end = start + dir * (point ? 40000.0f : 3000.0f);
        const int mask = q % 3 == 0 ? CONTENTS_BODY : CONTENTS_SOLID | CONTENTS_BODY;
        const hxEntity* pass = q % 5 == 0 ? things[size_t(q) % things.size()] : nullptr;
        const hxClipModel* shape = point ? nullptr : &boxShape;
        hxTrace trace;
        Clip().TraceTranslation(trace, start, end, shape, hxMat3::IDENTITY, mask, pass);
        const hxTrace want = BoxWalk(start, end, point ? nullptr : &box, hxMat3::IDENTITY, mask, pass, true);
        ExpectSame(trace, want);
        if (want.fraction < 1.0f && want.contact.entityNumber != WORLD_ENTITY_NUM) {
            modelHits++;
            // A twin at the same place ties with the winner: the order decided it.
            const hxClipModel* won = nullptr;
            for (const auto& m : models) {
                if (m->entity->entityNumber == want.contact.entityNumber) won = m.get();
            }
            ASSERT_NE(won, nullptr);
            for (const auto& m : models) {
                if (m.get() != won && m->origin == won->origin) ties++;
            }
        }
    }
    EXPECT_GT(modelHits, 300);
    EXPECT_GT(ties, 50);
}

// A motion asks its translation and its turn of the models its turn's swept box finds: packed
// twins of boxes (ties, which the box walk's order settles) over sector edges, met by short
// turning moves as a driven body makes, answer as that box walk does.
TEST_F(ClipSweepTest, TurningMovesAmongTwinsAnswerAsTheTurnsBoxWalk) {
    EXPECT_GT(TurningMovesAmongTwins(17, 4.0f, 6.0f, 1500), 300);
}

// Wider turns: the turn's exact bounds fall well inside the box its reach gives, and crates
// between the two must answer no hit, near sector edges and away from them.
struct WideTurn {
    unsigned seed;
    float maxTurn;
    float maxTravel;
};

class ClipWideTurnTest : public ClipSweepTest, public ::testing::WithParamInterface<WideTurn> {};

TEST_P(ClipWideTurnTest, TurningMovesAnswerAsTheTurnsBoxWalk) {
    EXPECT_GT(TurningMovesAmongTwins(GetParam().seed, GetParam().maxTurn, GetParam().maxTravel, 500), 100);
}

INSTANTIATE_TEST_SUITE_P(Turns, ClipWideTurnTest,
                         ::testing::Values(WideTurn{23, 30.0f, 6.0f}, WideTurn{29, 80.0f, 2.0f},
                                           WideTurn{31, 12.0f, 12.0f}));

}  // namespace
