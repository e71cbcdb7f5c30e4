#pragma once

// Four floats on a 16-byte boundary: positions and scales (fourth component carried
// but ignored) and rotation quaternions (x, y, z, w with w the scalar part). The
// animation core's vector, quaternion and approximation arithmetic lives here; it
// allocates nothing and never leaves single precision.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

namespace math
{
// A scalar argument of the vector code.
typedef float float1;

struct alignas(16) float4
{
    float x, y, z, w;

    float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    // Filled as one register store: four scalar stores read back whole as a vector wait for every one of them.
    float4(float x_, float y_, float z_, float w_) { _mm_store_ps(&x, _mm_setr_ps(x_, y_, z_, w_)); }

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The arithmetic runs on SSE registers; a struct passed through these inline
// functions stays in a register.
inline __m128 load(const float4& a) { return _mm_load_ps(&a.x); }
inline float4 store(__m128 v)
{
    float4 r;
    _mm_store_ps(&r.x, v);
    return r;
}

inline float4 operator+(const float4& a, const float4& b) { return store(_mm_add_ps(load(a), load(b))); }
inline float4 operator-(const float4& a, const float4& b) { return store(_mm_sub_ps(load(a), load(b))); }
inline float4 operator-(const float4& a) { return store(_mm_xor_ps(load(a), _mm_set1_ps(-0.0f))); }
inline float4 operator*(const float4& a, const float4& b) { return store(_mm_mul_ps(load(a), load(b))); }
inline float4 operator/(const float4& a, const float4& b) { return store(_mm_div_ps(load(a), load(b))); }
inline float4 operator*(const float4& a, float s) { return store(_mm_mul_ps(load(a), _mm_set1_ps(s))); }
inline float4 operator*(float s, const float4& a) { return a * s; }
inline float4& operator+=(float4& a, const float4& b) { a = a + b; return a; }
inline float4& operator-=(float4& a, const float4& b) { a = a - b; return a; }

#define KINETRA_SHUFFLE(v, x, y, z, w) _mm_shuffle_ps(v, v, _MM_SHUFFLE(w, z, y, x))

// The sum of the four lanes, in every lane.
inline __m128 sum4(__m128 v)
{
    const __m128 pairs = _mm_add_ps(v, KINETRA_SHUFFLE(v, 1, 0, 3, 2));
    return _mm_add_ps(pairs, KINETRA_SHUFFLE(pairs, 2, 3, 0, 1));
}
inline __m128 dot4(__m128 a, __m128 b) { return sum4(_mm_mul_ps(a, b)); }
// The fourth lane of a cross product comes out 0.
inline __m128 cross3(__m128 a, __m128 b)
{
    const __m128 r = _mm_sub_ps(_mm_mul_ps(KINETRA_SHUFFLE(a, 1, 2, 0, 3), KINETRA_SHUFFLE(b, 2, 0, 1, 3)),
                                _mm_mul_ps(KINETRA_SHUFFLE(a, 2, 0, 1, 3), KINETRA_SHUFFLE(b, 1, 2, 0, 3)));
    return _mm_and_ps(r, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}

inline float dot(const float4& a, const float4& b) { return _mm_cvtss_f32(dot4(load(a), load(b))); }
inline float dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float4 cross(const float4& a, const float4& b) { return store(cross3(load(a), load(b))); }
inline float length(const float4& a) { return std::sqrt(dot(a, a)); }
inline float length3(const float4& a) { return std::sqrt(dot3(a, a)); }

inline bool signBitSet(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits >> 31) != 0;
}

inline float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Minimum and maximum in one instruction; a NaN first argument yields the second,
// as fmin and fmax do for the constant bounds they are used with.
inline float minScalar(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float maxScalar(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float clampScalar(float value, float low, float high) { return minScalar(maxScalar(value, low), high); }

// Four equal lanes kept whole in memory and loaded as one vector: gcc turns a splat of a
// constant into a load of one float and a broadcast, two instructions in every hot path.
struct alignas(16) SplatConstant
{
    float lanes[4];
};
constexpr SplatConstant splatConstant(float value) { return SplatConstant{{value, value, value, value}}; }
__attribute__((always_inline)) inline __m128 loadSplat(const SplatConstant& constant)
{
    __m128 lanes;
    asm("movaps %1, %0" : "=x"(lanes) : "m"(constant));
    return lanes;
}
inline constexpr SplatConstant kNormalizeScale = splatConstant(std::bit_cast<float>(0x3F7FFFFDu));
inline constexpr SplatConstant kNormalizeLimit = splatConstant(FLT_MAX);
inline constexpr SplatConstant kNormalizeHalf = splatConstant(0.5f);
inline constexpr SplatConstant kNormalizeThree = splatConstant(std::bit_cast<float>(0x40400001u));
inline constexpr SplatConstant kRotateTwo = splatConstant(2.0f);

// The processor's reciprocal-square-root estimate; its low bits differ between CPUs.
inline float rsqrtEstimate(float value)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(value)));
}

// One Newton step on the scaled estimate, clamped so that a zero vector stays zero:
// the clamped factor is applied to the vector before the refinement term.
__attribute__((always_inline)) inline __m128 normalizeFast(__m128 q)
{
    const __m128 n = dot4(q, q);
    __m128 r = _mm_mul_ps(_mm_rsqrt_ps(n), loadSplat(kNormalizeScale));
    r = _mm_min_ps(r, loadSplat(kNormalizeLimit));
    const __m128 refine = _mm_mul_ps(loadSplat(kNormalizeHalf), _mm_sub_ps(loadSplat(kNormalizeThree), _mm_mul_ps(_mm_mul_ps(n, r), r)));
    return _mm_mul_ps(_mm_mul_ps(q, r), refine);
}
// Always inlined: a float4 returned from a call comes back in two halves that the caller reads whole.
__attribute__((always_inline)) inline float4 normalizeFast(const float4& q) { return store(normalizeFast(load(q))); }

// The same on x, y, z; w comes out 0.
inline float4 normalize3Fast(const float4& v)
{
    return normalizeFast(float4(v.x, v.y, v.z, 0.0f));
}

// Hamilton product a ⊗ b: a.w·b + a.x·(w, −z, y, −x) + a.y·(z, w, −x, −y) + a.z·(−y, x, w, −z) of b.
inline __m128 quatMul(__m128 a, __m128 b)
{
    const __m128 signX = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 signY = _mm_set_ps(-0.0f, -0.0f, 0.0f, 0.0f);
    const __m128 signZ = _mm_set_ps(-0.0f, 0.0f, 0.0f, -0.0f);
    __m128 r = _mm_mul_ps(KINETRA_SHUFFLE(a, 3, 3, 3, 3), b);
    r = _mm_add_ps(r, _mm_mul_ps(KINETRA_SHUFFLE(a, 0, 0, 0, 0), _mm_xor_ps(KINETRA_SHUFFLE(b, 3, 2, 1, 0), signX)));
    r = _mm_add_ps(r, _mm_mul_ps(KINETRA_SHUFFLE(a, 1, 1, 1, 1), _mm_xor_ps(KINETRA_SHUFFLE(b, 2, 3, 0, 1), signY)));
    r = _mm_add_ps(r, _mm_mul_ps(KINETRA_SHUFFLE(a, 2, 2, 2, 2), _mm_xor_ps(KINETRA_SHUFFLE(b, 1, 0, 3, 2), signZ)));
    return r;
}
inline float4 quatMul(const float4& a, const float4& b) { return store(quatMul(load(a), load(b))); }
inline float4 quatConj(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }
inline float4 quatIdentity() { return float4(0.0f, 0.0f, 0.0f, 1.0f); }
// A rotation taken t of the way from identity: x, y, z scaled, w kept, normalised.
inline float4 quatWeight(const float4& q, float t) { return normalizeFast(float4(q.x * t, q.y * t, q.z * t, q.w)); }

// The rotation of a vector by a unit quaternion: v + w·u + q.xyz × u, u = 2 (q.xyz × v).
inline __m128 quatRotate(__m128 q, __m128 v)
{
    const __m128 v3 = _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    const __m128 u = _mm_mul_ps(cross3(q, v3), loadSplat(kRotateTwo));
    return _mm_add_ps(_mm_add_ps(v3, _mm_mul_ps(u, KINETRA_SHUFFLE(q, 3, 3, 3, 3))), cross3(q, u));
}
inline float4 quatRotate(const float4& q, const float4& v) { return store(quatRotate(load(q), load(v))); }

// The image of the X axis under q.
inline float4 quatXAxis(const float4& q)
{
    return float4(2.0f * (q.w * q.w + q.x * q.x) - 1.0f, 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y), 0.0f);
}

// The shortest-arc rotation turning direction u onto v, normalised.
inline float4 quatArc(const float4& u, const float4& v)
{
    const float4 c = cross(u, v);
    return normalizeFast(float4(c.x, c.y, c.z, dot3(u, v) + length3(u) * length3(v)));
}

// normalise(a + w·(b' − a)), b' = b turned to a's hemisphere.
inline float4 quatNLerp(const float4& a, const float4& b, float w)
{
    const float4 aligned = signBitSet(dot(a, b)) ? -b : b;
    return normalizeFast(a + (aligned - a) * w);
}

// The rotation whose X, Y, Z axes are the given columns, normalised.
float4 quatFromAxes(const float4& xAxis, const float4& yAxis, const float4& zAxis);
}
