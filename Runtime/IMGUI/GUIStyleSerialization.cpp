// GUIStyle and RectOffset fields of scripts (a skin's styles, a script's own styles
// and offsets) are moved through a native value, the way curves and gradients are;
// the script field serializer leaves their handlers to this module.

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"
#include "Runtime/Serialize/TransferFunctions/ProxyTransfer.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    typedef Converter_SimpleNativeClass<GUIStyle> GUIStyleConverter;

    // Scripts may rebuild what they derive from a style once its data is in.
    void InvokeAfterDeserialize(MonoObject* style)
    {
        if (style == nullptr)
            return;
        ScriptingInvocation invocation(style, "InternalOnAfterDeserialize");
        if (!invocation.method.IsNull())
            invocation.Invoke();
    }

    template<class TransferFunction>
    void TransferGUIStyle(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
    {
        TransferFunction& transfer = TransferOf<TransferFunction>(info);
        const GUIStyleConverter converter(arguments, transfer.GetFlags());
        void* slot = FieldAddressOrNull(arguments, info);
        GUIStyle value;
        if constexpr (!TransferFunction::IsReading())
        {
            if (slot != nullptr)
                converter.ScriptingToNative(slot, value);
        }
        transfer.Transfer(value, arguments.fieldName, arguments.metaFlags);
        // A remapping pass writes the remapped backgrounds and font back, as a read does; a
        // null field was passed as a new style's defaults and takes a new style too.
        if constexpr (TransferFunction::IsReading() || kIsRemapTransfer<TransferFunction>)
        {
            if (slot == nullptr || !DidReadField(transfer))
                return;
            converter.NativeToScripting(value, slot);
            InvokeAfterDeserialize(LoadObjectReference(slot));
        }
    }

    template<class TransferFunction>
    void TransferGUIStyleElements(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
    {
        TransferField_Array<TransferFunction, GUIStyleConverter, false>(arguments, info);
        if constexpr (TransferFunction::IsReading() || kIsRemapTransfer<TransferFunction>)
        {
            MonoArray* elements = info.arrayInfo->array;
            const int count = elements != nullptr ? int(mono_array_length(elements)) : 0;
            for (int i = 0; i < count; ++i)
                InvokeAfterDeserialize(Scripting::GetScriptingArrayObjectElementNoRefImpl(elements, i));
        }
    }

    // The streamed reads take an offset element by element: a count the bytes left cannot
    // hold is refused before the native offsets are made.
    template<class TransferFunction>
    void TransferRectOffsetElements(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info)
    {
        typedef Converter_SimpleNativeClass<RectOffset> Converter;
        if constexpr (kIsStreamedRead<TransferFunction>)
        {
            TransferFunction& transfer = TransferOf<TransferFunction>(info);
            ReadCountedNativeElements<RectOffset>(transfer, arguments, info, sizeof(RectOffset), "RectOffset", "offsets", [&](RectOffset& offset, int) {
                offset.Transfer(transfer);
                return true;
            });
        }
        else
            TransferField_Array<TransferFunction, Converter, false>(arguments, info);
    }

    template<class TransferFunction>
    void Register(TransferRequestKind kind)
    {
        SetGUIValueSerializationHandlers(kind, kGUIValueStyle, &TransferGUIStyle<TransferFunction>, &TransferGUIStyleElements<TransferFunction>);
        SetGUIValueSerializationHandlers(kind, kGUIValueRectOffset, &Transfer_SimpleNativeClass<TransferFunction, RectOffset>,
                                         &TransferRectOffsetElements<TransferFunction>);
    }

    void RegisterGUIStyleSerialization(void*)
    {
        Register<StreamedBinaryRead<false> >(kTransferRequestStreamedRead);
        Register<StreamedBinaryRead<true> >(kTransferRequestStreamedReadSwapped);
        Register<StreamedBinaryWrite<false> >(kTransferRequestStreamedWrite);
        Register<SafeBinaryRead>(kTransferRequestSafeBinaryRead);
        Register<ProxyTransfer>(kTransferRequestProxyTransfer);
        Register<RemapPPtrTransfer>(kTransferRequestRemapPPtr);
    }

    RegisterRuntimeInitializeAndCleanup s_RegisterGUIStyleSerialization(&RegisterGUIStyleSerialization, nullptr);
}
