// hxThinkOrder: the active list's order as the last think walk met it, a compact array beside the
// intrusive list, so that the frame's walk finds each entity without first loading the cold link
// of the one before.
#pragma once

#include "matchmod/LinkList.h"
#include "matchmod/entity/Entity.h"

#include <cstddef>
#include <cstring>
#include <vector>

class hxThinkOrder {
public:
    // Entity classes that get a think call of their own in the walk.
    static constexpr int CLASS_SITES = 4;

    // Calls think(entity) for each entity of the list headed by head, as a walk of the list
    // does: the next node is taken before each think, which may change the list. While the list
    // runs as the array does, the next entity comes from the array, and its link is only
    // checked; from the first difference on, the walk follows the links alone.
    template <typename Think>
    void Walk(hxLinkNode<hxEntity>& head, Think&& think) {
        hxLinkNode<hxEntity>* node = head.Next();
        size_t taken = 0;
        if (FollowsOrder(node)) {
            const auto step = [&]() __attribute__((always_inline)) {
                hxEntity* entity = owners[taken];
                hxLinkNode<hxEntity>* next = entity->activeNode.Next();
                taken++;
                think(entity);
                node = next;
                return next == order[taken];
            };
            while (step()) {
            }
        }
        Follow(head, node, taken, think);
    }

    // The same walk, each entity of the commonest classes thinking through a call of its class's
    // own. One call that reaches the thinks of many classes is predicted slowly by the processor,
    // a few cycles an entity; a call that always reaches the same think is not. The classes
    // with a call are those most of the recorded order holds, chosen again while entities of
    // other classes think through the shared call.
    template <typename Think>
    void WalkByClass(hxLinkNode<hxEntity>& head, Think&& think) {
        hxLinkNode<hxEntity>* node = head.Next();
        size_t taken = 0;
        int missed = 0;
        if (FollowsOrder(node)) {
            // Only the walk writes the arrays and the classes, so they stay put through the
            // thinks and are not loaded again after each call.
            hxLinkNode<hxEntity>* const* const nodes = order.data();
            hxEntity* const* const entities = owners.data();
            const ClassKey c0 = siteClass[0], c1 = siteClass[1], c2 = siteClass[2], c3 = siteClass[3];
            static_assert(CLASS_SITES == 4, "one call below for each class site");
            // Each branch holds a call of its own; the distinct markers keep the compiler from
            // merging the identical calls into one. The commonest class's call comes first and
            // falls through.
            const auto step = [&]() __attribute__((always_inline)) {
                hxEntity* entity = entities[taken];
                hxLinkNode<hxEntity>* next = entity->activeNode.Next();
                taken++;
                const ClassKey key = KeyOf(entity);
                if (__builtin_expect(key == c0, 1)) {
                    asm volatile("# think site 0");
                    think(entity);
                } else if (key == c1) {
                    asm volatile("# think site 1");
                    think(entity);
                } else if (key == c2) {
                    asm volatile("# think site 2");
                    think(entity);
                } else if (key == c3) {
                    asm volatile("# think site 3");
                    think(entity);
                } else {
                    asm volatile("# think site shared");
                    missed++;
                    think(entity);
                }
                node = next;
                return next == nodes[taken];
            };
            // Four thinks a turn: three taken branches fewer each four entities.
            while (step() && step() && step() && step()) {
            }
        } else if (node != &head) {
            missed++;
        }
        Follow(head, node, taken, think);
        if (missed > 0) ChooseSites();
    }

private:
    // An entity's class as the walk tells classes apart: the object's first word, which holds
    // its class's virtual table. Only compared, never followed, so a layout without it would only
    // spread the thinks over the calls differently.
    using ClassKey = const void*;
    static ClassKey KeyOf(const hxEntity* entity) {
        ClassKey key;
        std::memcpy(&key, static_cast<const void*>(entity), sizeof(key));
        return key;
    }

    // Whether the walk can take its entities from the arrays: the list starts as they do.
    bool FollowsOrder(const hxLinkNode<hxEntity>* first) const { return !owners.empty() && first == order[0]; }

    // The rest of the walk along the links from node, the taken-th entity on, recording the
    // order as it goes.
    template <typename Think>
    void Follow(hxLinkNode<hxEntity>& head, hxLinkNode<hxEntity>* node, size_t taken, Think& think) {
        while (node != &head) {
            hxEntity* entity = node->Owner();
            if (taken < order.size()) {
                order[taken] = node;
            } else {
                order.push_back(node);
            }
            if (taken < owners.size()) {
                owners[taken] = entity;
            } else {
                owners.push_back(entity);
            }
            node = node->Next();
            taken++;
            think(entity);
        }
        owners.resize(taken);
        order.resize(taken);
        // The array ends in a null, which no next node equals, so one comparison both follows
        // the array and stops at its end.
        order.push_back(nullptr);
    }

    // The sites' classes from the recorded order: the commonest first, in a sample of at most
    // SITE_SAMPLE entities spread over it. Asked after walks in which some entities thought
    // through the shared call, or that could not follow the array; once chosen, only one such
    // walk in SITE_CHOICE_INTERVAL chooses again, so frames of many classes or of a changing
    // order pay for the sample rarely.
    void ChooseSites() {
        if (siteClass[0] != nullptr && ++choicesSkipped < SITE_CHOICE_INTERVAL) return;
        choicesSkipped = 0;
        ClassKey keys[SITE_SAMPLE];
        int counts[SITE_SAMPLE];
        int distinct = 0;
        const size_t count = owners.size();
        const size_t stride = count > size_t(SITE_SAMPLE) ? count / size_t(SITE_SAMPLE) : 1;
        for (size_t i = 0; i < count; i += stride) {
            const ClassKey key = KeyOf(owners[i]);
            int k = 0;
            while (k < distinct && keys[k] != key) k++;
            if (k == distinct) {
                if (distinct == SITE_SAMPLE) continue;
                keys[distinct] = key;
                counts[distinct++] = 0;
            }
            counts[k]++;
        }
        for (int site = 0; site < CLASS_SITES; site++) {
            int best = -1;
            for (int k = 0; k < distinct; k++)
                if (counts[k] > 0 && (best < 0 || counts[k] > counts[best])) best = k;
            siteClass[site] = best >= 0 ? keys[best] : nullptr;
            if (best >= 0) counts[best] = 0;
        }
    }

    // The nodes, compared by address alone: a node of an entity deleted since the last walk is
    // never read through. One more than owners: a null at the end.
    std::vector<hxLinkNode<hxEntity>*> order;
    // order[i]'s owner when it was recorded. A node is part of the entity that owns it, so the
    // same node address means the same owner, and its link is read from the entity's first line,
    // which its think's call reads anyway.
    std::vector<hxEntity*> owners;
    static constexpr int SITE_SAMPLE = 64;
    static constexpr int SITE_CHOICE_INTERVAL = 16;
    ClassKey siteClass[CLASS_SITES] = {nullptr, nullptr, nullptr, nullptr};
    int choicesSkipped = 0;   // walks with shared calls since the sites were last chosen
};
