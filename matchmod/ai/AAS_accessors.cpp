// The small queries and teardown of the navigation objects: the navigation set's file, the
// tactical sensor's kept features, the tether's forward offset and the goal search's end.
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AASGoals.h"
#include "matchmod/ai/AASTactical.h"
#include "matchmod/ai/AITether.h"

hxAASFile* hxAASLocal::GetFile() const { return file; }

bool hxAASLocal::IsValid() const { return file != nullptr; }

const hxBounds& hxAASLocal::SettingsBounds() const { return file->FileSettings().boundingBoxes[0]; }

int wzAASTacticalSensorLocal::NumFeatures() const { return features.Num(); }

hxAASFeature* wzAASTacticalSensorLocal::GetFeature(int index) const { return features[index]; }

hxAASFeature* wzAASTacticalSensorLocal::NearestFeature() const { return nearFeature; }

hxAASFeature* wzAASTacticalSensorLocal::FeatureAhead() const { return lookFeature; }

hxAASFeature* wzAASTacticalSensorLocal::ReservedFeature() const {
    ResolvePendingReservation();
    return reservedFeature;
}

const hxVec3& wzAASTacticalSensorLocal::ReservedPosition() const { return reservedOrigin; }

int wzAASTacticalSensorLocal::CompareFeatureScores(const hxAASFeature* a, const hxAASFeature* b) {
    return b->bytes[FEATURE_BYTE_SCORE] < a->bytes[FEATURE_BYTE_SCORE] ? -1 : 1;
}

float wzAITether::ForwardOffset() const { return 8.0f; }

wzAASFindGoalOutOfRange::~wzAASFindGoalOutOfRange() = default;
