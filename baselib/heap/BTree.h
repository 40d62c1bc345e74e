// hxBlockPool, a pool of fixed-size elements taken in chunks, and hxBTree, a balanced search
// tree of objects by integer key whose nodes come from such a pool (the block heap's free tree).
#pragma once

#include <cstddef>
#include <cstdint>

// Free elements form a list through their own link fields, so taking or returning one is a few
// pointer writes. Chunks never move, which keeps handed-out pointers valid until Shutdown.
template <class T, int elementsPerChunk>
class hxBlockPool {
public:
    hxBlockPool() = default;
    ~hxBlockPool() { Shutdown(); }
    // The pool owns its chunks through raw pointers; a copy would delete them a second time.
    hxBlockPool(const hxBlockPool&) = delete;
    hxBlockPool& operator=(const hxBlockPool&) = delete;

    // The object is handed out as it is: a reused one still holds what its last user left, so the
    // caller must reset it.
    T* Alloc() {
        if (freeList == nullptr) {
            Chunk* chunk = new Chunk;
            chunk->prev = chunks;
            chunks = chunk;
            // Pushed in address order, so the chunk's last element comes out first.
            for (int i = 0; i < elementsPerChunk; i++) {
                chunk->elements[i].link = freeList;
                freeList = &chunk->elements[i];
            }
            total += elementsPerChunk;
        }
        active++;
        Element* element = freeList;
        freeList = element->link;
        element->link = nullptr;
        return &element->object;
    }

    // Takes only a non-null pointer from this pool's Alloc, and each one once. The element is
    // found by stepping back from the object by its offset; no destructor runs here.
    void Free(T* object) {
        Element* element = reinterpret_cast<Element*>(reinterpret_cast<char*>(object) -
                                                      offsetof(Element, object));
        element->link = freeList;
        freeList = element;
        active--;
    }

    // Deletes chunks even while objects are in use. The pool is empty afterwards and can allocate
    // again, and a second call does nothing.
    void Shutdown() {
        while (chunks != nullptr) {
            Chunk* prev = chunks->prev;
            delete chunks;
            chunks = prev;
        }
        freeList = nullptr;
        total = 0;
        active = 0;
    }

    // Every chunk goes back to the heap; records handed out become invalid.
    void ReleaseAll() { Shutdown(); }
    // Counts free elements as well as those in use.
    int GetTotalCount() const { return total; }
    int GetAllocCount() const { return active; }

private:
    struct Element {
        Element* link;
        T object;
    };
    struct Chunk {
        Element elements[elementsPerChunk];
        Chunk* prev;
    };

    Chunk* chunks = nullptr;
    Element* freeList = nullptr;
    int total = 0;
    int active = 0;
};

// One record serves both as leaf and as inner node. Siblings form a doubly linked list, so a node
// can be inserted, unlinked or split off without moving others.
template <class T>
struct hxBTreeNode {
    int32_t key;
    T* object;                 // non-null exactly for leaves
    // Null for the root, which is where upward walks end.
    hxBTreeNode* parent;
    hxBTreeNode* next;         // siblings, in ascending key order
    hxBTreeNode* prev;
    int32_t numChildren;
    hxBTreeNode* firstChild;
    hxBTreeNode* lastChild;
};

// Inner nodes carry the largest key below them and have at most kMaxChildren children after
// every complete operation; the root exists from Init on and an empty tree is a childless root.
template <class T, int nodesPerChunk = 128>
class hxBTree {
public:
    using Node = hxBTreeNode<T>;
    // Add splits a full node before entering it, so there is room below for one more child. A
    // merge in Remove may reach five for a moment, and is then split into two and three.
    static constexpr int32_t kMaxChildren = 4;

    hxBTree() = default;
    ~hxBTree() { Shutdown(); }
    hxBTree(const hxBTree&) = delete;
    hxBTree& operator=(const hxBTree&) = delete;

    // Must run before the first Add, and again after a Shutdown, because Add reads root without a
    // null test.
    void Init() { root = AllocNode(); }

    // Frees the nodes in bulk through the pool. The objects they refer to are not touched.
    void Shutdown() {
        nodePool.Shutdown();
        root = nullptr;
    }

    Node* GetRoot() const { return root; }
    const hxBlockPool<Node, nodesPerChunk>& GetPool() const { return nodePool; }

    // Works in one pass from the root down, splitting full nodes and raising keys on the way, so
    // nothing has to be corrected upwards afterwards. The returned leaf is the handle that Remove
    // takes.
    Node* Add(T* object, int32_t key) {
        if (root->numChildren >= kMaxChildren) {
            Node* newRoot = AllocNode();
            newRoot->key = root->key;
            newRoot->firstChild = root;
            newRoot->lastChild = root;
            newRoot->numChildren = 1;
            // SplitNode puts the new half into the parent's child list, so the old root needs its
            // parent first. This is the only place where the tree grows a level.
            root->parent = newRoot;
            SplitNode(root);
            root = newRoot;
        }

        Node* leaf = AllocNode();
        leaf->key = key;
        leaf->object = object;

        Node* node = root;
        if (node->firstChild == nullptr) {
            leaf->parent = node;
            node->firstChild = leaf;
            node->lastChild = leaf;
            node->numChildren = 1;
            // Assigned rather than raised, since a root that was emptied by Remove still holds its
            // old key.
            node->key = key;
            return leaf;
        }

        for (;;) {
            if (node->key < key) node->key = key;
            Node* child = node->firstChild;
            while (child->next != nullptr && child->key < key) child = child->next;

            if (child->object != nullptr) {
                // The search stops at the first child not below key, or at the last child. Among
                // 10, 20 and 30 a new 20 goes before the old one, and only a key above all, such
                // as 40, goes at the end.
                if (child->key < key) {
                    InsertAfter(node, child, leaf);
                } else {
                    InsertBefore(node, child, leaf);
                }
                return leaf;
            }
            if (child->numChildren < kMaxChildren) {
                node = child;
            } else {
                SplitNode(child);
                // After the split the left half is child->prev. Children 10, 20, 30, 40 become 10,
                // 20 and 30, 40: key 15 goes left, and 25 goes right because the left half ends at
                // 20.
                node = child->prev->key >= key ? child->prev : child;
            }
        }
    }

    // Takes a leaf returned by Add on this tree and frees it. A node left with fewer than two
    // children is merged with a sibling, which can leave its parent short in turn, so the repair
    // may climb to the root.
    void Remove(Node* leaf) {
        Node* node = leaf->parent;
        Unlink(leaf);

        Node* stop = node;
        while (node != root && node->numChildren < 2) {
            Node* remaining;
            if (node->next != nullptr) {
                // The right one of the two nodes survives in either case: its range already ends
                // at the larger keys, so the left one's children only have to go in front.
                remaining = node->next;
                MoveChildrenToFront(node, remaining);
                Unlink(node);
                FreeNode(node);
            } else if (node->prev != nullptr) {
                remaining = node;
                Node* prev = node->prev;
                MoveChildrenToFront(prev, remaining);
                Unlink(prev);
                FreeNode(prev);
            } else {
                break;   // an only child: nothing to merge with
            }
            // When the left sibling is merged in, the removed leaf may have been the largest here,
            // so the old key would be too high.
            if (remaining->lastChild->key < remaining->key) {
                remaining->key = remaining->lastChild->key;
            }
            stop = remaining;
            // The split gives the parent back the child that the merge took, so its count is as
            // before and the climb can end.
            if (remaining->numChildren > kMaxChildren) {
                SplitNode(remaining);
                break;
            }
            node = remaining->parent;
            stop = node;
            if (node == root || node->numChildren > 1) break;
        }

        // Above stop nothing moved, so a node whose key stands leaves its parent's last key as it was.
        for (Node* n = stop; n != nullptr; n = n->parent) {
            if (n->lastChild != nullptr && n->lastChild->key < n->key) {
                // Lowers keys up the path after the largest leaf is gone. The node at stop may
                // have been corrected in the loop above and look unchanged while its parent still
                // holds the old key, so the walk does not end there.
                n->key = n->lastChild->key;
            } else if (n != stop) {
                break;
            }
        }

        FreeNode(leaf);
        // A root with a single inner child adds a level without a choice, so that child takes
        // over. A root whose only child is a leaf stays, as leaves must have a parent.
        if (root->numChildren == 1 && root->firstChild->object == nullptr) {
            Node* oldRoot = root;
            root = root->firstChild;
            root->parent = nullptr;
            FreeNode(oldRoot);
        }
    }

    // The leaf of the smallest key not below key; among equal keys the one added last.
    Node* FindSmallestAtLeast(int32_t key) const {
        // Descends without ever going back: an inner key is the largest below it, so the first
        // child not below key holds a match. With 16, 32 and 64, 128 in two nodes, a search for 40
        // skips the first node and finds 64.
        Node* node = root != nullptr ? root->firstChild : nullptr;
        while (node != nullptr) {
            while (node->next != nullptr && node->key < key) node = node->next;
            // Still below key here means the search ended at the last leaf and no key is large
            // enough.
            if (node->object != nullptr) return node->key < key ? nullptr : node;
            node = node->firstChild;
        }
        return nullptr;
    }

private:
    // Clears the record, because the pool returns used nodes with their old links and object.
    Node* AllocNode() {
        Node* node = nodePool.Alloc();
        *node = Node{};
        return node;
    }
    void FreeNode(Node* node) { nodePool.Free(node); }

    // Links only; keys are the caller's concern, as in InsertAfter and Unlink.
    static void InsertBefore(Node* parent, Node* before, Node* node) {
        node->parent = parent;
        node->next = before;
        node->prev = before->prev;
        if (before->prev != nullptr) {
            before->prev->next = node;
        } else {
            parent->firstChild = node;
        }
        before->prev = node;
        parent->numChildren++;
    }

    static void InsertAfter(Node* parent, Node* after, Node* node) {
        node->parent = parent;
        node->prev = after;
        node->next = after->next;
        if (after->next != nullptr) {
            after->next->prev = node;
        } else {
            parent->lastChild = node;
        }
        after->next = node;
        parent->numChildren++;
    }

    static void Unlink(Node* node) {
        // Kept in a local because the node's own parent link is cleared before the count is
        // lowered. The node must have a parent, so the root cannot be passed.
        Node* parent = node->parent;
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        } else {
            parent->firstChild = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        } else {
            parent->lastChild = node->prev;
        }
        node->prev = nullptr;
        node->next = nullptr;
        node->parent = nullptr;
        parent->numChildren--;
    }

    // Puts all children of from in front of the children of to.
    static void MoveChildrenToFront(Node* from, Node* to) {
        // For ascending order, from must be the left neighbour of to. It ends up without children
        // but still linked, and its caller unlinks and frees it.
        if (from->firstChild == nullptr) return;
        for (Node* c = from->firstChild; c != nullptr; c = c->next) c->parent = to;
        from->lastChild->next = to->firstChild;
        if (to->firstChild != nullptr) {
            to->firstChild->prev = from->lastChild;
        } else {
            to->lastChild = from->lastChild;
        }
        to->firstChild = from->firstChild;
        to->numChildren += from->numChildren;
        from->firstChild = nullptr;
        from->lastChild = nullptr;
        from->numChildren = 0;
    }

    // A new node takes the first half of the children and goes right before node.
    void SplitNode(Node* node) {
        Node* left = AllocNode();
        int32_t take = node->numChildren / 2;
        Node* child = node->firstChild;
        left->firstChild = child;
        for (int32_t i = 0; i < take; i++) {
            child->parent = left;
            left->lastChild = child;
            child = child->next;
        }
        // Cuts the sibling chain on both sides; otherwise a walk over the left half would run on
        // into the right one.
        left->lastChild->next = nullptr;
        child->prev = nullptr;
        node->firstChild = child;
        left->numChildren = take;
        node->numChildren -= take;
        left->key = left->lastChild->key;
        InsertBefore(node->parent, node, left);
    }

    Node* root = nullptr;
    // Owns every node, the root included, so releasing the pool releases the whole tree.
    hxBlockPool<Node, nodesPerChunk> nodePool;
};
