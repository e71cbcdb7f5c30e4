#pragma once

#include <cstdint>
#include <cstring>
#include "Runtime/Math/MathTransfer.h"

class ColorRGBAf
{
public:
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBAf(const float* c) : r(c[0]), g(c[1]), b(c[2]), a(c[3]) {}

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Set(float inR, float inG, float inB, float inA) { r = inR; g = inG; b = inB; a = inA; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    ColorRGBAf& operator+=(const ColorRGBAf& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    ColorRGBAf& operator*=(const ColorRGBAf& c) { r *= c.r; g *= c.g; b *= c.b; a *= c.a; return *this; }
    ColorRGBAf& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    float GreyScaleValue() const { return r * 0.30f + g * 0.59f + b * 0.11f; }
};

template<class TransferFunction>
void ColorRGBAf::Transfer(TransferFunction& transfer)
{
    transfer.AddMetaFlag(kMathCompoundNodeMetaFlags);
    transfer.Transfer(r, "r", kMathFieldMetaFlags);
    transfer.Transfer(g, "g", kMathFieldMetaFlags);
    transfer.Transfer(b, "b", kMathFieldMetaFlags);
    transfer.Transfer(a, "a", kMathFieldMetaFlags);
}

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); }
inline ColorRGBAf operator*(const ColorRGBAf& x, float s) { return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s); }
inline ColorRGBAf operator*(float s, const ColorRGBAf& x) { return x * s; }
inline ColorRGBAf Lerp(const ColorRGBAf& x, const ColorRGBAf& y, float t) { return x + (y - x) * t; }

// Four bytes in memory order r, g, b, a; as a little-endian word r is bits 0-7.
class ColorRGBA32
{
public:
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA32(uint32_t word) { SetWord(word); }
    explicit ColorRGBA32(const ColorRGBAf& c) { Set(c); }

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Channels are clamped to [0, 1] and rounded to the nearest step.
    void Set(const ColorRGBAf& c)
    {
        r = ToByte(c.r);
        g = ToByte(c.g);
        b = ToByte(c.b);
        a = ToByte(c.a);
    }

    uint32_t GetWord() const { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24); }
    void SetWord(uint32_t w) { r = uint8_t(w); g = uint8_t(w >> 8); b = uint8_t(w >> 16); a = uint8_t(w >> 24); }

    operator ColorRGBAf() const { return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    bool operator==(const ColorRGBA32& c) const { return GetWord() == c.GetWord(); }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

private:
    static uint8_t ToByte(float v)
    {
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        return uint8_t(v * 255.0f + 0.5f);
    }
};

template<class TransferFunction>
void ColorRGBA32::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The word carries the bytes in memory order in every stream: a transfer that
    // swaps 32-bit values gets it pre-swapped, and its result is swapped back.
    uint32_t word;
    std::memcpy(&word, this, sizeof(word));
    const bool swap = transfer.NeedsByteSwap();
    if (swap)
        word = __builtin_bswap32(word);
    transfer.Transfer(word, "rgba", kMathFieldMetaFlags);
    if (swap)
        word = __builtin_bswap32(word);
    std::memcpy(this, &word, sizeof(word));
}
