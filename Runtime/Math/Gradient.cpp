/*
 * Stores colour and alpha keys in fixed point and turns a time into a colour by integer
 * interpolation. The setters quantise the input, sort it by time and then validate it, so that
 * evaluation finds at least two keys of each kind. Colour and alpha share the key array but are
 * sorted, validated and looked up apart. The optimised form is made by evaluating this gradient at
 * each distinct key time.
 */
#include "Runtime/Math/Gradient.h"

#include <algorithm>
#include <utility>

GradientNEW::GradientNEW()
{
    for (int i = 0; i < kMaxNumKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    // The default is opaque white from time 0 to 65535; the six spare slots stay zero.
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

uint8_t GradientNEW::QuantizeValue(float v)
{
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Anything above 1
    // gives 255.5, which truncates to 255.
    return uint8_t((v <= 0.0f ? 0.0f : v > 1.0f ? 255.0f : v * 255.0f) + 0.5f);
}

uint16_t GradientNEW::QuantizeTime(float t)
{
    // Same rounding on the 16-bit scale: 0.5 becomes 32768, and 1 becomes 65535.
    return uint16_t((t <= 0.0f ? 0.0f : t > 1.0f ? 65535.0f : t * 65535.0f) + 0.5f);
}

namespace
{
    // Exchange sort that steps back after each swap; equal times never swap, so
    // keys with equal times keep their given order.
    template<class Swap>
    void SortKeyTimes(const uint16_t* times, int count, Swap swap)
    {
        int j = 0;
        while (j + 1 < count)
        {
            if (times[j] > times[j + 1])
            {
                swap(j, j + 1);
                // The swap may have put a smaller time after a larger one, so the pair before is
                // checked again. At index 0 there is none, and pair (0, 1) is now in order, so the
                // scan goes on at 1.
                j = j > 0 ? j - 1 : 1;
            }
            else
                ++j;
        }
    }

    struct Segment
    {
        // Indices of neighbouring keys; fraction is the weight of the right one, with 256 meaning
        // all of it.
        int left, right;
        uint32_t fraction; // 0..256
    };

    // The key pair around the quantised time q, with q clamped to the key range; false when
    // no key lies at or after it (times out of order, as a stored gradient may hold them).
    bool FindSegment(const uint16_t* times, int count, uint32_t q, Segment& segment)
    {
        const uint32_t first = times[0];
        const uint32_t last = times[count - 1];
        // Times outside the keys hold the end colour: a q before the first key yields fraction 0,
        // one past the last yields 256.
        const uint32_t e = q < first ? first : q > last ? last : q;
        int k = 1;
        // Stops at the first key at or after e. With times 0, 100, 100, 65535, time 100 takes key
        // 1 and time 101 starts from key 2, which makes a hard step.
        while (k < count && times[k] < e)
            ++k;
        if (k == count)
            return false;
        const int i = k - 1;
        // Two keys at one time would divide by zero, so the span is at least 1.
        const uint32_t span = times[k] != times[i] ? uint32_t(times[k] - times[i]) : 1;
        // For keys at 0 and 65535 and e = 32768, the quotient is 32768 and the fraction 128. The
        // largest product, 65535 * 65536, still fits in 32 bits.
        segment = Segment{i, k, e > times[i] ? (((e - times[i]) * 65536U) / span) >> 8 : 0};
        return true;
    }

    // Fraction 256 lands exactly on the end value; from 255 to 0 at 128 the step is floor(-127.5)
    // = -128, giving 127.
    inline int InterpolateByte(int from, int to, uint32_t fraction)
    {
        // Arithmetic shift: floor of the signed product over 256.
        return from + (((to - from) * int(fraction)) >> 8);
    }
}

void GradientNEW::SetKeys(const ColorKey* colorKeys, unsigned colorCount, const AlphaKey* alphaKeys, unsigned alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void GradientNEW::SetColorKeys(const ColorKey* keys, unsigned count)
{
    // Keys past the eighth are dropped before sorting, so it is the order given, not the time,
    // that decides which ones stay.
    const int n = int(std::min<unsigned>(count, kMaxNumKeys));
    for (int i = 0; i < n; ++i)
    {
        // The a byte is left alone because it belongs to the alpha key in the same slot.
        m_Keys[i].r = QuantizeValue(keys[i].color.r);
        m_Keys[i].g = QuantizeValue(keys[i].color.g);
        m_Keys[i].b = QuantizeValue(keys[i].color.b);
        m_ColorTimes[i] = QuantizeTime(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    SortKeyTimes(m_ColorTimes, n, [this](int a, int b) { SwapColorKeys(a, b); });
    // Needs the new count in place. With no keys given, the old colour in slot 0 becomes the
    // constant colour.
    ValidateColorKeys();
}

void GradientNEW::SetAlphaKeys(const AlphaKey* keys, unsigned count)
{
    const int n = int(std::min<unsigned>(count, kMaxNumKeys));
    for (int i = 0; i < n; ++i)
    {
        // Only the a byte is written, so colours set earlier survive, and the two setters can run
        // in either order.
        m_Keys[i].a = QuantizeValue(keys[i].alpha);
        m_AlphaTimes[i] = QuantizeTime(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    SortKeyTimes(m_AlphaTimes, n, [this](int a, int b) { SwapAlphaKeys(a, b); });
    ValidateAlphaKeys();
}

void GradientNEW::ValidateColorKeys()
{
    // A stored count past the key arrays is cut to them: every reader indexes by it.
    if (m_NumColorKeys > kMaxNumKeys)
        m_NumColorKeys = kMaxNumKeys;
    if (m_NumColorKeys >= 2)
        return;
    // A lone key is spread over the whole range as two equal keys; its own time no longer matters
    // and is overwritten.
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void GradientNEW::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxNumKeys)
        m_NumAlphaKeys = kMaxNumKeys;
    if (m_NumAlphaKeys >= 2)
        return;
    // Same repair as for colours, touching only a bytes and alpha times.
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

void GradientNEW::SwapColorKeys(int i, int j)
{
    std::swap(m_Keys[i].r, m_Keys[j].r);
    std::swap(m_Keys[i].g, m_Keys[j].g);
    std::swap(m_Keys[i].b, m_Keys[j].b);
    // The time travels with its r, g and b, which keeps each colour key whole while sorting.
    std::swap(m_ColorTimes[i], m_ColorTimes[j]);
}

void GradientNEW::SwapAlphaKeys(int i, int j)
{
    std::swap(m_Keys[i].a, m_Keys[j].a);
    std::swap(m_AlphaTimes[i], m_AlphaTimes[j]);
}

void GradientNEW::SetConstantColor(const ColorRGBA32& color)
{
    // Stored as a two-key gradient holding the colour at both ends: a one-key
    // gradient would evaluate as opaque white.
    m_Keys[0] = color;
    // A count of 1 makes the validators copy slot 0 into slot 1 and set the end times.
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
    ValidateColorKeys();
    ValidateAlphaKeys();
}

ColorRGBA32 GradientNEW::Evaluate(float time) const
{
    const uint32_t q = QuantizeTime(time);
    // Opaque white is what remains when neither lookup finds a pair.
    ColorRGBA32 result(255, 255, 255, 255);
    Segment s;
    if (m_NumColorKeys >= 2 && FindSegment(m_ColorTimes, m_NumColorKeys, q, s))
    {
        const ColorRGBA32& a = m_Keys[s.left];
        const ColorRGBA32& b = m_Keys[s.right];
        // This also blends the a bytes at the colour key indices, so the alpha lookup has to come
        // after it to replace that value.
        for (int c = 0; c < 4; ++c)
            result[c] = uint8_t(InterpolateByte(a[c], b[c], s.fraction));
    }
    if (m_NumAlphaKeys >= 2 && FindSegment(m_AlphaTimes, m_NumAlphaKeys, q, s))
        result.a = uint8_t(InterpolateByte(m_Keys[s.left].a, m_Keys[s.right].a, s.fraction) & 0xFF);
    return result;
}

void GradientNEW::InitializeOptimized(OptimizedGradient& out) const
{
    uint16_t times[2 * kMaxNumKeys];
    int n = 0;
    for (int i = 0; i < m_NumColorKeys; ++i)
        times[n++] = m_ColorTimes[i];
    for (int i = 0; i < m_NumAlphaKeys; ++i)
        times[n++] = m_AlphaTimes[i];

    // Removes repeated times by moving the last entry into the gap. k stays put after a removal,
    // since the moved entry is still unchecked. This breaks the order, hence the sort afterwards.
    for (int i = 0; i < n - 1; ++i)
    {
        for (int k = i + 1; k < n;)
        {
            if (times[k] == times[i])
            {
                times[k] = times[n - 1];
                times[n - 1] = times[i];
                --n;
            }
            else
                ++k;
        }
    }
    SortKeyTimes(times, n, [&times](int a, int b) { std::swap(times[a], times[b]); });

    for (int i = 0; i < n; ++i)
    {
        out.times[i] = times[i];
        // Dividing by 65535 and quantising again gives back the same integer time, so each colour
        // is taken exactly at its key.
        out.colors[i] = Evaluate(float(times[i] / 65535.0));
    }
    out.keyCount = uint32_t(n);
    for (int i = 1; i < n; ++i)
    {
        const uint32_t span = times[i] != times[i - 1] ? uint32_t(times[i] - times[i - 1]) : 1;
        // The added 1 rounds up, so span times reciprocal reaches at least 2^24 at the segment
        // end: 65535 gives 256 + 1 = 257.
        out.reciprocals[i] = 0x1000000U / span + 1;
    }
}
