// hxNetGraph: the lag meter's samples and their bars.
#include "matchmod/game/NetGraph.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "renderer/RenderSystem.h"

#include <algorithm>
#include <cmath>

namespace {

// The graph's columns and the lines its two parts stand on, in virtual-screen units.
constexpr int FIRST_COLUMN = 10;
constexpr float LEAD_BASE_Y = 390.0f;
constexpr float DUPE_BASE_Y = 424.0f;
// Lead buckets below and above these draw as the longest bars.
constexpr int LEAD_MIN_BUCKET = -10;
constexpr int LEAD_MAX_BUCKET = 5;
constexpr int LEAD_MIN_PIXELS = -20;
constexpr int LEAD_MAX_PIXELS = 10;
constexpr int DUPE_MAX_COUNT = 6;
constexpr int DUPE_MAX_PIXELS = 12;

}  // namespace

hxNetGraph::hxNetGraph() : leadSamples{}, dupeSamples{}, head(0) {}

void hxNetGraph::AddSample(int leadMsec, int dupeCount) {
    head = (head + 1) % NUM_SAMPLES;
    // The variable's own range is 1..100; a value set around it still never divides by 0.
    const int resolution = std::clamp(net_clientLagOMeterResolution.IntegerValue(), 1, 100);
    // Floor division, so a lead of -1 ms is bucket -1, as the bars are drawn.
    int bucket = leadMsec / resolution;
    if (leadMsec % resolution != 0 && leadMsec < 0) bucket--;
    int lead;
    if (bucket < LEAD_MIN_BUCKET) {
        lead = LEAD_MIN_PIXELS;
    } else if (bucket > LEAD_MAX_BUCKET) {
        lead = LEAD_MAX_PIXELS;
    } else {
        lead = 2 * bucket;
    }
    leadSamples[head] = lead;
    // A negative count is no duplicate.
    const int dupes = dupeCount > DUPE_MAX_COUNT ? DUPE_MAX_PIXELS : 2 * std::max(dupeCount, 0);
    dupeSamples[head] = static_cast<uint8_t>(dupes);
}

void hxNetGraph::Draw() const {
    if (renderSystem == nullptr) return;
    const hxMaterial* white = declManager != nullptr ? declManager->FindMaterial("_white", true) : nullptr;
    const hxVec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    const hxVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
    for (int x = FIRST_COLUMN; x < FIRST_COLUMN + NUM_SAMPLES; x++) {
        // The newest sample stands at the right.
        const int index = (x + head - (FIRST_COLUMN - 1)) % NUM_SAMPLES;
        const float column = float(x);
        const int lead = leadSamples[index];
        if (lead > 0) {
            renderSystem->SetDrawColorVec(green);
            renderSystem->DrawImageRect(column, LEAD_BASE_Y - float(lead), 1.0f, float(lead), 0, 0, 0, 0, white);
        } else if (lead < 0) {
            renderSystem->SetDrawColorVec(yellow);
            renderSystem->DrawImageRect(column, LEAD_BASE_Y, 1.0f, float(-lead), 0, 0, 0, 0, white);
        }
        const float dupes = float(dupeSamples[index]);
        renderSystem->SetDrawColorVec(yellow);
        renderSystem->DrawImageRect(column, DUPE_BASE_Y - dupes, 1.0f, dupes, 0, 0, 0, 0, white);
    }
}
