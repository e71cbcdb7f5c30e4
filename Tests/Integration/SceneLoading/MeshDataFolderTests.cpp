// Meshes written into a data folder by the mesh writer and read back by the player's
// loader, compared with what was written byte for byte.
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    typedef dynamic_array<uint8_t> Bytes;

    // Both the mesh that was written and the one that was loaded go through this same transfer, so
    // the test compares serialized bytes and not memory, where pointers and padding would differ.
    Bytes StoredForm(Mesh& mesh)
    {
        Bytes bytes(kMemTempAlloc);
        WriteObjectToVector(mesh, &bytes, kReadWriteFromSerializedFile);
        return bytes;
    }

    // Builds a grid of 5 by 4 vertices, 20 in all, whose 12 cells give 24 triangles split over two
    // submeshes. The vertex and submesh counts expected in the test below come from these bounds.
    MeshDescription Sheet(const char* name, int compression)
    {
        MeshDescription d;
        d.name = name;
        d.compression = compression;
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 5; ++x)
            {
                d.positions.push_back(Vector3f(float(x), float(x * z) * 0.25f, float(z)));
                d.normals.push_back(Normalize(Vector3f(0.1f * x, 1.0f, -0.2f * z)));
                d.colors.push_back(ColorRGBA32(uint8_t(x * 50), uint8_t(z * 60), 200, 255));
                d.uv0.push_back(Vector2f(x / 4.0f, z / 3.0f));
            }
        std::vector<uint32_t> first, second;
        for (uint32_t z = 0; z + 1 < 4; ++z)
            for (uint32_t x = 0; x + 1 < 5; ++x)
            {
                // Vertices were pushed row by row, so a + 5 is the same column in the next row.
                // For z = 1 and x = 2, a is 7 and the cell becomes triangles 7, 12, 8 and 8, 12,
                // 13.
                const uint32_t a = z * 5 + x;
                // Columns 0 and 1 go to the first submesh, 2 and 3 to the second: 2 columns by 3
                // rows by 6 gives 36 indices each.
                std::vector<uint32_t>& list = x < 2 ? first : second;
                list.insert(list.end(), {a, a + 5, a + 1, a + 1, a + 5, a + 6});
            }
        d.subMeshes = {first, second};
        return d;
    }

    TEST_F(SceneLoadingTest, MeshesComeBackFromTheDataFolderAsTheyWereWritten)
    {
        // Declared outside the writer's block, so the expected bytes outlive the writer.
        Bytes written[2];
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.CreateGameObject(0, "Boot");
            MeshWriter meshes(writer, 0);
            Mesh& plain = meshes.AddMesh(Sheet("PlainSheet", 0));
            Mesh& compressed = meshes.AddMesh(Sheet("CompressedSheet", 2));
            ASSERT_TRUE(writer.Write());
            written[0] = StoredForm(plain);
            written[1] = StoredForm(compressed);
        }
        StartPlayer();
        const char* kNames[2] = {"PlainSheet", "CompressedSheet"};
        for (int i = 0; i < 2; ++i)
        {
            Object* asset = FindAsset(kNames[i]);
            ASSERT_NE(asset, nullptr) << kNames[i];
            // FindAsset matches by name alone, so the class is checked before the cast relies on
            // it.
            ASSERT_EQ(asset->GetClassID(), Mesh::GetClassIDStatic());
            Mesh& loaded = *static_cast<Mesh*>(asset);
            EXPECT_EQ(loaded.GetVertexCount(), 20u);
            EXPECT_EQ(loaded.GetSubMeshCount(), 2u);
            const Bytes again = StoredForm(loaded);
            // Asserted before the comparison, because memcmp reads again.size() bytes from both
            // buffers.
            ASSERT_EQ(again.size(), written[i].size()) << kNames[i];
            EXPECT_EQ(memcmp(again.data(), written[i].data(), again.size()), 0) << kNames[i];
        }
    }
}
