/*
 * Checks how the global managers get from a stored file or from loaded objects into the slots of
 * the manager context, and how they are cleaned up again. The tests write managers with
 * SerializedFileWriter, destroy the originals and load them back through a persistent manager, or
 * produce managers directly and let the context sort them out. The slots, the object registry and
 * the persistent manager are shared by the whole program, so the fixture empties them after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ManagerContextLoading.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    // Surrounds each test with a running async reader and a persistent manager, and removes the
    // objects that appeared while the test ran.
    class ManagerContextLoadingTest : public FileSystemTest
    {
    protected:
        void SetUp() override
        {
            FileSystemTest::SetUp();
            // A snapshot of the IDs alive before the test. It is sorted because TearDown looks IDs
            // up in it with binary_search, which gives wrong answers on an unsorted range.
            Object::FindAllDerivedObjects(0, &m_ObjectsBefore);
            std::sort(m_ObjectsBefore.begin(), m_ObjectsBefore.end());
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            ManagerContextInitializeClasses();
        }
        void TearDown() override
        {
            // The slots are emptied before the objects go, so that the context never points at an
            // unloaded manager.
            for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
                SetManagerPtrInContext(slot, nullptr);
            // Loaded managers and those made from code alike: the next test starts without them.
            std::vector<int> left;
            Object::FindAllDerivedObjects(0, &left);
            for (int instanceID : left)
                if (!std::binary_search(m_ObjectsBefore.begin(), m_ObjectsBefore.end(), instanceID))
                    UnloadObject(Object::IDToPointer(instanceID));
            // Goes after the objects, some of which were loaded through it, and before the async
            // reader, in the reverse order of SetUp.
            ORLIM_DELETE(m_Persistent, kMemManager);
            CleanupAsyncReadManager();
            FileSystemTest::TearDown();
        }

        PathNamePersistentManager* m_Persistent = nullptr;
        std::vector<int> m_ObjectsBefore;
    };

    // Stores player and build settings but no input manager. Loading works through the managers in
    // a fixed order and reports the first one it cannot get, so the build settings stay unloaded
    // although the file has them.
    TEST_F(ManagerContextLoadingTest, SettingsLoadingStopsAtTheFirstMissingManager)
    {
        PlayerSettings* player = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
        BuildSettings* build = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
        player->companyName = "Stored";
        const std::string path = PathOf("mainData");
        SerializedFileWriter writer(path);
        writer.AddObject(*player);
        writer.AddObject(*build);
        ASSERT_TRUE(writer.WriteToFile(path));
        // The originals go before the loading, so the "Stored" company name found later can only
        // come from the file.
        DestroySingleObject(player);
        DestroySingleObject(build);

        GlobalManagerList managers;
        ExtractGlobalManagers(path, managers);
        // The list keeps the order in which the objects were added to the writer.
        ASSERT_EQ(managers.size(), 2u);
        EXPECT_EQ(managers[0].first, PlayerSettings::kClassID);
        EXPECT_EQ(managers[1].first, BuildSettings::kClassID);

        // No input manager is stored: the player settings stay loaded, the rest is not tried.
        EXPECT_EQ(PlayerLoadSettingsAndInput(path), "Could..... not preload global game manager #1   i=1");
        ASSERT_NE(GetPlayerSettingsPtr(), nullptr);
        EXPECT_EQ(GetPlayerSettings().companyName, "Stored");
        EXPECT_EQ(GetBuildSettingsPtr(), nullptr);
    }

    // Two time managers compete for one slot. ResetManagerContextFromLoaded leaves that slot empty
    // and reports it, LoadManagers settles on one of the two with an error, and
    // RemoveDuplicateGameManagers then deletes the other.
    TEST_F(ManagerContextLoadingTest, MissingAndSurplusManagersAreNamedAndDuplicatesRemoved)
    {
        ExpectLogged provoked1(LogType_Error, "Multiple managers are loaded of type: TimeManager");
        ExpectLogged provoked2(LogType_Error, "Removing duplicate game manager (TimeManager)!");
        ManagerContextInitializeClasses();
        Object* first = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
        Object* second = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);

        // Every global slot without a manager is missing; the time manager has two.
        const std::string error = ResetManagerContextFromLoaded();
        EXPECT_NE(error.find(" Missing PlayerSettings"), std::string::npos) << error;
        EXPECT_NE(error.find(" Too many instances of TimeManager"), std::string::npos) << error;
        // Having too many is reported differently from having none, so TimeManager must not be
        // listed as missing as well.
        EXPECT_EQ(error.find(" Missing TimeManager"), std::string::npos) << error;
        EXPECT_FALSE(IsManagerContextAvailable(kTimeManagerSlot)) << "an ambiguous slot stays empty";

        {
            TestLogCapture log;
            AwakeFromLoadQueue queue(kMemTempAlloc);
            LoadManagers(queue);
            const std::vector<std::string> messages = log.Messages();
            // Counted rather than compared as a whole list, because other managers may log
            // messages of their own here.
            EXPECT_EQ(std::count(messages.begin(), messages.end(), "Multiple managers are loaded of type: TimeManager"), 1);
        }
        Object* kept = GetManagerFromContext(kTimeManagerSlot);
        // Which of the two wins is left open; the rest of the test follows the choice.
        ASSERT_TRUE(kept == first || kept == second);
        Object* surplus = kept == first ? second : first;
        // Taken before the removal, because the surplus pointer is invalid afterwards.
        const int surplusID = surplus->GetInstanceID();
        {
            TestLogCapture log;
            RemoveDuplicateGameManagers();
            const std::vector<std::string> messages = log.Messages();
            EXPECT_EQ(std::count(messages.begin(), messages.end(), "Removing duplicate game manager (TimeManager)!"), 1);
        }
        EXPECT_EQ(Object::IDToPointer(surplusID), nullptr);
        EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), kept);
    }

    TEST_F(ManagerContextLoadingTest, CleanupForgetsWhichFileTheManagersCameFrom)
    {
        Object* stored = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
        stored->Reset();
        const std::string path = PathOf("globalgamemanagers");
        SerializedFileWriter writer(path);
        writer.AddObject(*stored);
        ASSERT_TRUE(writer.WriteToFile(path));
        DestroySingleObject(stored);

        // File ID 1 is the only object written, the time manager.
        const int instanceID = m_Persistent->GetInstanceIDFromPathAndFileID(path, 1);
        Object* manager = m_Persistent->ReadObject(instanceID, kDefaultAwakeFromLoad);
        ASSERT_NE(manager, nullptr);
        // The manager must be tied to its file, or the changed instance ID checked at the end
        // would prove nothing.
        ASSERT_TRUE(manager->IsPersistent());
        SetManagerPtrInContext(kTimeManagerSlot, manager);

        CleanupAllObjects();
        EXPECT_FALSE(IsManagerContextAvailable(kTimeManagerSlot));
        // The file's object is still there, but the old instance ID no longer stands for it.
        EXPECT_NE(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1), instanceID);
    }
}
