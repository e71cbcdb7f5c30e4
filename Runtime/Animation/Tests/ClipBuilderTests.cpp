/*
 * Checks how animation curves are turned into the streamed, dense and constant parts of a clip.
 * The streamed tests read the output word by word: frames of a time, a key count and five words
 * per key, closed by an empty frame at infinity. The KinetraClipBuilder tests follow the whole
 * path: curves are added and classified, PrepareClipBuilder fixes the group sizes and the
 * clip-wide indices, and BuildMuscleClip writes the constant and its bindings. Built data comes
 * from a ChainedAllocator, which has to outlive the clip that points into it.
 */
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/KinetraClipBuilder.h"
#include "Runtime/Animation/StreamedClipBuilder.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/blobvalidation.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/memory/chainedallocator.h"

using kinetra::memory::ChainedAllocator;

namespace
{
    const float kInf = std::numeric_limits<float>::infinity();

    AnimationCurve FloatCurve(std::initializer_list<Keyframe> keys)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        return curve;
    }

    // dataSize counts 4-byte words, not bytes. All words are copied as floats, although key counts
    // and curve indices are integers; read those through WordBits.
    std::vector<float> Words(const kinetra::animation::StreamedClip& clip)
    {
        std::vector<float> words(clip.dataSize);
        std::memcpy(words.data(), clip.data.Get(), clip.dataSize * 4);
        return words;
    }
    // Gives the stored bits of a word. A count of 1 read as a float would be about 1.4e-45, so
    // integers in the stream cannot be compared as float values.
    uint32_t WordBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
}

TEST(StreamedClipBuilder, EmitsFramesInTimeOrderEndingAtInfinity)
{
    ChainedAllocator allocator;
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(1, 0);
    AnimationCurve curve = FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f) });
    AddCurveToStreamedClip(builder, 0, curve);
    kinetra::animation::StreamedClip clip;
    CreateStreamClipConstant(builder, clip, allocator);
    // The builder can go before the clip is read, because the clip's data lies in the allocator.
    DestroyStreamedClipBuilder(builder);

    // Three frames with one key each and the end frame: 3 * (2 + 5) + 2 = 23. The third frame is a
    // leading one at -FLT_MAX that holds the first value for times before the first key.
    ASSERT_EQ(clip.dataSize, 23u);
    EXPECT_EQ(clip.curveCount, 1u);
    const std::vector<float> w = Words(clip);
    // After time, count and curve index, a key holds four cubic coefficients, highest power first.
    // The key at 0 is -4t^3 + 6t^2 + 1, which gives 1 at t = 0 and 3 at t = 1. The last key is the
    // constant 3. The integer words are placeholders here and are checked by their bits below.
    const std::vector<float> expected = { -FLT_MAX, 0, 0, 0, 0, 0, 1, 0.0f, 0, 0, -4, 6, 0, 1, 1.0f, 0, 0, 0, 0, 0, 3, kInf, 0 };
    const std::vector<int> countWords = { 1, 8, 15, 22 };
    const std::vector<uint32_t> counts = { 1, 1, 1, 0 };
    for (size_t i = 0; i < w.size(); ++i)
    {
        const auto at = std::find(countWords.begin(), countWords.end(), int(i));
        if (at != countWords.end())
            EXPECT_EQ(WordBits(w[i]), counts[size_t(at - countWords.begin())]) << "count word " << i;
        else if (i == 2 || i == 9 || i == 16)
            EXPECT_EQ(WordBits(w[i]), 0u) << "curve index word " << i;
        else
            EXPECT_EQ(w[i], expected[i]) << "word " << i;
    }
    EXPECT_EQ(WordBits(w[22 - 1]), WordBits(kInf));
}

TEST(StreamedClipBuilder, SharesFramesOrderedByCurveAndStepsIntegerCurves)
{
    ChainedAllocator allocator;
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(3, 0);
    AnimationCurve first = FloatCurve({ Keyframe(-FLT_MAX, 2.0f), Keyframe(0.5f, 4.0f) });
    AnimationCurve stepped = FloatCurve({ Keyframe(0.5f, 1.0f), Keyframe(1.0f, 2.0f) });
    // The slope has to be set before the curve is added, since the coefficients are taken from it.
    stepped.GetKey(0).outSlope = kInf;
    // Added in the opposite order of their curve indices.
    AddCurveToStreamedClip(builder, 1, stepped);
    AddCurveToStreamedClip(builder, 0, first);
    const float times[] = { 0.5f, 1.0f };
    const int32_t values[] = { 7, 9 };
    // The first integer key is moved to -FLT_MAX instead of getting a copy in front, so two values
    // give two keys: 7 from the lowest time on and 9 from 1.0.
    AddIntegerCurveToStreamedClip(builder, 2, times, values, 2);

    // Curve 0 gets no extra leading key: its first key already lies at the lowest time.
    ASSERT_EQ(builder->keys.size(), 2u + 3u + 2u);
    kinetra::animation::StreamedClip clip;
    // Sorts builder->keys in place, by time and then by curve index, so the order checked below
    // exists only after this call and the builder must live until the checks are done.
    CreateStreamClipConstant(builder, clip, allocator);
    const dynamic_array<BuildCurveKey>& keys = builder->keys;
    struct Expected { float time; int curve; float d; float a; };
    // Keys of equal time share a frame. The frames hold 3, 2 and 2 keys, which makes 17 + 12 + 12
    // words, and the end frame brings the clip to 43.
    const Expected kKeys[] = { { -FLT_MAX, 0, 2.0f, 0.0f }, { -FLT_MAX, 1, 1.0f, 0.0f }, { -FLT_MAX, 2, 7.0f, 0.0f },
                               { 0.5f, 0, 4.0f, 0.0f }, { 0.5f, 1, 1.0f, 0.0f }, { 1.0f, 1, 2.0f, 0.0f }, { 1.0f, 2, 9.0f, 0.0f } };
    ASSERT_EQ(keys.size(), std::size(kKeys));
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ(keys[i].time, kKeys[i].time) << i;
        EXPECT_EQ(keys[i].curveIndex, kKeys[i].curve) << i;
        EXPECT_EQ(keys[i].coeff[3], kKeys[i].d) << i;
    }
    EXPECT_EQ(keys[4].coeff[0], 0.0f) << "an infinite slope steps";
    // Three frames of keys plus the end frame.
    EXPECT_EQ(clip.dataSize, 2 + 5 * 3 + 2 + 5 * 2 + 2 + 5 * 2 + 2u);
    DestroyStreamedClipBuilder(builder);

    // Without any curves the stream is still not empty: it consists of the two words of the end
    // frame.
    StreamedClipBuilder* empty = CreateStreamedClipBuilder(0, 0);
    kinetra::animation::StreamedClip endOnly;
    CreateStreamClipConstant(empty, endOnly, allocator);
    EXPECT_EQ(endOnly.dataSize, 2u);
    DestroyStreamedClipBuilder(empty);
}

TEST(StreamedClipBuilder, KeysOfANotANumberTimeGoLastEachAFrameOfItsOwnAndTheRestStaysAscending)
{
    // Three stepped curves of 60 keys in a scrambled order, every fifth time not a number: enough
    // keys for the sort's unguarded passes, which a comparison NaN breaks read past the keys.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    ChainedAllocator allocator;
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(3, 0);
    size_t nanKeys = 0;
    for (int curve = 0; curve < 3; ++curve)
    {
        std::vector<float> times;
        std::vector<int32_t> values;
        for (int i = 0; i < 60; ++i)
        {
            // Picks i = 3, 8, 13 and so on, 12 keys per curve and 36 in all. Key 0 is not among
            // them, so each curve starts with an ordinary time.
            const bool nan = i % 5 == 3;
            // 37 and 61 have no common factor, so the times within one curve are all different but
            // far from sorted: i = 0, 1, 2 of curve 0 give 0, 4.625 and 1.625. Equal times occur
            // only between curves, where the curve index decides.
            times.push_back(nan ? kNaN : float((i * 37 + curve * 11) % 61) * 0.125f);
            values.push_back(i);
            nanKeys += nan ? 1 : 0;
        }
        AddIntegerCurveToStreamedClip(builder, curve, times.data(), values.data(), int(times.size()));
    }
    kinetra::animation::StreamedClip clip;
    CreateStreamClipConstant(builder, clip, allocator);
    const dynamic_array<BuildCurveKey>& keys = builder->keys;
    ASSERT_EQ(180u, keys.size());
    const size_t ordered = keys.size() - nanKeys;
    // 180 - 36 = 144 keys come first in order; from there to the end every time must be not a
    // number.
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(i >= ordered, std::isnan(keys[i].time)) << i;
    for (size_t i = 1; i < ordered; ++i)
        EXPECT_TRUE(keys[i - 1].time < keys[i].time || (keys[i - 1].time == keys[i].time && keys[i - 1].curveIndex < keys[i].curveIndex)) << i;

    // The stream: ascending frames, then one frame per not-a-number key, then the end frame.
    const std::vector<float> w = Words(clip);
    // at stands on the time word of a frame. The count behind it tells how far to jump: 2 words
    // plus 5 for each key.
    size_t at = 0, frames = 0, nanFrames = 0, written = 0;
    float last = -kInf;
    while (at + 2 <= w.size())
    {
        const float time = w[at];
        uint32_t count;
        std::memcpy(&count, &w[at + 1], 4);
        at += 2 + 5 * size_t(count);
        // Only the end frame has no keys, so a zero count ends the walk before that frame is
        // counted.
        if (count == 0)
        {
            EXPECT_EQ(WordBits(kInf), WordBits(time));
            break;
        }
        ++frames;
        written += count;
        if (std::isnan(time))
        {
            ++nanFrames;
            // Not-a-number compares unequal even to itself, so two such keys cannot share a frame.
            EXPECT_EQ(1u, count);
            continue;
        }
        EXPECT_EQ(0u, nanFrames) << "no ordered frame after a not-a-number one";
        EXPECT_LT(last, time);
        last = time;
    }
    // Nothing may follow the end frame, and no key may be lost or written twice on the way.
    EXPECT_EQ(w.size(), at);
    EXPECT_EQ(180u, written);
    EXPECT_EQ(nanKeys, nanFrames);
    DestroyStreamedClipBuilder(builder);
}

TEST(DenseClipBuilder, FrameCountsAndFrameMajorSamples)
{
    struct Case { float begin, end, rate; int frames; };
    // The four counts fit floor(length * rate) + 2. For 0 to 0.5 at rate 3 the length is 1.5
    // frames, which rounds down to 1 and gives 3; a clip of no length still has 2 frames.
    const Case kCases[] = { { 0, 1, 30, 32 }, { 0, 0.5f, 3, 3 }, { 1, 1, 30, 2 }, { 0, 0.01f, 30, 2 } };
    for (const Case& c : kCases)
    {
        ChainedAllocator allocator;
        kinetra::animation::DenseClip clip;
        CreateDenseClip(clip, 2, c.begin, c.end, c.rate, allocator);
        EXPECT_EQ(clip.m_FrameCount, c.frames) << c.begin << ".." << c.end << " at " << c.rate;
        EXPECT_EQ(clip.m_SampleArraySize, uint32_t(c.frames) * 2);
    }

    ChainedAllocator allocator;
    kinetra::animation::DenseClip clip;
    CreateDenseClip(clip, 10, 0.0f, 1.0f, 2.0f, allocator);
    AnimationCurveQuat rotation;
    rotation.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0, 0, -1)));
    // The rotation takes columns 4 to 7 of the 10 in each frame, so its w lies at f * 10 + 7.
    AddCurveToDenseClip(clip, 4, rotation);
    const float* samples = clip.m_SampleArray.Get();
    for (int f = 0; f < clip.m_FrameCount; ++f)
    {
        EXPECT_EQ(samples[f * 10 + 3], 0.0f) << "untouched column";
        // Frame f is sampled at f / 2 seconds. The last frame lies at 1.5, behind the final key,
        // where the clamped evaluation repeats that key's value.
        EXPECT_EQ(samples[f * 10 + 7], rotation.EvaluateClamp(float(f) / 2.0f).w) << f;
    }
    // The two keys are the same rotation with opposite signs, and the signs are stored as given.
    EXPECT_EQ(samples[0 * 10 + 7], 1.0f);
    EXPECT_EQ(samples[2 * 10 + 7], -1.0f);
}

TEST(KinetraClipBuilder, ClassifiesCurvesByConstancySlopesAndKeySpacing)
{
    struct Case { const char* what; AnimationCurve curve; bool force; ClipOptType expected; };
    AnimationCurve infinite = FloatCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f) });
    // The slope sits on the incoming side of the last key, so a check of outgoing slopes alone
    // would miss it.
    infinite.GetKey(1).inSlope = kInf;
    // Constancy is tested first, which is why a forced constant curve stays constant. At rate 30 a
    // frame lasts about 33.3 ms: keys 20 ms apart are too close for samples and are streamed,
    // while 33 ms is accepted as dense although it is slightly less than a frame.
    const Case kCases[] = {
        { "no keys", AnimationCurve(), false, kInvalidCurve },
        { "within 1e-6", FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f + 5e-7f) }), false, kConstantClip },
        { "beyond 1e-6", FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.00001f) }), false, kDenseClip },
        { "constant even when forced", FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f) }), true, kConstantClip },
        { "forced", FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f) }), true, kStreamedClip },
        { "20 ms apart", FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(0.02f, 2.0f) }), false, kStreamedClip },
        { "33 ms apart", FloatCurve({ Keyframe(0.0f, 1.0f), Keyframe(0.033f, 2.0f) }), false, kDenseClip },
        { "infinite tangent", infinite, false, kStreamedClip },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ClassifyCurve(c.curve, c.force, 30.0f), c.expected) << c.what;

    AnimationCurveQuat flips;
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    const Quaternionf zero(0, 0, 0, 0);
    flips.AddKey(AnimationCurveQuat::Keyframe(0.0f, q, zero, zero));
    // The components jump from 0.8 to -0.8 in w, so comparing them one by one would find a change
    // where the rotation has none.
    flips.AddKey(AnimationCurveQuat::Keyframe(1.0f, -q, zero, zero));
    flips.AddKey(AnimationCurveQuat::Keyframe(2.0f, q, zero, zero));
    EXPECT_EQ(ClassifyCurve(flips, false, 30.0f), kConstantClip) << "a rotation and its negation are one rotation";
}

TEST(KinetraClipBuilder, LaysOutGroupsAndIndexesMuscleCurvesClipWide)
{
    ChainedAllocator allocator;
    KinetraClipBuilder builder;
    const Vector3f zero(0, 0, 0);
    AnimationCurveVec3 positions[2];
    for (AnimationCurveVec3& position : positions)
    {
        position.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0), zero, zero));
        position.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(1, 2, 3), zero, zero));
    }
    AnimationCurveQuat rotation;
    rotation.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 1, 0, 0)));
    AnimationCurve speed = FloatCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f) });
    AnimationCurve muscle = FloatCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.5f) });
    AnimationCurveVec3 still;
    still.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(4, 5, 6), zero, zero));

    // The last argument forces streaming. The keys are a second apart, so without it the positions
    // would become dense like the rotation below.
    AddPositionCurveToClipBuilder(positions[0], "A", builder, true);
    AddPositionCurveToClipBuilder(positions[1], "A/B", builder, true);
    AddPositionCurveToClipBuilder(still, "C", builder, false);
    AddRotationCurveToClipBuilder(rotation, "A", builder, false);
    GenericBinding speedBinding;
    speedBinding.classID = ClassID(Animator);
    speedBinding.attribute = 1234;
    GenericBinding muscleBinding;
    muscleBinding.classID = ClassID(Animator);
    muscleBinding.customType = 8;
    // For this custom type the attribute is the slot in muscleIndexArray, where the curve's index
    // is looked up below.
    muscleBinding.attribute = 60;
    AddGenericCurveToClipBuilder(speed, speedBinding, builder, false);
    AddGenericCurveToClipBuilder(muscle, muscleBinding, builder, false);

    dynamic_array<PPtrKeyframe> sprites(kMemTempAlloc), more(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
        sprites.push_back(PPtrKeyframe(float(i), PPtr<Object>(100 + i)));
    for (int i = 0; i < 2; ++i)
        more.push_back(PPtrKeyframe(float(i), PPtr<Object>(200 + i)));
    GenericBinding spriteBinding;
    spriteBinding.classID = 212;
    spriteBinding.isPPtrCurve = 1;
    AddPPtrCurveToClipBuilder(sprites, spriteBinding, builder);
    AddPPtrCurveToClipBuilder(more, spriteBinding, builder);

    // The time range has to be set before PrepareClipBuilder and BuildMuscleClip use it.
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    ASSERT_TRUE(PrepareClipBuilder(builder));
    // Streamed: two positions (6) and two object curves; dense: a rotation (4), then speed and the muscle.
    EXPECT_EQ(builder.curves[kStreamedClip].curveCount, 8u);
    EXPECT_EQ(builder.curves[kDenseClip].curveCount, 6u);
    EXPECT_EQ(builder.curves[kConstantClip].curveCount, 3u);
    // Indices run through the streamed values first, then the dense ones. Streamed takes 0 to 7,
    // the rotation 8 to 11 and speed 12, so the muscle is at 13.
    EXPECT_EQ(builder.muscleIndexArray[60], 8 + 4 + 1);

    OrlimEngine::Animation::AnimationClipBindingConstant bindings;
    AnimationClipSettings settings;
    settings.m_StopTime = 1.0f;
    settings.m_Mirror = true;
    kinetra::animation::ClipMuscleConstant* constant = BuildMuscleClip(builder, settings, false, bindings, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_IndexArray[60], 13);
    EXPECT_TRUE(constant->m_Mirror);
    // All values of the three groups together: 8 streamed, 6 dense and 3 constant.
    EXPECT_EQ(constant->m_ValueArrayDeltaCount, 17u);
    // Bindings count curves, not values: three positions, one rotation, two generic curves and two
    // object curves. Their order follows the groups, so the position of "C" moves to the end
    // although it was added before the rotation.
    ASSERT_EQ(bindings.genericBindings.size(), 8u);
    EXPECT_EQ(bindings.genericBindings[0].attribute, 1u);
    EXPECT_EQ(bindings.genericBindings[0].path, kinetra::ComputeCRC32("A"));
    EXPECT_EQ(bindings.genericBindings[7].attribute, 1u) << "the constant position comes last";
    // The object keys of both curves are strung together in one table: 100 to 102 from the first,
    // then 200 and 201 from the second.
    ASSERT_EQ(bindings.pptrCurveMapping.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bindings.pptrCurveMapping[i].GetInstanceID(), i < 3 ? 100 + i : 200 + i - 3);
    const float* constants = constant->m_Clip->m_ConstantClip.data.Get();
    EXPECT_EQ(constants[0], 4.0f);
    EXPECT_EQ(constants[2], 6.0f);

    AnimationClipSettings back;
    CstToAnimationClipSettings(*constant, back);
    EXPECT_TRUE(back.m_Mirror);
    EXPECT_EQ(back.m_StopTime, 1.0f);

    KinetraClipBuilder empty;
    EXPECT_FALSE(PrepareClipBuilder(empty));
    // Events alone are enough for a clip, so the same builder without a single curve is now
    // accepted.
    empty.hasAnimationEvents = true;
    EXPECT_TRUE(PrepareClipBuilder(empty));
}

TEST(KinetraClipBuilder, RefusesGenericCurvesOnTheTransformWithAWarning)
{
    // The capture has to exist before the first curve is added, as the warning is logged by the
    // add call.
    TestLogCapture log;
    KinetraClipBuilder builder;
    AnimationCurve curve = FloatCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f) });
    GenericBinding binding;
    binding.classID = ClassID(Transform);
    AddGenericCurveToClipBuilder(curve, binding, builder, false);
    dynamic_array<PPtrKeyframe> keys(kMemTempAlloc);
    keys.push_back(PPtrKeyframe(0.0f, PPtr<Object>(5)));
    AddPPtrCurveToClipBuilder(keys, binding, builder);
    ASSERT_EQ(log.Entries().size(), 1u) << "object curves are refused silently";
    EXPECT_EQ(log.Entries()[0].message, "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
    EXPECT_EQ(log.Entries()[0].mode, 512);
    // Both curves were turned away, so the builder is as empty as one that was never given a
    // curve.
    EXPECT_FALSE(PrepareClipBuilder(builder));
}

TEST(KinetraClipBuilder, BuiltClipsPassTheReadersValidationWithOrWithoutStreamedCurves)
{
    for (bool streamed : { false, true })
    {
        ChainedAllocator allocator;
        KinetraClipBuilder builder;
        AnimationCurve curve = FloatCurve({ Keyframe(0.0f, 0.0f), Keyframe(0.5f, 1.0f), Keyframe(1.0f, 0.0f) });
        GenericBinding binding;
        binding.classID = ClassID(Animator);
        // The keys are half a second apart, so the curve is dense unless it is forced into the
        // stream.
        AddGenericCurveToClipBuilder(curve, binding, builder, streamed);
        builder.startTime = 0.0f;
        builder.stopTime = 1.0f;
        ASSERT_TRUE(PrepareClipBuilder(builder));
        OrlimEngine::Animation::AnimationClipBindingConstant bindings;
        kinetra::animation::ClipMuscleConstant* constant = BuildMuscleClip(builder, AnimationClipSettings(), false, bindings, allocator);
        ASSERT_NE(constant, nullptr);
        // Streamed, the curve gives a leading frame, three key frames and the end frame: 4 * 7 + 2
        // = 30 words. Dense, the stream keeps only its end frame of 2 words, which the reader has
        // to accept as well.
        EXPECT_EQ(constant->m_Clip->m_StreamedClip.dataSize, streamed ? 2u + 5u + 2u + 5u + 2u + 5u + 2u + 5u + 2u : 2u);
        // Created after the build, so that the messages shown on failure are those logged during
        // validation.
        TestLogCapture log;
        EXPECT_TRUE(kinetra::IsValidClipMuscleConstant(constant, "built")) << (log.Messages().empty() ? "" : log.Messages()[0]);
    }
}
