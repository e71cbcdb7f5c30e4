#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptFieldSerialization.h"

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandQueue.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferScriptingObject.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    template<class TransferFunction>
    void TransferBehaviourFields(TransferFunction& transfer, VezeVezozazuv&, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
    {
        // Field nodes record their offsets inside the instance, for the animation bindings.
        if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
            transfer.SetScriptingObject(instance, mono_class_instance_size(klass));
        TransferScriptingObject(transfer, instance, klass, cache);
    }

    template<class TransferFunction>
    void Install(bool enable)
    {
        SetTransferScriptingObjectFunction<TransferFunction>(enable ? &TransferBehaviourFields<TransferFunction> : nullptr);
    }

    void InstallAll(bool enable)
    {
        Install<StreamedBinaryRead<false> >(enable);
        Install<StreamedBinaryRead<true> >(enable);
        Install<StreamedBinaryWrite<false> >(enable);
        Install<SafeBinaryRead>(enable);
        Install<ProxyTransfer>(enable);
        Install<RemapPPtrTransfer>(enable);
    }
}

void InitializeScriptFieldSerialization()
{
    InstallAll(true);
    SetDeleteCachedSerializationData(&DeleteCachedSerializationData);
}

void CleanupScriptFieldSerialization()
{
    InstallAll(false);
}

namespace
{
    struct RegisterScriptFieldSerialization
    {
        RegisterScriptFieldSerialization() { SetScriptFieldSerializationSetup(&InitializeScriptFieldSerialization, &CleanupScriptFieldSerialization); }
    };
    RegisterScriptFieldSerialization s_RegisterScriptFieldSerialization;
}
