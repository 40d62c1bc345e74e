// The material term "sound": the current amplitude of the entity's emitter, 0 without one.
#include "tests/renderer/image/MaterialTestSupport.h"

#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"

namespace {

using MaterialSoundTest = MaterialFixture;

TEST_F(MaterialSoundTest, SoundTermIsTheEmittersAmplitude) {
    hxRecordingSoundSystem sounds;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sounds;
    const int emitter = sounds.AllocSoundEmitter(-1);
    sounds.Emitter(-1, emitter)->amplitude = 0.375f;

    const hxMaterial* m = Parse("{ { map textures/a\n rgb sound * 2 } }");
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m->GetNumStages(), 0);
    // Evaluation writes every result into one flat array and the stage keeps just indices into it,
    // so the red channel's index is needed to find the value.
    const int reg = m->GetStage(0)->colorRegisters[0];
    std::vector<float> parms(MAX_ENTITY_PARMS, 0.0f);
    hxViewDef view;
    std::vector<float> registers(static_cast<size_t>(m->GetNumRegisters()));
    // The amplitude 0.375 doubled gives 0.75 for the emitter allocated above. Index 0 and an index
    // five past that emitter were not allocated here, so the term must read 0, and 0 * 2 stays 0.
    const struct {
        int index;
        float value;
    } cases[] = {{emitter, 0.75f}, {0, 0.0f}, {emitter + 5, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        R_EvaluateExpression(m, registers.data(), parms.data(), &view, c.index, nullptr);
        EXPECT_FLOAT_EQ(registers[static_cast<size_t>(reg)], c.value);
    }
    soundSystem = saved;
}

}  // namespace
