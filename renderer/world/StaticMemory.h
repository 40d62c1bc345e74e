// The renderer's static memory: every pixel buffer handed between the image loaders, the image
// operations and their callers comes from here and goes back through R_StaticRelease.
#pragma once

#include <cstdint>

// 16-byte aligned; a failed allocation is fatal ("R_StaticAlloc failed on %i bytes").
void* R_StaticAlloc(int bytes);
// Null is allowed and does nothing.
void R_StaticRelease(void* data);

// Bytes handed out and not yet released, for the memory reports.
int64_t R_StaticAllocatedBytes();
// The allocations and releases since the last call, on any thread; the counts start again at 0.
void R_TakeStaticAllocCounts(int32_t& allocations, int32_t& releases);
