// The model viewer's actor: made by its class name, it speaks the line its spawn key names as a
// sound on channel 1 while it has no head; an empty or missing key says nothing.
#include "matchmod/edit/ModviewModel.h"

#include "matchmod/script/Event.h"
#include "tests/matchmod/entity/ClientFixture.h"

#include <gtest/gtest.h>

namespace {

class ModviewModelTest : public ClientFixture {
protected:
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        ClientFixture::TearDown();
    }
};

}  // namespace

TEST_F(ModviewModelTest, SpeakPlaysTheKeysSoundOnTheVoiceChannel) {
    // Made by its class name, as a map or the viewer's spawn arguments name it.
    ASSERT_EQ(hxClass::GetClass("wzModviewModel"), &wzModviewModel::Type);
    auto* viewer = Make<wzModviewModel>("wzModviewModel", {{"name", "viewer"}, {"line_hello", "snd_hello"},
                                                           {"line_empty", ""}});
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->Head(), nullptr);
    const hxEventDef* speak = hxEventDef::FindEvent("speak");
    ASSERT_NE(speak, nullptr);
    viewer->ProcessEvent(speak, "line_empty");
    viewer->ProcessEvent(speak, "line_missing");
    const hxRecordingSoundEmitter* emitter = sound.Emitter(1, viewer->refSound.emitterHandle);
    EXPECT_TRUE(emitter == nullptr || emitter->starts == 0);
    viewer->ProcessEvent(speak, "line_hello");
    emitter = sound.Emitter(1, viewer->refSound.emitterHandle);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->starts, 1);
    ASSERT_EQ(emitter->channels.count(1), 1u);
    EXPECT_STREQ(emitter->channels.at(1)->GetName(), "snd_hello");
}
