#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

using Orlim::Component;
using Orlim::GameObject;

namespace
{
    GameObject* NewGameObject(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->SetName(name);
        return gameObject;
    }

    Component* AddComponent(GameObject& gameObject)
    {
        Component* component = static_cast<Component*>(Object::Produce(Component::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.AddComponentInternal(component);
        return component;
    }

    void Destroy(GameObject* gameObject)
    {
        while (gameObject->GetComponentCount() > 0)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(0);
            gameObject->RemoveComponentAtIndex(0);
            DestroySingleObject(component);
        }
        DestroySingleObject(gameObject);
    }
}

TEST(TransferUtility, GameObjectThroughAByteVector)
{
    GameObject* source = NewGameObject("Player");
    source->SetLayer(9);
    Component* component = AddComponent(*source);
    Bytes data(kMemTempAlloc);
    WriteObjectToVector(*source, &data, 0);
    // components (4 + 16), layer, name with padding, tag, active flag, padding
    EXPECT_EQ(data.size(), 4u + 16u + 4u + 12u + 2u + 1u);

    GameObject* copy = NewGameObject("Other");
    Bytes written(data, kMemTempAlloc);
    ReadObjectFromVector(copy, data, 0);
    EXPECT_STREQ(copy->GetName(), "Player");
    EXPECT_EQ(copy->GetLayer(), 9u);
    ASSERT_EQ(copy->GetComponentCount(), 1);
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), component) << "the immediate pointer resolves to the live component";
    Bytes rewritten(kMemTempAlloc);
    WriteObjectToVector(*copy, &rewritten, 0);
    EXPECT_EQ(Hex(rewritten), Hex(written));

    const_cast<GameObject::Container&>(copy->GetComponentContainer()).clear();
    DestroySingleObject(copy);
    Destroy(source);
}

TEST(TransferUtility, GameObjectThroughItsStoredTypeTree)
{
    GameObject* source = NewGameObject("Checked");
    source->SetLayer(12);
    Component* first = AddComponent(*source);
    Component* second = AddComponent(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    Bytes data(kMemTempAlloc);
    WriteObjectToVector(*source, &data, 0);

    GameObject* read = NewGameObject("Unread");
    MemoryCacheReader memory(data);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int(data.size()), 0, kMemBaseObject).InitRead(memory, 0, data.size());
    read->VirtualRedirectTransfer(reader);
    EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds());
    EXPECT_STREQ(read->GetName(), "Checked");
    EXPECT_EQ(read->GetLayer(), 12u);
    ASSERT_EQ(read->GetComponentCount(), 2);
    EXPECT_EQ(read->GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(read->GetComponentPtrAtIndex(1), second);
    EXPECT_EQ(read->GetComponentClassIDAtIndex(1), Component::GetClassIDStatic());

    const_cast<GameObject::Container&>(read->GetComponentContainer()).clear();
    DestroySingleObject(read);
    Destroy(source);
}

TEST(TransferUtility, ReadingPastTheVectorIsAnError)
{
    ExpectLogged provoked1(LogType_Error, "Error while reading serialized data.");
    ExpectLogged provoked2(LogType_Error, "The file 'MemoryStream' is corrupted! Remove it and launch orlim again!");
    GameObject* source = NewGameObject("Short");
    Bytes data(kMemTempAlloc);
    WriteObjectToVector(*source, &data, kIgnoreGameObjectComponentLinks);
    data.resize_uninitialized(data.size() - 2);
    TestLogCapture log;
    ReadObjectFromVector(source, data, kIgnoreGameObjectComponentLinks);
    bool reported = false;
    for (const std::string& message : log.Messages())
        reported = reported || message.rfind("Error while reading serialized data.", 0) == 0;
    EXPECT_TRUE(reported);
    Destroy(source);
}

TEST(TransferUtility, CopySerializedCopiesStateButNotSceneLinks)
{
    ExpectLogged provoked1(LogType_Error, "Source and Destination Types do not match");
    GameObject* source = NewGameObject("Source");
    source->SetLayer(3);
    AddComponent(*source);
    GameObject* destination = NewGameObject("Destination");
    CopySerialized(*source, *destination);
    EXPECT_STREQ(destination->GetName(), "Source");
    EXPECT_EQ(destination->GetLayer(), 3u);
    EXPECT_EQ(destination->GetComponentCount(), 0);

    Component* component = AddComponent(*destination);
    {
        TestLogCapture log;
        CopySerialized(*source, *component);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0].rfind("Source and Destination Types do not match", 0), 0u);
    }
    EXPECT_EQ(component->GetGameObjectPtr(), destination) << "unchanged";
    Destroy(destination);
    Destroy(source);
}

TEST(TransferUtility, CollectPPtrsFollowsStrongLinks)
{
    GameObject* gameObject = NewGameObject("Root");
    Component* first = AddComponent(*gameObject);
    Component* second = AddComponent(*gameObject);
    std::set<int> ids;
    CollectPPtrs(*second, &ids);
    EXPECT_EQ(ids, (std::set<int>{ gameObject->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID() }));
    std::vector<Object*> objects;
    CollectPPtrs(*gameObject, &objects);
    ASSERT_EQ(objects.size(), 3u);
    for (size_t i = 1; i < objects.size(); ++i)
        EXPECT_LT(objects[i - 1]->GetInstanceID(), objects[i]->GetInstanceID()) << "ascending ID order";
    Destroy(gameObject);
}

TEST(TransferUtility, ZeroTerminatedStrings)
{
    Bytes data(kMemTempAlloc);
    WriteString("abc", data);
    data.push_back('d');
    const uint8_t* cursor = data.data();
    std::string text;
    EXPECT_TRUE(ReadString(text, cursor, data.data() + data.size()));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(*cursor, 'd');
    EXPECT_TRUE(ReadString(text, cursor, data.data() + data.size()));
    EXPECT_EQ(text, "d");
    EXPECT_EQ(cursor, data.data() + data.size()) << "without a terminator the cursor stops at the end";
}

TEST(TransferUtility, StreamedResourceLayoutAndEquality)
{
    StreamedResource resource;
    resource.m_Source = "a.resS";
    resource.m_Offset = 16;
    resource.m_Size = 32;
    EXPECT_EQ(Hex(WriteStream<false>(resource)), "06000000" "612e72657353" "0000" "1000000000000000" "2000000000000000");
    StreamedResource other = resource;
    EXPECT_TRUE(other == resource);
    other.m_Size = 33;
    EXPECT_FALSE(other == resource) << "sizes differ";
}
