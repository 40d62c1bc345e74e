// An effects manager for the game's tests that refuses the effect classes a test names and
// records every class it was asked about.
#pragma once

#include "framework/BSEManager.h"

#include <set>
#include <vector>

class hxClassLimitBSE final : public wzBSEManager {
public:
    bool CanPlayEffect(int effectClass) override {
        asked.push_back(effectClass);
        return refused.count(effectClass) == 0;
    }
    std::set<int> refused;
    std::vector<int> asked;
};
