#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Component access for the value types; rotations step as a whole.
    template<class T> struct CurveValue;

    template<> struct CurveValue<float>
    {
        static constexpr int kComponents = 1;
        static constexpr bool kStepsWhole = false;
        static float Zero() { return 0.0f; }
        static float& Get(float& v, int) { return v; }
        static float Get(const float& v, int) { return v; }
    };

    template<> struct CurveValue<Vector3f>
    {
        static constexpr int kComponents = 3;
        static constexpr bool kStepsWhole = false;
        static Vector3f Zero() { return Vector3f::zero; }
        static float& Get(Vector3f& v, int i) { return v[i]; }
        static float Get(const Vector3f& v, int i) { return v[i]; }
    };

    template<> struct CurveValue<Quaternionf>
    {
        static constexpr int kComponents = 4;
        static constexpr bool kStepsWhole = true;
        static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
        static float& Get(Quaternionf& v, int i) { return v[i]; }
        static float Get(const Quaternionf& v, int i) { return v[i]; }
    };

    const float kInfinity = __builtin_inff();

    template<class T>
    bool IsStepped(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, int component)
    {
        typedef CurveValue<T> V;
        return V::Get(a.outSlope, component) >= kInfinity || V::Get(b.inSlope, component) >= kInfinity;
    }

    template<class T>
    bool IsAnyStepped(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b)
    {
        for (int i = 0; i < CurveValue<T>::kComponents; ++i)
            if (IsStepped(a, b, i))
                return true;
        return false;
    }

    // Calls f(component) for every component the stepped pair a..b holds.
    template<class T, class F>
    void ForEachSteppedComponent(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, F f)
    {
        typedef CurveValue<T> V;
        if (V::kStepsWhole)
        {
            if (IsAnyStepped(a, b))
                for (int i = 0; i < V::kComponents; ++i)
                    f(i);
            return;
        }
        for (int i = 0; i < V::kComponents; ++i)
            if (IsStepped(a, b, i))
                f(i);
    }
}

int ToInternalInfinity(int scriptValue)
{
    switch (scriptValue)
    {
        case 2: return kInternalRepeat;
        case 4: return kInternalPingPong;
        default: return kInternalClamp;
    }
}

int FromInternalInfinity(int internalCode)
{
    switch (internalCode)
    {
        case kInternalRepeat: return 2;
        case kInternalPingPong: return 4;
        default: return 8;
    }
}

template<class T>
KeyframeTpl<T>::KeyframeTpl(float t, const T& v) : time(t), value(v), inSlope(CurveValue<T>::Zero()), outSlope(CurveValue<T>::Zero())
{
}

template<class T>
void SetupStepped(T* coeff, const KeyframeTpl<T>& a, const KeyframeTpl<T>& b)
{
    typedef CurveValue<T> V;
    ForEachSteppedComponent(a, b, [&](int i) {
        V::Get(coeff[0], i) = 0.0f;
        V::Get(coeff[1], i) = 0.0f;
        V::Get(coeff[2], i) = 0.0f;
        V::Get(coeff[3], i) = V::Get(a.value, i);
    });
}

template<class T>
void HandleSteppedCurve(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, T& value)
{
    typedef CurveValue<T> V;
    ForEachSteppedComponent(a, b, [&](int i) { V::Get(value, i) = V::Get(a.value, i); });
}

template<class T>
void HandleSteppedTangent(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, T& tangent)
{
    // Per component for rotations too: the tangent marks which components step.
    typedef CurveValue<T> V;
    for (int i = 0; i < V::kComponents; ++i)
        if (IsStepped(a, b, i))
            V::Get(tangent, i) = kInfinity;
}

template<class T>
void AnimationCurveTpl<T>::Cache::Invalidate()
{
    index = 0;
    time = kInfinity;
    timeEnd = 0.0f;
    for (T& c : coeff)
        c = CurveValue<T>::Zero();
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(kInternalClamp), m_PostInfinity(kInternalClamp)
{
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float first = m_Curve[0].time;
    const float last = m_Curve.back().time;
    int mode;
    float bound;
    if (t < first)
    {
        mode = m_PreInfinity;
        bound = first;
    }
    else if (t > last)
    {
        mode = m_PostInfinity;
        bound = last;
    }
    else
        return t;

    const float range = last - first;
    if (mode == kInternalRepeat)
    {
        const float u = t - first;
        return first + (u - std::floor(u / range) * range);
    }
    if (mode == kInternalPingPong)
    {
        float u = t - first;
        u = u - 2.0f * range * std::floor(u / (2.0f * range)) - range;
        return first + (range - std::fabs(u));
    }
    return bound;
}

template<class T>
int AnimationCurveTpl<T>::BinarySearchUpper(float t) const
{
    const Keyframe* begin = m_Curve.begin();
    return int(std::upper_bound(begin, m_Curve.end(), t, [](float value, const Keyframe& k) { return value < k.time; }) - begin);
}

template<class T>
int AnimationCurveTpl<T>::LowerBoundIndex(float t) const
{
    const Keyframe* begin = m_Curve.begin();
    return int(std::lower_bound(begin, m_Curve.end(), t, [](const Keyframe& k, float value) { return k.time < value; }) - begin);
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = int(m_Curve.size());
    const int i = cache.index;
    if (i >= 0 && i < n)
    {
        // Sampling usually moves forward in small steps: try the neighbours first.
        if (t > m_Curve[i].time)
        {
            for (int j = i + 1; j <= i + 3 && j < n; ++j)
            {
                if (m_Curve[j].time > t)
                {
                    rhs = j;
                    lhs = j - 1;
                    return;
                }
            }
        }
        else
        {
            int found = -1;
            if (t >= m_Curve[i].time)
                found = i;
            else if (i > 0 && t >= m_Curve[i - 1].time)
                found = i - 1;
            else if (i - 2 >= 0 && t >= m_Curve[i - 2].time)
                found = i - 2;
            if (found >= 0)
            {
                lhs = found;
                rhs = std::min(lhs + 1, n - 1);
                return;
            }
        }
    }
    // A time before every key (or not a number, or keys out of order from a file)
    // starts at the first key rather than before the array.
    const int j = BinarySearchUpper(t);
    lhs = std::max(j - 1, 0);
    rhs = std::min(std::max(j, 0), n - 1);
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const int n = int(m_Curve.size());
    if (n == 0 || !(m_Curve[0].time < t && t < m_Curve[n - 1].time))
        return -1;
    return std::clamp(LowerBoundIndex(t) - 1, 0, std::max(n - 2, 0));
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(const Cache& cache, float t) const
{
    const int n = int(m_Curve.size());
    const int i = cache.index;
    if (i >= 0 && i < n)
    {
        if (t > m_Curve[i].time)
        {
            if (i + 3 < n)
                for (int j = 1; j <= 3; ++j)
                    if (m_Curve[i + j].time > t)
                        return i + j - 1;
        }
        else if (i - 3 >= 0)
        {
            for (int j = 1; j <= 3; ++j)
                if (t > m_Curve[i - j].time)
                    return i - j;
        }
    }
    return std::clamp(LowerBoundIndex(t) - 1, 0, std::max(n - 2, 0));
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhsIndex, int rhsIndex, float timeOffset) const
{
    const Keyframe& lhs = m_Curve[lhsIndex];
    const Keyframe& rhs = m_Curve[rhsIndex];
    cache.index = lhsIndex;
    cache.time = lhs.time + timeOffset;
    cache.timeEnd = rhs.time + timeOffset;

    // Coincident keys are cached as 0.0001 apart so the coefficients stay finite.
    const float dx = std::max(rhs.time - lhs.time, 0.0001f);
    const float dx2 = dx * dx;
    const T dv = rhs.value - lhs.value;
    const T& m0 = lhs.outSlope;
    const T& m1 = rhs.inSlope;
    cache.coeff[0] = (m0 * dx + m1 * dx - dv * 2.0f) / (dx2 * dx);
    cache.coeff[1] = (dv * 3.0f - m0 * (2.0f * dx) - m1 * dx) / dx2;
    cache.coeff[2] = m0;
    cache.coeff[3] = lhs.value;
    SetupStepped(cache.coeff, lhs, rhs);
}

namespace
{
    // Holds an end value, after the last key or before the first; a span reaching 1000
    // units before this time keeps earlier evaluations on the same cache.
    template<class Cache, class T>
    void HoldEndValue(Cache& cache, bool after, float t, float first, float last, const T& value)
    {
        cache.time = after ? last : t - 1000.0f;
        cache.timeEnd = after ? kInfinity : first;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveValue<T>::Zero();
        cache.coeff[3] = value;
    }
}

template<class T>
T AnimationCurveTpl<T>::EvaluateAndRefillCache(float t)
{
    const int n = int(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    if (n == 0)
        return CurveValue<T>::Zero();

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    float wrapped = t;
    float offset = 0.0f;
    if (t >= last || t < first)
    {
        const int mode = t >= last ? m_PostInfinity : m_PreInfinity;
        if (mode == kInternalPingPong)
        {
            T value;
            EvaluateWithoutCache(t, value);
            return value;
        }
        if (mode == kInternalRepeat)
        {
            const float range = last - first;
            const float u = t - first;
            wrapped = std::clamp(first + (u - std::floor(u / range) * range), first, last);
            offset = t - wrapped;
        }
        else
        {
            const bool after = t >= last;
            HoldEndValue(m_Cache, after, t, first, last, after ? m_Curve[n - 1].value : m_Curve[0].value);
            return EvaluateCache(m_Cache, t);
        }
    }

    int lhs, rhs;
    FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
    // Shifted by the loop offset, later times in the same repetition hit the cache.
    CalculateCacheData(m_Cache, lhs, rhs, offset);
    return EvaluateCache(m_Cache, t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateAndRefillClampCache(float t)
{
    const int n = int(m_Curve.size());
    if (n == 1)
        return m_Curve[0].value;
    if (n == 0)
        return CurveValue<T>::Zero();

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (t > last || t < first)
    {
        const bool after = t > last;
        HoldEndValue(m_ClampCache, after, t, first, last, after ? m_Curve[n - 1].value : m_Curve[0].value);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return EvaluateCache(m_ClampCache, t);
}

template<class T>
void AnimationCurveTpl<T>::EvaluateWithoutCache(float t, T& output) const
{
    const int n = int(m_Curve.size());
    if (n == 0)
    {
        output = CurveValue<T>::Zero();
        return;
    }
    if (n == 1)
    {
        output = m_Curve[0].value;
        return;
    }

    const float w = std::clamp(WrapTime(t), m_Curve[0].time, m_Curve[n - 1].time);
    int lhsIndex, rhsIndex;
    FindIndexForSampling(m_Cache, w, lhsIndex, rhsIndex);
    const Keyframe& lhs = m_Curve[lhsIndex];
    const Keyframe& rhs = m_Curve[rhsIndex];

    const float dx = rhs.time - lhs.time;
    float s = 0.0f;
    T m0 = CurveValue<T>::Zero();
    T m1 = CurveValue<T>::Zero();
    if (dx != 0.0f)
    {
        s = (w - lhs.time) / dx;
        m0 = lhs.outSlope * dx;
        m1 = rhs.inSlope * dx;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    output = lhs.value * (2.0f * s3 - 3.0f * s2 + 1.0f) + m0 * (s3 - 2.0f * s2 + s) + rhs.value * (-2.0f * s3 + 3.0f * s2) + m1 * (s3 - s2);
    HandleSteppedCurve(lhs, rhs, output);
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const int index = LowerBoundIndex(key.time);
    if (index < int(m_Curve.size()) && m_Curve[index].time == key.time)
        return -1;
    m_Curve.insert(m_Curve.begin() + index, key);
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(typename KeyframeContainer::iterator first, typename KeyframeContainer::iterator last)
{
    m_Curve.erase(first, last);
    InvalidateCache();
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve[0].time, m_Curve.back().time);
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptValue)
{
    m_PreInfinity = ToInternalInfinity(scriptValue);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptValue)
{
    m_PostInfinity = ToInternalInfinity(scriptValue);
    InvalidateCache();
}

void ScaleCurveValue(AnimationCurve& curve, float scale)
{
    for (Keyframe& key : curve.GetContainer())
    {
        key.value *= scale;
        key.inSlope *= scale;
        key.outSlope *= scale;
    }
    curve.InvalidateCache();
}

void OffsetCurveValue(AnimationCurve& curve, float offset)
{
    for (Keyframe& key : curve.GetContainer())
        key.value += offset;
    curve.InvalidateCache();
}

void ScaleCurveTime(AnimationCurve& curve, float scale)
{
    for (Keyframe& key : curve.GetContainer())
    {
        key.time *= scale;
        key.inSlope /= scale;
        key.outSlope /= scale;
    }
    curve.InvalidateCache();
}

void OffsetCurveTime(AnimationCurve& curve, float offset)
{
    for (Keyframe& key : curve.GetContainer())
        key.time += offset;
    curve.InvalidateCache();
}

#define INSTANTIATE_CURVE(T)                                                                  \
    template struct KeyframeTpl<T>;                                                           \
    template class AnimationCurveTpl<T>;                                                      \
    template void SetupStepped<T>(T*, const KeyframeTpl<T>&, const KeyframeTpl<T>&);          \
    template void HandleSteppedCurve<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, T&);    \
    template void HandleSteppedTangent<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, T&);

INSTANTIATE_CURVE(float)
INSTANTIATE_CURVE(Vector3f)
INSTANTIATE_CURVE(Quaternionf)
