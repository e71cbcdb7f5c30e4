#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // What the global settings data holds for the tag manager.
    struct StoredTagData
    {
        // Picks where the layers come from: version 2 data has them in the layers list, version 1
        // data in legacyLayerFields, one string per field name.
        int version = 2;
        std::vector<std::string> tags;
        std::vector<std::string> layers;
        std::map<std::string, std::string> legacyLayerFields;
        std::vector<SortingLayerEntry> sortingLayers;
    };

    // Reads stored data by field name; a field the data lacks leaves the value as it is.
    class StoredDataReader
    {
    public:
        explicit StoredDataReader(const StoredTagData& data) : m_Data(data) {}
        // TagManager::Transfer takes both this class and StoredDataWriter, which share no base
        // class, so the member names and signatures here have to fit the calls it makes.
        bool IsReading() const { return true; }
        void SetVersion(int) {}
        // An exact match, not "this old or older": data of version 1 answers true to 1 and to
        // nothing else.
        bool IsOldVersion(int version) const { return m_Data.version == version; }

        void Transfer(std::vector<std::string>& value, const char* name, TransferMetaFlags = kNoTransferFlags)
        {
            // The layers list is handed out for version 2 only, so a version 1 test can't pass by
            // getting its layers from here.
            if (std::string(name) == "tags")
                value = m_Data.tags;
            else if (std::string(name) == "layers" && m_Data.version == 2)
                value = m_Data.layers;
        }
        void Transfer(std::string& value, const char* name, TransferMetaFlags = kNoTransferFlags)
        {
            // A missing field and an empty one differ: a missing name leaves value alone, while a
            // field stored as "" overwrites it with the empty string.
            std::map<std::string, std::string>::const_iterator found = m_Data.legacyLayerFields.find(name);
            if (found != m_Data.legacyLayerFields.end())
                value = found->second;
        }
        void Transfer(std::vector<SortingLayerEntry>& value, const char*, TransferMetaFlags = kNoTransferFlags)
        {
            // Needs no name check, as the overload is chosen by type. An empty stored list
            // replaces the manager's value too.
            value = m_Data.sortingLayers;
        }

    private:
        // Only a reference, so the data must outlive the reader. Read meets this by using the
        // reader up within one call.
        const StoredTagData& m_Data;
    };

    // Records the fields written, in order.
    class StoredDataWriter
    {
    public:
        struct Field { std::string name; int flags; };
        std::vector<Field> fields;
        int version = 0;
        StoredTagData data;

        bool IsReading() const { return false; }
        void SetVersion(int v) { version = v; }
        // Written data counts as current, so a version check in Transfer gets no reason to take an
        // old-format branch.
        bool IsOldVersion(int) const { return false; }

        void Transfer(std::vector<std::string>& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
        {
            // Name and flags go into one list shared by the three overloads, which is what lets a
            // test check order across fields of different types.
            fields.push_back({name, flags});
            (std::string(name) == "tags" ? data.tags : data.layers) = value;
        }
        void Transfer(std::vector<SortingLayerEntry>& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
        {
            fields.push_back({name, flags});
            data.sortingLayers = value;
        }
        // Keeps the name but drops the value. If the separate layer fields were ever written, they
        // would show up as extra entries in fields.
        void Transfer(std::string&, const char* name, TransferMetaFlags flags = kNoTransferFlags) { fields.push_back({name, flags}); }
    };

    class TagManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Object* object = Object::Produce(TagManager::kClassID, 0, kMemManager, kObjectCreateRegisterLocked);
            // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
            // with a null manager.
            ASSERT_NE(object, nullptr);
            m_Manager = static_cast<TagManager*>(object);
            m_Manager->RegisterDefaultTagsAndLayerMasks();
        }
        void TearDown() override { DestroySingleObject(m_Manager); }

        // Can be called repeatedly on one manager. A later read replaces the user layers and
        // sorting layers of the earlier one, while the built-in names stay.
        void Read(const StoredTagData& data)
        {
            StoredDataReader reader(data);
            m_Manager->Transfer(reader);
        }

        TagManager* m_Manager = nullptr;
    };

    std::vector<std::string> UserLayers(std::initializer_list<std::pair<int, const char*>> names)
    {
        // Starts with one empty name per layer, so the list has full length whatever the caller
        // names. Indices must be below kLayerCount because the assignment is unchecked. {{8,
        // "Terrain"}} gives "Terrain" at index 8 and "" elsewhere.
        std::vector<std::string> layers(TagManager::kLayerCount);
        for (const std::pair<int, const char*>& name : names)
            layers[name.first] = name.second;
        return layers;
    }
}

TEST_F(TagManagerTest, IsRegisteredUnderItsClassID)
{
    EXPECT_EQ(m_Manager->GetClassID(), 78);
    EXPECT_EQ(Object::GetSuperClassID(78), 6);
    EXPECT_STREQ(Object::ClassIDToString(78), "TagManager");
    EXPECT_TRUE(m_Manager->ShouldIgnoreInGarbageDependencyTracking());
    EXPECT_STREQ(m_Manager->GetName(), "TagManager");

    SetManagerPtrInContext(kTagManagerSlot, m_Manager);
    EXPECT_EQ(&GetTagManager(), m_Manager);
    // TearDown destroys the manager, so the slot must be emptied first or the context would keep a
    // dangling pointer for later tests.
    SetManagerPtrInContext(kTagManagerSlot, nullptr);
}

TEST_F(TagManagerTest, BuiltinTagsAndLayers)
{
    struct TagCase { const char* name; uint32_t tag; };
    // Tag 4 has no name, so the numbers step from 3 to 5. Lookup is case-sensitive, and both an
    // unknown and an empty name give kUndefinedTag.
    const TagCase kTags[] = {
        {"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5},
        {"Player", 6}, {"GameController", 7}, {"maincamera", TagManager::kUndefinedTag}, {"", TagManager::kUndefinedTag},
    };
    for (const TagCase& c : kTags)
        EXPECT_EQ(m_Manager->StringToTag(c.name), c.tag) << c.name;
    EXPECT_EQ(m_Manager->TagToString(4), "");
    // Numbers 0 to 3 and 5 to 7 make seven; the gap at 4 isn't counted.
    EXPECT_EQ(m_Manager->GetTags().size(), 7u);

    const char* const kLayers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t layer = 0; layer < 8; ++layer)
        EXPECT_EQ(m_Manager->LayerToString(layer), kLayers[layer]) << layer;
    EXPECT_EQ(m_Manager->StringToLayer("Ignore Raycast"), 2);
    // Layers 3, 6 and 7 have no name, yet the empty name doesn't find them: unnamed built-in
    // layers are not offered for it. Only an unnamed user layer can be, once data has been read.
    EXPECT_EQ(m_Manager->StringToLayer(""), -1);

    EXPECT_EQ(m_Manager->GetSortingLayerCount(), 1);
    EXPECT_EQ(m_Manager->GetSortingLayerName(0), "Default");
}

TEST_F(TagManagerTest, LayerOutOfBoundsLogsAndGivesNoName)
{
    LogCapture log;
    ExpectLogged provoked1(LogType_Error, "Layer index out of bounds", 2);
    EXPECT_EQ(m_Manager->LayerToString(32), "");
    // This index is -1 when seen as a signed number, so it would slip past a check that compared
    // only a signed upper limit.
    EXPECT_EQ(m_Manager->LayerToString(0xFFFFFFFFu), "");
    ASSERT_EQ(log.Count("Layer index out of bounds"), 2);
    EXPECT_EQ(log.Entries()[0].mode, kLogError);
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLog)
{
    LogCapture log;
    // Number-to-name and name-to-number are kept apart, and each keeps its own first entry.
    // Registering 8 as "Player" leaves "Player" at 6 but still names 8; registering 5 as "Boss"
    // leaves 5 named "MainCamera" but still lets "Boss" find 5.
    m_Manager->RegisterTag(8, "Player");
    m_Manager->RegisterTag(5, "Boss");
    m_Manager->RegisterLayer(9, "Water");
    m_Manager->RegisterLayer(4, "Lava");

    EXPECT_EQ(m_Manager->StringToTag("Player"), 6u);
    EXPECT_EQ(m_Manager->TagToString(8), "Player");
    EXPECT_EQ(m_Manager->TagToString(5), "MainCamera");
    EXPECT_EQ(m_Manager->StringToTag("Boss"), 5u);
    EXPECT_EQ(m_Manager->StringToLayer("Water"), 4);
    EXPECT_EQ(m_Manager->LayerToString(9), "Water");
    EXPECT_EQ(m_Manager->LayerToString(4), "Water");

    const char* const kExpected[] = {
        "Default GameObject Tag: Player already registered",
        "Default GameObject Tag for name: Boss already registered",
        "Default GameObject BitMask: Water already registered",
        "Default GameObject BitMask for name: Lava already registered",
    };
    ASSERT_EQ(log.Entries().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // message may carry more text after it.
        EXPECT_EQ(log.Entries()[i].message.rfind(kExpected[i], 0), 0u) << log.Entries()[i].message;
        EXPECT_EQ(log.Entries()[i].mode, kLogMessage);
        EXPECT_EQ(log.Entries()[i].instanceID, m_Manager->GetInstanceID());
    }
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFromTwentyThousandSkippingEmptyNames)
{
    StoredTagData data;
    data.tags = {"Enemy", "", "Boss"};
    data.layers = UserLayers({});
    Read(data);
    // Numbering counts the non-empty names so far, not list positions: "Boss" is at index 2 but
    // gets 20001, and 20002 stays unused.
    EXPECT_EQ(m_Manager->StringToTag("Enemy"), 20000u);
    EXPECT_EQ(m_Manager->StringToTag("Boss"), 20001u);
    EXPECT_EQ(m_Manager->TagToString(20002), "");
    EXPECT_EQ(m_Manager->StringToTag("MainCamera"), 5u);

    StoredDataWriter writer;
    m_Manager->Transfer(writer);
    // The blank is gone and the built-in tags are left out, so reading this list again gives the
    // same numbers.
    EXPECT_EQ(writer.data.tags, (std::vector<std::string>{"Enemy", "Boss"}));
}

TEST_F(TagManagerTest, StoredLayersNeverRenameBuiltinLayers)
{
    StoredTagData data;
    data.layers = UserLayers({{0, "Ground"}, {4, "Lava"}, {8, "Terrain"}, {10, "Props"}});
    Read(data);
    EXPECT_EQ(m_Manager->LayerToString(0), "Default");
    EXPECT_EQ(m_Manager->LayerToString(4), "Water");
    // A refused name is dropped altogether: it neither replaces "Default" nor becomes a second
    // name that finds layer 0.
    EXPECT_EQ(m_Manager->StringToLayer("Ground"), -1);
    EXPECT_EQ(m_Manager->StringToLayer("Terrain"), 8);
    EXPECT_EQ(m_Manager->StringToLayer("Props"), 10);
    // The empty name belongs to the first user layer the data leaves unnamed.
    EXPECT_EQ(m_Manager->StringToLayer(""), 9);
}

TEST_F(TagManagerTest, EmptyLayerNameIsUnknownWhenEveryUserLayerIsNamed)
{
    StoredTagData data;
    data.layers = UserLayers({});
    // Names layers 8 to 31, which leaves no user layer for the empty name to find.
    for (int layer = 8; layer < TagManager::kLayerCount; ++layer)
        data.layers[layer] = "Layer" + std::to_string(layer);
    Read(data);
    EXPECT_EQ(m_Manager->StringToLayer(""), -1);
    EXPECT_EQ(m_Manager->StringToLayer("Layer31"), 31);

    StoredTagData shortList;
    // Nine entries, ending at layer 8. Layers past the end lose their earlier names but don't take
    // the empty name either, so "" gives -1 here, whereas a full-length list with layer 9 blank
    // gives 9.
    shortList.layers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Terrain"};
    Read(shortList);
    EXPECT_EQ(m_Manager->StringToLayer("Terrain"), 8);
    EXPECT_EQ(m_Manager->StringToLayer("Layer31"), -1);
    EXPECT_EQ(m_Manager->StringToLayer(""), -1);
}

TEST_F(TagManagerTest, VersionOneReadsTheSeparateLayerFields)
{
    StoredTagData data;
    data.version = 1;
    // Layer 9 is stored as empty and so takes the empty name, as in version 2. "Ground" can't
    // rename layer 0.
    data.legacyLayerFields = {{"Builtin Layer 0", "Ground"}, {"User Layer 8", "Terrain"}, {"User Layer 9", ""}, {"User Layer 31", "Last"}};
    Read(data);
    EXPECT_EQ(m_Manager->LayerToString(0), "Default");
    EXPECT_EQ(m_Manager->LayerToString(8), "Terrain");
    EXPECT_EQ(m_Manager->LayerToString(31), "Last");
    EXPECT_EQ(m_Manager->StringToLayer(""), 9);
    EXPECT_EQ(m_Manager->LayerToString(10), "");
}

TEST_F(TagManagerTest, SortingLayerValuesAreRelativeToTheDefaultLayer)
{
    StoredTagData data;
    data.layers = UserLayers({});
    // A value is the entry's index minus the index of the entry with unique ID 0. "Base" is at
    // index 1, so "Back" gets 0 - 1 = -1 and "Front" gets 2 - 1 = 1.
    data.sortingLayers = {{"Back", 12345}, {"Base", 0}, {"Front", 678}};
    Read(data);

    EXPECT_EQ(m_Manager->GetSortingLayerCount(), 3);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(12345), -1);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(0), 0);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(678), 1);
    // An unknown ID or an empty name falls back to 0, the default layer's value.
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(999), 0);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromName("Front"), 1);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromName("Back"), -1);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromName(""), 0);

    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(-1), 12345u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(1), 678u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(2), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(-2), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerIndexFromValue(1), 2);
    EXPECT_EQ(m_Manager->GetSortingLayerIndexFromValue(-1), 0);
    // The index lookup falls back to the first entry, here "Back", and not to the default layer's
    // index 1.
    EXPECT_EQ(m_Manager->GetSortingLayerIndexFromValue(5), 0);

    // The entry with ID 0 reports "Default" even though the data called it "Base".
    EXPECT_EQ(m_Manager->GetSortingLayerNameFromUniqueID(0), "Default");
    EXPECT_EQ(m_Manager->GetSortingLayerNameFromUniqueID(678), "Front");
    EXPECT_EQ(m_Manager->GetSortingLayerNameFromUniqueID(5), "<unknown layer>");
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromName("Back"), 12345u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromName("back"), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromName(""), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerName(2), "Front");
    EXPECT_EQ(m_Manager->GetSortingLayerName(3), "");
    EXPECT_EQ(m_Manager->GetSortingLayerName(-1), "");
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(0), 12345u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(3), 0u);

    EXPECT_TRUE(m_Manager->IsSortingLayerUniqueIDValid(0));
    EXPECT_TRUE(m_Manager->IsSortingLayerUniqueIDValid(678));
    // Lookups give 0 both for the default layer and for a miss, so this check is what tells an
    // unknown ID from the default one.
    EXPECT_FALSE(m_Manager->IsSortingLayerUniqueIDValid(679));
}

TEST_F(TagManagerTest, MissingDefaultSortingLayerIsInsertedInFront)
{
    StoredTagData data;
    data.layers = UserLayers({});
    data.sortingLayers = {{"Back", 12345}, {"Front", 678}};
    Read(data);
    ASSERT_EQ(m_Manager->GetSortingLayerCount(), 3);
    EXPECT_EQ(m_Manager->GetSortingLayerName(0), "Default");
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueID(0), 0u);
    // With the default layer at index 0, "Back" moves to index 1 and its value is 1 - 0 = 1. The
    // order of the stored entries is kept.
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(12345), 1);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(678), 2);

    // Reading an empty list still leaves the default layer.
    Read(StoredTagData{});
    EXPECT_EQ(m_Manager->GetSortingLayerCount(), 1);
    EXPECT_EQ(m_Manager->GetSortingLayerName(0), "Default");
}

TEST_F(TagManagerTest, WritesTagsLayersAndSortingLayersInOrder)
{
    StoredTagData data;
    data.tags = {"Enemy"};
    data.layers = UserLayers({{8, "Terrain"}});
    data.sortingLayers = {{"Back", 12345}, {"Default", 0}};
    Read(data);
    // Registered like other tags, but its number lies outside the range that is written, so it
    // must be missing from the tags below.
    m_Manager->RegisterTag(30001, "OutOfRange");

    StoredDataWriter writer;
    m_Manager->Transfer(writer);
    EXPECT_EQ(writer.version, 2);
    ASSERT_EQ(writer.fields.size(), 3u);
    EXPECT_EQ(writer.fields[0].name, "tags");
    EXPECT_EQ(writer.fields[0].flags, 0x800);
    EXPECT_EQ(writer.fields[1].name, "layers");
    EXPECT_EQ(writer.fields[1].flags, 0x800);
    EXPECT_EQ(writer.fields[2].name, "m_SortingLayers");
    EXPECT_EQ(writer.fields[2].flags, 0);

    EXPECT_EQ(writer.data.tags, (std::vector<std::string>{"Enemy"}));
    // Unlike tags, layers are written as a full list with the built-in names in place, because an
    // entry's position is its layer number.
    std::vector<std::string> expectedLayers = UserLayers({{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}, {8, "Terrain"}});
    EXPECT_EQ(writer.data.layers, expectedLayers);
    ASSERT_EQ(writer.data.sortingLayers.size(), 2u);
    EXPECT_EQ(writer.data.sortingLayers[0].name, "Back");
    EXPECT_EQ(writer.data.sortingLayers[1].uniqueID, 0u);
}

TEST_F(TagManagerTest, TagsLayersAndSortingLayersSurviveAStreamRoundTrip)
{
    m_Manager->RegisterTag(TagManager::kFirstUserTag, "Enemy");
    m_Manager->RegisterLayer(TagManager::kFirstUserLayer + 1, "Water2");
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToVector(*m_Manager, &written, 0);

    Object* copy = Object::Produce(TagManager::kClassID, 0, kMemManager, kObjectCreateRegisterLocked);
    ASSERT_NE(copy, nullptr);
    TagManager& other = *static_cast<TagManager*>(copy);
    // The copy needs the built-in names before it reads, just as SetUp gives them to the fixture's
    // manager.
    other.RegisterDefaultTagsAndLayerMasks();
    ReadObjectFromVector(&other, written, 0);
    EXPECT_EQ(other.StringToTag("Enemy"), (uint32_t)TagManager::kFirstUserTag);
    EXPECT_EQ(other.LayerToString(TagManager::kFirstUserLayer + 1), "Water2");

    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    WriteObjectToVector(other, &rewritten, 0);
    // Comparing bytes also covers written data that none of the queries above look at.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(rewritten.begin(), rewritten.end()));
    // TearDown destroys only m_Manager, so the copy has to be destroyed here.
    DestroySingleObject(copy);
}
