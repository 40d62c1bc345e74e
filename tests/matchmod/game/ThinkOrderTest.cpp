// The think order's walks against a plain walk of the list (the next node taken before each
// think) over twin lists of entities of more classes than have calls of their own, with thinks
// that change the list as they run.
#include "matchmod/game/ThinkOrder.h"
#include "tests/matchmod/game/GameFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NUM_CLASSES = hxThinkOrder::CLASS_SITES + 3;

enum class Change { STOP_SELF, START_TARGET, TARGET_TO_FRONT, DELETE_TARGET, REMOVE_TARGET };

// What one entity does in one walk to the entity its world knows by the target's number.
struct ScriptedChange {
    int walk;
    int thinker;
    Change change;
    int target;
};

class ProbeWorld;

class ProbeBase : public hxEntity {
public:
    ProbeWorld* world = nullptr;
    int id = 0;
};

// A world of probes with their own list, walked one way; its twin is walked another.
class ProbeWorld {
public:
    explicit ProbeWorld(const std::vector<int>& classes);
    ~ProbeWorld() {
        for (ProbeBase* probe : probes) delete probe;
    }

    void Thought(ProbeBase* probe);

    hxLinkNode<hxEntity> head;
    std::vector<ProbeBase*> probes;   // by id; null once deleted
    std::vector<ScriptedChange> script;
    int walk = 0;
    std::string log;
};

// One class of probe for each K, so that each has its own think and virtual table.
template <int K>
class ClassProbe final : public ProbeBase {
public:
    void FrameUpdate() override { world->Thought(this); }
};

template <int K>
ProbeBase* MakeProbe(int kind) {
    if constexpr (K < NUM_CLASSES) {
        if (kind == K) return new ClassProbe<K>;
        return MakeProbe<K + 1>(kind);
    }
    return nullptr;
}

ProbeWorld::ProbeWorld(const std::vector<int>& classes) {
    for (size_t i = 0; i < classes.size(); i++) {
        ProbeBase* probe = MakeProbe<0>(classes[i]);
        probe->world = this;
        probe->id = int(i);
        probes.push_back(probe);
        probe->activeNode.AddToEnd(head);
    }
}

void ProbeWorld::Thought(ProbeBase* probe) {
    log += std::to_string(probe->id) + " ";
    for (const ScriptedChange& c : script) {
        if (c.walk != walk || c.thinker != probe->id) continue;
        ProbeBase* target = c.target >= 0 ? probes[size_t(c.target)] : nullptr;
        switch (c.change) {
        case Change::STOP_SELF:
            probe->activeNode.Remove();
            break;
        case Change::START_TARGET:
            if (target != nullptr && !target->activeNode.InList()) target->activeNode.AddToEnd(head);
            break;
        case Change::TARGET_TO_FRONT:
            if (target != nullptr) target->activeNode.InsertBefore(*head.Next());
            break;
        case Change::DELETE_TARGET:
            delete target;
            probes[size_t(c.target)] = nullptr;
            break;
        case Change::REMOVE_TARGET:
            if (target != nullptr) target->activeNode.Remove();
            break;
        }
    }
}

void PlainWalk(hxLinkNode<hxEntity>& head) {
    for (hxLinkNode<hxEntity>* node = head.Next(); node != &head;) {
        hxEntity* entity = node->Owner();
        node = node->Next();
        entity->FrameUpdate();
    }
}

class ThinkOrderTest : public GameFixture {};

// Runs walks over three twin worlds, one by each walk, and compares the thinks of each walk.
void ExpectWalksAgree(const std::vector<int>& classes, const std::vector<ScriptedChange>& script, int walks) {
    ProbeWorld plain(classes), ordered(classes), byClass(classes);
    plain.script = ordered.script = byClass.script = script;
    hxThinkOrder orderedWalk, byClassWalk;
    const auto think = [](hxEntity* entity) { entity->FrameUpdate(); };
    for (int w = 0; w < walks; w++) {
        for (ProbeWorld* world : {&plain, &ordered, &byClass}) {
            world->walk = w;
            world->log.clear();
        }
        PlainWalk(plain.head);
        orderedWalk.Walk(ordered.head, think);
        byClassWalk.WalkByClass(byClass.head, think);
        EXPECT_EQ(ordered.log, plain.log) << "walk " << w;
        EXPECT_EQ(byClass.log, plain.log) << "walk " << w;
        // Only the entities' order in the list is walked: the lists stay twins.
        EXPECT_EQ(byClass.head.Num(), plain.head.Num()) << "walk " << w;
    }
}

// Classes in runs and mixed, more of them than there are calls of their own.
std::vector<int> MixedClasses(int count) {
    std::vector<int> classes;
    for (int i = 0; i < count; i++) classes.push_back(i < count / 2 ? (i / 5) % NUM_CLASSES : (i * 7 + 3) % NUM_CLASSES);
    return classes;
}

TEST_F(ThinkOrderTest, UnchangedListsThinkInTheirOrderEveryWalk) {
    ExpectWalksAgree(MixedClasses(60), {}, 40);
    // One class alone, and a single entity.
    ExpectWalksAgree(std::vector<int>(25, 2), {}, 5);
    ExpectWalksAgree({4}, {}, 3);
}

TEST_F(ThinkOrderTest, ThinksThatChangeTheListAreFollowedAsAListWalkFollowsThem) {
    const std::vector<ScriptedChange> script = {
        {3, 10, Change::STOP_SELF, -1},          // leaves the list during its own think
        {4, 11, Change::START_TARGET, 10},       // back, at the end, thinking in the same walk
        {5, 20, Change::DELETE_TARGET, 30},      // a later entity deleted before its turn
        {6, 21, Change::DELETE_TARGET, 19},      // an earlier one, after its turn
        {7, 22, Change::TARGET_TO_FRONT, 40},    // a later one moved ahead of everything
        {8, 0, Change::REMOVE_TARGET, 3},        // a later one taken off before its turn
        {9, 2, Change::START_TARGET, 3},         // and started again, at the end
        {12, 59, Change::DELETE_TARGET, 0},      // the first entity gone: the walk starts elsewhere
        {14, 5, Change::STOP_SELF, -1},
        {14, 6, Change::STOP_SELF, -1},
    };
    ExpectWalksAgree(MixedClasses(60), script, 20);
}

TEST_F(ThinkOrderTest, ClassesThatComeAndGoKeepTheOrder) {
    // The commonest classes die out during the walks and others start thinking, so the walk's
    // calls are chosen again while entities keep thinking in order.
    std::vector<int> classes;
    for (int i = 0; i < 80; i++) classes.push_back(i < 60 ? i % 3 : 3 + i % (NUM_CLASSES - 3));
    std::vector<ScriptedChange> script;
    for (int i = 60; i < 79; i++) script.push_back({0, i, Change::STOP_SELF, -1});
    for (int i = 0; i < 60; i++) script.push_back({2 + i / 10, 79, Change::DELETE_TARGET, i});
    for (int i = 60; i < 79; i++) script.push_back({5, 79, Change::START_TARGET, i});
    ExpectWalksAgree(classes, script, 60);
}

}  // namespace
