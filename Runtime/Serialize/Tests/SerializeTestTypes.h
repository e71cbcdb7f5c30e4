/*
 * Provides one struct and a function that fills it, shared by tests that write, describe and read
 * back whole values. The struct's single Transfer method serves every transfer kind, so its field
 * order is also the order of the bytes and of the tree nodes. MakeEverything picks values that
 * differ from the defaults, so a field that a read skips shows up in a comparison. A new field
 * therefore needs an entry in Transfer and a value in MakeEverything.
 */
#pragma once

// A struct with a field of every kind the transfer functions handle, filled with
// values that exercise them, and the field order its Transfer names.

#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

struct Everything
{
    bool b = false;
    char c = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    std::string text;
    ConstantString name;
    std::vector<int> ints;
    dynamic_array<uint8_t> bytes;
    dynamic_array<float> floats;
    std::vector<std::string> strings;
    std::map<int, std::string> map;
    std::multimap<int, int> multimap;
    std::set<int> set;
    std::pair<int, float> pair{ 0, 0.0f };
    std::vector<Vector3f> points;
    // The identity rotation, with w last.
    Quaternionf rotation{ 0, 0, 0, 1 };
    ColorRGBA32 colour{ 0, 0, 0, 0 };
    Matrix4x4f matrix;
    Rectf rect;
    AnimationCurve curve;
    GradientNEW gradient;
    StreamedResource resource;

    static const char* GetTypeString() { return "Everything"; }
    template<class TransferFunction> void Transfer(TransferFunction& t)
    {
        t.Transfer(b, "b");
        t.Transfer(c, "c");
        t.Transfer(s8, "s8");
        t.Transfer(u8, "u8");
        t.Transfer(s16, "s16");
        t.Transfer(u16, "u16");
        // The fields so far take 1 + 1 + 1 + 1 + 2 + 2 = 8 bytes, already a multiple of four, so
        // no padding is added here. The call still marks u16 as aligned in a tree.
        t.Align();
        t.Transfer(s32, "s32");
        t.Transfer(u32, "u32");
        t.Transfer(s64, "s64");
        t.Transfer(u64, "u64");
        t.Transfer(f, "f");
        t.Transfer(d, "d");
        t.Transfer(text, "text");
        t.Transfer(name, "name");
        t.Transfer(ints, "ints");
        t.Transfer(bytes, "bytes");
        t.Transfer(floats, "floats");
        t.Transfer(strings, "strings");
        t.Transfer(map, "map");
        t.Transfer(multimap, "multimap");
        t.Transfer(set, "set");
        t.Transfer(pair, "pair");
        t.Transfer(points, "points");
        t.Transfer(rotation, "rotation");
        t.Transfer(colour, "colour");
        t.Transfer(matrix, "matrix");
        t.Transfer(rect, "rect");
        t.Transfer(curve, "curve");
        t.Transfer(gradient, "gradient");
        t.Transfer(resource, "resource");
    }
};

inline Everything MakeEverything()
{
    Everything e;
    e.b = true;
    e.c = 'x';
    e.s8 = -5;
    e.u8 = 200;
    e.s16 = -30000;
    // Above 32767, so the top bit is set and reading it as signed would turn it negative; u32 does
    // the same for 32 bits.
    e.u16 = 60000;
    e.s32 = -2000000000;
    e.u32 = 4000000000u;
    e.s64 = -0x123456789ABCDEFLL;
    // All eight bytes differ, so a wrong byte order cannot go unnoticed.
    e.u64 = 0xFEDCBA9876543210ULL;
    e.f = 1.5f;
    e.d = -2.25;
    // Seven characters, one short of a multiple of four, so alignment has to add a byte behind the
    // text.
    e.text = "seven!!";
    e.name = ConstantString("m_Name");
    e.ints = { 1, -2, 3 };
    // Five bytes leave three of padding before the next field.
    e.bytes = dynamic_array<uint8_t>({ 9, 8, 7, 6, 5 });
    // Enough floats that the stream crosses several 256-byte blocks.
    for (int i = 0; i < 300; ++i)
        e.floats.push_back(float(i) * 0.25f);
    // Lengths 0, 1, 4 and 5 cover the empty string and both sides of the four-byte boundary.
    e.strings = { "", "a", "abcd", "abcde" };
    // Given out of order on purpose: the map walks its keys as 1, 3, and that is the order in
    // which they are written.
    e.map = { { 3, "three" }, { 1, "one" } };
    // Key 2 occurs twice, and both entries must survive in their order, 20 before 21.
    e.multimap = { { 2, 20 }, { 2, 21 }, { 1, 10 } };
    e.set = { 5, 3, 9 };
    e.pair = { 7, 0.5f };
    e.points = { Vector3f(1, 2, 3), Vector3f(-1, -2, -3) };
    e.rotation = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f);
    e.colour = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
    for (int i = 0; i < 16; ++i)
        e.matrix.m_Data[i] = float(i);
    e.rect = Rectf(1, 2, 3, 4);
    e.curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    e.curve.AddKey(AnimationCurve::Keyframe(1.0f, 2.0f, 0.5f, 0.5f));
    GradientNEW::ColorKey colours[2] = { GradientNEW::ColorKey(ColorRGBAf(1, 0, 0, 1), 0.0f), GradientNEW::ColorKey(ColorRGBAf(0, 0, 1, 1), 1.0f) };
    GradientNEW::AlphaKey alphas[2] = { GradientNEW::AlphaKey(1.0f, 0.0f), GradientNEW::AlphaKey(0.5f, 1.0f) };
    // The counts must match the lengths of the two arrays above.
    e.gradient.SetKeys(colours, 2, alphas, 2);
    // Just a description of a range, 77 bytes from offset 4096; filling it in opens nothing.
    e.resource.m_Source = "archive:/data.resS";
    e.resource.m_Offset = 4096;
    e.resource.m_Size = 77;
    return e;
}

