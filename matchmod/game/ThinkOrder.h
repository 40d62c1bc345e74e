// hxThinkOrder: the active list's order as the last think walk met it, a compact array beside the
// intrusive list, so that the frame's walk finds each entity without first loading the cold link
// of the one before.
#pragma once

#include "matchmod/LinkList.h"
#include "matchmod/entity/Entity.h"

#include <cstddef>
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
                // The owner from the array: a node is part of the entity that owns it, so the
                // same node address means the same owner, and the entity's first load need not
                // wait for its link's.
                hxEntity* entity = owners[taken];
                hxLinkNode<hxEntity>* next = order[taken]->Next();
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
    std::vector<hxLinkNode<hxEntity>*> order;
    std::vector<hxEntity*> owners;   // order[i]'s owner when it was recorded
};
