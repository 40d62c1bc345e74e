// hxHierarchy: a tree node whose children form a list through their sibling links. The class
// registry keeps its class tree with it.
#pragma once

#include "baselib/Lib.h"

template <typename T>
class hxHierarchy {
public:
    T* Owner() const { return owner; }
    void SetOwner(T* owner_) { owner = owner_; }
    hxHierarchy* Parent() const { return parent; }
    hxHierarchy* FirstChild() const { return child; }

    // Leaves its parent and becomes the parent's first child.
    void AttachTo(hxHierarchy& newParent) {
        Detach();
        parent = &newParent;
        sibling = newParent.child;
        newParent.child = this;
    }

    // Leaves its parent; its own children stay below it.
    void Detach() {
        if (parent != nullptr) {
            hxHierarchy* prior = GetPriorSibling();
            if (prior != nullptr) {
                prior->sibling = sibling;
            } else {
                parent->child = sibling;
            }
        }
        parent = nullptr;
        sibling = nullptr;
    }

    // Detaches the node and hands its children to its parent, or only detaches them.
    void DetachAll() {
        hxHierarchy* oldParent = parent;
        Detach();
        while (child != nullptr) {
            hxHierarchy* node = child;
            node->Detach();
            if (oldParent != nullptr) node->AttachTo(*oldParent);
        }
    }

    hxHierarchy* GetPriorSibling() const {
        if (parent == nullptr || parent->child == this) return nullptr;
        for (hxHierarchy* node = parent->child; node != nullptr; node = node->sibling) {
            if (node->sibling == this) return node;
        }
        hxLib::Error("hxHierarchy::GetPriorSibling: could not find node in parent's list of children");
        return nullptr;
    }

    // The first child, else the next sibling of this node or of its nearest ancestor with one.
    hxHierarchy* NextInPreorder() const {
        if (child != nullptr) return child;
        for (const hxHierarchy* node = this; node != nullptr; node = node->parent) {
            if (node->sibling != nullptr) return node->sibling;
        }
        return nullptr;
    }

private:
    hxHierarchy* parent = nullptr;
    hxHierarchy* sibling = nullptr;
    hxHierarchy* child = nullptr;
    T* owner = nullptr;
};
