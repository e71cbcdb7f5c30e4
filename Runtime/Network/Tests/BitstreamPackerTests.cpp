#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/Tests/BitStreamHex.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/ObservedStatePayloads.h"

namespace
{
    // One delta pack of a float against a recorded state; returns the new record.
    dynamic_array<uint8_t> PackFloatDelta(float value, float epsilon, const dynamic_array<uint8_t>& last, RakNet::BitStream& stream, bool* different)
    {
        dynamic_array<uint8_t> record;
        BitstreamPacker packer(stream, &record, last.data(), int(last.size()), false);
        packer.Serialize(value, epsilon);
        *different = packer.IsDifferent();
        return record;
    }

    float RecordedFloat(const dynamic_array<uint8_t>& record)
    {
        float value;
        memcpy(&value, record.data(), 4);
        return value;
    }
}

TEST(BitstreamPacker, FloatsWithinEpsilonCostOneBitAndKeepTheOldValue)
{
    dynamic_array<uint8_t> last(4);
    const float two = 2.0f;
    memcpy(last.data(), &two, 4);

    RakNet::BitStream first;
    bool different = true;
    const dynamic_array<uint8_t> kept = PackFloatDelta(2.005f, 0.01f, last, first, &different);
    EXPECT_EQ(first.GetNumberOfBitsUsed(), 1u);
    EXPECT_EQ(first.GetData()[0] & 0x80, 0);
    EXPECT_FALSE(different);
    EXPECT_EQ(RecordedFloat(kept), 2.0f);

    RakNet::BitStream second;
    const dynamic_array<uint8_t> changed = PackFloatDelta(2.012f, 0.01f, kept, second, &different);
    EXPECT_EQ(second.GetNumberOfBitsUsed(), 33u);
    EXPECT_TRUE(different);
    EXPECT_EQ(RecordedFloat(changed), 2.012f);

    // The receiver follows the same records.
    dynamic_array<uint8_t> received;
    BitstreamPacker reader(second, &received, kept.data(), int(kept.size()), true);
    float value = 0;
    reader.Serialize(value, 0.01f);
    EXPECT_EQ(value, 2.012f);
    EXPECT_TRUE(reader.HasReadSucceeded());

    // Epsilon 0: any difference is a change, equality is not; NaN always is.
    RakNet::BitStream exact;
    PackFloatDelta(2.012f, 0.0f, changed, exact, &different);
    EXPECT_FALSE(different);
    PackFloatDelta(std::nextafter(2.012f, 3.0f), 0.0f, changed, exact, &different);
    EXPECT_TRUE(different);
    PackFloatDelta(NAN, 1000.0f, changed, exact, &different);
    EXPECT_TRUE(different);
}

TEST(BitstreamPacker, EveryValueTypeRoundTripsWithAndWithoutDeltas)
{
    for (bool delta : { false, true })
    {
        SCOPED_TRACE(delta ? "delta" : "plain");
        RakNet::BitStream stream;
        dynamic_array<uint8_t> sent, received;
        bool b = true;
        unsigned char c = 200;
        short s = -1234;
        unsigned int u = 0xDEADBEEF;
        float f = 3.5f;
        Vector3f v(1, 2, 3);
        Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
        NetworkViewID id;
        id.SetAllocatedID(77);
        std::string text = "hello there";
        char raw[3] = { 1, 2, 3 };
        BitstreamPacker packer(stream, delta ? &sent : nullptr, nullptr, 0, false);
        packer.Serialize(b);
        packer.Serialize(c);
        packer.Serialize(s);
        packer.Serialize(u);
        packer.Serialize(f, 0.01f);
        packer.Serialize(v, 0.01f);
        packer.Serialize(q, 0.01f);
        packer.Serialize(id);
        packer.Serialize(text);
        if (!delta)
            packer.Serialize(raw, 3);
        EXPECT_TRUE(packer.IsDifferent());

        bool b2 = false;
        unsigned char c2 = 0;
        short s2 = 0;
        unsigned int u2 = 0;
        float f2 = 0;
        Vector3f v2(0, 0, 0);
        Quaternionf q2(0, 0, 0, 0);
        NetworkViewID id2;
        std::string text2;
        char raw2[3] = {};
        BitstreamPacker reader(stream, delta ? &received : nullptr, nullptr, 0, true);
        reader.Serialize(b2);
        reader.Serialize(c2);
        reader.Serialize(s2);
        reader.Serialize(u2);
        reader.Serialize(f2, 0.01f);
        reader.Serialize(v2, 0.01f);
        reader.Serialize(q2, 0.01f);
        reader.Serialize(id2);
        reader.Serialize(text2);
        if (!delta)
            reader.Serialize(raw2, 3);
        EXPECT_TRUE(reader.HasReadSucceeded());
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
        EXPECT_TRUE(b2);
        EXPECT_EQ(c2, 200);
        EXPECT_EQ(s2, -1234);
        EXPECT_EQ(u2, 0xDEADBEEF);
        EXPECT_EQ(f2, 3.5f);
        EXPECT_EQ(v2.y, 2.0f);
        EXPECT_EQ(q2.w, 0.5f);
        EXPECT_EQ(id2, id);
        EXPECT_EQ(text2, "hello there");
        if (!delta)
        {
            EXPECT_EQ(memcmp(raw, raw2, 3), 0);
        }
        if (delta)
        {
            // Both sides hold the same record: 1 + 1 + 2 + 4 + 4 + 12 + 16 + 12 + 4 + 11 bytes.
            EXPECT_EQ(sent.size(), 67u);
            EXPECT_EQ(received.size(), sent.size());
            EXPECT_EQ(memcmp(sent.data(), received.data(), sent.size()), 0);
        }
    }
}

TEST(BitstreamPacker, UnchangedDeltasLeaveTheViewQuietAndBoolsStayOneBit)
{
    dynamic_array<uint8_t> first, second;
    RakNet::BitStream stream;
    bool flag = true;
    std::string text = "same";
    unsigned int number = 5;
    {
        BitstreamPacker packer(stream, &first, nullptr, 0, false);
        packer.Serialize(flag);
        packer.Serialize(text);
        packer.Serialize(number);
        EXPECT_TRUE(packer.IsDifferent());
    }
    RakNet::BitStream again;
    BitstreamPacker packer(again, &second, first.data(), int(first.size()), false);
    packer.Serialize(flag);
    packer.Serialize(text);
    packer.Serialize(number);
    EXPECT_FALSE(packer.IsDifferent());
    EXPECT_EQ(again.GetNumberOfBitsUsed(), 3u);
    EXPECT_EQ(Hex(again), "80");
}

TEST(BitstreamPacker, ShortStreamsAndShortRecords)
{
    // An unchanged bit for an entry beyond the record reads 0.
    const unsigned char zeroBit[1] = { 0x00 };
    RakNet::BitStream unchanged(zeroBit, 1, true);
    dynamic_array<uint8_t> record;
    const uint8_t shortRecord[2] = { 9, 9 };
    BitstreamPacker reader(unchanged, &record, shortRecord, 2, true);
    unsigned int value = 42;
    reader.Serialize(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.HasReadSucceeded());

    // Without deltas a short read fails and keeps the value; a string becomes empty.
    RakNet::BitStream empty;
    BitstreamPacker plain(empty, true);
    float f = 7.0f;
    std::string text = "kept?";
    plain.Serialize(f, 0.0f);
    plain.Serialize(text);
    EXPECT_FALSE(plain.HasReadSucceeded());
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(text, "");

    // With deltas a missing bit falls back to the record.
    RakNet::BitStream none;
    const float recorded = 4.25f;
    BitstreamPacker fallback(none, &record, reinterpret_cast<const uint8_t*>(&recorded), 4, true);
    f = 0;
    fallback.Serialize(f, 0.0f);
    EXPECT_FALSE(fallback.HasReadSucceeded());
    EXPECT_EQ(f, 4.25f);
}

TEST(BitstreamPacker, TransformAtTheOriginAgainstAnEmptyRecord)
{
    Orlim::GameObject& gameObject = CreateGameObject("Packed", "Transform", nullptr);
    Transform& transform = *gameObject.QueryComponent<Transform>();
    RakNet::BitStream stream;
    dynamic_array<uint8_t> record;
    BitstreamPacker packer(stream, &record, nullptr, 0, false);
    EXPECT_TRUE(PackTransform(transform, packer));
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 138u);
    EXPECT_EQ(Hex(stream), "02 7F 00 00 01 3F 80 00 00 9F C0 00 00 4F E0 00 00 00");
    EXPECT_EQ(record.size(), 40u);

    // Unpacked onto another transform, with the same record logic.
    Orlim::GameObject& other = CreateGameObject("Unpacked", "Transform", nullptr);
    Transform& target = *other.QueryComponent<Transform>();
    target.SetLocalTRS(Vector3f(5, 5, 5), Quaternionf(0, 1, 0, 0), Vector3f(2, 2, 2));
    dynamic_array<uint8_t> received;
    BitstreamPacker reader(stream, &received, nullptr, 0, true);
    UnpackTransform(target, reader);
    EXPECT_EQ(target.GetLocalPosition().x, 0.0f);
    EXPECT_EQ(target.GetLocalRotation().w, 1.0f);
    EXPECT_EQ(target.GetLocalScale().z, 1.0f);

    // A cut stream applies nothing.
    RakNet::BitStream cut(stream.GetData(), 5, true);
    BitstreamPacker shortReader(cut, true);
    target.SetLocalTRS(Vector3f(5, 5, 5), Quaternionf(0, 1, 0, 0), Vector3f(2, 2, 2));
    UnpackTransform(target, shortReader);
    EXPECT_FALSE(shortReader.HasReadSucceeded());
    EXPECT_EQ(target.GetLocalPosition().x, 5.0f);
    DestroyObjectHighLevel(&gameObject, true);
    DestroyObjectHighLevel(&other, true);
}
