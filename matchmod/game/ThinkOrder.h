// hxThinkOrder: the active list's order as the last think walk met it, a compact array beside the
// intrusive list, so that the frame's walk finds each entity without first loading the cold link
// of the one before.
#pragma once

#include "matchmod/LinkList.h"
#include "matchmod/entity/Entity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class hxThinkOrder {
public:
    // Calls think(entity) for each entity of the list headed by head, as a walk of the list
    // does: the next node is taken before each think, which may change the list. While the list
    // runs as the array does, the next entity comes from the array, and its link is only
    // checked; from the first difference on, the walk follows the links alone.
    template <typename Think>
    void Walk(hxLinkNode<hxEntity>& head, Think&& think) {
        hxLinkNode<hxEntity>* node = head.Next();
        size_t taken = 0;
        const size_t known = order.size();
        // The array holds the nodes, compared by address alone: a node of an entity deleted since
        // the last walk is never read through.
        if (known > 0 && node == order[0]) {
            for (;;) {
                hxLinkNode<hxEntity>* current = order[taken];
                if (taken + AHEAD < known) Prefetch(taken + AHEAD);
                hxEntity* entity = current->Owner();
                hxLinkNode<hxEntity>* next = current->Next();
                taken++;
                think(entity);
                if (taken < known && next == order[taken]) continue;
                node = next;
                break;
            }
        }
        while (node != &head) {
            hxEntity* entity = node->Owner();
            if (taken < order.size()) {
                order[taken] = node;
                owners[taken] = entity;
            } else {
                order.push_back(node);
                owners.push_back(entity);
            }
            node = node->Next();
            taken++;
            think(entity);
        }
        order.resize(taken);
        owners.resize(taken);
    }

private:
    // Four entities ahead: far enough for the lines to arrive, near enough not to take the fill
    // buffers the current thinks' own loads need.
    static constexpr size_t AHEAD = 4;

    // The lines a think starts on: the entity's first (its virtual table pointer), its link, and
    // the first of its class's own fields, which follow the entity's. A prefetch reads nothing,
    // so an owner deleted since the last walk is harmless here.
    void Prefetch(size_t at) const {
        const uintptr_t entity = reinterpret_cast<uintptr_t>(owners[at]);
        __builtin_prefetch(reinterpret_cast<const void*>(entity));
        __builtin_prefetch(order[at]);
        __builtin_prefetch(reinterpret_cast<const void*>(entity + sizeof(hxEntity)));
    }

    std::vector<hxLinkNode<hxEntity>*> order;
    std::vector<hxEntity*> owners;   // order[i]'s owner when it was recorded
};
