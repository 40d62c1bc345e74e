#include "matchmod/ai/AI_pathing.h"

#include "matchmod/ai/AI.h"

namespace {
wzObstaclePathNodeAllocator pathNodeAllocator;
}  // namespace

wzObstaclePathNodeAllocator& wzObstaclePathTree::NodeAllocator() { return pathNodeAllocator; }

void AI_FreeObstacleAvoidanceNodes() { pathNodeAllocator.Shutdown(); }
