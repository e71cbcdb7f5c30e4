#include "Runtime/Scripting/DelayedInvoke.h"

#include <cstring>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    const DelayedCallManager::DelayedCallMode kInvokeMode =
        static_cast<DelayedCallManager::DelayedCallMode>(DelayedCallManager::kDelayedInFixedStep | DelayedCallManager::kDelayedInFrameUpdate);

    char* CopyName(const std::string& name)
    {
        char* copy = static_cast<char*>(ORLIM_MALLOC(kMemString, name.size() + 1));
        memcpy(copy, name.c_str(), name.size() + 1);
        return copy;
    }
}

void ForwardInvokeDelayed(Object* object, void* userData)
{
    VezeVezozazuv& component = *static_cast<VezeVezozazuv*>(object);
    if (component.GetCachedScriptingObject() != nullptr)
        component.CallMethodInactive(static_cast<const char*>(userData));
}

void ForwardInvokeDelayedCleanup(void* userData)
{
    ORLIM_FREE(kMemString, userData);
}

bool ShouldCancelInvoke(void* callbackData, void* cancelData)
{
    return strcmp(static_cast<const char*>(callbackData), static_cast<const char*>(cancelData)) == 0;
}

namespace Scripting
{
    void InvokeDelayed(VezeVezozazuv& component, ICallString methodName, float time, float repeatRate)
    {
        // Written so that a NaN rate fails too.
        if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        {
            RaiseMonoException("Invoke repeat rate has to be larger than 0.00001F)");
            return;
        }
        CallDelayed(&ForwardInvokeDelayed, PPtr<Object>(&component), time, CopyName(methodName.AsUTF8()), repeatRate, &ForwardInvokeDelayedCleanup,
                    kInvokeMode);
    }

    void CancelInvoke(VezeVezozazuv& component, ICallString methodName)
    {
        const std::string name = methodName.AsUTF8();
        GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(&component), &ForwardInvokeDelayed, &ShouldCancelInvoke, const_cast<char*>(name.c_str()));
    }

    void CancelInvoke(VezeVezozazuv& component)
    {
        GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(&component), &ForwardInvokeDelayed, nullptr, nullptr);
    }

    bool IsInvoking(VezeVezozazuv& component)
    {
        return GetDelayedCallManager().HasDelayedCall(PPtr<Object>(&component), &ForwardInvokeDelayed, nullptr, nullptr);
    }

    bool IsInvoking(VezeVezozazuv& component, ICallString methodName)
    {
        const std::string name = methodName.AsUTF8();
        return GetDelayedCallManager().HasDelayedCall(PPtr<Object>(&component), &ForwardInvokeDelayed, &ShouldCancelInvoke, const_cast<char*>(name.c_str()));
    }
}
