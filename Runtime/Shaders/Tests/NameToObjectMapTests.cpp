/*
 * Exercises a two-way map between object references and names, plus the lookup that turns old
 * shader names into current ones. A global environment brings the object model up before the first
 * test if nothing else has, and the fixture then creates real objects and destroys what is left of
 * them after each test. The map tests add those objects under chosen names and check which one a
 * lookup returns when names collide, objects die, names change or the name half is rebuilt from
 * the stored half. The old-name test needs neither objects nor fixture.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/NameToObjectMap.h"

namespace
{
    // GoogleTest takes ownership of a registered environment and runs its SetUp before the first
    // test and its TearDown after the last, so the object model is started once, not per test.
    class ClassRegistryEnvironment : public ::testing::Environment
    {
    public:
        // The program's other environment may have brought the object model up already.
        void SetUp() override
        {
            // A missing type record for GameObject is the sign that no classes are registered yet.
            // The answer is kept because TearDown must undo only a start made here.
            m_Started = Object::ClassIDToRTTI(Orlim::GameObject::GetClassIDStatic()) == nullptr;
            if (!m_Started)
                return;
            RegisterAllClasses();
            Object::InitializeAllClasses();
        }
        void TearDown() override
        {
            // Cleaning up a model that another environment started would pull the classes away
            // from under its owner.
            if (m_Started)
                Object::CleanupAllClasses();
        }

    private:
        bool m_Started = false;
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ClassRegistryEnvironment);

    class NameToObjectMapTest : public ::testing::Test
    {
    protected:
        // The fixture keeps ownership: the returned pointer stays valid until Destroy or the end
        // of the test, and callers must not delete it themselves.
        Object* Make(int hideFlags = 0)
        {
            Object* object = Object::Produce(EditorExtension::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
            object->SetHideFlags(hideFlags);
            m_Made.push_back(object);
            return object;
        }
        void Destroy(Object* object)
        {
            // The slot is bound by reference so that it can be set to null in place. Without that,
            // TearDown would destroy the same object a second time.
            for (Object*& made : m_Made)
                if (made == object)
                    made = nullptr;
            DestroySingleObject(object);
        }
        void TearDown() override
        {
            for (Object* object : m_Made)
                if (object != nullptr)
                    DestroySingleObject(object);
        }
        // Holds what Make created, in order; a null slot marks an object a test has already
        // destroyed.
        std::vector<Object*> m_Made;
    };
}

TEST_F(NameToObjectMapTest, AnObjectNotFullyHiddenWinsOverEarlierOnesUnderTheSameName)
{
    // The last field is an index into the two objects added: 0 expects the first to be found, 1
    // the second.
    struct Case { int firstFlags; int secondFlags; int expected; };
    const Case kCases[] = {
        {61, 0, 1},   // the hidden first one gives way
        {61, 61, 0},  // both hidden: the first stays
        {0, 0, 1},    // neither hidden: the last resolvable one
        {0, 61, 0},   // a hidden later one never replaces
        {0, 60, 1},   // only all the bits of 61 count as hidden
        {61, 63, 0},  // more bits than 61 are hidden as well
    };
    // Hidden means that flags & 61 equals 61. For 60 that gives 60, so the object counts as
    // visible and the later one wins; for 63 it gives 61, so the object is hidden and the first
    // one stays.
    for (const Case& c : kCases)
    {
        NameToObjectMap map;
        Object* objects[2] = {Make(c.firstFlags), Make(c.secondFlags)};
        map.Add(objects[0], "Custom/Glow");
        map.Add(objects[1], "Custom/Glow");
        // This name merely extends the one looked up, and the shorter "Custom/Glo" below is a
        // prefix of it, so a lookup that matched prefixes would fail here.
        map.Add(Make(), "Custom/Glow2");
        EXPECT_EQ(map.Find("Custom/Glow"), objects[c.expected]) << c.firstFlags << " " << c.secondFlags;
        EXPECT_EQ(map.Find("custom/glow"), nullptr) << "names are case-sensitive";
        EXPECT_EQ(map.Find("Custom/Glo"), nullptr);
    }
}

TEST_F(NameToObjectMapTest, ReferencesThatNoLongerResolveAreSkipped)
{
    NameToObjectMap map;
    Object* first = Make();
    Object* gone = Make();
    map.Add(first, "Unlit/Color");
    map.Add(gone, "Unlit/Color");
    // Destroyed after being added, so the map still holds a reference to it. As the later visible
    // entry it would have won, which makes getting the first object back proof that dead
    // references are passed over.
    Destroy(gone);
    EXPECT_EQ(map.Find("Unlit/Color"), first);

    // With only a dead reference under the name, the lookup ends in null instead of a stale
    // pointer.
    NameToObjectMap onlyGone;
    Object* lost = Make();
    onlyGone.Add(lost, "Unlit/Texture");
    Destroy(lost);
    EXPECT_EQ(onlyGone.Find("Unlit/Texture"), nullptr);
}

TEST_F(NameToObjectMapTest, AddingAReferenceAgainMovesItToTheNewName)
{
    NameToObjectMap map;
    Object* object = Make();
    Object* other = Make();
    map.Add(object, "Old/Name");
    map.Add(other, "Old/Name");
    // A reference holds one name at a time, so this has to take the object out of the "Old/Name"
    // group. A leftover entry would make the name half 3 instead of 2.
    map.Add(object, "New/Name");
    EXPECT_EQ(map.GetObjectToName().size(), 2u);
    EXPECT_EQ(map.GetNameToObject().size(), 2u);
    EXPECT_EQ(map.Find("New/Name"), object);
    EXPECT_EQ(map.Find("Old/Name"), other);
    // Moves the last holder of "Old/Name" away, which leaves that name without a match, while two
    // different objects may share "New/Name".
    map.Add(other, "New/Name");
    EXPECT_EQ(map.Find("Old/Name"), nullptr);
    EXPECT_EQ(map.GetNameToObject().count("New/Name"), 2u);
}

TEST_F(NameToObjectMapTest, RebuildingOrdersEqualNamesByInstanceID)
{
    Object* low = Make();
    Object* high = Make();
    // Sorted by comparison, so the test does not depend on whether IDs are handed out upwards or
    // downwards.
    Object* lower = low->GetInstanceID() < high->GetInstanceID() ? low : high;
    Object* higher = lower == low ? high : low;

    // Registered newest first, so insertion order and instance-ID order differ.
    NameToObjectMap map;
    map.Add(higher, "Shared");
    map.Add(lower, "Shared");
    // Neither object is hidden, so the one added last is found, here the lower ID. After the
    // rebuild the higher ID comes last and wins instead.
    EXPECT_EQ(map.Find("Shared"), lower);

    // The stored half is what a reader fills; the names come back by ascending ID.
    map.Rebuild();
    EXPECT_EQ(map.Find("Shared"), higher);
    EXPECT_EQ(map.GetNameToObject().size(), 2u);

    // The lower object already has "Shared" in the stored half, so this second name for it must
    // not reach the name half when that is built again.
    map.GetObjectToNameForReading().insert(std::make_pair(PPtr<Object>(lower), std::string("Ignored")));
    map.Rebuild();
    EXPECT_EQ(map.GetNameToObject().count("Ignored"), 0u) << "the first entry read for a reference wins";

    map.Clear();
    EXPECT_EQ(map.Find("Shared"), nullptr);
    EXPECT_TRUE(map.GetObjectToName().empty());
}

TEST(BackwardsCompatShaderNames, OldNamesGiveTheirCurrentNames)
{
    // A null newName marks input that has no replacement, including names that are already
    // current. Matching is exact: "Diffuse" and " Diffuse" both convert, but "Glossy" without its
    // leading space does not, nor does "Diffuse " with a trailing one.
    struct Case { const char* oldName; const char* newName; };
    const Case kCases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"diffuse", nullptr},
        {"Diffuse ", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
        {"Glossy", nullptr},
        {"", nullptr},
    };
    for (const Case& c : kCases)
    {
        const char* found = FindBackwardsCompatShaderName(c.oldName);
        if (c.newName == nullptr)
            EXPECT_EQ(found, nullptr) << "'" << c.oldName << "'";
        else
            EXPECT_STREQ(found, c.newName) << "'" << c.oldName << "'";
    }
    EXPECT_EQ(FindBackwardsCompatShaderName(nullptr), nullptr);
}
