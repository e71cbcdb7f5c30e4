// The stored forms of packages, procedural materials and procedural textures, written by
// the engine's writer and read back by the stream reader and the type-tree reader.
#include <gtest/gtest.h>
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    typedef dynamic_array<uint8_t> StoredBytes;

    // Produces the bytes that ReadInto takes. They are returned by value, so a call nested in a
    // ReadInto call stays alive until the read is over.
    StoredBytes Write(Object& object)
    {
        StoredBytes bytes(kMemTempAlloc);
        WriteObjectToVector(object, &bytes, 0);
        return bytes;
    }

    // 0 the stream reader, 1 the type-tree reader.
    template<class T>
    T* ReadInto(const StoredBytes& data, int reader)
    {
        // A new object is filled, so nothing of the written one can leak into the result. The
        // caller owns it and has to destroy it.
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Defaults are set before reading, since a field that the data lacks is not written by the
        // reader.
        object->Reset();
        MemoryCacheReader source(data);
        if (reader == 0)
        {
            // This reader has no description of the layout. It takes the bytes in the order of the
            // type's own transfer function, so reading and writing must visit the same fields.
            StreamedBinaryRead<false> read;
            CachedReader& cache = read.Init(0, kMemTempAlloc);
            cache.InitRead(source, 0, data.size());
            object->VirtualRedirectTransfer(read);
            cache.End();
            return object;
        }
        // A second object serves just to generate the type tree, which is why it can be destroyed
        // before the read begins.
        Object* layout = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*layout, tree, 0);
        DestroySingleObject(layout);
        // This reader finds fields through the tree, starting at its root. The tree therefore has
        // to stay alive until the transfer is done.
        SafeBinaryRead read;
        CachedReader& cache = read.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        object->VirtualRedirectTransfer(read);
        cache.End();
        return object;
    }
}

namespace
{
    // The start of a procedural material's stored form, with or without the mipmap switch.
    struct StoredSize
    {
        int width = 64;
        int height = 32;
        bool withMipmaps = false;
        bool mipmaps = false;
        static const char* GetTypeString() { return "ProceduralMaterial"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(6);
            transfer.Transfer(width, "m_Width");
            transfer.Transfer(height, "m_Height");
            // Leaves the field out of the layout altogether, which is different from storing it as
            // false.
            if (withMipmaps)
                transfer.Transfer(mipmaps, "m_GenerateMipmaps");
            // Pads after the one-byte switch so that the stored form ends on an aligned position.
            transfer.Align();
        }
    };
}

TEST_F(SubstanceTest, DataWithoutTheMipmapSwitchGeneratesMipmaps)
{
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    material->Reset();
    StoredSize stored;
    // The first read stores the switch as false, so the material ends with mipmaps off. The second
    // read must then turn them on itself, since a value merely left over from before would still
    // be false.
    stored.withMipmaps = true;
    ReadOlderLayout(stored, *material);
    ASSERT_FALSE(material->GetGenerateMipmaps());
    EXPECT_EQ(material->GetWidth(), 64);
    stored.withMipmaps = false;
    ReadOlderLayout(stored, *material);
    EXPECT_TRUE(material->GetGenerateMipmaps()) << "read again from data stored before the switch";
    EXPECT_EQ(material->GetHeight(), 32);
    DestroySingleObject(material);
}

TEST_F(SubstanceTest, StoredAssetsReadBackWithEveryField)
{
    // Size 3 with two outputs, UIDs 100 and 101. The values set below differ from the helper's, so
    // a field that is not stored would come back wrong.
    ProceduralMaterialDescription description = MakeColourFillMaterial("Stored", 3, 2);
    description.loadingBehavior = kProceduralLoadingCache;
    description.flags = kProceduralFlagReadable | kProceduralFlagAnimated;
    uint8_t hash[16] = {9, 8, 7};
    description.hash = Hash128(hash, 16);
    // Items on a colour input have no use of their own here. They are set so that the nested lists
    // of an input are written and read too.
    description.inputs[2].enumValues = {{3, "three"}};
    description.inputs[2].componentLabels = {"R", "G"};
    description.inputs[2].minimum = -2.0f;
    description.outputs[1].format = kProceduralRawNoAlpha;
    description.outputs[1].type = 2;
    ProceduralAssets assets = Make(description);
    assets.material->SetAnimationUpdateRate(17);
    assets.textures[1]->SetAlphaSource(1);
    // The UID 100, hexadecimal 64, stands in both halves of the 64-bit value. A field cut to 32
    // bits on the way would lose the upper half.
    assets.textures[1]->SetAlphaSourceUID(0x6400000064ull);

    // Both readers must give the same result. The reader's number is added to most messages to
    // tell which one failed.
    for (int reader = 0; reader < 2; ++reader)
    {
        SubstanceArchive* package = ReadInto<SubstanceArchive>(Write(*assets.package), reader);
        EXPECT_EQ(std::vector<unsigned char>(package->GetBufferData(), package->GetBufferData() + package->GetBufferSize()),
                  description.package) << reader;
        ProceduralMaterial* material = ReadInto<ProceduralMaterial>(Write(*assets.material), reader);
        EXPECT_EQ(material->GetLoadingBehavior(), kProceduralLoadingCache) << reader;
        // Destroying the first pass's texture notified the material it names, a run-time bit.
        EXPECT_EQ(material->GetFlags() & ~unsigned(kProceduralFlagDestructionNotified), unsigned(kProceduralFlagReadable | kProceduralFlagAnimated))
            << reader;
        EXPECT_EQ(material->GetAnimationUpdateRate(), 17) << reader;
        EXPECT_EQ(material->GetPrototypeName(), "Stored") << reader;
        EXPECT_EQ(material->GetHash(), description.hash) << reader;
        EXPECT_EQ(material->GetWidth(), 3) << reader;
        EXPECT_EQ(material->GetTextures().size(), 2u) << reader;
        ASSERT_EQ(material->GetSubstanceInputs().size(), 3u) << reader;
        const SubstanceInput& colour = material->GetSubstanceInputs()[2];
        EXPECT_EQ(colour.name, "colour");
        EXPECT_EQ(colour.internalType, 3);
        EXPECT_EQ(colour.internalIdentifier, 3u);
        EXPECT_EQ(colour.enumValues.size(), 1u);
        EXPECT_EQ(colour.enumValues[0].text, "three");
        EXPECT_EQ(colour.componentLabels, (std::vector<std::string>{"R", "G"}));
        EXPECT_FLOAT_EQ(colour.minimum, -2.0f);
        EXPECT_EQ(colour.alteredTexturesUID, (std::set<unsigned>{100, 101}));
        ProceduralTexture* texture = ReadInto<ProceduralTexture>(Write(*assets.textures[1]), reader);
        // The second output's UID 101 is hexadecimal 65, again in both halves.
        EXPECT_EQ(texture->GetSubstanceTextureUID(), 0x6500000065ull) << reader;
        EXPECT_EQ(texture->GetFormat(), kProceduralRawNoAlpha) << reader;
        EXPECT_EQ(texture->GetType(), 2) << reader;
        EXPECT_EQ(texture->GetAlphaSource(), 1) << reader;
        EXPECT_EQ(texture->GetAlphaSourceUID(), 0x6400000064ull) << reader;
        EXPECT_FALSE(texture->GetAlphaSourceIsGrayscale()) << reader;
        // The reference leads to the material the texture was written with, not to the copy read
        // above, which has an instance ID of its own.
        EXPECT_EQ(texture->GetSubstanceMaterial().GetInstanceID(), assets.material->GetInstanceID()) << reader;
        DestroySingleObject(texture);
        DestroySingleObject(material);
        DestroySingleObject(package);
    }
}
