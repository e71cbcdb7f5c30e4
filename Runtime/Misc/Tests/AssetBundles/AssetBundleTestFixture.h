#pragma once

// Bundles for the tests: objects built in code, written with the engine's writers
// and loaded through a fresh persistent manager over the file-system root.

#include <string>
#include <vector>
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"

class AssetBundleTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        InitializeAsyncReadManager();
        manager = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
    }

    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
        std::vector<int> loaded;
        Object::FindAllDerivedObjects(0, &loaded);
        for (int instanceID : loaded)
            if (instanceID > 0)
                UnloadObject(Object::IDToPointer(instanceID));
        ORLIM_DELETE(manager, kMemManager);
        CleanupAsyncReadManager();
        FileSystemTest::TearDown();
    }

    template<class T> T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Made.push_back(object);
        return object;
    }

    // A made object the test hands to the engine (which destroys it).
    void Forget(Object* object) { m_Made.erase(std::remove(m_Made.begin(), m_Made.end(), object), m_Made.end()); }

    static AssetBundle::AssetInfo Info(int preloadIndex, int preloadSize, int instanceID)
    {
        AssetBundle::AssetInfo info;
        info.preloadIndex = preloadIndex;
        info.preloadSize = preloadSize;
        info.asset = PPtr<Object>(instanceID);
        return info;
    }

    PathNamePersistentManager* manager = nullptr;
    std::vector<Object*> m_Made;
};
