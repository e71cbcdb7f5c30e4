// Sprites through the project's serialized-file writer and the persistent manager's
// loader, with the mesh kept in the file's GPU resource image or in the object's data.
#include <gtest/gtest.h>
#include <ftw.h>
#include <unistd.h>
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Tests/TextureTestFixture.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    // nftw ends its walk at the first non-zero return, so handing back remove's result stops the
    // clean-up at the first entry that cannot be deleted.
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // Gives a test its own temporary folder and the two managers that loading from a file needs.
    // TearDown undoes SetUp in reverse: loaded objects go first, then the persistent manager, the
    // read manager, the folder, the file system if it was started here, and last the base fixture.
    class SpriteStoredFileTest : public TextureTest
    {
    protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            // Remembered so that TearDown leaves a file system that was already mounted running.
            m_StartedRoot = !FileSystemIsMounted();
            if (m_StartedRoot)
                FileSystem::Start();
            // mkdtemp writes the chosen name over the six X characters, so this has to be a
            // writable array and not a pointer to a literal.
            char pattern[] = "/tmp/orlim-sprite-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
        }
        void TearDown() override
        {
            for (Object* object : m_Loaded)
                UnloadObject(object);
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            // FTW_DEPTH visits a folder's contents before the folder itself, which remove needs
            // because it fails on a directory that still has entries. FTW_PHYS keeps the walk from
            // following symbolic links.
            nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
            if (m_StartedRoot)
                FileSystem::Shutdown();
            TextureTest::TearDown();
        }

        // Maps the path and the identifier inside the file to an instance ID and reads that
        // object. A non-null result is noted in m_Loaded for TearDown to unload, so a test must
        // not destroy it itself.
        Object* Load(const std::string& path, int64_t localIdentifier)
        {
            Object* loaded = m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, localIdentifier), kAwakeFromLoadQueueMode);
            if (loaded != nullptr)
                m_Loaded.push_back(loaded);
            return loaded;
        }

        std::string m_Folder;
        bool m_StartedRoot = false;
        PathNamePersistentManager* m_Persistent = nullptr;
        std::vector<Object*> m_Loaded;
    };
}

TEST_F(SpriteStoredFileTest, AMeshKeptInTheGPUImageIsLoadedIntoArraysOfTheSpritesOwn)
{
    ExpectLogged provoked1(LogType_Error, "Sprite 'Coin' has triangle indices beyond its 4 vertices; its mesh is dropped.");
    ExpectLogged provoked2(LogType_Error, "' is corrupted! Remove it and launch orlim again!");
    enum Damage { kNone, kIndexPastTheVertices, kImageCut };
    struct Case { const char* name; bool bigEndian; Damage damage; };
    const Case kCases[] = { { "imaged", false, kNone }, { "inline", true, kNone }, { "badindex", false, kIndexPastTheVertices },
                            { "cut", false, kImageCut } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->InitTexture(64, 32, kTexFormatRGBA32, 0, 1);
        Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        sprite->Reset();
        sprite->SetName("Coin");
        sprite->Initialize(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4));
        // The full-rectangle mesh has vertices 0 to 3, so 4 is the smallest index out of range. It
        // is set after Initialize, in place of the final 3, so that the bad value reaches the
        // file.
        if (c.damage == kIndexPastTheVertices)
            sprite->GetRenderData().indices[5] = 4;

        SerializedFileWriterOptions options;
        options.bigEndian = c.bigEndian;
        // The image is asked for in all the cases, the big-endian one included, so a mesh kept in
        // the object's data there follows from the byte order alone.
        options.gpuResourceImage = true;
        const std::string path = m_Folder + "/" + c.name;
        SerializedFileWriter writer(path, options);
        writer.AddObject(*texture, 1);
        writer.AddObject(*sprite, 2);
        ASSERT_TRUE(writer.WriteToFile(path));
        // The originals go before the load, so what is checked later can come from nothing but the
        // file.
        DestroySingleObject(sprite);
        DestroySingleObject(texture);
        // Four 20-byte vertices, then six indices from the next 16-byte boundary; a file for
        // the other byte order keeps them in the object's data.
        const std::string imagePath = path + ".resG";
        // The vertices take 4 * 20 = 80 bytes, which is already a multiple of 16, and the indices
        // add 6 * 2 = 12, giving 92.
        EXPECT_EQ(writer.GetResourceImage(kResourceImageGPU).size(), c.bigEndian ? 0u : 92u);
        EXPECT_EQ(access(imagePath.c_str(), F_OK) == 0, !c.bigEndian);
        if (c.damage == kImageCut)
        {
            // 40 bytes hold two of the four vertices and none of the indices.
            ASSERT_EQ(truncate(imagePath.c_str(), 40), 0);
        }

        TestLogCapture log;
        Sprite* loaded = dynamic_cast<Sprite*>(Load(path, 2));
        ASSERT_NE(loaded, nullptr);
        // The texture arrives through the sprite's reference and not through Load, so it has to be
        // added to the list by hand to be unloaded.
        if (Object* loadedTexture = loaded->GetRenderData().texture)
            m_Loaded.push_back(loadedTexture);
        // The fields behind the arrays read right whatever became of the arrays.
        EXPECT_EQ(loaded->GetBorder(), Vector4f(1, 2, 3, 4));
        EXPECT_EQ(loaded->GetRenderData().textureRect, Rectf(0, 0, 64, 32));
        EXPECT_EQ(loaded->GetName(), std::string("Coin"));
        const SpriteRenderData& rd = loaded->GetRenderData();
        if (c.damage != kNone)
        {
            // A mesh that indexes past its vertices, or that the image no longer holds, is not drawn.
            EXPECT_TRUE(rd.vertices.empty());
            EXPECT_TRUE(rd.indices.empty());
            EXPECT_FALSE(log.Messages().empty());
            continue;
        }
        // The streamed part is evaluated only when the check fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        ASSERT_EQ(rd.vertices.size(), 4u);
        EXPECT_TRUE(rd.vertices.owns_data());
        EXPECT_TRUE(rd.indices.owns_data());
        // 64 by 32 pixels at 100 pixels per unit make 0.64 by 0.32 units. With the pivot in the
        // middle, vertex 0 is the top left corner at (-0.32, 0.16) and vertex 3 the bottom right.
        EXPECT_EQ(rd.vertices[0].pos, Vector3f(-0.32f, 0.16f, 0.0f));
        EXPECT_EQ(rd.vertices[3].pos, Vector3f(0.32f, -0.16f, 0.0f));
        EXPECT_EQ(std::vector<uint16_t>(rd.indices.begin(), rd.indices.end()), (std::vector<uint16_t>{ 0, 1, 2, 2, 1, 3 }));
        // The coordinates come from the loaded texture, written into the sprite's own arrays.
        EXPECT_FALSE(rd.IsDirty());
        // The sprite covers the whole texture, so its bottom right corner lies at 64 / 64 = 1
        // across and 0 up.
        EXPECT_FLOAT_EQ(rd.vertices[3].uv.x, 1.0f);
        EXPECT_FLOAT_EQ(rd.vertices[3].uv.y, 0.0f);
    }
}

TEST_F(SpriteStoredFileTest, WithoutTheGPUImageOptionTheMeshStaysInTheObjectsData)
{
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    sprite->Reset();
    // A full-rectangle mesh needs no texture, so this sprite can be stored alone in its file.
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    const std::string path = m_Folder + "/plain";
    SerializedFileWriter writer(path);
    writer.AddObject(*sprite, 1);
    ASSERT_TRUE(writer.WriteToFile(path));
    DestroySingleObject(sprite);
    EXPECT_TRUE(writer.GetResourceImage(kResourceImageGPU).empty());
    EXPECT_NE(access((path + ".resG").c_str(), F_OK), 0);
    Sprite* loaded = dynamic_cast<Sprite*>(Load(path, 1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetRenderData().vertices.size(), 4u);
    EXPECT_EQ(loaded->GetRenderData().indices.size(), 6u);
}
