#include "Runtime/Interfaces/IAnimationBinding.h"

namespace
{
    struct RegisteredBinding
    {
        int classID = -1;
        IAnimationBinding* binding = nullptr;
    };

    RegisteredBinding gBindings[kMaxCustomBindingTypes];
    IAnimationBindingAdded* gBindingAdded = nullptr;
    IAnimationBindingRemoved* gBindingRemoved = nullptr;

    bool IsValidType(int customBindingType) { return customBindingType >= 0 && customBindingType < kMaxCustomBindingTypes; }
}

void SetIAnimationBindingListeners(IAnimationBindingAdded* added, IAnimationBindingRemoved* removed)
{
    gBindingAdded = added;
    gBindingRemoved = removed;
}

void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding)
{
    if (!IsValidType(customBindingType))
        return;
    gBindings[customBindingType] = { classID, binding };
    if (gBindingAdded != nullptr)
        gBindingAdded(classID, customBindingType, binding);
}

void UnregisterIAnimationBinding(int customBindingType)
{
    if (!IsValidType(customBindingType))
        return;
    gBindings[customBindingType] = RegisteredBinding();
    if (gBindingRemoved != nullptr)
        gBindingRemoved(customBindingType);
}

IAnimationBinding* GetIAnimationBinding(int customBindingType)
{
    return IsValidType(customBindingType) ? gBindings[customBindingType].binding : nullptr;
}

int GetIAnimationBindingClassID(int customBindingType)
{
    return IsValidType(customBindingType) ? gBindings[customBindingType].classID : -1;
}
