/*
 * Checks keyframe curves along two routes that must agree: Evaluate, which remembers the last span
 * in a cache, and EvaluateWithoutCache, which works from the keys. Many tests evaluate once to
 * fill the cache, then change the time, the keys or the wrap mode and look at both the value and
 * the cached span. A cached start time of infinity is the sign of an empty cache. The other tests
 * cover key insertion and search, stepped tangents, curve edits and the persisted layout.
 */
#include <gtest/gtest.h>

#include <string>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Random.h"

namespace
{
    const float kInf = __builtin_inff();

    // Wrap codes are the script-side ones: 2 repeats, 4 ping-pongs and 8 clamps. Keys go through
    // AddKey, so a repeated time would be dropped without notice here.
    AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = 8, int post = 8)
    {
        AnimationCurve curve;
        for (const Keyframe& k : keys)
            curve.AddKey(k);
        curve.SetPreInfinity(pre);
        curve.SetPostInfinity(post);
        return curve;
    }

    float Uncached(const AnimationCurve& curve, float t)
    {
        float v;
        curve.EvaluateWithoutCache(t, v);
        return v;
    }
}

TEST(AnimationCurve, HermiteSegment)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)});
    struct Case { float t; float value; };
    // Both slopes are zero, so the segment is 3t^2 - 2t^3. At 0.25 that is 0.1875 - 0.03125 =
    // 0.15625, and 0.75 mirrors it at 0.84375.
    const Case kCases[] = {{0.5f, 0.5f}, {0.25f, 0.15625f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.75f, 0.84375f}};
    for (const Case& c : kCases)
    {
        EXPECT_NEAR(curve.Evaluate(c.t), c.value, 1e-6f) << c.t;
        EXPECT_NEAR(Uncached(curve, c.t), c.value, 1e-6f) << c.t;
        EXPECT_NEAR(curve.EvaluateClamp(c.t), c.value, 1e-6f) << c.t;
    }
    // An empty curve gives 0 and a single key gives its value at every sampled time, even under
    // repeat and ping-pong, where the span to wrap into has zero length.
    EXPECT_EQ(AnimationCurve().Evaluate(3.0f), 0.0f);
    AnimationCurve single = MakeCurve({Keyframe(2, 7)}, 2, 4);
    for (float t : {-10.0f, 2.0f, 50.0f})
    {
        EXPECT_EQ(single.Evaluate(t), 7.0f);
        EXPECT_EQ(single.EvaluateClamp(t), 7.0f);
        EXPECT_EQ(Uncached(single, t), 7.0f);
    }
}

TEST(AnimationCurve, RepeatShiftsTheCachedSpan)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, 8, 2);
    const float base = curve.Evaluate(0.25f);
    EXPECT_NEAR(curve.Evaluate(1.25f), base, 1e-6f);
    // Time 1.25 wraps to 0.25, but the span is cached in unwrapped time as 1 to 2. That lets the
    // next call at 1.5 use it without wrapping again.
    EXPECT_EQ(curve.GetCache().time, 1.0f);
    EXPECT_EQ(curve.GetCache().timeEnd, 2.0f);
    const float mid = curve.Evaluate(1.5f);
    EXPECT_NEAR(mid, 0.5f, 1e-6f);
    EXPECT_EQ(curve.GetCache().time, 1.0f) << "answered from the cache";
    EXPECT_NEAR(Uncached(curve, 1.25f), base, 1e-6f);
    // Repeating would have wrapped -0.75 to 0.25 and given 0.15625, so 0 shows that the two ends
    // keep separate modes.
    EXPECT_EQ(curve.Evaluate(-0.75f), 0.0f) << "the pre mode is still clamp";
}

TEST(AnimationCurve, PingPongAndClampModes)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, 4, 4);
    // Ping-pong over a span of 1 has a period of 2: 1.25 reflects to 0.75, -0.25 to 0.25, and 2.25
    // starts a new period at 0.25.
    EXPECT_NEAR(curve.Evaluate(1.25f), curve.Evaluate(0.75f), 1e-6f);
    EXPECT_NEAR(curve.Evaluate(-0.25f), Uncached(curve, 0.25f), 1e-6f);
    EXPECT_NEAR(curve.Evaluate(2.25f), Uncached(curve, 0.25f), 1e-6f);
    // The in-range call at 0.75 may have left a span behind, so the cache is emptied first. An
    // infinite start time afterwards then shows that the reflected call stored nothing.
    curve.InvalidateCache();
    curve.Evaluate(1.25f);
    EXPECT_EQ(curve.GetCache().time, kInf) << "ping-pong is not cached";

    AnimationCurve clamped = MakeCurve({Keyframe(0, 3), Keyframe(1, 5)});
    EXPECT_EQ(clamped.Evaluate(-5.0f), 3.0f);
    // A hold before the first key is cached from 1000 before the requested time up to that key: -5
    // - 1000 = -1005. Time -900 falls inside, so the start stays the same. The hold after the last
    // key has no end.
    EXPECT_EQ(clamped.GetCache().time, -1005.0f);
    EXPECT_EQ(clamped.GetCache().timeEnd, 0.0f);
    EXPECT_EQ(clamped.Evaluate(-900.0f), 3.0f);
    EXPECT_EQ(clamped.GetCache().time, -1005.0f) << "earlier times hit the same hold";
    EXPECT_EQ(clamped.Evaluate(7.0f), 5.0f);
    EXPECT_EQ(clamped.GetCache().timeEnd, kInf);

    // EvaluateClamp ignores the wrap modes.
    EXPECT_EQ(curve.EvaluateClamp(1.25f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(-3.0f), 0.0f);
    // EvaluateClamp keeps its span in a cache of its own, with the same 1000 of lead: -3 - 1000 =
    // -1003.
    EXPECT_EQ(curve.GetClampCache().time, -1003.0f);
}

TEST(AnimationCurve, WrapModeCodes)
{
    struct Case { int script; int internal; int back; };
    // Codes other than 2, 4 and 8 are taken as clamp, so 0, 1 and 7 read back as 8. An unknown
    // internal value, tried below with 5, also converts to 8.
    const Case kCases[] = {{2, 1, 2}, {4, 0, 4}, {8, 2, 8}, {1, 2, 8}, {0, 2, 8}, {7, 2, 8}};
    for (const Case& c : kCases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.script);
        curve.SetPostInfinity(c.script);
        EXPECT_EQ(curve.GetPreInfinityInternal(), c.internal) << c.script;
        EXPECT_EQ(curve.GetPreInfinity(), c.back) << c.script;
        EXPECT_EQ(curve.GetPostInfinity(), c.back) << c.script;
    }
    EXPECT_EQ(FromInternalInfinity(5), 8);
}

TEST(AnimationCurve, SteppedKeys)
{
    // An infinite out slope makes the segment hold its left value up to, but not including, the
    // next key. At 2.5 the ordinary segment from 4 to 0 is halfway, at 2.
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 2, 0, kInf), Keyframe(2, 4), Keyframe(3, 0)});
    for (float t : {1.0f, 1.5f, 1.999f})
    {
        EXPECT_EQ(curve.Evaluate(t), 2.0f) << t;
        EXPECT_EQ(Uncached(curve, t), 2.0f) << t;
    }
    EXPECT_EQ(curve.Evaluate(2.0f), 4.0f);
    EXPECT_NE(curve.Evaluate(2.5f), 4.0f);

    AnimationCurveVec3 vectors;
    // Vector components step separately: the infinite slope is on y alone, so x and z still
    // interpolate to 0.5.
    vectors.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0), Vector3f::zero, Vector3f(0, kInf, 0)));
    vectors.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 1, 1)));
    const Vector3f v = vectors.Evaluate(0.5f);
    EXPECT_NEAR(v.x, 0.5f, 1e-6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 0.5f, 1e-6f);
    Vector3f uncached;
    vectors.EvaluateWithoutCache(0.5f, uncached);
    EXPECT_EQ(uncached, v);

    AnimationCurveQuat rotations;
    const Quaternionf q0(0, 0, 0, 1), q1(0, 0.7071068f, 0, 0.7071068f);
    // Stepping one quaternion component while blending the others would not leave a rotation, so
    // the infinite w slope holds the whole key value.
    rotations.AddKey(KeyframeTpl<Quaternionf>(0, q0, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, kInf)));
    rotations.AddKey(KeyframeTpl<Quaternionf>(1, q1));
    EXPECT_EQ(rotations.Evaluate(0.5f), q0) << "any stepped component holds the whole rotation";
    Quaternionf uq;
    rotations.EvaluateWithoutCache(0.5f, uq);
    EXPECT_EQ(uq, q0);
    EXPECT_EQ(rotations.Evaluate(1.0f), q1);

    Quaternionf tangent(1, 2, 3, 4);
    // The tangent helper works per component, even for quaternions: w becomes infinite and the
    // other three keep their values. The value helper below replaces the whole quaternion.
    HandleSteppedTangent(rotations.GetKey(0), rotations.GetKey(1), tangent);
    EXPECT_EQ(tangent, Quaternionf(1, 2, 3, kInf));
    Quaternionf value(9, 9, 9, 9);
    HandleSteppedCurve(rotations.GetKey(0), rotations.GetKey(1), value);
    EXPECT_EQ(value, q0);
    Vector3f coeff[4] = {Vector3f::one, Vector3f::one, Vector3f::one, Vector3f::one};
    SetupStepped(coeff, vectors.GetKey(0), vectors.GetKey(1));
    // The y entries checked are cleared, which also equals the left key's y of 0, while x and z
    // keep the ones they came in with.
    EXPECT_EQ(coeff[0], Vector3f(1, 0, 1));
    EXPECT_EQ(coeff[3], Vector3f(1, 0, 1));
}

TEST(AnimationCurve, KeysAndIndices)
{
    AnimationCurve curve = MakeCurve({Keyframe(1, 1), Keyframe(2, 2), Keyframe(3, 3)});
    curve.Evaluate(1.5f);
    // A key at an existing time is refused with -1 and the old key stays. Otherwise the return
    // value is the index the key was sorted into.
    EXPECT_EQ(curve.AddKey(Keyframe(2, 9)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetCache().time, kInf) << "adding keys empties the caches";
    EXPECT_EQ(curve.AddKey(Keyframe(2.5f, 0)), 3);

    // Keys at 0, 1, 2, 2.5, 3.
    struct Case { float t; int index; };
    // A key time belongs to the segment on its left, so 1.0 gives 0 and 2.0 gives 1. The first and
    // last key times and anything outside give -1.
    const Case kCases[] = {{0.0f, -1}, {3.0f, -1}, {-1.0f, -1}, {0.5f, 0}, {1.0f, 0}, {2.0f, 1}, {2.7f, 3}};
    for (const Case& c : kCases)
        EXPECT_EQ(curve.FindIndex(c.t), c.index) << c.t;
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 3.0f));
    // The empty range is inverted, so taking the minimum and maximum with another range gives that
    // other range.
    EXPECT_EQ(AnimationCurve().GetRange(), std::make_pair(kInf, -kInf));

    // The end iterator is exclusive: the keys at 1 and 2 go, and 0, 2.5 and 3 remain.
    curve.RemoveKeys(curve.GetContainer().begin() + 1, curve.GetContainer().begin() + 3);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).time, 2.5f);
}

TEST(AnimationCurve, HintedSearchesAgreeWithBinarySearch)
{
    AnimationCurve curve;
    // Spacing grows with the index, from 0.1 up to 2.1, so one time step may stay in a segment or
    // cross into the next.
    for (int i = 0; i < 12; ++i)
        curve.AddKey(Keyframe(float(i * i) * 0.1f, float(i)));
    const float last = curve.GetKey(11).time;
    AnimationCurve::Cache noHint;
    noHint.index = -1;
    // Hints run from -1, which means no hint, to 12, one past the last key. A poor hint may cost
    // time but must not change the answer.
    for (int hint = -1; hint < 13; ++hint)
    {
        AnimationCurve::Cache cache;
        cache.index = hint;
        for (float t = 0.0f; t <= last; t += 0.037f)
        {
            int lhs, rhs, expectedLhs, expectedRhs;
            curve.FindIndexForSampling(cache, t, lhs, rhs);
            curve.FindIndexForSampling(noHint, t, expectedLhs, expectedRhs);
            ASSERT_EQ(lhs, expectedLhs) << hint << " " << t;
            ASSERT_EQ(rhs, expectedRhs) << hint << " " << t;
            ASSERT_LE(curve.GetKey(lhs).time, t);
            // FindIndex gives -1 at both end keys while the sampling search does not, so the
            // comparison is limited to times strictly inside.
            if (t > curve.GetKey(0).time && t < last)
            {
                ASSERT_EQ(curve.FindIndex(cache, t), curve.FindIndex(t)) << hint << " " << t;
            }
        }
    }
    int lhs, rhs;
    // At the last key there is no right neighbour, so both indices name that key.
    curve.FindIndexForSampling(noHint, last, lhs, rhs);
    EXPECT_EQ(lhs, 11);
    EXPECT_EQ(rhs, 11);
}

TEST(AnimationCurve, CachedAndUncachedAgreeInEveryMode)
{
    Rand r(11);
    const int kModes[3] = {2, 4, 8};
    for (int pre : kModes)
        for (int post : kModes)
        {
            // One curve serves 400 jumps in time, so a span cached for one sample is still there
            // for the next. Keys cover -1 to 4, and the samples reach about two lengths beyond
            // either end.
            AnimationCurve curve = MakeCurve({Keyframe(-1, 2, 0, 1), Keyframe(0.5f, -1, 3, -2), Keyframe(2, 0.5f, 1, 1), Keyframe(4, 3, -1, 0)}, pre, post);
            for (int i = 0; i < 400; ++i)
            {
                const float t = r.GetRange(-12.0f, 14.0f);
                ASSERT_NEAR(curve.Evaluate(t), Uncached(curve, t), 2e-4f) << pre << " " << post << " " << t;
            }
        }
}

TEST(AnimationCurve, ValueAndTimeEdits)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 0, 2), Keyframe(1, 1, 1, 0)});
    const float before = curve.Evaluate(0.3f);

    AnimationCurve stretched = curve;
    ScaleCurveTime(stretched, 2.0f);
    EXPECT_EQ(stretched.GetKey(1).time, 2.0f);
    // Slopes are value per unit of time, so doubling the times must halve them, 2 to 1. Without
    // that, the value at 0.6 would not match the old one at 0.3.
    EXPECT_EQ(stretched.GetKey(0).outSlope, 1.0f);
    EXPECT_NEAR(stretched.Evaluate(0.6f), before, 1e-6f);

    AnimationCurve scaled = curve;
    ScaleCurveValue(scaled, 3.0f);
    OffsetCurveValue(scaled, 1.0f);
    EXPECT_NEAR(scaled.Evaluate(0.3f), before * 3.0f + 1.0f, 1e-5f);

    AnimationCurve moved = curve;
    // Fills the cache first. A span left from before the shift would describe the old times.
    moved.Evaluate(0.3f);
    OffsetCurveTime(moved, 5.0f);
    EXPECT_EQ(moved.GetCache().time, kInf);
    EXPECT_NEAR(moved.Evaluate(5.3f), before, 1e-5f);
}

TEST(AnimationCurve, CoincidentKeysCacheFinitely)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0, 0, 0), Keyframe(0.00001f, 1, 0, 0)});
    const float v = curve.EvaluateClamp(0.000005f);
    EXPECT_TRUE(IsFinite(v));
    const AnimationCurve::Cache& cache = curve.GetClampCache();
    for (float c : cache.coeff)
        EXPECT_TRUE(IsFinite(c));
    // c1 = 3 dv / dx^2 with dx raised to 0.0001.
    EXPECT_NEAR(cache.coeff[1], 3.0f / (0.0001f * 0.0001f), 1.0f);
}

namespace
{
    // Transfer target that collects names, version and flags. A non-zero keysOnRead makes it act
    // as a reader and replace the keys with that many copies of value 5 at time 0.
    struct CurveRecorder
    {
        std::string names;
        int version = 0;
        int flags = 0;
        size_t keysOnRead = 0;
        void SetVersion(int v) { version = v; }
        void Transfer(dynamic_array<Keyframe, 4>& keys, const char* name, int metaFlags)
        {
            names += name;
            flags |= metaFlags;
            if (keysOnRead)
            {
                keys.clear();
                keys.resize_initialized(keysOnRead, Keyframe(0, 5));
            }
        }
        void Transfer(int&, const char* name, int metaFlags)
        {
            // The comma goes in front because the key array is transferred first.
            names += std::string(",") + name;
            flags |= metaFlags;
        }
    };
}

TEST(AnimationCurve, PersistedLayoutInvalidatesAfterRead)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)});
    // Caches the old segment, whose value at 0.5 is 0.5. The 5 expected after the read can only
    // come from the new key.
    curve.Evaluate(0.5f);
    CurveRecorder reader;
    reader.keysOnRead = 1;
    curve.Transfer(reader);
    EXPECT_EQ(reader.names, "m_Curve,m_PreInfinity,m_PostInfinity");
    EXPECT_EQ(reader.version, 2);
    EXPECT_EQ(reader.flags, 1);
    EXPECT_EQ(curve.Evaluate(0.5f), 5.0f) << "the cache of the old keys is gone";
    EXPECT_STREQ(AnimationCurve::GetTypeString(), "AnimationCurve");
    EXPECT_STREQ(Keyframe::GetTypeString(), "Keyframe");
}
