// The AI's least forms: the registry of actors by team, and the navigation object of one
// navigation type, which loads no file yet.
#pragma once

#include "baselib/text/Str.h"

class wzAIRegistry {
public:
    void Clear() { numRegistered = 0; }
    int numRegistered = 0;
};

extern wzAIRegistry aiRegistry;

// Releases the pooled nodes of the obstacle-avoidance path trees; none are pooled yet.
void AI_FreeObstacleAvoidanceNodes();

class hxAASLocal {
public:
    // The navigation file of the map; there is no reader yet, so nothing loads.
    bool Init(const hxStr& fileName, unsigned int mapChecksum);
    bool IsValid() const { return false; }
};
