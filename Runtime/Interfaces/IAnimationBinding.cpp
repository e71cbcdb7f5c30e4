#include "Runtime/Interfaces/IAnimationBinding.h"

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
    if (IsValidType(customBindingType))
        gBindings[customBindingType] = { classID, binding };
}

void UnregisterIAnimationBinding(int customBindingType)
{
    if (IsValidType(customBindingType))
        gBindings[customBindingType] = RegisteredBinding();
}

IAnimationBinding* GetIAnimationBinding(int customBindingType)
{
    return IsValidType(customBindingType) ? gBindings[customBindingType].binding : nullptr;
}

int GetIAnimationBindingClassID(int customBindingType)
{
    return IsValidType(customBindingType) ? gBindings[customBindingType].classID : -1;
}
