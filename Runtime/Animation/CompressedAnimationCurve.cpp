/*
 * Packs a rotation curve into bit-packed vectors and rebuilds it from them. CompressQuatCurve
 * stores times through CompressTimeKeys, then values, slopes and infinity modes.
 * DecompressQuatCurve lets DecompressTimeKeys set the key count first, may cut it to what the
 * slopes cover, and then fills in values and slopes. The vectors can disagree about their counts
 * after loading, so the counts are compared before keys are filled.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    // The order of these calls and the alignment points make up the serialized layout, so changing
    // them breaks data already written.
    transfer.Transfer(m_Path, "m_Path");
    transfer.Align();
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Align();
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(CompressedAnimationCurve)

void CompressedAnimationCurve::CompressTimeKeys(const AnimationCurveQuat& source)
{
    const int n = int(source.GetContainer().size());
    // A curve with negative times is shifted so its earliest key lies at 0.
    float smallest = 0.0f;
    for (int i = 0; i < n; ++i)
        if (source.GetKey(i).time < smallest)
            smallest = source.GetKey(i).time;
    dynamic_array<uint32_t> deltas(source.GetContainer().size(), kMemTempAlloc);
    uint32_t previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const float hundredths = (source.GetKey(i).time - smallest) * 100.0f;
        // Hundredths are cut, not rounded: 0.129 s is stored as 12. A time that is not finite
        // becomes 0.
        const uint32_t current = std::isfinite(hundredths) && hundredths >= 0.0f ? uint32_t(hundredths) : 0;
        // Keys at -0.5, 0 and 0.25 become 0, 50 and 75 hundredths, stored as 0, 50 and 25. Should
        // a time go back, the unsigned difference wraps, and the sum in DecompressTimeKeys wraps
        // with it.
        deltas[i] = current - previous;
        previous = current;
    }
    m_Times.PackInts(deltas.data(), n);
}

// Damaged data may describe more keys in one vector than another (a vector of zero-bit
// items claims any count for free): only the keys that times and values both hold are read.
void CompressedAnimationCurve::DecompressTimeKeys(AnimationCurveQuat& target) const
{
    const uint32_t times = m_Times.IsValid() ? m_Times.Count() : 0;
    const uint32_t values = m_Values.IsValid() ? m_Values.Count() : 0;
    const uint32_t n = std::min(times, values);
    dynamic_array<uint32_t> deltas(n, kMemTempAlloc);
    if (n != 0)
        m_Times.UnpackInts(deltas.data(), 0, n);
    AnimationCurveQuat::KeyframeContainer& keys = target.GetContainer();
    keys.resize_initialized(n);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        sum += deltas[i];
        keys[i].time = float(double(sum) * 0.01);
    }
    target.InvalidateCache();
}

void CompressedAnimationCurve::CompressQuatCurve(const std::string& path, const AnimationCurveQuat& source)
{
    const size_t count = source.GetContainer().size();
    const int n = int(count);
    CompressTimeKeys(source);

    dynamic_array<Quaternionf> values(count, kMemTempAlloc);
    dynamic_array<float> slopes(count * 8, kMemTempAlloc);
    bool sameSlopes = true;
    for (int i = 0; i < n; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = source.GetKey(i);
        values[i] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            // The in-slopes of all keys come first, then the out-slopes: with three keys, key 1
            // has its in-slopes at 4 to 7 and its out-slopes at 16 to 19.
            slopes[size_t(i) * 4 + c] = key.inSlope[c];
            slopes[size_t(n + i) * 4 + c] = key.outSlope[c];
            sameSlopes = sameSlopes && key.inSlope[c] == key.outSlope[c];
        }
    }
    m_Values.PackQuats(values.data(), n);
    // Out-slopes equal to the in-slopes are implied rather than stored.
    const int slopeCount = sameSlopes ? n * 4 : n * 8;
    m_Slopes.PackFloats(slopes.data(), 1, 4, slopeCount, 6, false);
    m_PreInfinity = source.GetPreInfinityInternal();
    m_PostInfinity = source.GetPostInfinityInternal();
    m_Path = path;
}

void CompressedAnimationCurve::DecompressQuatCurve(std::string& path, AnimationCurveQuat& target) const
{
    DecompressTimeKeys(target);
    const uint32_t n = uint32_t(target.GetKeyCount());
    const uint32_t storedSlopes = m_Slopes.IsValid() ? m_Slopes.Count() : 0;
    // A key needs its four in-slopes to be kept. With five keys and 12 stored slopes, three keys
    // remain.
    const uint32_t kept = std::min(n, storedSlopes / 4);
    target.GetContainer().resize_initialized(kept);
    // Out-slopes are stored only when the slopes cover all keys twice.
    const bool separateOut = kept == n && storedSlopes == 8 * n;
    const uint32_t slopeCount = std::min(storedSlopes, separateOut ? 8 * n : 4 * kept);

    // UnpackQuats takes no count, so the buffer is sized by the whole vector and not by kept,
    // which can be smaller.
    dynamic_array<Quaternionf> values(std::max(m_Values.IsValid() ? m_Values.Count() : 0u, 1u), kMemTempAlloc);
    if (kept != 0)
        m_Values.UnpackQuats(values.data());
    dynamic_array<float> slopes(std::max(slopeCount, 1u), kMemTempAlloc);
    if (slopeCount != 0)
        m_Slopes.UnpackFloats(slopes.data(), 1, 4, 0, int(slopeCount));
    for (uint32_t i = 0; i < kept; ++i)
    {
        AnimationCurveQuat::Keyframe& key = target.GetKey(int(i));
        key.value = values[i];
        for (int c = 0; c < 4; ++c)
        {
            key.inSlope[c] = slopes[i * 4 + c];
            // When separateOut is set, n equals kept, so the out-slopes begin right after the
            // in-slopes of the last key.
            key.outSlope[c] = separateOut ? slopes[(n + i) * 4 + c] : key.inSlope[c];
        }
    }
    target.SetPreInfinity(FromInternalInfinity(m_PreInfinity));
    target.SetPostInfinity(FromInternalInfinity(m_PostInfinity));
    // The keys were changed in place after DecompressTimeKeys had invalidated the cache, so it is
    // done once more.
    target.InvalidateCache();
    path = m_Path;
}
