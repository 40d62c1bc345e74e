// A game module for the binding tests that answers interface version 36.
#include "matchmod/Game.h"
#include "tests/support/NullGame.h"

namespace {

class hxOldGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
};

hxOldGame oldGame;
hxGameExport oldExport;

}  // namespace

extern "C" __attribute__((visibility("default"))) hxGameExport* GetGameAPI(hxGameImport*) {
    oldExport = {36, &oldGame, nullptr, nullptr};
    return &oldExport;
}
