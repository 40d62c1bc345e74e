// The voice codec. Frame layout, 72 bits most significant first: 7 bits pitch (0 unvoiced, else
// lag = value + 19 samples, 20-146, 53-388 Hz), 6 bits gain (frame RMS in 1.5 dB steps), then
// the reflection coefficients k1-k9 in 6 bits and k10 in 5, each as an angle: k = sin(theta).
#include "sound/VoiceCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr int MIN_LAG = 20;
constexpr int MAX_LAG = 146;
constexpr int GAIN_LEVELS = 64;
constexpr float GAIN_STEP_DB = 1.5f;
// Reflection coefficients stay inside (-0.99, 0.99): every frame's filter is stable.
constexpr float MAX_ANGLE = 1.4292568f;   // asin(0.99)
constexpr int COEFFICIENT_BITS[VOICE_LPC_ORDER] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 5};

struct BitWriter {
    uint8_t* out;
    int bit = 0;
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i, ++bit)
            if ((value >> i) & 1u) out[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
    }
};

struct BitReader {
    const uint8_t* in;
    int bit = 0;
    uint32_t Get(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++bit) v = (v << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1u);
        return v;
    }
};

int QuantiseCoefficient(float k, int bits) {
    const int levels = 1 << bits;
    const float theta = std::asin(std::clamp(k, -0.99f, 0.99f));
    const float unit = (theta + MAX_ANGLE) / (2.0f * MAX_ANGLE);
    return std::clamp(static_cast<int>(std::lround(unit * static_cast<float>(levels - 1))), 0, levels - 1);
}

float CoefficientOf(uint32_t code, int bits) {
    const int levels = 1 << bits;
    const float unit = static_cast<float>(code) / static_cast<float>(levels - 1);
    return std::sin(unit * 2.0f * MAX_ANGLE - MAX_ANGLE);
}

// The gain code of an RMS in sample units: 0 is silence, then 1.5 dB steps from RMS 1.
int GainCode(float rms) {
    if (rms < 1.0f) return 0;
    const float db = 20.0f * std::log10(rms);
    return std::clamp(1 + static_cast<int>(std::lround(db / GAIN_STEP_DB)), 1, GAIN_LEVELS - 1);
}

float GainOf(uint32_t code) {
    if (code == 0) return 0.0f;
    return std::pow(10.0f, static_cast<float>(code - 1) * GAIN_STEP_DB / 20.0f);
}

// Reflection coefficients of the autocorrelation by Levinson-Durbin.
void ReflectionCoefficients(const double* r, float* k) {
    double a[VOICE_LPC_ORDER + 1] = {1.0};
    double err = r[0];
    for (int i = 1; i <= VOICE_LPC_ORDER; ++i) {
        if (err <= 1e-9) {
            for (int j = i; j <= VOICE_LPC_ORDER; ++j) k[j - 1] = 0.0f;
            return;
        }
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
        const double ki = std::clamp(-acc / err, -0.99, 0.99);
        k[i - 1] = static_cast<float>(ki);
        double next[VOICE_LPC_ORDER + 1];
        std::memcpy(next, a, sizeof(a));
        for (int j = 1; j < i; ++j) next[j] = a[j] + ki * a[i - j];
        next[i] = ki;
        std::memcpy(a, next, sizeof(a));
        err *= 1.0 - ki * ki;
    }
}

}  // namespace

void hxVoiceEncoder::Reset() { std::fill(std::begin(history), std::end(history), 0.0f); }

void hxVoiceEncoder::EncodeFrame(const int16_t* samples, uint8_t* out) {
    float window[2 * VOICE_FRAME_SAMPLES];
    std::copy(std::begin(history), std::end(history), window);
    for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) window[VOICE_FRAME_SAMPLES + i] = samples[i];
    std::copy(window + VOICE_FRAME_SAMPLES, window + 2 * VOICE_FRAME_SAMPLES, history);
    const float* frame = window + VOICE_FRAME_SAMPLES;

    double energy = 0.0;
    for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) energy += static_cast<double>(frame[i]) * frame[i];
    const float rms = static_cast<float>(std::sqrt(energy / VOICE_FRAME_SAMPLES));

    // Spectral envelope from the frame under a Hann window.
    double r[VOICE_LPC_ORDER + 1] = {};
    float shaped[VOICE_FRAME_SAMPLES];
    for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) {
        const float w = 0.5f - 0.5f * std::cos(2.0f * 3.14159265f * (static_cast<float>(i) + 0.5f) / VOICE_FRAME_SAMPLES);
        shaped[i] = frame[i] * w;
    }
    for (int lag = 0; lag <= VOICE_LPC_ORDER; ++lag)
        for (int i = lag; i < VOICE_FRAME_SAMPLES; ++i) r[lag] += static_cast<double>(shaped[i]) * shaped[i - lag];
    r[0] *= 1.0001;   // a little white noise keeps the recursion well conditioned
    float k[VOICE_LPC_ORDER];
    ReflectionCoefficients(r, k);

    // Pitch: the normalised autocorrelation over both frames; the shortest lag close to the best
    // wins, so a period is not taken for its double.
    float corr[MAX_LAG + 1] = {};
    float best = 0.0f;
    const int n = 2 * VOICE_FRAME_SAMPLES;
    for (int lag = MIN_LAG; lag <= MAX_LAG; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = lag; i < n; ++i) {
            xy += static_cast<double>(window[i]) * window[i - lag];
            xx += static_cast<double>(window[i]) * window[i];
            yy += static_cast<double>(window[i - lag]) * window[i - lag];
        }
        corr[lag] = xx > 0.0 && yy > 0.0 ? static_cast<float>(xy / std::sqrt(xx * yy)) : 0.0f;
        best = std::max(best, corr[lag]);
    }
    int pitchCode = 0;
    if (best > 0.5f && rms >= 1.0f) {
        for (int lag = MIN_LAG; lag <= MAX_LAG; ++lag) {
            const bool peak = corr[lag] >= corr[lag - 1] && (lag == MAX_LAG || corr[lag] >= corr[lag + 1]);
            if (peak && corr[lag] >= 0.85f * best) {
                pitchCode = lag - (MIN_LAG - 1);
                break;
            }
        }
    }

    std::memset(out, 0, VOICE_FRAME_BYTES);
    BitWriter w{out};
    w.Put(static_cast<uint32_t>(pitchCode), 7);
    w.Put(static_cast<uint32_t>(GainCode(rms)), 6);
    for (int i = 0; i < VOICE_LPC_ORDER; ++i)
        w.Put(static_cast<uint32_t>(QuantiseCoefficient(k[i], COEFFICIENT_BITS[i])), COEFFICIENT_BITS[i]);
}

void hxVoiceDecoder::Reset() {
    std::fill(std::begin(lattice), std::end(lattice), 0.0f);
    pitchPhase = 0;
    noise = 0x1234567u;
}

void hxVoiceDecoder::DecodeFrame(const uint8_t* in, int16_t* samples) {
    BitReader r{in};
    const uint32_t pitchCode = r.Get(7);
    const float gain = GainOf(r.Get(6));
    float k[VOICE_LPC_ORDER];
    for (int i = 0; i < VOICE_LPC_ORDER; ++i) k[i] = CoefficientOf(r.Get(COEFFICIENT_BITS[i]), COEFFICIENT_BITS[i]);
    const int lag = pitchCode != 0 ? static_cast<int>(pitchCode) + (MIN_LAG - 1) : 0;
    if (gain == 0.0f) {
        // Silence ends whatever the filter still rings with.
        std::fill(std::begin(lattice), std::end(lattice), 0.0f);
        std::fill(samples, samples + VOICE_FRAME_SAMPLES, int16_t{0});
        return;
    }

    // Unit-power excitation: a pulse train at the pitch, or white noise.
    float excitation[VOICE_FRAME_SAMPLES];
    for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) {
        if (lag > 0) {
            if (pitchPhase >= lag) pitchPhase = 0;
            excitation[i] = pitchPhase == 0 ? std::sqrt(static_cast<float>(lag)) : 0.0f;
            ++pitchPhase;
        } else {
            noise = noise * 1664525u + 1013904223u;
            excitation[i] = (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f) * 1.7320508f;
        }
    }

    // The all-pole lattice; run once from rest to find the scale that gives the frame its RMS,
    // then from the carried state.
    auto run = [&k](const float* e, float* y, float* state) {
        for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) {
            float f = e[i];
            for (int m = VOICE_LPC_ORDER - 1; m >= 0; --m) {
                f -= k[m] * state[m];
                state[m + 1] = state[m] + k[m] * f;
            }
            state[0] = f;
            y[i] = f;
        }
    };
    float rest[VOICE_LPC_ORDER + 1] = {};
    float shaped[VOICE_FRAME_SAMPLES];
    run(excitation, shaped, rest);
    double energy = 0.0;
    for (float v : shaped) energy += static_cast<double>(v) * v;
    const float rms = static_cast<float>(std::sqrt(energy / VOICE_FRAME_SAMPLES));
    const float scale = rms > 1e-6f ? gain / rms : 0.0f;
    for (float& e : excitation) e *= scale;
    float out[VOICE_FRAME_SAMPLES];
    run(excitation, out, lattice);
    for (float& s : lattice)
        if (!std::isfinite(s)) s = 0.0f;
    for (int i = 0; i < VOICE_FRAME_SAMPLES; ++i) {
        const float v = std::isfinite(out[i]) ? out[i] : 0.0f;
        samples[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
}
