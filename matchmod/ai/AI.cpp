#include "matchmod/ai/AI.h"

wzAIRegistry aiRegistry;

void AI_FreeObstacleAvoidanceNodes() {}

bool hxAASLocal::Init(const hxStr&, unsigned int) { return false; }
