/*
 * Holds a gradient as small fixed-size arrays, together with a flattened form for fast evaluation.
 * Callers pass float keys, which are quantised on entry, and read back bytes and 16-bit times. The
 * key counts decide how much of each array is in use, and the validators keep them between 2 and
 * 8. Serialisation moves the arrays and counts as they are and then runs the same validators.
 */
#pragma once

#include <cstdint>
#include "Runtime/Math/Color.h"

// Merged key list for evaluators that interpolate many values without divisions:
// reciprocals are 2^24 / segment length.
struct OptimizedGradient
{
    // Sixteen slots cover eight colour and eight alpha times that all differ.
    ColorRGBA32 colors[16];
    uint32_t times[16];
    // Entry i belongs to the segment from key i - 1 to key i; InitializeOptimized leaves entry 0
    // unwritten.
    uint32_t reciprocals[16];
    // Slots from this index on are not filled.
    uint32_t keyCount;
};

// Up to eight colour and eight alpha keys in fixed point: the colour keys own the
// r, g, b bytes of m_Keys, the alpha keys the a bytes; times are 0..65535 for 0..1.
class GradientNEW
{
public:
    // Input form with float channels and a time in 0..1. SetColorKeys ignores the alpha of color.
    struct ColorKey
    {
        ColorKey() = default;
        ColorKey(const ColorRGBAf& c, float t) : color(c), time(t) {}
        ColorRGBAf color;
        float time;
    };

    struct AlphaKey
    {
        AlphaKey() = default;
        AlphaKey(float a, float t) : alpha(a), time(t) {}
        float alpha;
        float time;
    };

    // Transfer's name tables hold one name per key and OptimizedGradient holds twice this many
    // entries, so all of them have to change together.
    enum { kMaxNumKeys = 8 };

    GradientNEW();

    static const char* GetTypeString() { return "GradientNEW"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetKeys(const ColorKey* colorKeys, unsigned colorCount, const AlphaKey* alphaKeys, unsigned alphaCount);
    void SetColorKeys(const ColorKey* keys, unsigned count);
    void SetAlphaKeys(const AlphaKey* keys, unsigned count);
    void ValidateColorKeys();
    void ValidateAlphaKeys();
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);

    ColorRGBA32 Evaluate(float time) const;
    void InitializeOptimized(OptimizedGradient& out) const;

    // Joins the r, g, b of the first colour key with the a of the first alpha key, which is the
    // whole colour after SetConstantColor.
    ColorRGBA32 GetConstantColor() const { return m_Keys[0]; }
    void SetConstantColor(const ColorRGBA32& color);

    // The index must be 0 to 7. Writing through the reference or the time accessors neither sorts
    // nor validates.
    ColorRGBA32& GetKey(int i) { return m_Keys[i]; }
    const ColorRGBA32& GetKey(int i) const { return m_Keys[i]; }
    uint16_t& GetColorTime(int i) { return m_ColorTimes[i]; }
    uint16_t& GetAlphaTime(int i) { return m_AlphaTimes[i]; }
    uint16_t GetColorTime(int i) const { return m_ColorTimes[i]; }
    uint16_t GetAlphaTime(int i) const { return m_AlphaTimes[i]; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }

    static uint8_t QuantizeValue(float v);
    static uint16_t QuantizeTime(float t);

private:
    // Slot i may pair a colour key and an alpha key that have different times.
    ColorRGBA32 m_Keys[kMaxNumKeys];
    uint16_t m_ColorTimes[kMaxNumKeys];
    uint16_t m_AlphaTimes[kMaxNumKeys];
    // Both counts index the arrays above, so neither may exceed kMaxNumKeys.
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};

template<class TransferFunction>
void GradientNEW::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
    // All eight slots are passed whatever the counts say, so the field sequence is the same for
    // every gradient.
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i], kMathFieldMetaFlags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kMathFieldMetaFlags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kMathFieldMetaFlags);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kMathFieldMetaFlags);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kMathFieldMetaFlags);
    transfer.Align();
    // Repairs what a reader brought in; a gradient that is written is already valid.
    ValidateColorKeys();
    ValidateAlphaKeys();
}
