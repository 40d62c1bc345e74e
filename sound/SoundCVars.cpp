// The sound system's console variables that the samples, decoders and emitters read by name.
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"

namespace {

// Defines the sound system's console variables with their default values; other sound code looks
// them up by name, so a renamed one is no longer found.
hxCVar s_force22kHz("s_force22kHz", "0", CVF_BOOL | CVF_SOUND, "", CompleteBoolean);
// Read in hxSampleDecoder::Init to size the decoder pool, so a change counts only when Init runs
// again.
hxCVar s_realTimeDecoding("s_realTimeDecoding", "1", CVF_BOOL | CVF_SOUND | CVF_INIT, "", CompleteBoolean);
// Compared with a strict less-than: at 2, a 1.9 second sample is expanded, one of exactly 2
// seconds is not.
hxCVar s_decompressionLimit("s_decompressionLimit", "2", CVF_FLOAT | CVF_SOUND | CVF_ARCHIVE,
                            "specifies maximum uncompressed sample length in seconds");
hxCVar s_skipStartSound("s_skipStartSound", "0", CVF_BOOL | CVF_SOUND, "skip starting new sounds", CompleteBoolean);
hxCVar s_showStartSound("s_showStartSound", "0", CVF_INTEGER | CVF_SOUND, "");
hxCVar s_constantAmplitude("s_constantAmplitude", "-1", CVF_FLOAT | CVF_SOUND, "");
hxCVar s_quadraticFalloff("s_quadraticFalloff", "0", CVF_BOOL | CVF_SOUND, "", CompleteBoolean);
hxCVar s_showLevelMeter("s_showLevelMeter", "0", CVF_BOOL | CVF_SOUND, "", CompleteBoolean);
hxCVar s_showStartHardware("s_showStartHardware", "0", CVF_INTEGER | CVF_SOUND, "");
hxCVar s_reverbTime("s_reverbTime", "1000", CVF_FLOAT | CVF_SOUND, "");
hxCVar s_reverbFeedback("s_reverbFeedback", "0.333", CVF_FLOAT | CVF_SOUND, "");

}  // namespace
