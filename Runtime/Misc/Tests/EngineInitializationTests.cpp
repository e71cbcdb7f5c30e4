/*
 * Fills the object table with two plain game objects, one created with hide flags and two managers
 * placed in context slots, then runs CleanupAllObjects and looks at what is left. A destroyed
 * callback appends each game object's name to s_Destroyed, so the order of destruction can be read
 * afterwards. The table must be empty at the start, because the closing count of zero covers
 * whatever it holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GOCreation.h"

namespace
{
    std::vector<std::string> s_Destroyed;
    void RecordDestroyed(Orlim::GameObject* gameObject) { s_Destroyed.push_back(gameObject->GetName()); }
}

TEST(CleanupAllObjects, ObjectsKeptThroughSceneSwitchesGoAfterTheRestAndNoSlotDangles)
{
    ASSERT_EQ(Object::FindAllDerivedObjects(0, nullptr), 0) << "another test left objects behind";
    s_Destroyed.clear();
    Orlim::GameObject::RegisterDestroyedCallback(&RecordDestroyed);
    CreateGameObject("First", "Transform", nullptr);
    CreateGameObjectWithHideFlags("Kept", true, 4, "Transform", nullptr);
    CreateGameObject("Last", "Transform", nullptr);
    Object* time = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    SetManagerPtrInContext(kTimeManagerSlot, time);
    SetManagerPtrInContext(0, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));

    CleanupAllObjects();
    // Taken off before the ASSERT below, which leaves the test on failure and would otherwise keep
    // the callback recording.
    Orlim::GameObject::RegisterDestroyedCallback(nullptr);

    // The two plain game objects go in the order the object table lists them; the kept one after both.
    ASSERT_EQ(s_Destroyed.size(), 3u);
    EXPECT_EQ(s_Destroyed[2], "Kept");
    // The sort leaves out the final element, so First and Last may come either way round.
    std::sort(s_Destroyed.begin(), s_Destroyed.end() - 1);
    EXPECT_EQ(s_Destroyed, (std::vector<std::string>{ "First", "Last", "Kept" }));
    EXPECT_EQ(Object::FindAllDerivedObjects(0, nullptr), 0);
    EXPECT_FALSE(IsManagerContextAvailable(kTimeManagerSlot));
    // Slot 0 goes with the remaining objects, and its slot is left empty, not dangling.
    EXPECT_FALSE(IsManagerContextAvailable(0));
}
