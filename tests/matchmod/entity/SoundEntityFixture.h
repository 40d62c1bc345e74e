// Entities with sound: the entity fixture with recording sound and network systems and the
// render declarations installed, put back and the machine's roles cleared afterwards.
#pragma once

#include "matchmod/game/GameLocal.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/RenderDecls.h"

// On top of the base fixture this swaps three global systems for recording ones and gives the old
// pointers back before the base tears down.
class SoundEntityFixture : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        savedDecls = declManager;
        savedSound = soundSystem;
        savedNetwork = networkSystem;
        declManager = &renderDecls;
        soundSystem = &sound;
        networkSystem = &network;
        gameLocal.newFrame = true;
        // Done last, so messages logged during set-up do not count among a test's warnings.
        TestCommon().Clear();
    }
    void TearDown() override {
        // The roles live in the global game object and would otherwise leak into the next test.
        gameLocal.isMultiplayer = false;
        gameLocal.isServer = false;
        gameLocal.isClient = false;
        gameLocal.isListenServer = false;
        declManager = savedDecls;
        soundSystem = savedSound;
        networkSystem = savedNetwork;
        EntityFixture::TearDown();
    }
    hxRecordingSoundEmitter* EmitterOf(const hxEntity* entity) const {
        return sound.Emitter(1, entity->refSound.emitterHandle);
    }

    // Layered over the base fixture's declarations, which are constructed before this member.
    hxRenderDeclManager renderDecls{&decls};
    hxRecordingSoundSystem sound;
    hxRecordingNetworkSystem network;

private:
    hxDeclManager* savedDecls = nullptr;
    hxSoundSystem* savedSound = nullptr;
    hxNetworkSystem* savedNetwork = nullptr;
};
