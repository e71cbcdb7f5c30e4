// The kit's own units: resonant low- and high-pass, echo, chorus, distortion and
// the SFX reverb. Parameters are stored as given and clamped to the unit's range
// when the unit reads them; every buffer a unit needs is made when it is created,
// so processing allocates nothing.

#include <cmath>
#include <cstdio>
#include <cstring>
#include "PlatformLayer/AudioKit/AudioKitInternal.h"

namespace AudioKit
{
namespace
{
// The mixer runs in mono or stereo; a unit asked for more channels passes the sound through.
const int kMaxUnitChannels = 2;
const double kPi = 3.14159265358979323846;

float ClampUnitParameter(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Converts hundredths of a decibel to an amplitude factor: 0 gives 1, -2000 gives 0.1, 1000 gives
// about 3.16. The floor of -10000 gives exactly 0, which SfxReverb::Process relies on when it
// compares the room gain with 0.
float MillibelGain(float mB) { return mB <= -10000.0f ? 0.0f : std::pow(10.0f, mB / 2000.0f); }

// The instance pointer is first taken back to the FMOD::DSP base; the static_cast then goes down
// to DSPImpl and adjusts the address if the base does not sit at its start.
DSPImpl* UnitOf(FMOD_DSP_STATE* state) { return static_cast<DSPImpl*>(reinterpret_cast<FMOD::DSP*>(state->instance)); }
int RateOf(FMOD_DSP_STATE* state) { return UnitOf(state)->system->sampleRate; }

// What every unit keeps first: its parameter values as last set.
struct UnitState
{
    // Holds raw values, possibly out of range. The array bounds kParameterCount at 16, since
    // CreateState fills count entries without checking; the reverb, with 14, uses the most.
    float values[16];
    int count;
    const FMOD_DSP_PARAMETERDESC* descriptions;
    // Processing code reads parameters through here, so the ranges in the description tables are
    // what the arithmetic in the Process methods may assume. The index is not checked.
    float Get(int index) const { return ClampUnitParameter(values[index], descriptions[index].min, descriptions[index].max); }
};

// Builds the unit in two steps: defaults first, then Prepare, which makes the buffers for the
// system's sample rate. T must derive from UnitState and supply Prepare, Free, Clear and Process.
// The rate must already be set on the system, as buffer lengths are fixed from it here.
template<class T>
FMOD_RESULT CreateState(FMOD_DSP_STATE* state, const FMOD_DSP_PARAMETERDESC* descriptions, int count)
{
    T* unit = AudioKitNew<T>(FMOD_MEMORY_NORMAL);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    unit->count = count;
    unit->descriptions = descriptions;
    for (int i = 0; i < count; ++i)
        unit->values[i] = descriptions[i].defaultval;
    if (!unit->Prepare(RateOf(state)))
    {
        // Prepare may have made some of its buffers before one failed, so Free runs before the
        // unit itself is deleted. plugindata is only set on success, so a failed create never
        // publishes a half-made unit.
        unit->Free();
        AudioKitDelete(unit, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    state->plugindata = unit;
    return FMOD_OK;
}

template<class T>
FMOD_RESULT ReleaseState(FMOD_DSP_STATE* state)
{
    T* unit = static_cast<T*>(state->plugindata);
    if (unit != nullptr)
    {
        unit->Free();
        AudioKitDelete(unit, FMOD_MEMORY_NORMAL);
    }
    // With the pointer cleared, a second release does nothing, the parameter calls return an error
    // and Read falls back to copying the input.
    state->plugindata = nullptr;
    return FMOD_OK;
}

// Drops the sound held in delay lines and filters but keeps the parameter values.
template<class T>
FMOD_RESULT ResetState(FMOD_DSP_STATE* state)
{
    if (T* unit = static_cast<T*>(state->plugindata))
        unit->Clear();
    return FMOD_OK;
}

template<class T>
FMOD_RESULT SetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    T* unit = static_cast<T*>(state->plugindata);
    if (unit == nullptr || index < 0 || index >= unit->count)
        return FMOD_ERR_INVALID_PARAM;
    // The value is kept unclamped, so GetParameter returns just what was set: a low-pass cutoff of
    // 30000 reads back as 30000 while the filter runs with at most 22000.
    unit->values[index] = value;
    return FMOD_OK;
}

// Either output may be null when the caller wants only the other. The text buffer must hold 16
// characters; longer text is cut and still terminated.
template<class T>
FMOD_RESULT GetParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    T* unit = static_cast<T*>(state->plugindata);
    if (unit == nullptr || index < 0 || index >= unit->count)
        return FMOD_ERR_INVALID_PARAM;
    if (value != nullptr)
        *value = unit->values[index];
    if (text != nullptr)
        std::snprintf(text, 16, "%.2f", unit->values[index]);
    return FMOD_OK;
}

// Samples are interleaved and length counts frames, so a block holds length times channels floats.
// The sample rate is looked up on each call and handed on, while the buffers keep the size they
// got in Prepare.
template<class T>
FMOD_RESULT Read(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    T* unit = static_cast<T*>(state->plugindata);
    const int channels = inChannels < outChannels ? inChannels : outChannels;
    if (unit == nullptr || channels > kMaxUnitChannels)
    {
        std::memcpy(out, in, static_cast<size_t>(length) * outChannels * sizeof(float));
        return FMOD_OK;
    }
    unit->Process(in, out, length, channels, RateOf(state));
    return FMOD_OK;
}

// Ties the callbacks for one unit type together. The table and count given here are what callers
// see through the description, while creation takes them from T, so both must name the same table.
template<class T>
FMOD_DSP_DESCRIPTION Describe(const char* name, FMOD_DSP_PARAMETERDESC* parameters, int count)
{
    FMOD_DSP_DESCRIPTION d = {};
    // The structure starts zeroed and one byte is held back, so the name stays terminated even
    // when it is cut.
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.version = 0x00010000;
    // A lambda without captures converts to a plain function pointer, which lets the create
    // callback carry the table and count of T.
    d.create = [](FMOD_DSP_STATE* state) { return CreateState<T>(state, T::Parameters(), T::kParameterCount); };
    d.release = &ReleaseState<T>;
    d.reset = &ResetState<T>;
    d.read = &Read<T>;
    d.numparameters = count;
    d.paramdesc = parameters;
    d.setparameter = &SetParameter<T>;
    d.getparameter = &GetParameter<T>;
    return d;
}

// The zero fill makes a new delay line start as silence. Returns null when the allocation fails,
// which Make passes on as false. Blocks from here are freed with the same FMOD_MEMORY_DSP_BUFFER
// type.
float* AllocFloats(size_t count)
{
    float* block = static_cast<float*>(AudioKitAlloc(count * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (block != nullptr)
        std::memset(block, 0, count * sizeof(float));
    return block;
}

// A delay line per channel, long enough for the unit's longest delay. Positions
// are at most one length past the write position, so one subtraction wraps them.
struct DelayLines
{
    float* data = nullptr;
    // Counted in frames, not floats: the block holds kMaxUnitChannels floats per frame even when
    // the sound is mono, so the layout does not change with the channel count.
    unsigned int length = 0;
    unsigned int write = 0;
    bool Make(unsigned int frames)
    {
        length = frames;
        data = AllocFloats(static_cast<size_t>(frames) * kMaxUnitChannels);
        return data != nullptr;
    }
    void Free() { AudioKitFree(data, FMOD_MEMORY_DSP_BUFFER); data = nullptr; }
    void Clear() { if (data) std::memset(data, 0, static_cast<size_t>(length) * kMaxUnitChannels * sizeof(float)); write = 0; }
    // Called once per frame after all channels are done, because the channels share one write
    // position.
    void Advance() { if (++write == length) write = 0; }
    // Callers pass write + length - delay, which keeps the unsigned sum from going below zero for
    // delays up to length. With length 10 and write 3, a delay of 5 gives 8, and a delay of 2
    // gives 11, which wraps to 1. The result must stay below twice the length.
    float& At(unsigned int frame, int channel)
    {
        if (frame >= length)
            frame -= length;
        return data[static_cast<size_t>(frame) * kMaxUnitChannels + channel];
    }
};

// Resonant two-pole filters (bilinear transform of the analogue prototype); a
// resonance of 1 is the maximally flat response.
struct Biquad : UnitState
{
    // The filter memory for each channel, carried from one block to the next so that block borders
    // are not heard.
    float z1[kMaxUnitChannels], z2[kMaxUnitChannels];
    // The filter needs no buffers, so this cannot fail; it clears z1 and z2, which have no
    // initialisers of their own.
    bool Prepare(int) { Clear(); return true; }
    void Free() {}
    void Clear() { std::memset(z1, 0, sizeof(z1)); std::memset(z2, 0, sizeof(z2)); }
    void Run(float* in, float* out, unsigned int length, int channels, int rate, bool highPass)
    {
        // Keeps the cutoff under half the sample rate, where sin(w) would reach zero and alpha
        // with it. At 44100 Hz a setting of 22000 becomes 21609; at 48000 Hz it stays as set.
        const double cutoff = std::fmin(Get(0), 0.49 * rate);
        const double q = Get(1) * 0.70710678118654752;
        const double w = 2.0 * kPi * cutoff / rate;
        const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        // All coefficients are divided by a0, so the loop needs no division. For a low-pass at
        // 12000 Hz, rate 48000 and resonance 1, w is a quarter turn, cw is 0 and alpha 0.707,
        // giving b0 = b2 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172. A constant input then passes
        // with gain 1.172 / 1.172 = 1. In the high-pass the three b values sum to 0, so a constant
        // input is removed.
        const double b0 = (highPass ? (1.0 + cw) : (1.0 - cw)) * 0.5 / a0;
        const double b1 = (highPass ? -(1.0 + cw) : (1.0 - cw)) / a0;
        const double b2 = b0;
        const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
        for (int c = 0; c < channels; ++c)
        {
            // Transposed direct form II.
            double s1 = z1[c], s2 = z2[c];
            for (unsigned int i = 0; i < length; ++i)
            {
                const size_t at = static_cast<size_t>(i) * channels + c;
                // The input is copied before out is written, so the filter also works when in and
                // out are the same buffer.
                const double x = in[at];
                const double y = b0 * x + s1;
                // s1 must be updated before s2, because it takes the s2 of the previous sample.
                s1 = b1 * x - a1 * y + s2;
                s2 = b2 * x - a2 * y;
                out[at] = static_cast<float>(y);
            }
            z1[c] = static_cast<float>(s1);
            z2[c] = static_cast<float>(s2);
        }
    }
};

// Each row gives minimum, maximum and default. The row number is the parameter index that Get and
// SetParameter use, so rows cannot be reordered without changing the code that reads them; this
// holds for all the tables here.
FMOD_DSP_PARAMETERDESC s_LowpassParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Lowpass cutoff frequency in hz."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value."},
};
FMOD_DSP_PARAMETERDESC s_HighpassParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "Highpass cutoff frequency in hz."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Highpass resonance Q value."},
};

struct Lowpass : Biquad
{
    static const int kParameterCount = 2;
    static const FMOD_DSP_PARAMETERDESC* Parameters() { return s_LowpassParameters; }
    void Process(float* in, float* out, unsigned int length, int channels, int rate) { Run(in, out, length, channels, rate, false); }
};

struct Highpass : Biquad
{
    static const int kParameterCount = 2;
    static const FMOD_DSP_PARAMETERDESC* Parameters() { return s_HighpassParameters; }
    void Process(float* in, float* out, unsigned int length, int channels, int rate) { Run(in, out, length, channels, rate, true); }
};

FMOD_DSP_PARAMETERDESC s_EchoParameters[] = {
    {10.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms."},
    {0.0f, 1.0f, 0.5f, "Decay ratio", "", "Echo decay per delay; 1.0 = no decay, 0.0 = a single repeat."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels", "Maximum channels supported."},
    {0.0f, 1.0f, 1.0f, "Dry mix", "", "Volume of the original signal."},
    {0.0f, 1.0f, 1.0f, "Wet mix", "", "Volume of the echo signal."},
};

// Each repeat comes one delay after the last, scaled by the decay ratio.
struct Echo : UnitState
{
    static const int kParameterCount = 5;
    static const FMOD_DSP_PARAMETERDESC* Parameters() { return s_EchoParameters; }
    DelayLines line;
    // Five seconds matches the 5000 ms maximum in the table. The two spare frames keep the longest
    // delay below the length: at 48000 Hz the line has 240002 frames and the longest delay is
    // 240000.
    bool Prepare(int rate) { return line.Make(static_cast<unsigned int>(5.0 * rate) + 2); }
    void Free() { line.Free(); }
    void Clear() { line.Clear(); }
    void Process(float* in, float* out, unsigned int length, int channels, int rate)
    {
        unsigned int delay = static_cast<unsigned int>(std::lround(Get(0) * 0.001 * rate));
        // The slot is read before it is written, so a delay of 0 would fetch the oldest sound in
        // the line instead of the current input. The upper limit matters if the rate is higher
        // than the one the line was made for.
        if (delay < 1) delay = 1;
        if (delay > line.length - 1) delay = line.length - 1;
        const float decay = Get(1), dry = Get(3), wet = Get(4);
        for (unsigned int i = 0; i < length; ++i, line.Advance())
            for (int c = 0; c < channels; ++c)
            {
                const size_t at = static_cast<size_t>(i) * channels + c;
                const float x = in[at];
                const float delayed = line.At(line.write + line.length - delay, c);
                // What is stored already contains the earlier repeats, which is how one line
                // yields a whole series. With a decay of 0.5 and a wet mix of 1, a click of 1.0
                // returns as 1.0, 0.5, 0.25 and so on; the first repeat is not reduced by the
                // decay.
                line.At(line.write, c) = x + delayed * decay;
                out[at] = x * dry + delayed * wet;
            }
    }
};

FMOD_DSP_PARAMETERDESC s_DistortionParameters[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion value."},
};

// Soft clipping that grows harder with the level; level 0 passes the sound through.
struct Distortion : UnitState
{
    static const int kParameterCount = 1;
    static const FMOD_DSP_PARAMETERDESC* Parameters() { return s_DistortionParameters; }
    bool Prepare(int) { return true; }
    void Free() {}
    void Clear() {}
    void Process(float* in, float* out, unsigned int length, int channels, int)
    {
        // Stopping short of 1 avoids a division by zero in k. At level 0.5, k is 2, so an input of
        // 0.5 becomes 3 * 0.5 / 2 = 0.75, while 1.0 stays 1.0. The sign is kept, and quiet sound
        // is raised by up to 1 + k.
        const float level = std::fmin(Get(0), 0.9999f);
        const float k = 2.0f * level / (1.0f - level);
        const size_t count = static_cast<size_t>(length) * channels;
        for (size_t i = 0; i < count; ++i)
            out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    }
};

FMOD_DSP_PARAMETERDESC s_ChorusParameters[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "Volume of the original signal."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Volume of the first chorus tap."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", "Volume of the second chorus tap, 90 degrees out of phase with the first."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", "Volume of the third chorus tap, 90 degrees out of phase with the second."},
    {0.1f, 100.0f, 40.0f, "Delay", "ms", "Chorus delay in ms."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Chorus modulation rate in hz."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Chorus modulation depth."},
    {0.0f, 1.0f, 0.0f, "Feedback", "", "Chorus feedback."},
};

// Three taps around the delay, their modulation a quarter turn apart.
struct Chorus : UnitState
{
    static const int kParameterCount = 8;
    static const FMOD_DSP_PARAMETERDESC* Parameters() { return s_ChorusParameters; }
    DelayLines line;
    // Angle of the modulation at the start of the next block, in radians. Keeping it here lets the
    // sweep run on smoothly across blocks, also when the rate parameter changes.
    double phase = 0.0;
    // The longest delay is 100 ms and full depth can double it, hence 0.2 seconds. The spare
    // frames leave room for the older neighbour used in interpolation.
    bool Prepare(int rate) { return line.Make(static_cast<unsigned int>(0.2 * rate) + 4); }
    void Free() { line.Free(); }
    void Clear() { line.Clear(); phase = 0.0; }
    void Process(float* in, float* out, unsigned int length, int channels, int rate)
    {
        const float dry = Get(0), delayFrames = Get(4) * 0.001f * rate, depth = Get(6), feedback = Get(7);
        const float wet[3] = {Get(1), Get(2), Get(3)};
        const double step = 2.0 * kPi * Get(5) / rate;
        // The modulation turns by one step a frame; the taps read it a quarter and a half turn on.
        double sine = std::sin(phase), cosine = std::cos(phase);
        // Sine and cosine are computed once per block and then rotated by the angle-sum formulas,
        // which saves trigonometric calls for every frame. Starting each block afresh from phase
        // keeps rounding errors from building up.
        const double stepSine = std::sin(step), stepCosine = std::cos(step);
        for (unsigned int i = 0; i < length; ++i, line.Advance())
        {
            // With the defaults at 48000 Hz the delay is 1920 frames and the depth of 0.03 swings
            // it by 57.6, so each tap moves between 1862.4 and 1977.6 frames.
            const float offsets[3] = {delayFrames * (1.0f + depth * static_cast<float>(sine)), delayFrames * (1.0f + depth * static_cast<float>(cosine)),
                                      delayFrames * (1.0f - depth * static_cast<float>(sine))};
            // The new sine waits in a temporary because the cosine update still needs the old one.
            const double turned = sine * stepCosine + cosine * stepSine;
            cosine = cosine * stepCosine - sine * stepSine;
            sine = turned;
            unsigned int newer[3], older[3];
            float frac[3];
            for (int t = 0; t < 3; ++t)
            {
                // The limit of length - 2 ensures that the older sample, one frame further back,
                // is still inside the line and not the slot about to be written.
                const float back = ClampUnitParameter(offsets[t], 0.0f, static_cast<float>(line.length - 2));
                const unsigned int whole = static_cast<unsigned int>(back);
                frac[t] = back - static_cast<float>(whole);
                newer[t] = line.write + line.length - whole;
                older[t] = newer[t] - 1;
            }
            for (int c = 0; c < channels; ++c)
            {
                const size_t at = static_cast<size_t>(i) * channels + c;
                const float x = in[at];
                float taps[3];
                for (int t = 0; t < 3; ++t)
                {
                    const float a = line.At(newer[t], c);
                    // Linear interpolation between two stored frames. An offset of 1862.4 takes 60
                    // percent of the sample 1862 frames back and 40 percent of the one at 1863;
                    // whole-frame steps would make the moving delay crackle.
                    taps[t] = a + (line.At(older[t], c) - a) * frac[t];
                }
                // Only the first tap feeds back. The write comes after all three taps of this
                // channel have been read.
                line.At(line.write, c) = x + taps[0] * feedback;
                out[at] = x * dry + taps[0] * wet[0] + taps[1] * wet[1] + taps[2] * wet[2];
            }
        }
        // Advances by the whole block and wraps, so the angle stays small and keeps its precision
        // however long the unit runs.
        phase = std::fmod(phase + step * length, 2.0 * kPi);
    }
};

// The row order must match both the Get indexes in SfxReverb::Process and the values array in
// UpdateGlobalReverb. The default Room of -10000 means a new unit adds no reverb until that is
// raised.
FMOD_DSP_PARAMETERDESC s_ReverbParameters[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry level."},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room effect level at mid frequencies."},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Relative room effect level at high frequencies."},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Reverberation decay time at mid frequencies."},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "High-frequency to mid-frequency decay time ratio."},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Early reflections level relative to room effect."},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "s", "Initial reflection delay time."},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Late reverberation level relative to room effect."},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Late reverberation delay time relative to initial reflection."},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Reverberation diffusion (echo density)."},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Reverberation density (modal density)."},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "Reference high frequency."},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Relative room effect level at low frequencies."},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "Reference low frequency."},
};

// Early reflections as one tap, the late tail as four parallel damped combs and
// two all-passes. Each comb's feedback gives the decay time at mid frequencies;
// its damping gives the high-frequency ratio.
struct SfxReverb : UnitState
{
    static const int kParameterCount = 14;
    static const FMOD_DSP_PARAMETERDESC* Parameters() { return s_ReverbParameters; }
    static constexpr float kCombSeconds[4] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    static constexpr float kAllPassSeconds[2] = {0.005f, 0.0017f};
    DelayLines pre, comb[4], allPass[2];
    // The comb and all-pass delays in frames, fixed by the rate in Prepare. The combs' differing
    // lengths spread their echoes so that they do not fall together.
    unsigned int combLength[4] = {}, allPassLength[2] = {};
    float combFilter[4][kMaxUnitChannels] = {};
    float hfState[kMaxUnitChannels] = {}, lfState[kMaxUnitChannels] = {};
    bool Prepare(int rate)
    {
        // The two delays in the table add up to at most 0.3 + 0.1 seconds, so 0.41 covers both
        // taps.
        bool ok = pre.Make(static_cast<unsigned int>(0.41 * rate) + 2);
        for (int k = 0; k < 4; ++k)
        {
            combLength[k] = static_cast<unsigned int>(kCombSeconds[k] * rate);
            // After one failure the remaining lines are not made, and the false result leads
            // CreateState to free those that were.
            ok = ok && comb[k].Make(combLength[k]);
        }
        for (int k = 0; k < 2; ++k)
        {
            allPassLength[k] = static_cast<unsigned int>(kAllPassSeconds[k] * rate);
            ok = ok && allPass[k].Make(allPassLength[k]);
        }
        return ok;
    }
    void Free()
    {
        pre.Free();
        for (DelayLines& d : comb) d.Free();
        for (DelayLines& d : allPass) d.Free();
    }
    void Clear()
    {
        pre.Clear();
        for (DelayLines& d : comb) d.Clear();
        for (DelayLines& d : allPass) d.Clear();
        std::memset(combFilter, 0, sizeof(combFilter));
        std::memset(hfState, 0, sizeof(hfState));
        std::memset(lfState, 0, sizeof(lfState));
    }
    void Process(float* in, float* out, unsigned int length, int channels, int rate)
    {
        const float dry = MillibelGain(Get(0));
        const float room = MillibelGain(Get(1));
        const size_t count = static_cast<size_t>(length) * channels;
        // Without room level only the dry sound is written, and the lines and filters are neither
        // fed nor advanced.
        if (room == 0.0f)
        {
            for (size_t i = 0; i < count; ++i)
                out[i] = in[i] * dry;
            return;
        }
        const float roomHF = MillibelGain(Get(2)), roomLF = MillibelGain(Get(12));
        const float decay = Get(3), hfRatio = Get(4);
        // The factor 0.25 averages the four combs that are summed into the tail.
        const float early = room * MillibelGain(Get(5)), late = room * MillibelGain(Get(7)) * 0.25f;
        const unsigned int earlyDelay = static_cast<unsigned int>(Get(6) * rate);
        // Measured from the input, not from the reflection, so it includes the reflection delay as
        // well.
        const unsigned int lateDelay = static_cast<unsigned int>((Get(6) + Get(8)) * rate);
        // The all-pass gain reaches at most 0.7; staying below 1 is what keeps the feedback in
        // that stage stable.
        const float diffusion = 0.7f * Get(9) / 100.0f;
        // Turns a corner frequency into the step of a one-pole low-pass. For 5000 Hz at a rate of
        // 48000 it is 1 - exp(-0.654), about 0.48.
        const float hfCoefficient = 1.0f - std::exp(static_cast<float>(-2.0 * kPi * Get(11) / rate));
        const float lfCoefficient = 1.0f - std::exp(static_cast<float>(-2.0 * kPi * Get(13) / rate));
        float feedback[4], damping[4];
        for (int k = 0; k < 4; ++k)
        {
            const float loop = static_cast<float>(combLength[k]) / rate;
            // The loop gain that brings the sound down by 60 dB after the decay time. A loop of
            // 0.0297 s with a decay of 1 s gives 10^-0.0891, about 0.815.
            feedback[k] = std::pow(10.0f, -3.0f * loop / decay);
            const float hf = std::pow(10.0f, -3.0f * loop / (decay * hfRatio));
            const float r = std::fmin(1.0f, hf / feedback[k]);
            // A one-pole filter with this damping has gain 1 at the lowest frequencies and r at
            // the highest. With an HF ratio of 0.5 the same loop needs 0.663 for the highs, so r
            // is 0.815 and the damping about 0.102. The cap on r means a ratio above 1 gives no
            // damping, not a boost inside the loop.
            damping[k] = (1.0f - r) / (1.0f + r);
        }
        for (unsigned int i = 0; i < length; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const size_t at = static_cast<size_t>(i) * channels + c;
                const float x = in[at];
                // Room HF and LF shelve the sound that enters the room.
                hfState[c] += hfCoefficient * (x - hfState[c]);
                // The low part passes unchanged and the remainder is scaled by roomHF, so a gain
                // of 1 restores the input exactly. The LF step below does the reverse, scaling the
                // low part.
                float shaped = hfState[c] + roomHF * (x - hfState[c]);
                lfState[c] += lfCoefficient * (shaped - lfState[c]);
                shaped = roomLF * lfState[c] + (shaped - lfState[c]);
                // Written before the two taps are read, so a delay of 0 returns the current
                // sample.
                pre.At(pre.write, c) = shaped;
                const float reflected = pre.At(pre.write + pre.length - earlyDelay, c);
                const float input = pre.At(pre.write + pre.length - lateDelay, c);
                float tail = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    // The right channel's combs run a little longer, for width.
                    const unsigned int len = combLength[k] - (c & 1) * 23;
                    float& stored = comb[k].At(comb[k].write + comb[k].length - len, c);
                    // The copy must be taken before the write below: for channel 0 the read and
                    // write slots are the same, which gives a delay of the full comb length. At
                    // 48000 Hz the first comb is 1425 frames, and channel 1 reads it 1402 frames
                    // back.
                    const float delayed = stored;
                    combFilter[k][c] = delayed * (1.0f - damping[k]) + combFilter[k][c] * damping[k];
                    comb[k].At(comb[k].write, c) = input + combFilter[k][c] * feedback[k];
                    tail += delayed;
                }
                for (int k = 0; k < 2; ++k)
                {
                    // The line is exactly allPassLength frames long, so this reads the slot after
                    // the write position, the oldest one that is not about to be overwritten. At
                    // 48000 Hz the second stage has 81 frames and delays by 80.
                    const float delayed = allPass[k].At(allPass[k].write + allPass[k].length - allPassLength[k] + 1, c);
                    const float v = tail + delayed * diffusion;
                    allPass[k].At(allPass[k].write, c) = v;
                    // Subtracting v with the same gain that fed the line evens out the frequency
                    // response: the stage smears echoes in time without colouring a steady sound.
                    tail = delayed - v * diffusion;
                }
                out[at] = x * dry + reflected * early + tail * late;
            }
            pre.Advance();
            for (DelayLines& d : comb) d.Advance();
            for (DelayLines& d : allPass) d.Advance();
        }
    }
};
// Before C++17 a static constexpr array indexed at run time also needs a definition outside the
// class, or linking fails.
constexpr float SfxReverb::kCombSeconds[4];
constexpr float SfxReverb::kAllPassSeconds[2];

// The mixer has only a name; its callbacks stay null, so code that uses a description must check
// them before calling.
FMOD_DSP_DESCRIPTION s_Mixer = [] { FMOD_DSP_DESCRIPTION d = {}; std::strcpy(d.name, "FMOD Mixer"); return d; }();
FMOD_DSP_DESCRIPTION s_Lowpass = Describe<Lowpass>("FMOD Lowpass", s_LowpassParameters, Lowpass::kParameterCount);
FMOD_DSP_DESCRIPTION s_Highpass = Describe<Highpass>("FMOD Highpass", s_HighpassParameters, Highpass::kParameterCount);
FMOD_DSP_DESCRIPTION s_Echo = Describe<Echo>("FMOD Echo", s_EchoParameters, Echo::kParameterCount);
FMOD_DSP_DESCRIPTION s_Distortion = Describe<Distortion>("FMOD Distortion", s_DistortionParameters, Distortion::kParameterCount);
FMOD_DSP_DESCRIPTION s_Chorus = Describe<Chorus>("FMOD Chorus", s_ChorusParameters, Chorus::kParameterCount);
FMOD_DSP_DESCRIPTION s_SfxReverb = Describe<SfxReverb>("SFX Reverb", s_ReverbParameters, SfxReverb::kParameterCount);
}

// Returns a pointer to a static description that the caller must not free, or null for a type the
// kit does not provide. The descriptions are filled during static initialisation, so static
// constructors in other files should not rely on them.
const FMOD_DSP_DESCRIPTION* BuiltInUnitDescription(FMOD_DSP_TYPE type)
{
    switch (type)
    {
        case FMOD_DSP_TYPE_MIXER: return &s_Mixer;
        case FMOD_DSP_TYPE_LOWPASS: return &s_Lowpass;
        case FMOD_DSP_TYPE_HIGHPASS: return &s_Highpass;
        case FMOD_DSP_TYPE_ECHO: return &s_Echo;
        case FMOD_DSP_TYPE_DISTORTION: return &s_Distortion;
        case FMOD_DSP_TYPE_CHORUS: return &s_Chorus;
        case FMOD_DSP_TYPE_SFXREVERB: return &s_SfxReverb;
        default: return nullptr;
    }
}

FMOD_REVERB_PROPERTIES ReverbPropertiesOff()
{
    FMOD_REVERB_PROPERTIES p = {0, -1, 1.0f, -10000, -10000, 0, 1.0f, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0x33F};
    return p;
}

// The zone the listener stands in most gives its properties; its weight scales
// the room level, 1 inside the inner radius and 0 at the outer one.
void SystemImpl::UpdateGlobalReverb()
{
    // The parameters are set through the unit's own callback, so a unit without one cannot be
    // driven from here.
    if (globalReverb == nullptr || globalReverb->description.setparameter == nullptr)
        return;
    const ReverbImpl* best = nullptr;
    float bestWeight = 0.0f;
    for (size_t i = 0; i < reverbs.size(); ++i)
    {
        const ReverbImpl& r = *reverbs[i];
        if (!r.active)
            continue;
        const float dx = listenerPos.x - r.position.x, dy = listenerPos.y - r.position.y, dz = listenerPos.z - r.position.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The two outer tests come first, so the division runs only when the distance lies
        // strictly between the radii and the divisor is above zero. With radii 10 and 30 a
        // distance of 20 gives 0.5.
        float weight = d <= r.minDistance ? 1.0f : d >= r.maxDistance ? 0.0f : (r.maxDistance - d) / (r.maxDistance - r.minDistance);
        // The strict comparison lets the earlier zone win a tie and never picks a zone of weight
        // 0, so the logarithm below is not taken of 0.
        if (weight > bestWeight)
        {
            best = &r;
            bestWeight = weight;
        }
    }
    FMOD_REVERB_PROPERTIES p = best != nullptr ? best->properties : ReverbPropertiesOff();
    // The weight is an amplitude factor, so it is added in millibels, the inverse of MillibelGain:
    // a Room of -1000 at weight 0.5 becomes about -1602. Without a zone the level is the floor,
    // which switches the room off.
    float room = best != nullptr ? static_cast<float>(p.Room) + 2000.0f * std::log10(bestWeight) : -10000.0f;
    // Listed in the order of s_ReverbParameters. The dry level is held at -10000, so this unit
    // puts out only reverb and not a second copy of the sound. Values above a range are left to
    // the clamp in Get.
    const float values[14] = {-10000.0f, std::fmax(room, -10000.0f), static_cast<float>(p.RoomHF), p.DecayTime, p.DecayHFRatio,
                              static_cast<float>(p.Reflections), p.ReflectionsDelay, static_cast<float>(p.Reverb), p.ReverbDelay,
                              p.Diffusion, p.Density, p.HFReference, static_cast<float>(p.RoomLF), p.LFReference};
    for (int i = 0; i < 14; ++i)
        globalReverb->description.setparameter(&globalReverb->state, i, values[i]);
}
}
