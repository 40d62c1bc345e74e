// The trace-model cache: sharing and counting, in-place replacement, copies, its save record and
// the checks a restore makes on what it reads, and the clip model's own save record.
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "renderer/Material.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"

#include <bit>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A cube centred on the origin with sides of 2 * half, so Box(8) is 16 units across. Each call
// builds a fresh model, so an entry can only be matched by the shape's contents, not by its
// address.
hxTraceModel Box(float half) {
    hxTraceModel trm;
    trm.SetupBox(hxBounds(hxVec3(-half, -half, -half), hxVec3(half, half, half)));
    return trm;
}

// The base sits at z = 0 rather than the middle, which puts the centre of mass off the origin. A
// restored centre that was left at zero would therefore show up.
hxTraceModel Cylinder() {
    hxTraceModel trm;
    trm.SetupCylinder(hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 32)), 8, false);
    return trm;
}

// The cache is static state of hxClipModel, shared by all models in the process. Tests that depend
// on the number of entries or on exact indices clear it first, since entries outlive the models
// that made them.
class TraceModelCacheTest : public ClipFixture {
protected:
    // The floor's top face is at z = 0, so a box with half size 8 placed at z = 8 stands exactly
    // on it.
    void SetUp() override {
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-512, -512, -16), hxVec3(512, 512, 0)}});
    }
    // Reads the count straight from the entry, so the index must belong to a cached trace model;
    // -1 is not accepted here.
    int Count(int index) const { return hxClipModel::CacheEntry(index)->referenceCount; }
};

TEST_F(TraceModelCacheTest, EqualShapesShareAnEntryWhateverTheirMaterial) {
    const hxMaterial* first = materials.FindMaterial(cmtest::SOLID, false);
    const hxMaterial* second = materials.FindMaterial("other", true);
    // Held by pointer so that each model can be destroyed in the middle of the test and its
    // reference seen to go.
    auto a = std::make_unique<hxClipModel>(Box(8), first);
    auto b = std::make_unique<hxClipModel>(Box(8), second);
    ASSERT_NE(a->traceModelIndex, -1);
    EXPECT_EQ(a->traceModelIndex, b->traceModelIndex);
    const int index = a->traceModelIndex;
    EXPECT_EQ(Count(index), 2);
    // The material plays no part in the match: the entry keeps the one it was created with, and
    // the second model's material does not replace it.
    EXPECT_EQ(hxClipModel::CacheEntry(index)->material, first);
    EXPECT_NE(hxClipModel::TraceModelCollisionModel(index), nullptr);
    EXPECT_EQ(a->GetCollisionModel(), hxClipModel::TraceModelCollisionModel(index));
    a.reset();
    b.reset();
    // A count of 0 does not remove the entry. That keeps the indices of the other entries stable.
    EXPECT_EQ(Count(index), 0);
    // The entry stays where it was, and the next equal shape takes it again.
    hxClipModel again(Box(8));
    EXPECT_EQ(again.traceModelIndex, index);
    EXPECT_EQ(Count(index), 1);
    // Mass properties at density 1, scaled by the density asked for.
    float mass = 0.0f;
    hxVec3 centre;
    hxMat3 inertia;
    EXPECT_TRUE(again.GetMassProperties(2.0f, mass, centre, inertia));
    // Box(8) has a volume of 16 * 16 * 16 = 4096, so density 2 gives a mass of 8192.
    EXPECT_FLOAT_EQ(mass, 2.0f * 16.0f * 16.0f * 16.0f);
}

// Passing true as the last argument asks for an entry of the model's own. Such an entry may be
// rewritten in place because no other model can have found it by its shape.
TEST_F(TraceModelCacheTest, InPlaceReplacementKeepsOneUnsharedEntry) {
    hxClipModel model;
    model.UseTraceModel(Box(4), nullptr, true);
    const int index = model.traceModelIndex;
    const int entries = hxClipModel::NumCachedTraceModels();
    // A hash key of -1 marks the entry as unshared and keeps it out of the lookup by shape.
    EXPECT_EQ(hxClipModel::CacheEntry(index)->hashKey, -1);
    model.UseTraceModel(Box(6), nullptr, true);
    EXPECT_EQ(model.traceModelIndex, index);
    EXPECT_EQ(hxClipModel::NumCachedTraceModels(), entries);
    EXPECT_EQ(model.bounds, Box(6).bounds);
    EXPECT_EQ(hxClipModel::TraceModelEntry(index)->bounds, Box(6).bounds);
    // An equal hashed shape does not find the unshared entry.
    hxClipModel shared(Box(6));
    EXPECT_NE(shared.traceModelIndex, index);
    // Replacing a hashed entry is refused.
    TestCommon().Clear();
    // Other models may hold the same hashed entry, and its key comes from the old shape, so a
    // rewrite would change them all and spoil the lookup. The bounds checked next show that the
    // refusal comes before anything is written.
    EXPECT_THROW(hxClipModel::ReplaceTraceModel(shared.traceModelIndex, Box(2), nullptr, false), hxException);
    EXPECT_EQ(hxClipModel::TraceModelEntry(shared.traceModelIndex)->bounds, Box(6).bounds);
}

TEST_F(TraceModelCacheTest, CopiesTakeAReferenceAndUncachedIndicesOnlyWarn) {
    hxClipModel original(Box(8));
    hxClipModel copy(original);
    EXPECT_EQ(copy.traceModelIndex, original.traceModelIndex);
    EXPECT_EQ(Count(original.traceModelIndex), 2);
    EXPECT_FALSE(copy.IsLinked());
    TestCommon().Clear();
    // Freeing by index goes around the models: the count runs 2, 1, 0 while original and copy
    // still carry the index. The third call below finds nothing left to free and gives the first
    // warning.
    hxClipModel::FreeTraceModel(original.traceModelIndex);
    hxClipModel::FreeTraceModel(original.traceModelIndex);
    EXPECT_EQ(Count(original.traceModelIndex), 0);
    // The count never goes below 0, and a copy of an entry with no reference gets none.
    hxClipModel::FreeTraceModel(original.traceModelIndex);
    EXPECT_EQ(Count(original.traceModelIndex), 0);
    hxClipModel late(original);
    EXPECT_EQ(late.traceModelIndex, -1);
    hxClipModel::FreeTraceModel(99);
    EXPECT_EQ(hxClipModel::CopyTraceModel(-2), -1);
    // In order: the third free, the copy into late, the free of index 99 and the copy of index -2.
    // The two frees that had a reference to give up are silent.
    ASSERT_EQ(TestCommon().warnings.size(), 4u);
    EXPECT_NE(TestCommon().warnings[0].find("tried to free uncached trace model"), std::string::npos);
    EXPECT_NE(TestCommon().warnings[1].find("tried to copy an uncached trace model"), std::string::npos);
    // The two we hold were given up above; forget them so teardown does not free them again.
    original.traceModelIndex = -1;
    copy.traceModelIndex = -1;
}

TEST_F(TraceModelCacheTest, TheCacheSizeIsCountedInTraceModelImages) {
    // Setup may have left entries behind, and the total below must cover just the three boxes.
    // They differ in size because equal ones would share an entry.
    hxClipModel::ClearTraceModelCache();
    hxClipModel::CacheTraceModel(Box(1));
    hxClipModel::CacheTraceModel(Box(2));
    hxClipModel::CacheTraceModel(Box(3));
    EXPECT_EQ(hxClipModel::TraceModelCacheBytes(), 3 * TRACE_MODEL_IMAGE_BYTES);
    // The literal pins the image size itself: 8484 / 3 = 2828 bytes per entry. A box takes a full
    // image although it uses few of the slots, so a changed layout fails here even if the constant
    // follows it.
    EXPECT_EQ(hxClipModel::TraceModelCacheBytes(), 8484);
}

// The cache is written, emptied and read back. Clip models refer to entries by index, so every
// entry must return to its old place, the unshared one included.
TEST_F(TraceModelCacheTest, ASavedCacheComesBackWithItsIndicesShapesAndHashing) {
    hxClipModel::ClearTraceModelCache();
    const hxMaterial* solid = materials.FindMaterial(cmtest::SOLID, false);
    const int box = hxClipModel::CacheTraceModel(Box(8));
    const int cylinder = hxClipModel::CacheTraceModel(Cylinder(), solid);
    const int unshared = hxClipModel::CacheTraceModel(Box(4), nullptr, true);
    const std::vector<uint8_t> bytes = SavedRecord([](hxSaveGame& s) { hxClipModel::SaveTraceModelCache(&s); });
    // The count, then per entry the image and its fields.
    EXPECT_EQ(bytes.size(), 4u + 3u * (TRACE_MODEL_IMAGE_BYTES + 4 + 12 + 36 + 4 + 4) + strlen(cmtest::SOLID));
    hxClipModel::ClearTraceModelCache();
    ASSERT_TRUE(RestoredRecord(bytes, [](hxRestoreGame& r) { hxClipModel::RestoreTraceModelCache(&r); }));
    ASSERT_EQ(hxClipModel::NumCachedTraceModels(), 3);
    EXPECT_TRUE(hxClipModel::TraceModelEntry(box)->Equals(Box(8)));
    EXPECT_TRUE(hxClipModel::TraceModelEntry(cylinder)->Equals(Cylinder()));
    // Bit for bit, the slots beyond the counts included.
    const hxTraceModel original = Cylinder();
    EXPECT_EQ(memcmp(hxClipModel::TraceModelEntry(cylinder), &original, sizeof(hxTraceModel)), 0);
    EXPECT_EQ(hxClipModel::CacheEntry(cylinder)->material, solid);
    for (int i = 0; i < 3; i++) {
        // Counts are not carried over. Each clip model takes its reference again when it is
        // restored, so a saved count would be added twice.
        EXPECT_EQ(Count(i), 0);
        EXPECT_NE(hxClipModel::TraceModelCollisionModel(i), nullptr);
    }
    float mass = 0.0f;
    hxVec3 centre;
    hxMat3 inertia;
    Cylinder().GetMassProperties(1.0f, mass, centre, inertia);
    // The entry's volume is the mass at density 1. Exact equality is right here because the same
    // computation gives the same bits and the record keeps them.
    EXPECT_EQ(hxClipModel::CacheEntry(cylinder)->volume, mass);
    EXPECT_EQ(hxClipModel::CacheEntry(cylinder)->centerOfMass, centre);
    // The bounds' radius a translation widens its candidates' path by comes back with the shape.
    EXPECT_EQ(hxClipModel::CacheEntry(cylinder)->boundsRadius, Cylinder().bounds.GetRadius());
    EXPECT_EQ(hxClipModel::CacheEntry(box)->boundsRadius, Box(8).bounds.GetRadius());
    EXPECT_GT(hxClipModel::CacheEntry(box)->boundsRadius, 0.0f);
    // Hashed entries are found again, the unshared one is not.
    EXPECT_EQ(hxClipModel::CacheTraceModel(Box(8)), box);
    // The restored Box(4) still has no place in the lookup, so an equal shape gets a new entry.
    EXPECT_NE(hxClipModel::CacheTraceModel(Box(4)), unshared);
}

TEST_F(TraceModelCacheTest, DamagedImagesAndCountsRefuseTheLoad) {
    hxClipModel::ClearTraceModelCache();
    hxClipModel::CacheTraceModel(Box(8));
    const std::vector<uint8_t> good = SavedRecord([](hxSaveGame& s) { hxClipModel::SaveTraceModelCache(&s); });
    // The untouched record must load first; otherwise the refusals below could come from something
    // other than the damaged field.
    ASSERT_TRUE(RestoredRecord(good, [](hxRestoreGame& r) { hxClipModel::RestoreTraceModelCache(&r); }));
    // Offsets into the first image, which starts after the 4-byte count.
    constexpr size_t image = 4;
    constexpr size_t numVerts = image + 4;
    // Skips 4 bytes, the 4-byte vertex count and 32 vertex slots of 12 bytes, which puts the edge
    // count at byte 396 of the record.
    constexpr size_t numEdges = image + 8 + 32 * 12;
    constexpr size_t firstEdge = numEdges + 4 + 20;   // edge 1; edge 0 is unused
    // There are 33 edge slots of 20 bytes because slot 0 is unused, leaving 32 usable edges. That
    // is why a count of 33 is already too many.
    constexpr size_t numPolys = numEdges + 4 + 33 * 20;
    constexpr size_t firstPoly = numPolys + 4;
    constexpr size_t convex = image + TRACE_MODEL_IMAGE_BYTES - 4;
    // The saved box has vertices 0 to 7 and edges 1 to 12, so vertex 8 and edge 13 are the first
    // values past the end. Within a polygon the edge count lies at byte 40 and its first edge at
    // byte 44.
    const struct {
        const char* what;
        size_t at;
        int32_t value;
        bool byte;
    } cases[] = {
        {"41 vertices", numVerts, 41, false},
        {"33 edges", numEdges, 33, false},
        {"17 polygons", numPolys, 17, false},
        {"a polygon of 17 edges", firstPoly + 40, 17, false},
        {"an edge vertex past the vertices", firstEdge, 8, false},
        {"a negative edge vertex", firstEdge + 4, -1, false},
        {"a polygon edge past the edges", firstPoly + 44, 13, false},
        {"polygon edge 0", firstPoly + 44, 0, false},
        {"convex byte 2", convex, 2, true},
        {"a count past the file", 0, 2, false},
        {"a negative count", 0, -1, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.byte) {
            // Writes the flag byte alone; a 32-bit write would also alter the three bytes after
            // it.
            bytes[c.at] = static_cast<uint8_t>(c.value);
        } else {
            PutRecordInt(bytes, c.at, c.value);
        }
        EXPECT_FALSE(RestoredRecord(bytes, [](hxRestoreGame& r) { hxClipModel::RestoreTraceModelCache(&r); })) << c.what;
        // The cache holds the good box when the first case starts, so 0 means that a refused load
        // empties the cache, leaving neither the old entries nor a partly read one.
        EXPECT_EQ(hxClipModel::NumCachedTraceModels(), 0) << c.what;
    }
    // A cut file refuses too.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 100);
    // 100 bytes end among the vertices of the first image, so the reader runs out in the middle of
    // an entry.
    EXPECT_FALSE(RestoredRecord(cut, [](hxRestoreGame& r) { hxClipModel::RestoreTraceModelCache(&r); }));
    EXPECT_EQ(hxClipModel::NumCachedTraceModels(), 0);
}

TEST_F(TraceModelCacheTest, ClipModelsRestoreTheirReferencesAndLinks) {
    hxEntity* owner = BoxThing(hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)), hxVec3(100, 50, 8));
    hxClipModel& linked = LastModel();
    linked.clipId = 3;
    hxClipModel unowned(Box(8));
    unowned.LinkIntoSectors(nullptr, 0, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    // Copied now because linked must not be used once models is cleared below.
    const int index = linked.traceModelIndex;
    // The owner is registered before any model that refers to it, and the cache is written before
    // the models that index it. The reader has to repeat this order exactly.
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& s) {
        s.AddObject(owner);
        hxClipModel::SaveTraceModelCache(&s);
        s.WriteClipModel(&linked);
        s.WriteClipModel(&unowned);
        s.WriteClipModel(nullptr);
    });
    // Both saved models let go before the restore, so the count of 2 and the single entity found
    // later come from the restored ones.
    models.clear();
    unowned.FreeModel();
    hxClipModel* first = nullptr;
    hxClipModel* second = nullptr;
    hxClipModel sentinel;
    // Starts out non-null, so a null afterwards was set by the reader and is not just the initial
    // value.
    hxClipModel* third = &sentinel;
    EXPECT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& r) {
        r.AddObject(owner);
        hxClipModel::RestoreTraceModelCache(&r);
        r.ReadClipModel(first);
        r.ReadClipModel(second);
        r.ReadClipModel(third);
    }));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(first->entity, owner);
    EXPECT_EQ(first->clipId, 3);
    EXPECT_EQ(first->traceModelIndex, index);
    EXPECT_EQ(Count(index), 2);
    EXPECT_TRUE(first->IsLinked());
    EXPECT_EQ(first->origin, hxVec3(100, 50, 8));
    // Saved as linked but without an entity: it stays unlinked.
    EXPECT_FALSE(second->IsLinked());
    hxEntity* found[2];
    EXPECT_EQ(Clip().EntitiesTouchingBounds(hxBounds(hxVec3(99, 49, 7), hxVec3(101, 51, 9)), -1, found, 2), 1);
    // Restored clip models belong to the caller. They are deleted before the cache is cleared,
    // while their index still names a live entry.
    delete first;
    delete second;

    // A trace-model index outside the restored cache refuses the load.
    hxClipModel::ClearTraceModelCache();
    hxClipModel stray(Box(2));
    stray.traceModelIndex = 7;
    const std::vector<uint8_t> bad = SavedRecord([&](hxSaveGame& s) {
        hxClipModel::SaveTraceModelCache(&s);
        s.WriteClipModel(&stray);
    });
    // Index 7 was never a reference of this model, so it is dropped before the destructor could
    // try to free it.
    stray.traceModelIndex = -1;
    hxClipModel* refused = nullptr;
    EXPECT_FALSE(RestoredRecord(bad, [&](hxRestoreGame& r) {
        hxClipModel::RestoreTraceModelCache(&r);
        r.ReadClipModel(refused);
    }));
    EXPECT_EQ(refused, nullptr);
}

TEST_F(TraceModelCacheTest, ATraceKeepsEveryFieldButTheSeparation) {
    hxTrace trace{};
    trace.fraction = 0.25f;
    trace.endPosition = hxVec3(1, 2, 3);
    trace.endOrientation = hxMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    trace.contact.kind = CONTACT_EDGE;
    trace.contact.point = hxVec3(4, 5, 6);
    trace.contact.normal = hxVec3(0, 0, 1);
    trace.contact.dist = 6.0f;
    trace.contact.separation = 0.5f;
    trace.contact.contents = CONTENTS_SOLID;
    trace.contact.material = materials.FindMaterial(cmtest::SOLID, false);
    trace.contact.modelPart = 7;
    trace.contact.trmPart = -3;
    trace.contact.entityNumber = WORLD_ENTITY_NUM;
    trace.contact.clipId = -1;   // joint 0
    // The lambda runs inside SavedRecord, so the first record has the material and the second has
    // none. The trace itself is left with a null material, which is why the check below looks the
    // material up again.
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& s) {
        s.WriteTrace(trace);
        trace.contact.material = nullptr;
        s.WriteTrace(trace);
    });
    hxTrace back{};
    // A value that is neither the saved 0.5 nor the default 0 shows that the reader leaves this
    // field alone.
    back.contact.separation = 9.0f;
    hxTrace none{};
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& r) {
        r.ReadTrace(back);
        r.ReadTrace(none);
    }));
    EXPECT_EQ(back.fraction, 0.25f);
    EXPECT_EQ(back.endPosition, hxVec3(1, 2, 3));
    EXPECT_EQ(back.endOrientation, trace.endOrientation);
    EXPECT_EQ(back.contact.kind, CONTACT_EDGE);
    EXPECT_EQ(back.contact.point, hxVec3(4, 5, 6));
    EXPECT_EQ(back.contact.dist, 6.0f);
    EXPECT_EQ(back.contact.separation, 9.0f);
    EXPECT_EQ(back.contact.material, materials.FindMaterial(cmtest::SOLID, false));
    EXPECT_EQ(back.contact.modelPart, 7);
    EXPECT_EQ(back.contact.trmPart, -3);
    EXPECT_EQ(back.contact.entityNumber, WORLD_ENTITY_NUM);
    // Joints are stored as the complement of their number, so joint 0 is -1 and must come back
    // with its sign.
    EXPECT_EQ(~back.contact.clipId, 0);
    EXPECT_EQ(none.contact.material, nullptr);
}

}  // namespace
