// Playback curves, the playback declaration's text, and recording and replay through the
// declaration manager.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclPlayback.h"

#include <unsupported/Eigen/Splines>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Curve = hxCurve_UniformCubicBSpline<hxVec3>;

// Compares each component on its own, so a failure shows which one is off.
void ExpectVec(const hxVec3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(PlaybackCurveTest, RampSingleKeyEmptyAndClamped) {
    Curve ramp;
    // A uniform cubic B-spline through evenly spaced points on a line is that line. At 1.5 the
    // four keys 0 to 3 are used, so no value beyond the ends takes part. The slope is 1 and 2 per
    // unit of time and the second derivative is zero.
    for (int i = 0; i < 4; i++) ramp.AddValue(static_cast<float>(i), hxVec3(i, 2 * i, 0));
    ExpectVec(ramp.GetCurrentValue(1.5f), 1.5f, 3.0f, 0.0f);
    ExpectVec(ramp.GetCurrentFirstDerivative(1.5f), 1.0f, 2.0f, 0.0f);
    ExpectVec(ramp.GetCurrentSecondDerivative(1.5f), 0.0f, 0.0f, 0.0f);

    Curve single;
    single.AddValue(2.0f, hxVec3(4, 5, 6));
    // A time before, on and after the lone key: the curve is constant everywhere and both
    // derivatives are zero.
    for (float t : {-10.0f, 2.0f, 7.5f}) {
        ExpectVec(single.GetCurrentValue(t), 4, 5, 6);
        ExpectVec(single.GetCurrentFirstDerivative(t), 0, 0, 0);
        ExpectVec(single.GetCurrentSecondDerivative(t), 0, 0, 0);
    }

    // With no keys there is nothing to index, so the value and the derivatives have to come back
    // as zero vectors.
    const Curve empty;
    for (float t : {-1.0f, 0.0f, 3.0f}) {
        ExpectVec(empty.GetCurrentValue(t), 0, 0, 0);
        ExpectVec(empty.GetCurrentFirstDerivative(t), 0, 0, 0);
        ExpectVec(empty.GetCurrentSecondDerivative(t), 0, 0, 0);
    }

    Curve bent;
    const float values[] = {0, 5, 1, 7};
    for (int i = 0; i < 4; i++) bent.AddValue(static_cast<float>(i), hxVec3(values[i], 0, 0));
    // When clamped, a time before the first key is evaluated at the first key, so the results are
    // compared for exact equality.
    bent.SetBoundaryType(Curve::BOUNDARY_CLAMPED);
    const hxVec3 atFirst = bent.GetCurrentValue(0.0f);
    EXPECT_EQ(bent.GetCurrentValue(-3.0f), atFirst);
    EXPECT_EQ(bent.GetCurrentValue(-0.25f), atFirst);

    // On a key the key itself is i, s = 1: (V(i-1) + 4 V(i) + V(i+1)) / 6.
    EXPECT_EQ(bent.KeyIndexForTime(2.0f), 2);
    // The curve is drawn towards its keys but need not pass through them: key 2 holds 1, yet the
    // value there is 16 / 6, about 2.67, because of the neighbours 5 and 7.
    ExpectVec(bent.GetCurrentValue(2.0f), (5.0f + 4.0f * 1.0f + 7.0f) / 6.0f, 0, 0);
}

TEST(PlaybackCurveTest, AnglesAreThreePlainNumbers) {
    hxCurve_UniformCubicBSpline<hxAngles> yaw;
    yaw.AddValue(0.0f, hxAngles(0, 350, 0));
    yaw.AddValue(1.0f, hxAngles(0, 10, 0));
    // The yaw goes from 350 down to 10 by way of 180; there is no short way through 0. An angle
    // that should turn across zero needs keys that run on, such as 350 and 370.
    EXPECT_NEAR(yaw.GetCurrentValue(0.5f).yaw, 180.0f, 1e-4f);
}

TEST(PlaybackCurveTest, MatchesEigenSplineOnExtendedControlPoints) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int boundary : {Curve::BOUNDARY_FREE, Curve::BOUNDARY_CLOSED}) {
        const int n = 9;
        const float spacing = 0.25f;
        Curve curve;
        curve.SetBoundaryType(boundary);
        // The closing step from the last key back to the first is one spacing long, so the
        // extended keys stay as evenly spaced as the knots below assume.
        curve.SetCloseTime(spacing);
        for (int i = 0; i < n; i++) {
            curve.AddValue(static_cast<float>(i) * spacing, hxVec3(value(rng), value(rng), value(rng)));
        }
        // Control point m is the extended value V(m - 2); knot m lies at T(m - 4).
        const int m = n + 4;
        // Nine keys give 13 control points, two extended ones at each end. j runs from 0 to 12, so
        // the extended index runs from -2 to 10.
        Eigen::Matrix<float, 3, Eigen::Dynamic> points(3, m);
        for (int j = 0; j < m; j++) {
            const hxVec3 v = curve.ExtendedKeyValue(j - 2);
            points.col(j) << v.x, v.y, v.z;
        }
        // A spline of degree 3 needs four knots more than control points, here 17. They run from
        // -1.0 to 3.0 and the keys from 0.0 to 2.0.
        Eigen::Array<float, 1, Eigen::Dynamic> knots(m + 4);
        for (int j = 0; j < m + 4; j++) knots(j) = static_cast<float>(j - 4) * spacing;
        const Eigen::Spline<float, 3, 3> oracle(knots, points);

        // The step does not divide the spacing, so the samples fall at different places between
        // the keys. They end before the last key.
        for (float t = 0.013f; t < static_cast<float>(n - 1) * spacing; t += 0.037f) {
            // Column 0 is the value, column 1 the first derivative and column 2 the second.
            const auto d = oracle.derivatives(t, 2);
            const hxVec3 v = curve.GetCurrentValue(t);
            const hxVec3 d1 = curve.GetCurrentFirstDerivative(t);
            const hxVec3 d2 = curve.GetCurrentSecondDerivative(t);
            for (int k = 0; k < 3; k++) {
                // The tolerance is relative above 1 and absolute below: 8e-4 for a value of 80,
                // but 1e-5 for one near zero.
                EXPECT_NEAR(v[k], d(k, 0), 1e-5f * std::max(1.0f, std::fabs(d(k, 0)))) << t;
                EXPECT_NEAR(d1[k], d(k, 1), 1e-5f * std::max(1.0f, std::fabs(d(k, 1)))) << t;
                EXPECT_NEAR(d2[k], d(k, 2), 1e-5f * std::max(1.0f, std::fabs(d(k, 2)))) << t;
            }
        }
    }
}

TEST(PlaybackCurveTest, GranularityReallocatesOntoItsStep) {
    Curve curve;
    for (int i = 0; i < 20; i++) curve.AddValue(static_cast<float>(i), hxVec3(0, 0, 0));
    // The 20 keys then take one full step of 60 in both lists, so the next 40 keys need no new
    // allocation.
    curve.SetGranularity(60);
    EXPECT_EQ(curve.keyTimes.NumAllocated(), 60);
    EXPECT_EQ(curve.keyValues.NumAllocated(), 60);
    EXPECT_EQ(curve.keyTimes.GetGranularity(), 60);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The three data samples differ on purpose: both channels, a position alone, and all three angles
// alone. What a sample leaves out has to come from the one before.
const char* const kPlaybackText =
    "playback walk\n{\n"
    "\tsequence { origin 100, 200, 300 framerate 10 destination somewhere far\n }\n"
    "\tdata {\n"
    "\t\t{ pos 100, 200, 300 ang 10, 20 }\n"
    "\t\t{ pos 110, 200, 300 }\n"
    "\t\t{ rotate 1, 2, 3 }\n"
    "\t}\n"
    "\tbuttons {\n"
    "\t\t{ 0.5 down 3 }\n"
    "\t\t{ 1 up 1 impulse 7 }\n"
    "\t}\n"
    "}\n";

class PlaybackTest : public DeclManagerTest {
protected:
    // Puts the file in place before Init, so the lookup can find it. The result is made writable
    // because tests change its flags and have it write its text.
    wzDeclPlayback* Load(const char* text = kPlaybackText) {
        fs().Put("playbacks/walk.playback", text);
        dm.Init();
        return const_cast<wzDeclPlayback*>(dm.FindPlayback("walk"));
    }
    // Makes a playback that has no text in a file. It runs Init on each call, so a test that calls
    // it twice initialises the manager twice.
    wzDeclPlayback* New(const char* name) {
        dm.Init();
        return static_cast<wzDeclPlayback*>(dm.CreateNewDecl(DECL_PLAYBACK, name, "playbacks/new.playback"));
    }
};

// A copy of what the callback saw. The values are taken out of the frame because the same frame
// serves several events of one call with different contents.
struct Event {
    int event;
    float time;
    int changed;
    int impulse;
};
// Global because Record is a plain function with no argument to carry a list. Tests clear it
// before the calls they check.
std::vector<Event> events;

void Record(int event, float time, wzPlaybackFrame* frame) {
    events.push_back({event, time, frame->changedButtons, frame->impulse});
}

}  // namespace

TEST_F(PlaybackTest, ReadsSamplesRebasesAndCarriesValuesOver) {
    const wzDeclPlayback* p = Load();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetState(), DECL_STATE_PARSED);
    EXPECT_FLOAT_EQ(p->frameRate, 10.0f);
    ASSERT_EQ(p->positions.keyValues.Num(), 3);
    ASSERT_EQ(p->angles.keyValues.Num(), 3);
    // Ten frames a second put the keys 0.1 seconds apart.
    EXPECT_FLOAT_EQ(p->positions.keyTimes[1], 0.1f);
    EXPECT_FLOAT_EQ(p->positions.keyTimes[2], 0.2f);
    // The duration is the number of samples times the step, 3 * 0.1, so it lies one step after the
    // last key at 0.2.
    EXPECT_NEAR(p->duration, 0.3f, 1e-6f);
    // The first sample's position is added to the sequence origin, 100 + 100 and so on, and
    // subtracted from all keys, which makes the first key zero.
    ExpectVec(p->origin, 200, 400, 600);
    ExpectVec(p->positions.keyValues[0], 0, 0, 0);
    // The third sample gives no position, so it repeats the 110, 200, 300 of the second, which is
    // 10, 0, 0 after the rebase.
    ExpectVec(p->positions.keyValues[2], 10, 0, 0);
    ExpectVec(p->boundsMin, 0, 0, 0);
    ExpectVec(p->boundsMax, 10, 0, 0);
    // ang sets pitch and yaw; the second sample gives no angles and keeps those of the first.
    EXPECT_EQ(p->angles.keyValues[1], hxAngles(10, 20, 0));
    EXPECT_EQ(p->angles.keyValues[2], hxAngles(1, 2, 3));
    ASSERT_EQ(p->buttons.Num(), 2);
    EXPECT_EQ(p->buttons[0].buttons, 3);
    // down adds bits and up removes them: 3 without bit 1 leaves 2.
    EXPECT_EQ(p->buttons[1].buttons, 2);
    EXPECT_EQ(p->buttons[1].impulse, 7);
    EXPECT_FLOAT_EQ(p->buttons[1].time, 1.0f);
}

TEST_F(PlaybackTest, DefaultAndBrokenTexts) {
    wzDeclPlayback* p = New("fresh");
    p->MakeDefault();
    EXPECT_EQ(p->positions.keyValues.Num(), 0);
    EXPECT_FLOAT_EQ(p->duration, 0.0f);
    EXPECT_FLOAT_EQ(p->frameRate, 15.0f);
    // The texts end inside the origin, lack the last closing brace, hold a lone brace, or give a
    // frame rate of zero or below. The rate sets the time between samples, so it has to be
    // positive.
    for (const char* text : {"{ sequence { origin 1, 2, 3", "{ sequence { } data { { pos 1,2,3 } }", "{",
                             "{ sequence { framerate 0 } data { { pos 1,2,3 } { pos 4,5,6 } } }",
                             "{ sequence { framerate -15 } data { { pos 1,2,3 } } }"}) {
        hxDecl* scratch = dm.AllocateDecl(DECL_PLAYBACK);
        EXPECT_FALSE(scratch->Parse(text, static_cast<int>(std::strlen(text)), false)) << text;
        scratch->FreeData();
        delete scratch->base;
        delete scratch;
    }
    hxStr report;
    // An unknown word gives a warning, but the text still passes the test. 22 is the length of the
    // string.
    EXPECT_TRUE(p->TestText("{ sequence { bogus } }", 22, report));
    EXPECT_TRUE(AnyContains(warnings(), "Invalid token bogus in file"));
}

TEST_F(PlaybackTest, WritesTheSequenceAloneUntilChannelsAreFlagged) {
    wzDeclPlayback* p = Load();
    // The flags choose the channels to write, and reading the text has set none. The origin
    // written is the rebased one.
    p->RebuildText();
    EXPECT_EQ(Text(p),
              "\r\nplayback walk\r\n{\r\n\tsequence\r\n\t{\r\n\t\torigin\t\t200.0,400.0,600.0\r\n"
              "\t\tframeRate\t10.0\r\n\t}\r\n}\r\n\r\n");

    // A sample is written as its change from the one before, the first as its change from zero. So
    // sample 0 has no pos, and sample 2 uses rotate because its roll is not zero.
    p->flags = PBCB_POSITION | PBCB_ANGLES | PBCB_BUTTONS;
    p->RebuildText();
    EXPECT_EQ(Text(p),
              "\r\nplayback walk\r\n{\r\n\tsequence\r\n\t{\r\n\t\torigin\t\t200.0,400.0,600.0\r\n"
              "\t\tframeRate\t10.0\r\n\t}\r\n"
              "\tdata\r\n\t{\r\n\t\t{ ang 10.0,20.0 }\r\n\t\t{ pos 10.0,0.0,0.0 }\r\n\t\t{ rotate 1.0,2.0,3.0 }\r\n\t}\r\n"
              "\tbuttons\r\n\t{\r\n\t\t{ 0.5 down 3 }\r\n\t\t{ 1 up 1 impulse 7 }\r\n\t}\r\n}\r\n\r\n");

    // The written text reads back to the same samples.
    const std::string written = Text(p);
    hxDecl* again = dm.AllocateDecl(DECL_PLAYBACK);
    ASSERT_TRUE(again->Parse(written.c_str(), static_cast<int>(written.size()), false));
    const wzDeclPlayback* q = static_cast<const wzDeclPlayback*>(again);
    // Reading again does not shift the path: the first position is now zero, so the rebase adds
    // nothing to the origin.
    ExpectVec(q->origin, 200, 400, 600);
    ASSERT_EQ(q->positions.keyValues.Num(), 3);
    ExpectVec(q->positions.keyValues[2], 10, 0, 0);
    EXPECT_EQ(q->angles.keyValues[2], hxAngles(1, 2, 3));
    ASSERT_EQ(q->buttons.Num(), 2);
    EXPECT_EQ(q->buttons[1].buttons, 2);
    again->FreeData();
    delete again->base;
    delete again;
}

TEST_F(PlaybackTest, NullAndEmptyPlaybacksReadAsDone) {
    dm.Init();
    wzPlaybackFrame frame{};
    // A null playback counts as finished, so callers need no check of their own before asking.
    EXPECT_TRUE(dm.GetPlaybackData(nullptr, -1, 100, 0, &frame));
    wzDeclPlayback* p = Load("playback walk { sequence { } buttons { { 0 down 1 } } }");
    ASSERT_EQ(p->buttons.Num(), 1);
    // Marker values, to show that the frame is left alone.
    frame.buttons = 77;
    frame.origin = hxVec3(1, 2, 3);
    EXPECT_TRUE(dm.GetPlaybackData(p, -1, 0, 0, &frame));
    // There is a button entry at time 0, but without position keys the playback is already over
    // and the entry is not applied.
    EXPECT_EQ(frame.buttons, 77);
    ExpectVec(frame.origin, 1, 2, 3);
}

TEST_F(PlaybackTest, ButtonEventsReachTheCallbackOnce) {
    wzDeclPlayback* p = New("events");
    p->StartRecording();
    // Times are in seconds here, while GetPlaybackData below takes milliseconds. The origin moves
    // along x, which the velocity check at the end relies on.
    auto add = [&](float time, int buttons, int impulse) {
        wzPlaybackFrame f{};
        f.origin = hxVec3(time, 0, 0);
        f.buttons = static_cast<uint8_t>(buttons);
        f.impulse = static_cast<uint8_t>(impulse);
        p->AddFrame(time, -1, &f);
    };
    add(0.0f, 0, 0);
    add(0.5f, 1, 0);
    add(1.0f, 2, 9);
    add(2.0f, 2, 0);

    events.clear();
    wzPlaybackFrame frame{};
    frame.callback = Record;
    // The call covers the time after 0 up to 600 ms, so it meets the change at 0.5 s alone. It
    // returns false because the recording runs on to 2 s.
    EXPECT_FALSE(dm.GetPlaybackData(p, PBCB_BUTTONS | PBCB_POSITION, 600, 0, &frame));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, PBFE_BUTTON_DOWN);
    EXPECT_EQ(events[0].changed, 1);
    EXPECT_EQ(frame.buttons, 1);

    events.clear();
    dm.GetPlaybackData(p, PBCB_BUTTONS, 1200, 600, &frame);
    // The entry at 1.0 s changes the buttons from 1 to 2. That is one button down, another up, and
    // an impulse, reported in that order.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event, PBFE_BUTTON_DOWN);
    EXPECT_EQ(events[0].changed, 2);
    EXPECT_EQ(events[1].event, PBFE_BUTTON_UP);
    EXPECT_EQ(events[1].changed, 1);
    EXPECT_EQ(events[2].event, PBFE_IMPULSE);
    EXPECT_EQ(events[2].impulse, 9);
    EXPECT_FLOAT_EQ(events[2].time, 1.0f);

    // An entry on the previous time is not reported again; one on the time is.
    events.clear();
    dm.GetPlaybackData(p, PBCB_BUTTONS, 1000, 500, &frame);
    // The entry at 0.5 s is the previous time and stays out; the three events belong to the entry
    // at 1.0 s.
    ASSERT_EQ(events.size(), 3u);
    events.clear();
    // The window starts where the last one ended. Leaving out its start is what keeps the entry at
    // 1.0 s from being reported twice when calls follow each other.
    dm.GetPlaybackData(p, PBCB_BUTTONS, 1500, 1000, &frame);
    EXPECT_TRUE(events.empty());
    // 2500 ms is past the last frame, so the playback reports that it is done.
    EXPECT_TRUE(dm.GetPlaybackData(p, PBCB_BUTTONS, 2500, 1500, &frame));

    // Without an angle channel the view follows the path.
    dm.GetPlaybackData(p, PBCB_ALIGN_VELOCITY, 1000, 0, &frame);
    EXPECT_NEAR(frame.angles.yaw, 0.0f, 1e-4f);
    EXPECT_NEAR(frame.angles.roll, 0.0f, 0.0f);
    EXPECT_GT(frame.velocity.x, 0.0f);
}

TEST_F(PlaybackTest, FinishedRecordingSitsOnTheFrameGrid) {
    // -1 stands for FinishPlayback, which keeps the recorded length; 0.5 squeezes the recording
    // into half its time.
    for (const float stretch : {-1.0f, 0.5f}) {
        wzDeclPlayback* p = New(stretch < 0.0f ? "rec" : "half");
        dm.StartPlaybackRecord(p);
        EXPECT_EQ(p->positions.keyTimes.GetGranularity(), 60);
        std::mt19937 rng(7);
        // Cut to whole milliseconds, the steps are at least 5, so the recorded times rise strictly
        // but unevenly, off the frame grid.
        std::uniform_real_distribution<float> jitter(5.0f, 40.0f);
        int time = 0;
        for (int i = 0; i < 30; i++) {
            wzPlaybackFrame f{};
            const float sec = static_cast<float>(time) * 0.001f;
            f.origin = hxVec3(1000.0f + 50.0f * sec, 20.0f * sec * sec, 3.0f);
            f.angles = hxAngles(0.0f, 10.0f * sec, 0.0f);
            f.buttons = static_cast<uint8_t>(i >= 10 ? 1 : 0);
            dm.SetPlaybackData(p, time, -1, &f);
            time += static_cast<int>(jitter(rng));
        }
        const float recorded = p->duration;
        // The brute force: the rebased recording evaluated at each source time.
        wzDeclPlayback reference;
        // Copied before the next step replaces the keys by grid samples, and rebased so that both
        // have the same origin.
        reference.CopyFrom(*p);
        reference.Rebase();

        if (stretch < 0.0f) {
            dm.FinishPlayback(p);
        } else {
            p->Resample(recorded * stretch);
        }
        // No text has been parsed into this playback, so its state is still the defaulted one.
        EXPECT_EQ(p->GetState(), DECL_STATE_DEFAULTED);
        ExpectVec(p->origin, 1000, 0, 3);
        // Seconds of the recording per second of the result: half the length gives 2.
        const float scale = stretch < 0.0f ? 1.0f : 1.0f / stretch;
        EXPECT_FLOAT_EQ(p->duration, stretch < 0.0f ? recorded : recorded * stretch);
        const int n = p->positions.keyValues.Num();
        // Samples lie on both ends, hence the + 1: 0.6 seconds at 15 a second would give 9 steps
        // and 10 samples. The small term keeps a quotient that rounding left just under a whole
        // number from losing its last sample.
        EXPECT_EQ(n, static_cast<int>(recorded / (scale / 15.0f) + 1e-4f) + 1);
        for (int k = 0; k < n; k++) {
            const float t = static_cast<float>(k) * (1.0f / 15.0f);
            // Exact equality holds if each key time is the index times the step; adding up steps
            // would let rounding errors grow.
            EXPECT_EQ(p->positions.keyTimes[k], t);
            EXPECT_EQ(p->angles.keyTimes[k], t);
            // For the half-length case key 3 is taken from 3 * 2 / 15 = 0.4 seconds of the
            // recording.
            const float source = static_cast<float>(k) * ((1.0f / 15.0f) * scale);
            wzPlaybackFrame expect{};
            reference.ReadFrame(PBCB_POSITION | PBCB_ANGLES, source, 0.0f, &expect);
            // ReadFrame gives the position with the origin added, while the keys are stored
            // relative to it.
            const hxVec3 want = expect.origin - reference.origin;
            ExpectVec(p->positions.keyValues[k], want.x, want.y, want.z, 1e-3f);
            EXPECT_NEAR(p->angles.keyValues[k].yaw, expect.angles.yaw, 1e-4f);
        }
        // The recording holds an entry for each frame, which is why entry 10 of the reference is
        // the press. Afterwards just the change is left, with its time scaled like the path.
        ASSERT_EQ(p->buttons.Num(), 1);
        EXPECT_FLOAT_EQ(p->buttons[0].time, reference.buttons[10].time / scale);
    }
}

TEST_F(PlaybackTest, EditInterfaceCopiesSetsAndRebases) {
    wzDeclPlayback* source = Load();
    source->flags = 0xE0000007u;
    wzDeclPlayback* copy = static_cast<wzDeclPlayback*>(dm.CreateNewDecl(DECL_PLAYBACK, "copy", "playbacks/c.playback"));
    declPlaybackEdit->CopyPlayback(copy, source);
    // The highest three bits are not copied; the low channel flags are.
    EXPECT_EQ(copy->flags, 7u);
    EXPECT_FLOAT_EQ(copy->frameRate, 10.0f);
    EXPECT_EQ(copy->positions.keyValues.Num(), 3);
    EXPECT_EQ(copy->buttons.Num(), 2);
    EXPECT_EQ(copy->boundsMax, hxVec3(-1e30f, -1e30f, -1e30f));   // bounds are not copied
    // Room for 16 button entries is counted although two are used, and the curves add 12 bytes for
    // each of the three positions and three angles.
    EXPECT_EQ(copy->Size(), static_cast<int>(sizeof(wzDeclPlayback) + sizeof(wzPlaybackButtons) * 16 + 12 * 6));

    declPlaybackEdit->SetOrigin(copy, hxVec3(1, 1, 1));
    EXPECT_EQ(copy->origin, hxVec3(1, 1, 1));
    // With 5 in the first key the rebase has something to move: the origin goes from 1 to 6 and
    // the later keys drop from 10 to 5.
    copy->positions.keyValues[0] = hxVec3(5, 0, 0);
    declPlaybackEdit->Rebase(copy);
    EXPECT_EQ(copy->origin, hxVec3(6, 1, 1));
    ExpectVec(copy->positions.keyValues[2], 5, 0, 0);
    // The rebase also computes the bounds that the copy had left unset.
    ExpectVec(copy->boundsMin, 0, 0, 0);
    ExpectVec(copy->boundsMax, 5, 0, 0);
    EXPECT_TRUE(declPlaybackEdit->Resample(copy, -1.0f));
    EXPECT_EQ(copy->flags, 7u);
}
