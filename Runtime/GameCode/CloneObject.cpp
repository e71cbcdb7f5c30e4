/*
 * Copies an object in stages. First the whole set is produced under the object-creation lock,
 * giving a table of source and clone instance IDs; game objects and plain transforms take their
 * state here. Then each other source is written to memory blocks and read into its clone, whose
 * references are looked up in the table, which must be complete and sorted by then. Waking comes
 * last and can run code that destroys clones, so the result is looked up again by ID.
 */
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/BaseClasses/ClassTable.h"

#include <algorithm>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

using Orlim::Component;
using Orlim::GameObject;

namespace
{
    // The write in CloneObjectImpl passes the same kIgnoreGameObjectComponentLinks: both ends have
    // to agree on what is in the stream.
    enum
    {
        kCloneReadFlags = kIgnoreGameObjectComponentLinks | kCloneReadsBack,
    };

    // Needs a table sorted by source ID. lower_bound stops at the first entry not below the key,
    // so the match is tested: with sources 10 and 12, a search for 11 stops at 12 and gives end().
    TempRemapTable::const_iterator FindSource(const TempRemapTable& table, int source)
    {
        TempRemapTable::const_iterator it = std::lower_bound(table.begin(), table.end(), source,
                                                             [](const std::pair<int, int>& entry, int key) { return entry.first < key; });
        return it != table.end() && it->first == source ? it : table.end();
    }

    Object* Resolve(int instanceID)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
        return ReadObjectFromPersistentManager(instanceID);
    }

    // The caller holds the object-creation lock.
    Object* ProduceClone(Object& object)
    {
        Object* clone = Object::Produce(object.GetClassID(), 0, kMemBaseObject, kObjectCreateRegisterUnlocked);
        if (clone != nullptr && clone->IsDerivedFrom(ClassID(VezeVezozazuv)))
            GetScriptingSerializationHooks().setScriptingDataFrom(*clone, object);
        return clone;
    }

    // Works depth first and returns the clone's transform so that the calling level can attach it.
    // The topmost clone is given no parent here. Pairs are appended in walk order, so the table is
    // unsorted until the caller sorts it.
    Transform* CollectAndProduceGameObjectHierarchy(GameObject& gameObject, Transform* transform, TempRemapTable& table)
    {
        GameObject* clone = static_cast<GameObject*>(ProduceClone(gameObject));
        table.push_back(std::make_pair(gameObject.GetInstanceID(), clone->GetInstanceID()));
        gameObject.CopyProperties(*clone);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component == nullptr)
                continue;
            Component* componentClone = static_cast<Component*>(ProduceClone(*component));
            GameObject::AddComponentInternal(*clone, *componentClone);
            table.push_back(std::make_pair(component->GetInstanceID(), componentClone->GetInstanceID()));
        }
        if (transform == nullptr)
            return nullptr;
        // The clone's transform was produced by the component loop above, so this query has to
        // follow it.
        Transform* cloneTransform = static_cast<Transform*>(clone->QueryComponentTransform());
        // CloneObjectImpl skips plain transforms, so this is where they get position, rotation and
        // scale. Other transform classes have their state streamed later as well.
        cloneTransform->CopyTRSNoNotification(*transform);
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            Transform& child = transform->GetChild(i);
            Transform* childClone = CollectAndProduceGameObjectHierarchy(child.GetGameObject(), &child, table);
            if (childClone != nullptr)
                childClone->SetParentInternal(cloneTransform);
        }
        return cloneTransform;
    }

    // Expects an empty table: it is not cleared, and CloneObjectImpl would process older pairs
    // again. A component leads to its game object; one without a game object is copied alone.
    void CollectAndProduceClonedIsland(Object& object, TempRemapTable& table)
    {
        if (table.capacity() < 64)
            table.reserve(64);
        GameObject* root = nullptr;
        if (object.IsDerivedFrom(ClassID(GameObject)))
            root = static_cast<GameObject*>(&object);
        else if (object.IsDerivedFrom(ClassID(Component)))
            root = static_cast<Component&>(object).GetGameObjectPtr();

        // ProduceClone registers without locking, so the lock spans the whole walk.
        LockObjectCreation();
        if (root != nullptr)
            CollectAndProduceGameObjectHierarchy(*root, static_cast<Transform*>(root->QueryComponentTransform()), table);
        else if (Object* clone = ProduceClone(object))
            table.push_back(std::make_pair(object.GetInstanceID(), clone->GetInstanceID()));
        UnlockObjectCreation();
        // FindSource searches by halving, so the sort must come before any lookup.
        std::sort(table.begin(), table.end());
    }

    Object* CloneObjectImpl(Object& object, TempRemapTable& table)
    {
        CollectAndProduceClonedIsland(object, table);

        // One set of blocks serves every pair. Each read is bounded by the length just written:
        // after an object of 900 bytes, one of 200 is read only up to 200.
        BlockMemoryCacheWriter blocks(kMemTempAlloc);
        RemapFunctorTempRemapTable functor(table);
        RemapPPtrTransfer remap(kIgnoreGameObjectComponentLinks, true);
        remap.SetGenerateIDFunctor(&functor);

        for (const std::pair<int, int>& pair : table)
        {
            Object* source = Resolve(pair.first);
            if (source == nullptr)
                continue;
            // Game objects and plain transforms got their state when they were produced.
            const int classID = source->GetClassID();
            // The class is compared exactly, so a RectTransform is not skipped and goes through
            // the stream.
            if (classID == ClassID(GameObject) || classID == ClassID(Transform))
                continue;
            Object* clone = Object::IDToPointer(pair.second);
            if (clone == nullptr)
                continue;

            StreamedBinaryWrite<false> writer;
            CachedWriter& writeCache = writer.Init(kIgnoreGameObjectComponentLinks, BuildTargetSelection::NoTarget());
            writeCache.InitWrite(blocks);
            source->VirtualRedirectTransfer(writer);
            const size_t length = writeCache.GetPosition();
            writeCache.CompleteWriting();

            MemoryCacherReadBlocks reading(blocks.GetBlocks(), length, BlockMemoryCacheWriter::kCacheSize);
            StreamedBinaryRead<false> reader;
            CachedReader& readCache = reader.Init(kCloneReadFlags, clone->GetMemoryLabel());
            readCache.InitRead(reading, 0, length);
            clone->VirtualRedirectTransfer(reader);
            readCache.End();

            // The read has left the source's references in the clone; this pass swaps those that
            // point into the copied set.
            clone->VirtualRedirectTransfer(remap);
        }

        // The result is the counterpart of the object passed in, not of the hierarchy's root: for
        // a component, its cloned component.
        TempRemapTable::const_iterator found = FindSource(table, object.GetInstanceID());
        return found != table.end() ? Object::IDToPointer(found->second) : nullptr;
    }

    // Reads the name from the clone, so its state must be in place already. "Lamp" becomes
    // "Lamp(Clone)", and a copy of that "Lamp(Clone)(Clone)".
    void NameClone(Object& clone)
    {
        const std::string name = std::string(clone.GetName()) + "(Clone)";
        clone.SetName(name.c_str());
    }

    Transform* CloneTransform(Object& clone)
    {
        if (clone.IsDerivedFrom(ClassID(Component)))
        {
            GameObject* gameObject = static_cast<Component&>(clone).GetGameObjectPtr();
            return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryComponentTransform()) : nullptr;
        }
        if (clone.IsDerivedFrom(ClassID(GameObject)))
            return static_cast<Transform*>(static_cast<GameObject&>(clone).QueryComponentTransform());
        return nullptr;
    }
}

// An ID without an entry comes back unchanged, which keeps references out of the set: with the
// single pair (10, 50), 10 gives 50 and 99 stays 99.
int RemapFunctorTempRemapTable::GenerateInstanceID(int instanceID, int)
{
    TempRemapTable::const_iterator found = FindSource(m_Table, instanceID);
    return found != m_Table.end() ? found->second : instanceID;
}

// Call it once the clones have their state and references. All of them are queued before the first
// is woken.
void AwakeAndActivateClonedObjects(const TempRemapTable& remap)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(remap.size());
    for (const std::pair<int, int>& pair : remap)
    {
        Object* clone = Object::IDToPointer(pair.second);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(*clone, nullptr, false, kAwakeFromLoadQueueMode);
    }
    queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
}

namespace
{
    // The clones' Awake may destroy the copy at once: it is found again by its ID.
    Object* AwakeClonesAndFindAgain(const TempRemapTable& remap, Object* clone)
    {
        const int instanceID = clone != nullptr ? clone->GetInstanceID() : 0;
        AwakeAndActivateClonedObjects(remap);
        return instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    }
}

// The name is set before waking, so code run by Awake already sees it.
Object* CloneObject(Object& object)
{
    TempRemapTable remap;
    Object* clone = CloneObjectImpl(object, remap);
    if (clone != nullptr)
        NameClone(*clone);
    return AwakeClonesAndFindAgain(remap, clone);
}

// For an object without a transform, position and rotation have no effect.
Object* InstantiateObject(Object& object, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& remap)
{
    Object* clone = CloneObjectImpl(object, remap);
    if (clone == nullptr)
        return nullptr;
    NameClone(*clone);
    if (Transform* transform = CloneTransform(*clone))
    {
        // A RectTransform is woken on its own before it is placed; it is also in the table, so the
        // later waking includes it.
        if (transform->GetClassID() == ClassID(RectTransform))
            transform->AwakeFromLoad(kDefaultAwakeFromLoad);
        transform->SetPosition(position);
        transform->SetRotationSafe(rotation);
    }
    return clone;
}

Object* InstantiateObject(Object& object, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable remap;
    Object* clone = InstantiateObject(object, position, rotation, remap);
    return AwakeClonesAndFindAgain(remap, clone);
}
