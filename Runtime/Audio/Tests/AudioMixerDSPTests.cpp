/*
 * Calls the mixer's fader, ducking, send and receive callbacks directly on hand-filled effect
 * states, with no sound system behind them. A test places a record in the state's effect data, and
 * for ducking, sends and receives a side-chain buffer beside it, then processes a small block and
 * compares the samples and the record with worked-out numbers. Records carry gains, meters and
 * countdowns from one block to the next, so the order of the calls within a test is part of what
 * it checks. The last test reads the definitions through which these effects are offered.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Audio/AudioEffectInternal.h"
#include "Runtime/Audio/mixer/AudioMixerDSPs.h"

using namespace audio::mixer;

namespace
{
// Fields not set here stay zero. The state only points at the record and the side chain, so both
// have to outlive it.
OrlimAudioEffectState StateFor(void* data, float* sideChain = nullptr, uint32_t rate = 48000)
{
    OrlimAudioEffectState state = {};
    state.structsize = kOrlimAudioEffectStateSize;
    state.samplerate = rate;
    state.effectdata = data;
    state.sidechainbuffer = sideChain;
    return state;
}

// Decibels of a gain.
float DB(float gain)
{
    return 20.0f * std::log10(gain);
}

// Owns the ducking record between the create and destroy callbacks. It must not be copied: the
// copy would carry the same record pointer into a second destroy call.
struct Duck
{
    OrlimAudioEffectState state;
    Duck(float* sideChain, float threshold, float ratio, float knee, float makeUp, float mix)
    {
        state = StateFor(nullptr, sideChain);
        AudioMixerDuckingCreateCallback(&state);
        // The array follows the parameter indices, in which make-up gain comes before the knee,
        // while the constructor takes the knee first. Indices 2 and 3 stay zero so that the gain
        // settles within one short block.
        const float values[kDuckParameterCount] = { threshold, ratio, 0.0f, 0.0f, makeUp, knee, mix };
        for (int i = 0; i < kDuckParameterCount; ++i)
            AudioMixerDuckingSetParameterCallback(&state, i, values[i]);
    }
    ~Duck() { AudioMixerDuckingDestroyCallback(&state); }
    // The gain the last sample of a steady block got.
    float SteadyGain(float input, int frames = 64)
    {
        std::vector<float> in(size_t(frames), input);
        std::vector<float> out(in.size());
        AudioMixerDuckingProcessCallback(&state, in.data(), out.data(), unsigned(frames), 1, 1);
        // Only the last sample is judged, since earlier ones may still be settling. The input is
        // the divisor and so must not be zero.
        return out.back() / input;
    }
};
}

TEST(AudioMixerDSPTest, AFaderRampsToItsTargetAcrossTheBlockAndPassesAGainOfOneThrough)
{
    ChannelGroupData fader;
    fader.flags = kChannelGroupApplyGain;
    fader.targetGain = 0.5f;
    OrlimAudioEffectState state = StateFor(&fader);
    float in[4] = { 1, 1, 1, 1 }, out[4];
    AudioMixerFaderProcessCallback(&state, in, out, 4, 1, 1);
    // The gain starts at 0 and grows by 0.5 / 4 = 0.125 per frame, beginning with the old gain
    // itself. The target is therefore not heard in this block; it is only stored as the gain from
    // which the next one starts.
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.125f);
    EXPECT_FLOAT_EQ(out[2], 0.25f);
    EXPECT_FLOAT_EQ(out[3], 0.375f);
    EXPECT_FLOAT_EQ(fader.currentGain, 0.5f);

    // A gain of 1 passes the block through untouched even though the reached gain is older,
    // and the next ramp starts from that older gain; stereo frames share one gain.
    fader.targetGain = 1.0f;
    float stereo[8] = { 0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f, -0.8f };
    float passed[8];
    AudioMixerFaderProcessCallback(&state, stereo, passed, 4, 2, 2);
    EXPECT_EQ(std::memcmp(stereo, passed, sizeof(stereo)), 0);
    EXPECT_FLOAT_EQ(fader.currentGain, 0.5f);
    fader.targetGain = 0.0f;
    AudioMixerFaderProcessCallback(&state, stereo, stereo, 4, 2, 2);
    // From 0.5 down to 0 over four frames the gains are 0.5, 0.375, 0.25 and 0.125, each used for
    // both samples of its frame. Input and output are the same array here, so in-place processing
    // is covered too.
    const float expected[8] = { 0.05f, -0.1f, 0.3f * 0.375f, -0.4f * 0.375f, 0.5f * 0.25f, -0.6f * 0.25f, 0.7f * 0.125f, -0.8f * 0.125f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(stereo[i], expected[i]) << i;

    // Without the gain flag the fader only meters.
    fader.flags = 0;
    // A target other than 1 is needed here, because a gain wrongly applied would otherwise leave
    // the samples equal.
    fader.targetGain = 0.25f;
    float copy[4];
    AudioMixerFaderProcessCallback(&state, in, copy, 4, 1, 1);
    EXPECT_EQ(std::memcmp(in, copy, sizeof(in)), 0);
}

TEST(AudioMixerDSPTest, MeteringFollowsTheMeanSquareAndHoldsPeaksBeforeTheyDecay)
{
    ChannelGroupData meter;
    meter.flags = kChannelGroupMetering;
    meter.vuCoefficient = 0.01f;
    meter.holdSamples = 3;
    meter.holdDecay = 0.5f;
    OrlimAudioEffectState state = StateFor(&meter);
    // 1000 stereo frames of 0.5 on the left, 0.25 on the right.
    std::vector<float> block(2000);
    for (size_t f = 0; f < 1000; ++f)
    {
        block[2 * f] = 0.5f;
        // The negative sign must not matter to the meter, which works on squares: the right side
        // settles at 0.0625.
        block[2 * f + 1] = -0.25f;
    }
    AudioMixerFaderProcessCallback(&state, block.data(), block.data(), 1000, 2, 2);
    // A one-pole follower of x² after n steps: x² (1 − (1 − c)^n).
    const float settled = float(1.0 - std::pow(0.99, 1000.0));
    EXPECT_NEAR(meter.channels[0].meanSquare, 0.25f * settled, 1e-5f);
    EXPECT_NEAR(meter.channels[1].meanSquare, 0.0625f * settled, 1e-5f);
    EXPECT_NEAR(meter.GetMeasuredVULevel(0), 0.5f * std::sqrt(settled), 1e-5f);
    // Index 8 reads the level over all channels, which here equals that of the louder left one.
    EXPECT_FLOAT_EQ(meter.GetMeasuredVULevel(8), meter.GetMeasuredVULevel(0));
    EXPECT_FLOAT_EQ(meter.GetMeasuredPeakLevel(8), meter.GetMeasuredPeakLevel(0));

    // A single full-scale frame, then silence: held for three frames, then halved per frame.
    ChannelGroupData peak;
    peak.flags = kChannelGroupMetering;
    // With a coefficient of 1 the mean square is simply the latest sample's square, so only hold
    // and decay shape the expected values.
    peak.vuCoefficient = 1.0f;
    peak.holdSamples = 3;
    peak.holdDecay = 0.5f;
    OrlimAudioEffectState peakState = StateFor(&peak);
    float frames[6] = { 1, 0, 0, 0, 0, 0 };
    const float held[6] = { 1, 1, 1, 1, 0.5f, 0.25f };
    for (int f = 0; f < 6; ++f)
    {
        // One call per frame shows that the hold counter lives in the record and survives the end
        // of a block.
        AudioMixerFaderProcessCallback(&peakState, &frames[f], &frames[f], 1, 1, 1);
        EXPECT_NEAR(peak.maxHeldMeanSquare, held[f], 1e-6f) << f;
    }
    EXPECT_NEAR(peak.GetMeasuredVULevel(0), 0.0f, 1e-6f);
}

TEST(AudioMixerDSPTest, TheSuspendDetectorFollowsTheLoudestChannelAndCountsDown)
{
    ChannelGroupData master;
    master.flags = kChannelGroupMeasureSuspend;
    master.vuCoefficient = 1.0f;
    master.suspendCountdown = 10;
    OrlimAudioEffectState state = StateFor(&master);
    float block[8] = { 0.1f, -0.3f, 0.2f, 0.1f, 0.0f, 0.0f, -0.6f, 0.2f };
    // Each block takes its 4 frames off the countdown, whatever its loudness: 10, 6, 2, and then 0
    // rather than -2.
    const int left[4] = { 6, 2, 0, 0 };
    for (int i = 0; i < 4; ++i)
    {
        AudioMixerFaderProcessCallback(&state, block, block, 4, 2, 2);
        EXPECT_EQ(master.suspendCountdown.load(), left[i]);
    }
    // With a coefficient of 1 the level is that of the last frame, whose louder channel holds
    // -0.6: 0.6 squared is 0.36.
    EXPECT_NEAR(master.suspendLevel, 0.36f, 1e-6f);
    // A negative countdown is left alone, so a block cannot turn it into a running one.
    master.suspendCountdown = -1;
    AudioMixerFaderProcessCallback(&state, block, block, 4, 2, 2);
    EXPECT_EQ(master.suspendCountdown.load(), -1);
}

TEST(AudioMixerDSPTest, DuckingFollowsTheCompressorCurveOfItsDetector)
{
    // A steady 0.5 (−6.02 dB) against a −20 dB threshold at 2:1 with a hard knee lies
    // 13.98 dB over and comes out 6.99 dB over: a gain of −6.99 dB.
    std::vector<float> silent(64, 0.0f), loud(64, 0.5f);
    {
        // The last argument blends the detector's source: 0 listens to the input itself, 1 to the
        // side chain.
        Duck own(silent.data(), -20.0f, 2.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(DB(own.SteadyGain(0.5f)), -(20.0f + DB(0.5f)) / 2.0f, 0.01f);
        float meters[2];
        // The first float is the detector's level and the second the gain applied, both in
        // decibels. The name passed in does not choose between them.
        AudioMixerDuckingGetFloatBufferCallback(&own.state, "anything", meters, 2);
        EXPECT_NEAR(meters[0], DB(0.5f), 0.01f);
        EXPECT_NEAR(meters[1], -(20.0f + DB(0.5f)) / 2.0f, 0.01f);
    }
    {
        // Detecting from the silent side chain only: nothing to duck.
        Duck chain(silent.data(), -20.0f, 2.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(chain.SteadyGain(0.5f), 1.0f, 1e-5f);
    }
    {
        // A quiet input ducked by a loud side chain as the loud input was.
        Duck chain(loud.data(), -20.0f, 2.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(DB(chain.SteadyGain(0.01f)), -(20.0f + DB(0.5f)) / 2.0f, 0.01f);
        // With the mix at 0 the loud side chain is not heard, and the input's own -40 dB lies
        // below the threshold.
        Duck own(loud.data(), -20.0f, 2.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(own.SteadyGain(0.01f), 1.0f, 1e-5f);
    }
    {
        // A 20 dB wide soft knee at the threshold: (1/R − 1)(W/2)² / (2W) = −1.25 dB.
        Duck knee(silent.data(), -20.0f, 2.0f, 10.0f, 0.0f, 0.0f);
        // The knee parameter is half the width, so 10 spans 20 dB. An input of 0.1 is -20 dB,
        // right at the threshold in the middle of the knee.
        EXPECT_NEAR(DB(knee.SteadyGain(0.1f)), -1.25f, 0.01f);
        // Below the knee only the make-up gain.
        Duck quiet(silent.data(), -20.0f, 2.0f, 10.0f, 6.0f, 0.0f);
        // The knee starts at -30 dB, and 0.001 is -60 dB, far below it.
        EXPECT_NEAR(DB(quiet.SteadyGain(0.001f)), 6.0f, 0.01f);
    }
    {
        // At 1:1 only the make-up gain, loud or not.
        Duck oneToOne(loud.data(), -40.0f, 1.0f, 5.0f, -3.0f, 0.5f);
        EXPECT_NEAR(DB(oneToOne.SteadyGain(0.9f)), -3.0f, 1e-3f);
    }
}

TEST(AudioMixerDSPTest, DuckingParametersAndTheirRecordAreKeptSafely)
{
    OrlimAudioEffectState state = StateFor(nullptr);
    // Without a record every call is ignored.
    EXPECT_EQ(AudioMixerDuckingSetParameterCallback(&state, 0, 1.0f), 0);
    AudioMixerDuckingCreateCallback(&state);
    ASSERT_NE(state.effectdata, nullptr);
    DuckVolumeData& data = *static_cast<DuckVolumeData*>(state.effectdata);
    AudioMixerDuckingSetParameterCallback(&state, kDuckKnee, 7.0f);
    // Indices 7 and -1 lie just outside the seven parameters; the knee read back below must still
    // be 7.
    AudioMixerDuckingSetParameterCallback(&state, 7, 9.0f);
    AudioMixerDuckingSetParameterCallback(&state, -1, 9.0f);
    EXPECT_EQ(data.parameters[kDuckKnee].load(), 7.0f);
    EXPECT_EQ(data.envelope, 0.0f);
    float one = 5.0f;
    // A zero envelope has a level of minus infinity decibels. The starting value of 5 proves that
    // the float was written, and a count of 1 asks for the level alone.
    AudioMixerDuckingGetFloatBufferCallback(&state, "", &one, 1);
    EXPECT_TRUE(std::isinf(one));
    AudioMixerDuckingDestroyCallback(&state);
    EXPECT_EQ(state.effectdata, nullptr);
}

TEST(AudioMixerDSPTest, SendsAddIntoTheBufferTheirReceiverAddsToItsInput)
{
    float buffer[4] = { 0, 0, 0, 0 };
    EffectMemory first, second;
    first.wetLevel = 0.5f;
    second.wetLevel = 0.25f;
    // Both sends share one buffer, each with its own wet level.
    OrlimAudioEffectState a = StateFor(&first, buffer), b = StateFor(&second, buffer);
    float one[4] = { 1, -1, 0.5f, 0 }, two[4] = { 0.4f, 0.4f, 0.4f, 0.4f }, out[4];
    AudioMixerSendProcessCallback(&a, one, out, 2, 2, 2);
    EXPECT_EQ(std::memcmp(one, out, sizeof(one)), 0);
    AudioMixerSendProcessCallback(&b, two, two, 2, 2, 2);
    // For example, the first sample is 0.5 * 1 + 0.25 * 0.4 = 0.6: the second send adds to what
    // the first one left and does not replace it.
    const float sum[4] = { 0.6f, -0.4f, 0.35f, 0.1f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(buffer[i], sum[i]) << i;

    OrlimAudioEffectState receive = StateFor(nullptr, buffer);
    float in[4] = { 0.1f, 0.1f, 0.1f, 0.1f };
    AudioMixerReceiveProcessCallback(&receive, in, out, 2, 2, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(out[i], 0.1f + sum[i]) << i;
    // No side chain: the receive passes its input unchanged.
    OrlimAudioEffectState alone = StateFor(nullptr, nullptr);
    AudioMixerReceiveProcessCallback(&alone, in, out, 2, 2, 2);
    EXPECT_EQ(std::memcmp(in, out, sizeof(in)), 0);
}

TEST(AudioMixerDSPTest, TheInternalEffectsAreUsableRecordsOfTheirKinds)
{
    struct Row
    {
        InternalEffect effect;
        const char* name;
        bool sideChainTarget;
        uint32_t parameters;
    };
    const Row rows[] = {
        { kInternalDuckVolume, "Duck Volume", true, 7 },
        { kInternalReceive, "Receive", true, 0 },
        { kInternalSend, "Send", false, 0 },
        { kInternalEmbeddedFader, "EmbeddedFader", false, 0 },
        { kInternalVUFader, "VUFader", false, 0 },
    };
    for (const Row& row : rows)
    {
        const OrlimAudioEffectDefinition& d = GetInternalEffectDefinition(row.effect);
        EXPECT_STREQ(d.name, row.name);
        EXPECT_EQ((d.flags & kOrlimAudioEffectDefinitionFlags_IsSideChainTarget) != 0, row.sideChainTarget) << row.name;
        EXPECT_EQ(d.numparameters, row.parameters) << row.name;
        // The reason is filled for a definition that is refused, and goes into the failure
        // message.
        const char* reason = nullptr;
        EXPECT_TRUE(IsUsableAudioEffectDefinition(&d, &reason)) << row.name << ": " << (reason != nullptr ? reason : "");
    }
    const OrlimAudioEffectDefinition& duck = GetInternalEffectDefinition(kInternalDuckVolume);
    EXPECT_STREQ(duck.paramdefs[2].name, "Attack Time");
    EXPECT_FLOAT_EQ(duck.paramdefs[2].defaultval, 0.1f);
    EXPECT_FLOAT_EQ(duck.paramdefs[2].displayexponent, 3.0f);
    EXPECT_STREQ(duck.paramdefs[4].name, "Make-up Gain");
    EXPECT_FLOAT_EQ(duck.paramdefs[4].max, 40.0f);
    // The mix is kept as a fraction and scaled only for display, so 0.5 is shown as 50 %.
    EXPECT_STREQ(duck.paramdefs[6].unit, "%");
    EXPECT_FLOAT_EQ(duck.paramdefs[6].displayscale, 100.0f);
}
