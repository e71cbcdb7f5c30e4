/*
 * Pins the layout that the math types hand to a serialisation transfer: field names and order,
 * values, version, meta flags and type string. A test passes a recorder to a type's Transfer
 * method, which calls back into the recorder's Transfer overloads field by field; the test then
 * compares the collected entries with literals. The packed colour is also read back, with and
 * without byte swapping. Renaming or reordering a field in one of these types fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

namespace
{
    // Records the fields a type hands to a transfer, and can stand in for a
    // reader that swaps 32-bit words.
    struct RecordingTransfer
    {
        struct Field { std::string name; float value; uint32_t word; int metaFlags; };
        std::vector<Field> fields;
        // Stays at 1 for a type that never calls SetVersion.
        int version = 1;
        int nodeMetaFlags = 0;
        bool swapBytes = false;
        uint32_t wordToRead = 0;
        bool reading = false;

        bool NeedsByteSwap() const { return swapBytes; }
        void SetVersion(int v) { version = v; }
        // Flags accumulate, so a final 0 means that no flag bit was ever added.
        void AddMetaFlag(int flags) { nodeMetaFlags |= flags; }
        void Transfer(float& v, const char* name, int metaFlags = 0) { fields.push_back({name, v, 0, metaFlags}); }
        void Transfer(uint32_t& v, const char* name, int metaFlags = 0)
        {
            // Recorded before a read replaces v, so the entry keeps the word the caller passed in.
            fields.push_back({name, 0.0f, v, metaFlags});
            if (reading)
                v = swapBytes ? __builtin_bswap32(wordToRead) : wordToRead;
        }

        std::string Names() const
        {
            std::string out;
            for (const Field& f : fields)
                out += (out.empty() ? "" : ",") + f.name;
            return out;
        }
    };
}

TEST(PersistedLayout, FieldNamesAndNodeFlags)
{
    Vector2f v2(1, 2);
    Vector3f v3(1, 2, 3);
    Vector4f v4(1, 2, 3, 4);
    Quaternionf q(1, 2, 3, 4);
    ColorRGBAf c(1, 2, 3, 4);
    Rectf r(1, 2, 3, 4);
    // One recorder per value, because fields and flags pile up across transfers.
    RecordingTransfer t2, t3, t4, tq, tc, tr;
    v2.Transfer(t2);
    v3.Transfer(t3);
    v4.Transfer(t4);
    q.Transfer(tq);
    c.Transfer(tc);
    r.Transfer(tr);
    const struct { RecordingTransfer* t; const char* names; int version; int nodeFlags; const char* typeName; const char* expectedType; } kCases[] = {
        {&t2, "x,y", 1, 0x200000, Vector2f::GetTypeString(), "Vector2f"},
        {&t3, "x,y,z", 1, 0x200000, Vector3f::GetTypeString(), "Vector3f"},
        {&t4, "x,y,z,w", 1, 0x200000, Vector4f::GetTypeString(), "Vector4f"},
        {&tq, "x,y,z,w", 1, 0x200000, Quaternionf::GetTypeString(), "Quaternionf"},
        {&tc, "r,g,b,a", 1, 0x200000, ColorRGBAf::GetTypeString(), "ColorRGBA"},
        {&tr, "x,y,width,height", 2, 0, Rectf::GetTypeString(), "Rectf"},
    };
    for (const auto& k : kCases)
    {
        EXPECT_EQ(k.t->Names(), k.names) << k.expectedType;
        EXPECT_EQ(k.t->version, k.version) << k.expectedType;
        EXPECT_EQ(k.t->nodeMetaFlags, k.nodeFlags) << k.expectedType;
        EXPECT_STREQ(k.typeName, k.expectedType);
        // The components were built as 1, 2, 3, 4, so field i must hold i + 1. This catches a
        // member passed under another member's name.
        for (size_t i = 0; i < k.t->fields.size(); ++i)
            EXPECT_EQ(k.t->fields[i].value, float(i + 1)) << k.expectedType << " " << k.t->fields[i].name;
    }
    for (const auto& f : tc.fields)
        EXPECT_EQ(f.metaFlags, 0x1) << f.name;
}

TEST(PersistedLayout, MatrixIsWrittenRowByRow)
{
    Matrix4x4f m;
    // Storage is column by column: row r, column c is m_Data[r + 4 * c]. So e03 holds 0 + 4 * 3 =
    // 12 and e10 holds 1, although the fields go out row by row.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i);
    RecordingTransfer t;
    m.Transfer(t);
    ASSERT_EQ(t.fields.size(), 16u);
    EXPECT_EQ(t.Names(), "e00,e01,e02,e03,e10,e11,e12,e13,e20,e21,e22,e23,e30,e31,e32,e33");
    EXPECT_EQ(t.fields[3].name, "e03");
    EXPECT_EQ(t.fields[3].value, 12.0f) << "e03 is the x translation";
    EXPECT_EQ(t.fields[4].value, 1.0f) << "e10 is element 1";
    EXPECT_STREQ(Matrix4x4f::GetTypeString(), "Matrix4x4f");
}

TEST(PersistedLayout, PackedColourKeepsByteOrderInEveryStream)
{
    const ColorRGBA32 colour(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(colour.GetWord(), 0x44332211u);

    for (bool swap : {false, true})
    {
        ColorRGBA32 written = colour;
        RecordingTransfer writer;
        writer.swapBytes = swap;
        written.Transfer(writer);
        ASSERT_EQ(writer.fields.size(), 1u);
        EXPECT_EQ(writer.fields[0].name, "rgba");
        EXPECT_EQ(writer.fields[0].metaFlags, 0x1);
        EXPECT_EQ(writer.version, 2);
        // A swapping writer reverses the word it is given: the stream still holds r, g, b, a.
        const uint32_t streamWord = swap ? __builtin_bswap32(writer.fields[0].word) : writer.fields[0].word;
        // With swapping on, the type must pass 0x11223344 so that the reversal gives this word.
        EXPECT_EQ(streamWord, 0x44332211u) << swap;
        EXPECT_EQ(written, colour) << "transfer leaves the colour as it was";

        // Starts different from colour, so a transfer that stores nothing fails.
        ColorRGBA32 read(0, 0, 0, 0);
        RecordingTransfer reader;
        reader.swapBytes = swap;
        reader.reading = true;
        reader.wordToRead = 0x44332211u;
        read.Transfer(reader);
        EXPECT_EQ(read, colour) << swap;
    }
}
