// hxPagedMsgQueue: full pages wait in order for the reader; pages read empty return to the writer.
#include "baselib/msg/PagedMsgQueue.h"

#include "baselib/msg/BitMsg.h"

#include <algorithm>

// Messages enter through the first page of writePages; a page without room for the next record
// moves to the tail of fullPages. Reading drains fullPages from its front before it turns to the
// write page, which keeps first-in, first-out order. Only the first write page can hold records,
// as those behind it were read empty.
hxPagedMsgQueue::hxPagedMsgQueue() {
    writePages.MakeHead();
    fullPages.MakeHead();
}

hxPagedMsgQueue::~hxPagedMsgQueue() { Clear(); }

void hxPagedMsgQueue::Clear() {
    for (Node* list : {&writePages, &fullPages}) {
        while (!list->IsEmptyList()) {
            Node* node = list->next;
            node->Unlink();
            delete PageOf(node);
            pageCount--;
        }
    }
    // A tag peeked before the clear would otherwise be paired with the first message added after
    // it.
    hasPeekedTag = false;
}

bool hxPagedMsgQueue::Add(const hxBitMsg& msg, int32_t tag) {
    // Refused before anything is stored, so a tag never goes in without its message.
    if (msg.curSize < 0 || msg.curSize > kMaxMessage || (msg.curSize > 0 && msg.readData == nullptr)) {
        return false;
    }
    while (!writePages.IsEmptyList() && writePages.next->owner->GetSpaceLeft() < msg.curSize + kRecordOverhead) {
        Node* full = writePages.next;
        full->Unlink();
        full->AppendTo(fullPages);
    }
    if (writePages.IsEmptyList()) {
        Page* page = new Page;
        page->node.MakeHead();
        page->node.owner = &page->queue;
        page->node.AppendTo(writePages);
        pageCount++;
    }
    hxMsgQueue* page = writePages.next->owner;
    // A 100-byte message needs 112 free bytes: the tag takes 4 and leaves the 108 that the page's
    // own Add requires, so that call cannot refuse once the tag is stored.
    page->WriteLong(tag);
    page->Add(msg.readData, msg.curSize, false);
    return true;
}

void hxPagedMsgQueue::Recycle() {
    while (!fullPages.IsEmptyList() && fullPages.next->owner->GetTotalSize() == 0) {
        Node* empty = fullPages.next;
        empty->owner->Init(0);
        empty->Unlink();
        empty->AppendTo(writePages);
    }
}

hxMsgQueue* hxPagedMsgQueue::SourcePage() {
    Recycle();
    if (!fullPages.IsEmptyList()) {
        return fullPages.next->owner;
    }
    if (!writePages.IsEmptyList() && writePages.next->owner->GetTotalSize() != 0) {
        return writePages.next->owner;
    }
    return nullptr;
}

bool hxPagedMsgQueue::PeekTag(int32_t& tag) {
    if (!hasPeekedTag) {
        hxMsgQueue* page = SourcePage();
        if (page == nullptr) {
            return false;
        }
        // This moves the page past the tag, so the value is kept for Get; the record's 2-byte
        // length stays unread, so Recycle does not see the page as empty.
        peekedTag = page->ReadLong();
        hasPeekedTag = true;
    }
    tag = peekedTag;
    return true;
}

bool hxPagedMsgQueue::Get(hxBitMsg& msg, int32_t& tag) {
    hxMsgQueue* page = SourcePage();
    if (page == nullptr) {
        msg.curSize = 0;
        return false;
    }
    // After a peek the page already stands at the length, and a second ReadLong would consume it.
    tag = hasPeekedTag ? peekedTag : page->ReadLong();
    hasPeekedTag = false;
    int32_t length = 0;
    if (!page->Get(msg.writeData, msg.maxSize, length, false)) {
        msg.curSize = 0;
        return false;
    }
    msg.curSize = std::min(msg.maxSize, length);
    msg.readCount = 0;
    msg.readBit = 0;
    return true;
}
