// The effects over a player's view and the frame it draws: damage blobs, tunnel and double
// vision, kicks, shake, fades, flashes and the influence overlay, read back as the rectangles,
// colours, materials and scenes the render doubles recorded; and the view's save record.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Drives one spawned player's view at chosen clock times and compares what it draws with text logs
// kept by the recording doubles. SetUp swaps the global render system, sound system and render
// world for doubles owned by the fixture, and TearDown takes them out again. A typical test starts
// an effect at one time, moves the clock with At, calls Draw for one frame's log and searches it
// with Count, Has or ColourBefore. Effects that leave nothing in a log, such as kicks and shake,
// are read straight from the view.
class PlayerScreenViewTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        for (const char* name : {"_white", "mtr/dv", "mtr/dvblend", "mtr/tunnel", "mtr/armour", "mtr/spray", "mtr/blob",
                                 "mtr/post", "mtr/influence"}) {
            materials.Define(name, "{ }");
        }
        decls.DefineEntity("player_view", {{"mtr_doubleVision", "mtr/dv"},
                                           {"mtr_doubleVisionBlend", "mtr/dvblend"},
                                           {"mtr_tunnel", "mtr/tunnel"},
                                           {"mtr_armourEffect", "mtr/armour"},
                                           {"mtr_bloodspray", "mtr/spray"}});
        // The doubles are members of this fixture and die with it, so the former pointers are kept
        // for TearDown; globals left pointing at the doubles would dangle in the next test.
        savedRender = renderSystem;
        savedSound = soundSystem;
        renderSystem = &render;
        soundSystem = &sound;
        gameLocal.renderWorld = &world;
        Floor();
        player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
        ASSERT_NE(player, nullptr);
        // The definition's name goes into the spawn arguments before AttachPlayer runs. The images
        // read back later, such as mtr/dv and mtr/tunnel, carry the material names given in that
        // definition.
        player->spawnArgs.Set("def_playerView", "player_view");
        player->playerView.AttachPlayer(player);
        player->playerView.ClearEffects();
        player->renderView = std::make_unique<hxRenderViewParms>();
        player->renderView->viewId = player->entityNumber + 1;
        // At only ever raises realClientTime, so it is lined up with the game clock here; a higher
        // value left over from before would stay in force.
        gameLocal.realClientTime = gameLocal.gameTime;
    }
    // Runs even when an ASSERT ends a test early, so console variables a test changed are put back
    // here and not at the end of each test. The globals are restored before the base teardown,
    // which therefore no longer meets the doubles.
    void TearDown() override {
        g_skipViewEffects.SetBool(false);
        pm_thirdPerson.SetBool(false);
        g_testPostProcess.SetString("");
        g_doubleVision.SetBool(true);
        g_kickAmplitude.SetFloat(0.0001f);
        net_clientLagOMeter.SetBool(false);
        net_clientLagOMeterResolution.SetInteger(16);
        gameLocal.renderWorld = nullptr;
        renderSystem = savedRender;
        soundSystem = savedSound;
        PlayerFixture::TearDown();
    }

    hxPlayerView& View() { return player->playerView; }
    // A damage definition's spawn arguments from key/value pairs.
    static hxDict Damage(const std::vector<std::pair<const char*, const char*>>& keys) {
        hxDict dict;
        for (const auto& [key, value] : keys) dict.Set(key, value);
        return dict;
    }
    // Sets the game clock outright, backwards too, but keeps realClientTime as a high-water mark:
    // At(500) followed by At(300) leaves gameTime at 300 and realClientTime at 500.
    void At(int time) {
        gameLocal.gameTime = time;
        gameLocal.realClientTime = std::max(gameLocal.realClientTime, time);
    }
    // Empties the render and world logs first, so each holds a single frame. The returned list is
    // a copy, while render.calls keeps the same frame until the next Draw. The sound log is not
    // emptied, so only its last entry is sure to belong to this frame.
    Calls Draw() {
        render.calls.clear();
        world.calls.clear();
        View().DrawView(nullptr);
        return render.calls;
    }
    static int Count(const Calls& calls, const std::string& prefix) {
        // rfind with position 0 can match only at the start, which makes this a starts-with test.
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
    static bool Has(const Calls& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The colour set just before the first image of the material.
    static std::string ColourBefore(const Calls& calls, const std::string& material) {
        // Stays empty if the image comes before any colour, which keeps that case apart from "no
        // image".
        std::string colour;
        for (const std::string& call : calls) {
            if (call.rfind("color ", 0) == 0) colour = call;
            // Matches the material at the end of the entry, so "mtr/dv" does not match an image of
            // "mtr/dvblend". The length is tested first because the unsigned subtraction below
            // would wrap round for an entry shorter than the name.
            if (call.rfind("image ", 0) == 0 && call.size() >= material.size() &&
                call.compare(call.size() - material.size(), material.size(), material) == 0) {
                return colour;
            }
        }
        return "no image";
    }

    hxRecordingRenderSystem render;
    hxRecordingRenderWorld world;
    hxRecordingSoundSystem sound;
    hxRenderSystem* savedRender = nullptr;
    hxSoundSystem* savedSound = nullptr;
    hxPlayer* player = nullptr;
};

// Every damage effect at once.
hxDict FullDamage() {
    // The four durations differ (500, 400, 300 and 600 ms), so a finish time tells which effect it
    // came from: damage at 10000 ends at 10500, 10400, 10300 and 10600.
    hxDict dict;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"tv_time", "500"}, {"tv_scale", "0.5"}, {"dv_time", "400"}, {"kick_time", "300"},
             {"blob_time", "600"}, {"mtr_blob", "mtr/blob"}, {"blob_x", "100"}, {"blob_y", "200"},
             {"blob_width", "64"}, {"blob_height", "32"}}) {
        dict.Set(key, value);
    }
    return dict;
}

}  // namespace

// Three impulses, at 10000, 10100 and 10160. The second comes too soon after the first and moves
// only the tunnel vision; the third, 160 ms after the first, is let through in full.
TEST_F(PlayerScreenViewTest, DamageWithinTheGateRenewsOnlyTheTunnelVision) {
    const hxDict full = FullDamage();
    // Taken before the clock moves: SetUp cleared the effects at this time, and an unused blob
    // slot still shows it as its finish time.
    const int clearTime = gameLocal.gameTime;
    At(10000);
    View().DamageImpulse(hxVec3(1.0f, 2.0f, 3.0f), &full);
    EXPECT_EQ(View().tvStartTime, 10000);
    EXPECT_EQ(View().tvFinishTime, 10500);
    EXPECT_EQ(View().dvFinishTime, 10400);
    EXPECT_EQ(View().kickFinishTime, 10300);
    EXPECT_EQ(View().kickAngles, hxAngles(4.0f, 1.0f, 2.0f));   // (x + z, y / 2, y)
    EXPECT_EQ(View().screenBlobs[0].finishTime, 10600);
    EXPECT_STREQ(View().screenBlobs[0].material->GetName(), "mtr/blob");
    // The blob lands within 32 of its place and at 224/256 to 287/256 of its size.
    EXPECT_GE(View().screenBlobs[0].x, 68.0f);
    // The range round 100 is uneven, 32 down to 68 but 31 up to 131.
    EXPECT_LE(View().screenBlobs[0].x, 131.0f);
    // For a width of 64 the limits come to 56 and 71.75.
    EXPECT_GE(View().screenBlobs[0].w, 64.0f * 224.0f / 256.0f);
    EXPECT_LE(View().screenBlobs[0].w, 64.0f * 287.0f / 256.0f);

    At(10100);
    View().DamageImpulse(hxVec3(9.0f, 9.0f, 9.0f), &full);
    EXPECT_EQ(View().tvStartTime, 10100);
    EXPECT_EQ(View().tvFinishTime, 10600);
    EXPECT_EQ(View().dvFinishTime, 10400);
    EXPECT_EQ(View().kickFinishTime, 10300);
    // A second blob would have gone into slot 1, so its old time shows that none was added.
    EXPECT_EQ(View().screenBlobs[1].finishTime, clearTime);   // untouched since the clear

    // Past the gate everything starts again.
    At(10160);
    // A zero direction gives no kick angles, yet the timed effects start: double vision ends at
    // 10160 + 400 and the blob, now in slot 1, at 10160 + 600.
    View().DamageImpulse(hxVec3(0.0f, 0.0f, 0.0f), &full);
    EXPECT_EQ(View().dvFinishTime, 10560);
    EXPECT_EQ(View().screenBlobs[1].finishTime, 10760);
}

// The finish times come to 20900, 21000, 21100, 20700, 21400, 21500, 21600 and 21700. When the
// ninth blob arrives at 21600 several are already over, yet slot 3 is taken: the smallest finish
// time decides, not the first slot that has run out, which would be slot 0.
TEST_F(PlayerScreenViewTest, ANinthBlobReplacesTheBlobThatFinishesFirst) {
    // Eight blobs, the fourth the shortest.
    const int lengths[8] = {900, 800, 700, 100, 600, 500, 400, 300};
    int time = 20000;
    for (int length : lengths) {
        At(time);
        hxDict damage = Damage({{"blob_time", std::to_string(length).c_str()}, {"mtr_blob", "mtr/blob"}});
        View().DamageImpulse(hxVec3(0.0f, 0.0f, 0.0f), &damage);
        // Steps of 200 ms keep each impulse clear of the gate that would otherwise swallow its
        // blob.
        time += 200;
    }
    // Slots fill in order although slot 0 is over by 21000, because an untouched slot still holds
    // the earlier time of the clear and so finishes first.
    for (int i = 0; i < 8; i++) EXPECT_EQ(View().screenBlobs[i].finishTime, 20000 + 200 * i + lengths[i]) << i;

    At(time);
    // No material is named, and the blob takes a slot all the same.
    hxDict damage = Damage({{"blob_time", "50"}});
    View().DamageImpulse(hxVec3(0.0f, 0.0f, 0.0f), &damage);
    EXPECT_EQ(View().screenBlobs[3].startFade, time);
    EXPECT_EQ(View().screenBlobs[3].finishTime, time + 50);
    for (int i = 0; i < 8; i++) {
        if (i == 3) continue;
        EXPECT_EQ(View().screenBlobs[i].finishTime, 20000 + 200 * i + lengths[i]) << i;
    }
}

TEST_F(PlayerScreenViewTest, RecoilNeverShortensALongerKickAndKicksStayWithinSeventyDegrees) {
    At(30000);
    // The direction (1, -1, 0) gives (1, -0.5, -1), which the amplitude of 1000 turns into (1000,
    // -500, -1000). The stored angles are not limited; only the result of KickAngles is.
    hxDict damage = Damage({{"kick_time", "400"}, {"kick_amplitude", "1000"}});
    View().DamageImpulse(hxVec3(1.0f, -1.0f, 0.0f), &damage);
    ASSERT_EQ(View().kickFinishTime, 30400);

    hxDict weapon = Damage({{"recoilTime", "100"}, {"recoilAngles", "2 0 0"}});
    View().StartRecoil(weapon);
    // The recoil would end at 30100, before the running kick, so it changes neither the finish
    // time nor the angles.
    EXPECT_EQ(View().kickFinishTime, 30400);
    EXPECT_EQ(View().kickAngles, hxAngles(1000.0f, -500.0f, -1000.0f));

    // Huge angles over a long time: every component is held at 70.
    g_kickAmplitude.SetFloat(1.0f);
    // The kick is the stored angle times the square of the milliseconds left times
    // g_kickAmplitude. At 30399 one millisecond is left, and 1000, -500 and -1000 are still past
    // the limit.
    for (int now : {30000, 30200, 30399}) {
        At(now);
        const hxAngles kick = View().KickAngles();
        EXPECT_EQ(kick.pitch, 70.0f) << now;
        EXPECT_EQ(kick.yaw, -70.0f) << now;
        EXPECT_EQ(kick.roll, -70.0f) << now;
    }
    // The finish time itself is already outside the kick.
    At(30400);
    EXPECT_EQ(View().KickAngles(), hxAngles(0.0f, 0.0f, 0.0f));

    // Once the kick has ended, the recoil takes over.
    View().StartRecoil(weapon);
    EXPECT_EQ(View().kickFinishTime, 30500);
    EXPECT_EQ(View().kickAngles, hxAngles(2.0f, 0.0f, 0.0f));
    // With the amplitude left at 1, the 50 ms still to run would give 2 * 2500 = 5000 and only
    // show the limit again; at 0.0001 the pitch is 0.5.
    g_kickAmplitude.SetFloat(0.0001f);
    At(30450);
    EXPECT_FLOAT_EQ(View().KickAngles().pitch, 2.0f * 50.0f * 50.0f * 0.0001f);
}

TEST_F(PlayerScreenViewTest, TheShakeFollowsTheSoundOutsideAMatchOnly) {
    sound.shakeAmplitude = 4.0f;
    // Starts away from zero so that the first call has to write the offset for the check to hold.
    hxVec3 offset(1.0f, 1.0f, 1.0f);
    hxAngles angles;
    // The match case runs first, so the loop leaves isMultiplayer false.
    for (const bool multiplayer : {true, false}) {
        SCOPED_TRACE(multiplayer);
        gameLocal.isMultiplayer = multiplayer;
        float largest = 0.0f;
        // One shake may happen to be close to nothing, so the largest component over twenty calls
        // is what counts.
        for (int i = 0; i < 20; i++) {
            View().ShakeView(offset, angles, hxBounds());
            EXPECT_EQ(offset, hxVec3(0.0f, 0.0f, 0.0f));
            for (float component : {angles.pitch, angles.yaw, angles.roll}) {
                EXPECT_LE(std::fabs(component), 4.0f);
                largest = std::max(largest, std::fabs(component));
            }
        }
        // One check serves both cases: in a match the largest component has to stay exactly 0,
        // outside one it has to rise above it.
        EXPECT_EQ(largest > 0.0f, !multiplayer);
    }
}

TEST_F(PlayerScreenViewTest, FadesEndByTimeAndAFadeToAVisibleColourStays) {
    // An instant fade at high-water time 0 still counts as running.
    gameLocal.realClientTime = 0;
    View().StartFade(0.0f, 0.0f, 0.0f, 0.0f, 0);
    // A fadeTime of 0 means that no fade is running, so an end time of 0 is stored as 1.
    EXPECT_EQ(View().fadeTime, 1);
    At(1);
    Draw();
    EXPECT_EQ(View().fadeTime, 0);

    // Half way into a fade from black to clear: half the alpha.
    At(40000);
    // A target with alpha 0 starts from opaque black and all four channels blend. Half way, red
    // has gone from 0 to 1 as far as 0.5 and alpha from 1 to 0 as far as 0.5.
    View().StartFade(1.0f, 0.0f, 0.0f, 0.0f, 1000);
    EXPECT_EQ(View().fadeFromColor, hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    At(40500);
    EXPECT_EQ(ColourBefore(Draw(), "_white"), "color 0.5 0 0 0.5");
    At(41000);
    EXPECT_EQ(ColourBefore(Draw(), "_white"), "no image");
    EXPECT_EQ(View().fadeTime, 0);

    // Towards a visible colour: it keeps drawing.
    View().StartFade(0.0f, 0.0f, 1.0f, 0.75f, 100);
    // The first time is the exact end of the fade and the second long after it; both draw the
    // target colour unchanged, since its alpha is above 0.
    for (int now : {41100, 45000}) {
        At(now);
        EXPECT_EQ(ColourBefore(Draw(), "_white"), "color 0 0 1 0.75") << now;
    }
    EXPECT_NE(View().fadeTime, 0);
}

// The flash runs on the fade's own state, which is why fadeTime is what returns to 0 at its end.
TEST_F(PlayerScreenViewTest, AFlashStartsWhiteAndIsGoneAtItsEnd) {
    At(50000);
    View().Flash(120);
    EXPECT_EQ(ColourBefore(Draw(), "_white"), "color 1 1 1 1");
    // Reads the frame drawn by the line above, which render.calls still holds.
    EXPECT_TRUE(Has(render.calls, "image 0 0 640 480 0 0 1 1 _white"));
    At(50120);
    EXPECT_EQ(ColourBefore(Draw(), "_white"), "no image");
    EXPECT_EQ(View().fadeTime, 0);
}

TEST_F(PlayerScreenViewTest, AnOrdinaryFrameRendersTheSceneThenBlobsTunnelAndFade) {
    const hxDict full = FullDamage();
    At(60000);
    View().DamageImpulse(hxVec3(0.0f, 0.0f, 0.0f), &full);
    // With double vision on, the scene would go into a crop first and the log would begin
    // differently.
    g_doubleVision.SetBool(false);
    View().StartFade(0.0f, 0.0f, 0.0f, 1.0f, 1000);
    At(60250);
    const Calls calls = Draw();
    EXPECT_EQ(world.calls, (Calls{"scene 148 view 1 at 0 0 0"}));
    // The blob at (600 - 250) / 600 of its strength, the tunnel at 250 / 500 of 0.5.
    EXPECT_EQ(ColourBefore(calls, "mtr/blob"), "color 1 1 1 " + recorders::F(350.0f / 600.0f));
    EXPECT_EQ(ColourBefore(calls, "mtr/tunnel"), "color 1 1 1 0.25");
    EXPECT_TRUE(Has(calls, "image 0 0 640 480 0 0 1 1 mtr/tunnel"));
    // The fade is drawn last.
    ASSERT_FALSE(calls.empty());
    // The fade covers the whole screen, so anything drawn after it would show through undimmed.
    EXPECT_EQ(calls.back(), "image 0 0 640 480 0 0 1 1 _white");
    EXPECT_EQ(sound.calls.back(), "listener 1 0 0 0 1 60250 Undefined");
}

TEST_F(PlayerScreenViewTest, DoubleVisionRendersIntoACropAndDrawsTwoShiftedQuads) {
    const hxDict full = FullDamage();
    At(70000);
    View().DamageImpulse(hxVec3(0.0f, 0.0f, 0.0f), &full);
    // Double vision lasts 400 ms, so 100 ms are left, the amount used below.
    At(70300);
    const Calls calls = Draw();
    EXPECT_EQ(world.calls, (Calls{"scene 20 view 1 at 0 0 0"}));
    const int amount = 100;
    const float strength = float(amount) * g_dvAmplitude.FloatValue() * 1.0f;
    // The strength is capped at 0.5 and swung by the sine of the root of the time left, here 10
    // times the frequency. The sign is dropped, so the shift stays between 0 and 0.5.
    const float shift = std::fabs(std::min(0.5f, strength) * std::sin(std::sqrt(float(amount)) * g_dvFrequency.FloatValue()));
    // The scene is copied to _scratch before the crop is undone. The first quad then samples from
    // shift to 1 and the second from 0 to 1 - shift, which moves the two pictures apart in
    // opposite directions.
    const Calls expected{"crop 512 256 pow2", "copy _scratch", "uncrop", "color 1 1 1 1",
                         "image 0 0 640 480 " + recorders::F(shift) + " 1 1 0 mtr/dv",
                         "image 0 0 640 480 0 1 " + recorders::F(1.0f - shift) + " 0 mtr/dvblend"};
    ASSERT_GE(calls.size(), expected.size());
    // Only the start of the log is compared, because the blob and the tunnel, still running at 300
    // ms, are drawn after the quads.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + long(expected.size())), expected);
}

TEST_F(PlayerScreenViewTest, SkippedEffectsAndThirdPersonLeaveOutWhatTheyShould) {
    const hxDict full = FullDamage();
    g_testPostProcess.SetString("mtr/post");
    g_doubleVision.SetBool(false);
    // The flag says whether the fade survives: skipping view effects drops it with the rest, third
    // person keeps it.
    struct Case {
        hxCVar* cvar;
        bool fade;
    };
    for (const Case& c : {Case{&g_skipViewEffects, false}, Case{&pm_thirdPerson, true}}) {
        SCOPED_TRACE(c.cvar->GetName());
        c.cvar->SetBool(true);
        // A whole second takes the new impulse past the gate left by the former case.
        At(gameLocal.gameTime + 1000);
        View().ClearEffects();
        View().DamageImpulse(hxVec3(0.0f, 0.0f, 0.0f), &full);
        View().StartFade(0.0f, 0.0f, 0.0f, 1.0f, 1000);
        At(gameLocal.gameTime + 10);
        const Calls calls = Draw();
        // Nothing but the post-process and, in third person, the fade.
        EXPECT_EQ(Count(calls, "image"), 1 + (c.fade ? 1 : 0));
        EXPECT_EQ(ColourBefore(calls, "mtr/blob"), "no image");
        EXPECT_EQ(ColourBefore(calls, "mtr/tunnel"), "no image");
        EXPECT_EQ(ColourBefore(calls, "mtr/post"), "color 1 1 1 1");
        EXPECT_EQ(Has(calls, "image 0 0 640 480 0 0 1 1 _white"), c.fade);
        // Switched off before the next case, so that each setting is seen alone.
        c.cvar->SetBool(false);
    }

    // A post-process material that does not exist is reported once and forgotten.
    g_testPostProcess.SetString("mtr/missing");
    // Emptied so that the message found can only come from this Draw.
    TestCommon().printed.clear();
    Draw();
    EXPECT_NE(TestCommon().printed.find("Material not found.\n"), std::string::npos);
    EXPECT_STREQ(g_testPostProcess.StringValue(), "");
}

TEST_F(PlayerScreenViewTest, TheInfluenceOverlayWeakensTowardsItsRadiusOnly) {
    hxStaticEntity* source = Spawn<hxStaticEntity>();
    ASSERT_NE(source, nullptr);
    player->influenceEntity = hxEntityHandle(source);
    player->influenceMaterial = declManager->FindMaterial("mtr/influence", false);
    player->influenceRadius = 200.0f;
    const hxVec3 origin = player->physicsObj.OriginOf();
    struct Case {
        float distance;
        float alpha;
    };
    // Inside the radius of 200 the alpha is 1 - distance / radius, so 50 gives 0.75 and 100 gives
    // 0.5. From the radius outwards it is 1 again and not 0.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{50.0f, 0.75f}, Case{100.0f, 0.5f}, Case{200.0f, 1.0f}, Case{400.0f, 1.0f}}) {
        SCOPED_TRACE(c.distance);
        // Moved along one axis from the physics origin, so the offset is the distance itself.
        source->PlaceAt(origin + hxVec3(c.distance, 0.0f, 0.0f));
        const Calls calls = Draw();
        EXPECT_EQ(ColourBefore(calls, "mtr/influence"), "color 1 1 1 " + recorders::F(c.alpha));
        EXPECT_EQ(world.calls.front(), "scene 16 view 1 at 0 0 0");
    }
}

TEST_F(PlayerScreenViewTest, TheViewRecordRestoresAndSavesAgainToTheSameBytes) {
    const hxDict full = FullDamage();
    At(80000);
    View().DamageImpulse(hxVec3(1.0f, 2.0f, 3.0f), &full);
    View().StartFade(0.25f, 0.5f, 0.75f, 1.0f, 300);
    View().renderView.fovX = 90.0f;
    // Registers the owner before saving, as the restore below registers the same player, so the
    // view's reference to it can be resolved. The bytes are copied out because the memory file
    // ends with the call.
    auto save = [](const hxPlayerView& view, const hxPlayer* owner) {
        hxFile_Memory out;
        std::vector<char> bytes;
        hxSaveGame savefile(&out);
        savefile.AddObject(owner);
        view.Save(&savefile);
        bytes.assign(out.GetDataPtr(), out.GetDataPtr() + out.Length());
        return bytes;
    };
    const std::vector<char> first = save(View(), player);

    // The kick angles are three floats one after the other, after the kick's finish time.
    std::vector<char> kick(16);
    const int32_t finish = View().kickFinishTime;
    std::memcpy(kick.data(), &finish, 4);
    for (int i = 0; i < 3; i++) {
        // Walks pitch, yaw and roll as neighbouring floats and takes their exact bits, so the
        // pattern is 4 bytes of time followed by 12 of angles.
        const uint32_t bits = std::bit_cast<uint32_t>((&View().kickAngles.pitch)[i]);
        std::memcpy(kick.data() + 4 + 4 * i, &bits, 4);
    }
    // Searches the whole record, so fields may be added before the kick without breaking this
    // check.
    EXPECT_NE(std::search(first.begin(), first.end(), kick.begin(), kick.end()), first.end());
    // Materials travel by name.
    const std::string blob = "mtr/blob";
    EXPECT_NE(std::search(first.begin(), first.end(), blob.begin(), blob.end()), first.end());

    hxPlayerView restored;
    {
        hxFile_Memory in("save");
        in.SetData(first.data(), int(first.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(player);
        restored.Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    EXPECT_EQ(restored.player, player);
    EXPECT_EQ(restored.dvMaterial, View().dvMaterial);
    EXPECT_EQ(restored.kickAngles, View().kickAngles);
    // Saving the restored view again covers the saved fields that are not compared one by one. A
    // field left out of both Save and Restore would not show here.
    EXPECT_EQ(save(restored, player), first);

    // Every cut of the record fails cleanly.
    for (size_t cut : {size_t(0), size_t(3), first.size() / 2, first.size() - 1}) {
        // The cuts are an empty record, one shorter than a 4-byte value, one broken off half way
        // and one lacking its last byte.
        SCOPED_TRACE(cut);
        hxPlayerView partial;
        hxFile_Memory in("save");
        in.SetData(first.data(), int(cut));
        hxRestoreGame restore(&in);
        restore.AddObject(player);
        EXPECT_THROW(partial.Restore(&restore), hxException);
        EXPECT_TRUE(restore.Failed());
    }
}

namespace {

// Outside a match the engine's call to draw a client's view draws that player's view.
TEST_F(PlayerScreenViewTest, TheClientViewOutsideAMatchIsThePlayersOwn) {
    const bool wasMultiplayer = gameLocal.isMultiplayer;
    gameLocal.isMultiplayer = false;
    render.calls.clear();
    world.calls.clear();
    EXPECT_TRUE(gameLocal.DrawClientView(player->entityNumber));
    // Stops here on an empty log, since front() of an empty vector is undefined.
    ASSERT_FALSE(world.calls.empty());
    EXPECT_EQ(world.calls.front().rfind("scene ", 0), 0u) << world.calls.front();
    gameLocal.isMultiplayer = wasMultiplayer;
}

}  // namespace
