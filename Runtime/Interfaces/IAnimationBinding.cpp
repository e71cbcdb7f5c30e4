#include "Runtime/Interfaces/IAnimationBinding.h"

#include "Runtime/Animation/GenericAnimationBindingCache.h"

namespace
{
    struct RegisteredBinding
    {
        int classID = -1;
        IAnimationBinding* binding = nullptr;
    };

    RegisteredBinding gBindings[kMaxCustomBindingTypes];

    bool IsValidType(int customBindingType) { return customBindingType >= 0 && customBindingType < kMaxCustomBindingTypes; }
}

void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding)
{
    if (!IsValidType(customBindingType))
        return;
    gBindings[customBindingType] = { classID, binding };
    if (OrlimEngine::Animation::GenericAnimationBindingCache* cache = OrlimEngine::Animation::GetGenericAnimationBindingCache())
        cache->RegisterIAnimationBinding(classID, customBindingType, binding);
}

void UnregisterIAnimationBinding(int customBindingType)
{
    if (!IsValidType(customBindingType))
        return;
    gBindings[customBindingType] = RegisteredBinding();
    if (OrlimEngine::Animation::GenericAnimationBindingCache* cache = OrlimEngine::Animation::GetGenericAnimationBindingCache())
        cache->UnregisterIAnimationBinding(customBindingType);
}

IAnimationBinding* GetIAnimationBinding(int customBindingType)
{
    return IsValidType(customBindingType) ? gBindings[customBindingType].binding : nullptr;
}

int GetIAnimationBindingClassID(int customBindingType)
{
    return IsValidType(customBindingType) ? gBindings[customBindingType].classID : -1;
}
