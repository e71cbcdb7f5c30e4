#pragma once

#include <utility>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// A key of a cubic Hermite curve. An infinite slope marks a stepped segment.
template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    KeyframeTpl(float t, const T& v);
    KeyframeTpl(float t, const T& v, const T& in, const T& out) : time(t), value(v), inSlope(in), outSlope(out) {}

    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

// Wrap modes: the stored internal codes, and the values scripts see.
enum
{
    kInternalPingPong = 0,
    kInternalRepeat = 1,
    kInternalClamp = 2,
};

int ToInternalInfinity(int scriptValue);
int FromInternalInfinity(int internalCode);

// Keyframed cubic Hermite curve over float, Vector3f or Quaternionf values. Two caches
// hold the cubic of the last segment used (one for Evaluate, one for EvaluateClamp),
// so evaluations that stay in a segment cost one polynomial.
template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe, 4> KeyframeContainer;

    struct Cache
    {
        int index;       // left key of the cached segment
        float time;      // start of the cached span
        float timeEnd;   // end of the span, exclusive
        T coeff[4];      // ((c0 d + c1) d + c2) d + c3 with d = t - time

        Cache() { Invalidate(); }
        void Invalidate();
    };

    explicit AnimationCurveTpl(MemLabelId label = kMemAnimation);

    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    T Evaluate(float time)
    {
        if (m_Cache.time <= time && time < m_Cache.timeEnd)
            return EvaluateCache(m_Cache, time);
        return EvaluateAndRefillCache(time);
    }
    T EvaluateClamp(float time)
    {
        if (m_ClampCache.time <= time && time < m_ClampCache.timeEnd)
            return EvaluateCache(m_ClampCache, time);
        return EvaluateAndRefillClampCache(time);
    }
    void EvaluateWithoutCache(float time, T& output) const;

    float WrapTime(float time) const;
    void FindIndexForSampling(const Cache& cache, float time, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    int FindIndex(float time) const;
    int FindIndex(const Cache& cache, float time) const;

    int AddKey(const Keyframe& key);
    void RemoveKeys(typename KeyframeContainer::iterator first, typename KeyframeContainer::iterator last);
    void InvalidateCache();
    std::pair<float, float> GetRange() const;

    void SetPreInfinity(int scriptValue);
    void SetPostInfinity(int scriptValue);
    int GetPreInfinity() const { return FromInternalInfinity(m_PreInfinity); }
    int GetPostInfinity() const { return FromInternalInfinity(m_PostInfinity); }
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    // Stored codes, as a reader that bypasses Transfer found them.
    void SetInfinitiesInternal(int preCode, int postCode)
    {
        m_PreInfinity = preCode;
        m_PostInfinity = postCode;
        InvalidateCache();
    }

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Callers that edit keys through this must call InvalidateCache afterwards.
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    KeyframeContainer& GetContainer() { return m_Curve; }
    const KeyframeContainer& GetContainer() const { return m_Curve; }
    const Cache& GetCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

private:
    static T EvaluateCache(const Cache& cache, float time)
    {
        const float d = time - cache.time;
        return ((cache.coeff[0] * d + cache.coeff[1]) * d + cache.coeff[2]) * d + cache.coeff[3];
    }
    T EvaluateAndRefillCache(float time);
    T EvaluateAndRefillClampCache(float time);
    int BinarySearchUpper(float time) const;
    int LowerBoundIndex(float time) const;

    Cache m_Cache;
    Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity;
    int m_PostInfinity;
};

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve", kMathFieldMetaFlags);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kMathFieldMetaFlags);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kMathFieldMetaFlags);
    // Caches are never persisted; a read leaves them describing the old keys.
    InvalidateCache();
}

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;
typedef KeyframeTpl<float> Keyframe;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// Stepped segments, for the curve utilities that build in-between keys: per component
// for vectors, the whole value for rotations.
template<class T> void SetupStepped(T* coeff, const KeyframeTpl<T>& a, const KeyframeTpl<T>& b);
template<class T> void HandleSteppedCurve(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, T& value);
template<class T> void HandleSteppedTangent(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, T& tangent);

void ScaleCurveValue(AnimationCurve& curve, float scale);
void OffsetCurveValue(AnimationCurve& curve, float offset);
void ScaleCurveTime(AnimationCurve& curve, float scale);
void OffsetCurveTime(AnimationCurve& curve, float offset);
