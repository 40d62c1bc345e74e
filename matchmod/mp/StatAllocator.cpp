// The record pool: a bump allocator over 128 blocks of 1024 bytes, reused in turn.
#include "matchmod/mp/StatAllocator.h"

#include "framework/Common.h"
#include "matchmod/game/GameLocal.h"

#include <algorithm>

// Packs records one after another into the current block and moves to the next block, with 127
// wrapping to 0, when one no longer fits. The move first cuts that block's entries out of the
// caller's queue, because their memory is about to be overwritten; a record pointer kept elsewhere
// goes stale at the same moment.
wzStatAllocator::Placement wzStatAllocator::AllocStat(size_t size, size_t align, wzStatQueue& queue) {
    if (align == 0 || align > RECORD_ALIGN) align = RECORD_ALIGN;
    // Rounds up to a multiple of align: offset 20 with align 8 gives 24, and a record of 1000
    // bytes then ends at exactly 1024 and still fits.
    size_t at = (size_t(offset) + align - 1) / align * align;
    if (at + size > size_t(BLOCK_BYTES)) {
        currentBlock = static_cast<int16_t>((currentBlock + 1) % BLOCK_COUNT);
        offset = 0;
        at = 0;
        // The block's old records go: their queue entries are one run, the oldest of the queue.
        int first = 0;
        while (first < queue.Num() && queue[first].block != currentBlock) first++;
        int end = first;
        while (end < queue.Num() && queue[end].block == currentBlock) end++;
        queue.RemoveRange(first, end - first);
    }
    offset = static_cast<int32_t>(at + size);
    requests++;
    totalBytes += static_cast<int32_t>(size);
    return {&blocks[currentBlock][at], currentBlock};
}

// Leaves the queue alone: the caller has to clear it as well, or its entries point into memory
// that is handed out again.
void wzStatAllocator::Reset() {
    currentBlock = 0;
    offset = 0;
    totalBytes = 0;
    requests = 0;
    for (int32_t& count : counts) count = 0;
}

void wzStatAllocator::DumpUsage() const {
    if (common == nullptr) return;
    common->Printf("wzStatAllocator:  dump of usage stats\n");
    common->Printf("\t%d total bytes handed out in %d requests\n", totalBytes, requests);
    common->Printf("\tbegin game:    %3d;  end game:      %3d\n", counts[1], counts[2]);
    common->Printf("\tplayer hit:    %3d;  player kill:   %3d\n", counts[4], counts[5]);
    common->Printf("\tplayer death:  %3d;\n", counts[6]);
    common->Printf("\tdamage dealt:  %3d;  damage taken:  %3d\n", counts[7], counts[8]);
    common->Printf("\tstat team:     %3d\n", counts[9]);
    common->Printf("\tflag capture:  %3d;\n", counts[10]);
    common->Printf("\tflag drop:     %3d;  flag return:   %3d\n", counts[11], counts[12]);
}
