#pragma once

// The textures a terrain's loading-thread work reads (splat layers, alphamaps, detail
// prototypes). A texture already in use by the running scene may be destroyed or rewritten
// by a script while the loading thread reads it: such a texture is read through a copy
// sharing its pixel block, made under the object-creation lock and freed with the holder.
// Objects the load itself is still making are read as they are.

#include <utility>
#include <vector>

class Object;
class Texture2D;

class LoadingThreadTextures
{
public:
    // Lookups on this thread go through this holder until it is destroyed.
    LoadingThreadTextures();
    ~LoadingThreadTextures();

    // The texture of that instance ID for reading here, or null (not loaded, not a texture).
    static Texture2D* Resolve(int instanceID);

    // Tests only: called after a lookup, before the caller reads what it got.
    static void (*s_AfterLookupForTests)();

private:
    LoadingThreadTextures(const LoadingThreadTextures&) = delete;
    LoadingThreadTextures& operator=(const LoadingThreadTextures&) = delete;

    Texture2D* Find(int instanceID);

    std::vector<std::pair<int, Texture2D*> > m_Copies;
    LoadingThreadTextures* m_Previous;
};
