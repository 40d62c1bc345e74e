// The engine's session pointer and the least session: no maps, menus or demos yet. It is a
// network game while the network server or client runs.
#include "framework/Session.h"

#include "framework/async/AsyncNetwork.h"

hxSession* session = nullptr;

namespace {

class hxSessionLocal final : public hxSession {
public:
    bool IsNetworkGame() const override { return hxAsyncNetwork::serverActive || hxAsyncNetwork::clientActive; }
    void Init() override { session = this; }
    void Shutdown() override {
        if (session == this) session = nullptr;
    }
};

hxSessionLocal sessionLocal;

}  // namespace

hxSession& SessionLocal() { return sessionLocal; }

void SessionUpdateLoadingScreen() {}

namespace {

bool procOutOfDate = false;

}  // namespace

void SetProcOutOfDate(bool outOfDate) { procOutOfDate = outOfDate; }

bool ProcOutOfDate() { return procOutOfDate; }
