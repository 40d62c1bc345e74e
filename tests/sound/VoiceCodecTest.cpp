// The voice codec against a synthetic voice: its pitch and frame energies survive a round trip,
// silence stays silent, and any bytes decode to bounded samples.
#include "sound/VoiceCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int FRAMES = 40;

// A pulse train at f0 through a resonance at 600 Hz: a vowel-like buzz.
std::vector<int16_t> Voiced(double f0, double amplitude) {
    std::vector<int16_t> out(FRAMES * VOICE_FRAME_SAMPLES);
    const double r = 0.95, w = 2.0 * M_PI * 600.0 / VOICE_SAMPLE_RATE;
    double y1 = 0.0, y2 = 0.0, phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        phase += f0 / VOICE_SAMPLE_RATE;
        double x = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            x = amplitude;
        }
        const double y = x + 2.0 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<int16_t>(std::clamp(y, -32768.0, 32767.0));
    }
    return out;
}

std::vector<int16_t> RoundTrip(const std::vector<int16_t>& in, std::vector<uint8_t>* bytes = nullptr) {
    hxVoiceEncoder enc;
    hxVoiceDecoder dec;
    std::vector<int16_t> out(in.size());
    for (size_t f = 0; f * VOICE_FRAME_SAMPLES < in.size(); ++f) {
        uint8_t frame[VOICE_FRAME_BYTES];
        enc.EncodeFrame(in.data() + f * VOICE_FRAME_SAMPLES, frame);
        if (bytes) bytes->insert(bytes->end(), frame, frame + VOICE_FRAME_BYTES);
        dec.DecodeFrame(frame, out.data() + f * VOICE_FRAME_SAMPLES);
    }
    return out;
}

// The frequency of the shortest period (20-146 samples) whose normalised autocorrelation is a
// local peak within 10 % of the best: a period's multiples correlate nearly as well.
double PitchHz(const std::vector<int16_t>& x, size_t from, size_t to) {
    std::vector<double> c(148, 0.0);
    double best = 0.0;
    for (int lag = 20; lag <= 147; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from + static_cast<size_t>(lag); i < to; ++i) {
            xy += double(x[i]) * x[i - lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i - lag]) * x[i - lag];
        }
        c[size_t(lag)] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
        if (lag <= 146) best = std::max(best, c[size_t(lag)]);
    }
    for (int lag = 21; lag <= 146; ++lag)
        if (c[size_t(lag)] >= 0.9 * best && c[size_t(lag)] >= c[size_t(lag - 1)] && c[size_t(lag)] >= c[size_t(lag + 1)])
            return double(VOICE_SAMPLE_RATE) / lag;
    return 0.0;
}

double FrameDb(const std::vector<int16_t>& x, int frame) {
    double e = 0;
    for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) {
        const double v = x[size_t(frame * VOICE_FRAME_SAMPLES + i)];
        e += v * v;
    }
    return 10.0 * std::log10(e / VOICE_FRAME_SAMPLES + 1e-9);
}

TEST(VoiceCodecTest, PitchAndFrameEnergiesSurvive) {
    for (double f0 : {110.0, 150.0, 220.0}) {
        const std::vector<int16_t> in = Voiced(f0, 3000.0);
        std::vector<uint8_t> bytes;
        const std::vector<int16_t> out = RoundTrip(in, &bytes);
        EXPECT_EQ(bytes.size(), size_t(FRAMES * VOICE_FRAME_BYTES));
        const size_t from = 5 * VOICE_FRAME_SAMPLES, to = 35 * VOICE_FRAME_SAMPLES;
        EXPECT_NEAR(PitchHz(in, from, to), f0, f0 * 0.03);   // the oracle itself
        EXPECT_NEAR(PitchHz(out, from, to), f0, f0 * 0.05) << f0;
        for (int f = 2; f < FRAMES; ++f) EXPECT_NEAR(FrameDb(out, f), FrameDb(in, f), 3.0) << f0 << " frame " << f;
    }
}

TEST(VoiceCodecTest, SilenceStaysSilent) {
    const std::vector<int16_t> in(FRAMES * VOICE_FRAME_SAMPLES, 0);
    const std::vector<int16_t> out = RoundTrip(in);
    for (int16_t v : out) ASSERT_EQ(v, 0);
}

TEST(VoiceCodecTest, AnyBytesDecodeToBoundedFrames) {
    std::mt19937 random(7);
    hxVoiceDecoder dec;
    int16_t out[VOICE_FRAME_SAMPLES];
    for (int round = 0; round < 2000; ++round) {
        uint8_t frame[VOICE_FRAME_BYTES];
        for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
        if (round % 100 == 0) std::fill(std::begin(frame), std::end(frame), uint8_t{0xFF});
        dec.DecodeFrame(frame, out);
    }
    // After all that noise a silent frame is silence again: no state runs away.
    const uint8_t silent[VOICE_FRAME_BYTES] = {};
    dec.DecodeFrame(silent, out);
    dec.DecodeFrame(silent, out);
    double e = 0;
    for (int16_t v : out) e += double(v) * v;
    EXPECT_LT(e / VOICE_FRAME_SAMPLES, 1.0);
}

}  // namespace
