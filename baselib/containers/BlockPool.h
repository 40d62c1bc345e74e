// hxBlockPool: fixed-size records handed out from chunks of N, recycled through a free list. The
// template lives with the block heap's free tree, which keeps its nodes in one.
#pragma once

#include "baselib/heap/BTree.h"
