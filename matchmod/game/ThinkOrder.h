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
            // No prefetching: the array already lets the loads of successive entities overlap,
            // and asking for lines ahead only took fill buffers from them.
            for (;;) {
                hxLinkNode<hxEntity>* current = order[taken];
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
            } else {
                order.push_back(node);
            }
            node = node->Next();
            taken++;
            think(entity);
        }
        order.resize(taken);
    }

private:
    std::vector<hxLinkNode<hxEntity>*> order;
};
