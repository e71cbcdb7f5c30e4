/*
 * Writes the two fields that older data stored for a camera and reads the bytes back into a real
 * camera. The reader gets the type tree of the old layout, so it can match the stored fields to
 * the present ones. The check is on what the camera then reports: its culling mask and its
 * orthographic switch.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    // A camera as older data stored it: the culling mask in its first bit-field
    // version and the old name of the orthographic switch.
    struct OldCullingMask
    {
        uint32_t m_Bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(m_Bits, "m_Bits");
        }
    };

    struct OldCamera
    {
        bool orthographic;
        OldCullingMask mask;
        static const char* GetTypeString() { return "Camera"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(orthographic, "is ortho graphic");
            transfer.Align();
            transfer.Transfer(mask, "m_CullingMask");
        }
    };
}

TEST(CameraStoredForm, AnOldMaskWithBitFiveSetGainsTheUpperLayersAndTheOldOrthographicNameIsRead)
{
    struct Case { uint32_t stored; uint32_t read; };
    // 0x20 is bit five. 0x21 has it, so 0xFFFF0000 is added and 0xFFFF0021 comes out; 0x1 and
    // 0xFFFFFFDF lack it and come back as stored.
    const Case cases[] = { { 0x21u, 0xFFFF0021u }, { 0x1u, 0x1u }, { 0x20u, 0xFFFF0020u }, { 0xFFFFFFDFu, 0xFFFFFFDFu } };
    for (const Case& c : cases)
    {
        OldCamera old{ true, { c.stored } };
        TypeTree tree(kMemTypeTree);
        GenerateTree(old, tree);
        const Bytes data = WriteStream<false>(old);

        Camera* camera = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The old data carries only two fields, so the others rest on this reset.
        camera->Reset();
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        camera->VirtualRedirectTransfer(reader);
        cache.End();
        EXPECT_EQ(c.read, camera->GetCullingMask()) << std::hex << c.stored;
        EXPECT_TRUE(camera->GetOrthographic());
        DestroySingleObject(camera);
    }
}
