/*
 * Checks the binary form of a transform by writing one to bytes and reading them into another that
 * belongs to no scene. Write and Read drive the object's own transfer method through memory caches
 * and must be given the same flags. The tests look at byte layout, links, values derived on
 * reading and repeated reads into one object. Links resolve to live objects, so the scene has to
 * outlive the read, and the loose transform is unlinked before it is destroyed.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    typedef dynamic_array<uint8_t> Bytes;

    Bytes Write(Object& object, int flags)
    {
        Bytes data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        object.VirtualRedirectTransfer(writer);
        // Has to come before the return, so that everything passed to the cached writer has
        // arrived in data.
        cache.CompleteWriting();
        return data;
    }

    // The object is not reset first, so whatever it held from an earlier read must be replaced by
    // the transfer itself.
    void Read(Object& object, const Bytes& data, int flags)
    {
        MemoryCacheReader source(data);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(flags, object.GetMemoryLabel());
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        cache.End();
    }

    // Copies the bytes, since an offset into a byte array promises no alignment for a float. The
    // offset is not checked; callers assert the size first.
    float FloatAt(const Bytes& data, size_t offset)
    {
        float value;
        memcpy(&value, data.data() + offset, sizeof(value));
        return value;
    }

    // A transform of no game object: reading gives it the written one's links.
    Transform* MakeLooseTransform()
    {
        Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        transform->Reset();
        return transform;
    }

    // The children and the parent belong to the scene, so both links are dropped before
    // destruction. A parent that lists this transform is not told; the caller has to remove that
    // entry beforehand.
    void DestroyLooseTransform(Transform* transform)
    {
        transform->GetChildrenInternal().clear();
        transform->SetParentInternal(nullptr);
        DestroySingleObject(transform);
    }

    int32_t IntAt(const Bytes& data, size_t offset)
    {
        int32_t value;
        memcpy(&value, data.data() + offset, sizeof(value));
        return value;
    }
}

TEST(TransformTransfer, StreamRoundTripsValuesAndResolvesLinks)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& t = scene.Add("T", &parent);
    Transform& a = scene.Add("A", &t);
    Transform& b = scene.Add("B", &t);
    t.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));

    const Bytes data = Write(t, 0);
    // Game object link (12), rotation, position, scale (40), child count and two links (28), parent (12).
    ASSERT_EQ(data.size(), 12u + 40u + 4u + 24u + 12u);
    // Rotation fills bytes 12 to 27 as x, y, z, w, so its y lies at 16; position starts at 28 and
    // scale at 40. The count at 52 is followed by child links at 56 and 68 and the parent at 80,
    // which ends at 92.
    EXPECT_EQ(FloatAt(data, 12 + 4), 0.6f) << "rotation first";
    EXPECT_EQ(FloatAt(data, 12 + 16), 1.0f) << "then position";
    EXPECT_EQ(IntAt(data, 52), 2) << "child count";
    EXPECT_EQ(IntAt(data, 56), a.GetInstanceID()) << "outside a file a pointer is its instance ID";

    Transform& copy = *MakeLooseTransform();
    Read(copy, data, 0);
    EXPECT_EQ(copy.GetGameObjectPtr(), &t.GetGameObject());
    EXPECT_EQ(copy.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetLocalScale(), Vector3f(2, 2, 2));
    // The 92 bytes leave no room for a type, so it has to be worked out from the scale (2, 2, 2).
    EXPECT_EQ(copy.GetTransformType(), kScaleUniform) << "reclassified on read";
    EXPECT_EQ(copy.GetParent(), &parent);
    ASSERT_EQ(copy.GetChildrenCount(), 2);
    EXPECT_EQ(&copy.GetChild(0), &a);
    EXPECT_EQ(&copy.GetChild(1), &b);
    DestroyLooseTransform(&copy);
}

TEST(TransformTransfer, SkippingGameObjectLinksKeepsOnlyTheLocalValues)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& t = scene.Add("T", &parent);
    t.SetLocalScale(Vector3f(1, -1, 1));

    const Bytes data = Write(t, kIgnoreGameObjectComponentLinks);
    // Rotation takes 16 bytes, position and scale 12 each. Read without the flag, the first 12 of
    // them would be taken for the game object link.
    EXPECT_EQ(data.size(), 40u);

    Transform& copy = *MakeLooseTransform();
    Read(copy, data, kIgnoreGameObjectComponentLinks);
    EXPECT_EQ(copy.GetLocalScale(), Vector3f(1, -1, 1));
    // The axes differ in scale and one of them, an odd number, is negative, so both bits are set.
    EXPECT_EQ(copy.GetTransformType(), kScaleNonUniform | kScaleOddNegative);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetChildrenCount(), 0);
    EXPECT_EQ(copy.GetGameObjectPtr(), nullptr);
    DestroyLooseTransform(&copy);
}

TEST(TransformTransfer, ChildListsOfEverySizeRoundTripIntoOneTransform)
{
    // One transform read over and over from lists that fit inside it and lists that do
    // not, in both directions: it holds each list read, and writes it back byte for byte.
    Scene scene;
    std::vector<Transform*> sources;
    for (int count = 0; count <= 6; ++count)
    {
        Transform& source = scene.Add(("S" + std::to_string(count)).c_str());
        for (int i = 0; i < count; ++i)
            scene.Add(("c" + std::to_string(count) + "_" + std::to_string(i)).c_str(), &source);
        sources.push_back(&source);
    }

    Transform& copy = *MakeLooseTransform();
    // Contains each count from 0 to 6 and both grows and shrinks: going from 6 to 1 must leave no
    // old child behind, and going from 0 to 5 must refill an emptied list.
    const int kOrder[] = { 0, 2, 3, 4, 6, 1, 3, 0, 5, 4, 2 };
    for (int count : kOrder)
    {
        const Transform& source = *sources[size_t(count)];
        const Bytes data = Write(*sources[size_t(count)], 0);
        Read(copy, data, 0);
        ASSERT_EQ(copy.GetChildrenCount(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(&copy.GetChild(i), &source.GetChild(i)) << count << " children, child " << i;
        const Bytes again = Write(copy, 0);
        // A list of n children takes 68 + 12n bytes, so 68 for none and 140 for six.
        ASSERT_EQ(again.size(), data.size()) << count << " children";
        EXPECT_EQ(memcmp(again.data(), data.data(), data.size()), 0) << count << " children";
    }
    DestroyLooseTransform(&copy);
}

// A transform read in place takes new links while its old parent still lists it: the old
// parent's next change must still reach it.
TEST(TransformTransfer, ReadingLinksIntoAChangedSubtreeLeavesItsOldParentWalkingIt)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& t = scene.Add("T", &parent);
    scene.Add("A", &t);
    const Bytes data = Write(t, 0);

    Transform& holder = scene.Add("Holder");
    Transform& copy = *MakeLooseTransform();
    copy.SetParentInternal(&holder);
    // Marks the copy as changed through the holder, before the read replaces its parent link.
    holder.SetLocalPosition(Vector3f(1, 0, 0));
    Read(copy, data, 0);
    ASSERT_EQ(copy.GetParent(), &parent);
    // Makes the cache valid again under the new parent, so the check below can tell whether the
    // holder's walk came by.
    copy.GetLocalToWorldMatrix();

    holder.SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_FALSE(copy.IsWorldCacheValid());
    // The holder still lists the copy, and DestroyLooseTransform clears only the copy's own links.
    // Without this the holder would keep a pointer to a destroyed transform.
    holder.ClearChild(&copy);
    DestroyLooseTransform(&copy);
}
