// hxLinkNode: an intrusive list node that an object carries for each list it can be on. A head
// node (owner null) stands for the list; a node unlinks itself when it is destroyed.
#pragma once

template <typename T>
class hxLinkNode {
public:
    hxLinkNode() = default;
    explicit hxLinkNode(T* owner_) : owner(owner_) {}
    hxLinkNode(const hxLinkNode&) = delete;
    hxLinkNode& operator=(const hxLinkNode&) = delete;
    ~hxLinkNode() { Remove(); }

    void SetOwner(T* owner_) { owner = owner_; }
    T* Owner() const { return owner; }
    bool InList() const { return next != this; }

    // Appends this node at the end of the list headed by head; it leaves any list it was on.
    void AddToEnd(hxLinkNode& head) {
        Remove();
        prev = head.prev;
        next = &head;
        head.prev->next = this;
        head.prev = this;
    }
    // Puts this node just before node, leaving any list it was on.
    void InsertBefore(hxLinkNode& node) { AddToEnd(node); }
    hxLinkNode* Next() { return next; }
    hxLinkNode* Prev() { return prev; }
    void Remove() {
        prev->next = next;
        next->prev = prev;
        prev = this;
        next = this;
    }
    // On a head: the first and the following owners, null at the end.
    T* First() const { return next->owner; }
    T* NextOwner() const { return next->owner; }
    const hxLinkNode* NextNode() const { return next; }
    // Unlinks every node of the list headed here.
    void Clear() {
        while (next != this) next->Remove();
    }
    int Num() const {
        int n = 0;
        for (const hxLinkNode* node = next; node != this; node = node->next) n++;
        return n;
    }

private:
    hxLinkNode* prev = this;
    hxLinkNode* next = this;
    T* owner = nullptr;
};
