#pragma once

#include <bit>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"

// Marsaglia's xorshift128: four words of state, cheap to embed and copy.
class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253U + 1;
        z = y * 1812433253U + 1;
        w = z * 1812433253U + 1;
    }

    // The first state word: after draws this is no longer the seed that was set.
    uint32_t GetSeed() const { return x; }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // 0..1 inclusive: the low 23 bits scaled by the float nearest 1 / 8388607.
    float GetFloat() { return float(Get() & 0x7FFFFF) * kInv23Bits; }
    float GetSignedFloat() { return 1.0f - 2.0f * GetFloat(); }
    float GetRange(float min, float max)
    {
        const float f = GetFloat();
        return min * f + max * (1.0f - f);
    }
    int GetRange(int min, int max)
    {
        if (min < max)
            return int(uint32_t(min) + Get() % (uint32_t(max) - uint32_t(min)));
        if (max < min)
            return int(uint32_t(min) - Get() % (uint32_t(min) - uint32_t(max)));
        return min;
    }

    uint32_t x, y, z, w;

private:
    static constexpr float kInv23Bits = std::bit_cast<float>(0x34000001U);
};

Rand& GetScriptingRand();

// Distributions of the script API; each draws its values in a fixed order.
Vector3f RandomUnitVector(Rand& r);
Vector3f RandomPointInsideUnitSphere(Rand& r);
Vector2f RandomPointInsideUnitCircle(Rand& r);
Quaternionf RandomQuaternion(Rand& r);
Quaternionf RandomQuaternionUniformDistribution(Rand& r);
