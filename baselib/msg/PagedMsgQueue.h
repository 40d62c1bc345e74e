// hxPagedMsgQueue: an unbounded first-in, first-out queue of tagged bit messages that grows by
// whole hxMsgQueue pages and reuses the pages it has read empty.
#pragma once

#include "baselib/msg/MsgQueue.h"

#include <cstdint>
#include <type_traits>

class hxBitMsg;

class hxPagedMsgQueue {
public:
    // Tag, length and two spare bytes: the longest message a page takes is 16371 bytes.
    static constexpr int32_t kRecordOverhead = 12;
    static constexpr int32_t kMaxMessage = hxMsgQueue::kRingMask - kRecordOverhead;

    hxPagedMsgQueue();
    ~hxPagedMsgQueue();
    hxPagedMsgQueue(const hxPagedMsgQueue&) = delete;
    hxPagedMsgQueue& operator=(const hxPagedMsgQueue&) = delete;

    // Drops every record and releases the pages.
    void Clear();
    // Stores msg's curSize bytes from readData under tag; false (nothing stored) when the message
    // is longer than a page can hold.
    bool Add(const hxBitMsg& msg, int32_t tag);
    bool PeekTag(int32_t& tag);
    bool Get(hxBitMsg& msg, int32_t& tag);

    // Pages allocated so far (in either list).
    int32_t PageCount() const { return pageCount; }

private:
    // Intrusive circular doubly linked node; a head is a node with no owner.
    struct Node {
        Node* head;
        Node* next;
        Node* prev;
        hxMsgQueue* owner;

        void MakeHead() {
            head = next = prev = this;
            owner = nullptr;
        }
        bool IsEmptyList() const { return next == this; }
        void Unlink() {
            prev->next = next;
            next->prev = prev;
            head = next = prev = this;
        }
        void AppendTo(Node& list) {
            head = &list;
            prev = list.prev;
            next = &list;
            list.prev->next = this;
            list.prev = this;
        }
    };
    struct Page {
        Node node;
        hxMsgQueue queue;
    };
    // The node leads its page, so a node pointer converts back to the page.
    static_assert(std::is_standard_layout_v<Page>);

    static Page* PageOf(Node* node) { return reinterpret_cast<Page*>(node); }
    void Recycle();
    hxMsgQueue* SourcePage();

    int32_t peekedTag = 0;
    bool hasPeekedTag = false;
    Node writePages;
    Node fullPages;
    int32_t pageCount = 0;
};
