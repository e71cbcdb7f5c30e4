#include <gtest/gtest.h>

#include <algorithm>
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"

namespace
{
    class BuiltinResourceManagerTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            AddPathRemapsForBuiltinResources(PathOf("Contents"));
        }
        void TearDown() override
        {
            GetBuiltinResourceManager().DestroyAllResources();
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        // A written object lives on only in the file.
        PreloadData* MakeAsset(const char* name)
        {
            PreloadData* asset = static_cast<PreloadData*>(Object::Produce(PreloadData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            asset->SetName(name);
            m_Written.push_back(asset);
            return asset;
        }
        void DestroyWritten()
        {
            for (Object* object : m_Written)
                DestroySingleObject(object);
            m_Written.clear();
        }

        PathNamePersistentManager* m_Persistent = nullptr;
        std::vector<Object*> m_Written;
    };

    TEST_F(BuiltinResourceManagerTest, TableRegistersEveryRowSortedWithoutLoading)
    {
        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        manager.InitializeResources();
        const std::vector<BuiltinResourceManager::Resource>& rows = manager.GetResources();
        ASSERT_EQ(rows.size(), 66u);
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
        for (const BuiltinResourceManager::Resource& row : rows)
        {
            EXPECT_NE(row.classID, -1) << row.name;
            EXPECT_EQ(row.instanceID, GetPersistentManager().GetInstanceIDFromPathAndFileID(BuiltinResourceManager::kResourcePath, row.fileID)) << row.name;
            EXPECT_EQ(Object::IDToPointer(row.instanceID), nullptr) << row.name;
        }

        // One name, three classes; a class it has no row for finds nothing.
        const int font = manager.GetResourceInstanceID(Object::StringToClassID("Font"), "Arial.ttf");
        const int material = manager.GetResourceInstanceID(Object::StringToClassID("Material"), "Arial.ttf");
        const int texture = manager.GetResourceInstanceID(Object::StringToClassID("Texture2D"), "Arial.ttf");
        EXPECT_NE(font, 0);
        EXPECT_NE(material, 0);
        EXPECT_NE(texture, 0);
        EXPECT_NE(font, material);
        EXPECT_EQ(manager.GetResourceInstanceID(Object::StringToClassID("Mesh"), "Arial.ttf"), 0);
        // The registered class, not a base of it.
        EXPECT_EQ(manager.GetResourceInstanceID(Object::StringToClassID("Texture"), "Soft.psd"), 0);
    }

    TEST_F(BuiltinResourceManagerTest, LookupsBeforeRegistrationAnswerOnlyTheEarlyNames)
    {
        BuiltinResourceManager manager;
        TestLogCapture log;
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Mesh"), "Cube.fbx"), nullptr);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Texture2D"), "Soft.psd"), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ "The resource Soft.psd could not be loaded from the resource file!" });
    }

    TEST_F(BuiltinResourceManagerTest, ResourcesLoadFromTheWrittenFileOnFirstUse)
    {
        BuiltinResourcesWriter writer(PathOf("Contents"));
        writer.AddObject(*MakeAsset("Test asset"), 20000);
        // An object of another class where the table expects a texture.
        writer.AddObject(*MakeAsset("Not a texture"), 10001);
        EXPECT_FALSE(writer.AddResource(*MakeAsset("Unlisted"), "Cube.fbx"));
        ASSERT_TRUE(writer.Write());
        DestroyWritten();

        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        manager.InitializeResources();
        manager.RegisterResource(20000, "Test asset", "PreloadData");

        PreloadData* asset = manager.GetResource<PreloadData>("Test asset");
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(asset->GetName(), "Test asset");
        EXPECT_TRUE(asset->IsPersistent());
        // The second request takes the loaded object.
        EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), asset);

        TestLogCapture log;
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Texture2D"), "Soft.psd"), nullptr);
        EXPECT_EQ(manager.GetResource(Object::StringToClassID("Mesh"), "Cube.fbx"), nullptr);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{ "The resource Soft.psd could not be loaded from the resource file!",
                                                             "The resource Cube.fbx could not be loaded from the resource file!" }));

        const int instanceID = asset->GetInstanceID();
        manager.DestroyAllResources();
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
        EXPECT_TRUE(manager.GetResources().empty());
        TestLogCapture after;
        EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), nullptr);
        EXPECT_EQ(after.Entries().size(), 1u);
    }

    TEST_F(BuiltinResourceManagerTest, MissingResourceFileFailsEveryLookupWithTheError)
    {
        BuiltinResourceManager& manager = GetBuiltinResourceManager();
        manager.InitializeResources();
        manager.RegisterResource(20000, "Test asset", "PreloadData");
        TestLogCapture log;
        EXPECT_EQ(manager.GetResource<PreloadData>("Test asset"), nullptr);
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries().back().message, "The resource Test asset could not be loaded from the resource file!");
    }
}
