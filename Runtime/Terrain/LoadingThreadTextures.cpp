#include "Runtime/Terrain/LoadingThreadTextures.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"

namespace
{
    thread_local LoadingThreadTextures* s_Current = nullptr;
}

void (*LoadingThreadTextures::s_AfterLookupForTests)() = nullptr;

LoadingThreadTextures::LoadingThreadTextures() : m_Previous(s_Current)
{
    s_Current = this;
}

LoadingThreadTextures::~LoadingThreadTextures()
{
    s_Current = m_Previous;
    // Never registered, never uploaded: only their own memory and their block reference go.
    for (std::pair<int, Texture2D*>& entry : m_Copies)
        delete_object_internal_step2(entry.second);
}

Texture2D* LoadingThreadTextures::Resolve(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Texture2D* texture = s_Current != nullptr ? s_Current->Find(instanceID)
                                               : TerrainObjectAs<Texture2D>(InstanceIDToObjectPartiallyLoadedThreadSafe(instanceID, true));
    if (s_AfterLookupForTests != nullptr)
        s_AfterLookupForTests();
    return texture;
}

Texture2D* LoadingThreadTextures::Find(int instanceID)
{
    for (const std::pair<int, Texture2D*>& entry : m_Copies)
        if (entry.first == instanceID)
            return entry.second;
    {
        // Destruction takes the same lock: the texture stays whole while it is copied.
        LockObjectCreation();
        Texture2D* live = TerrainObjectAs<Texture2D>(Object::IDToPointer(instanceID));
        Texture2D* copy = live != nullptr ? live->CreateSharedPixelsCopy() : nullptr;
        UnlockObjectCreation();
        if (copy != nullptr)
        {
            m_Copies.push_back(std::make_pair(instanceID, copy));
            return copy;
        }
    }
    // Not in use by the scene: an object the load is still making, which no script can reach.
    return TerrainObjectAs<Texture2D>(InstanceIDToObjectPartiallyLoadedThreadSafe(instanceID, true));
}
