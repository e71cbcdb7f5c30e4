/*
 * Moves the serialized fields of one managed object through a transfer by running a list of
 * commands made for its class. The static type of the transfer picks a signature, the signature
 * finds a cached command list or has one built, and the list is run against the instance. The
 * handler tables, one per transfer kind, are shared by all callers, and their GUI value entries
 * can be replaced at run time.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferScriptingObject.h"

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandHandlers.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Has no general definition, so a transfer type without a specialization fails to compile
    // instead of running under a wrong signature.
    template<class TransferFunction> struct RequestSignatureOf;
    template<> struct RequestSignatureOf<StreamedBinaryRead<false> > { static constexpr TransferRequestSignature kValue = { kTransferRequestStreamedRead, 0 }; };
    template<> struct RequestSignatureOf<StreamedBinaryRead<true> > { static constexpr TransferRequestSignature kValue = { kTransferRequestStreamedReadSwapped, 0 }; };
    template<> struct RequestSignatureOf<StreamedBinaryWrite<false> > { static constexpr TransferRequestSignature kValue = { kTransferRequestStreamedWrite, 0 }; };
    template<> struct RequestSignatureOf<SafeBinaryRead> { static constexpr TransferRequestSignature kValue = { kTransferRequestSafeBinaryRead, 0 }; };
    template<> struct RequestSignatureOf<ProxyTransfer> { static constexpr TransferRequestSignature kValue = { kTransferRequestProxyTransfer, 0 }; };
    template<> struct RequestSignatureOf<RemapPPtrTransfer> { static constexpr TransferRequestSignature kValue = { kTransferRequestRemapPPtr, 1 }; };

    // Not const, since GUI value entries are replaced later. The handlers are instantiated for one
    // transfer type, so a table fits only transfers of that type.
    SerializationHandlerTable gStreamedReadHandlers = MakeSerializationHandlerTable<StreamedBinaryRead<false> >();
    SerializationHandlerTable gStreamedReadSwappedHandlers = MakeSerializationHandlerTable<StreamedBinaryRead<true> >();
    SerializationHandlerTable gStreamedWriteHandlers = MakeSerializationHandlerTable<StreamedBinaryWrite<false> >();
    SerializationHandlerTable gSafeBinaryReadHandlers = MakeSerializationHandlerTable<SafeBinaryRead>();
    SerializationHandlerTable gProxyTransferHandlers = MakeSerializationHandlerTable<ProxyTransfer>();
    SerializationHandlerTable gRemapPPtrHandlers = MakeSerializationHandlerTable<RemapPPtrTransfer>();
}

static SerializationHandlerTable& HandlerTableOf(TransferRequestKind kind)
{
    switch (kind)
    {
        case kTransferRequestStreamedRead: return gStreamedReadHandlers;
        case kTransferRequestStreamedReadSwapped: return gStreamedReadSwappedHandlers;
        case kTransferRequestStreamedWrite: return gStreamedWriteHandlers;
        case kTransferRequestSafeBinaryRead: return gSafeBinaryReadHandlers;
        case kTransferRequestProxyTransfer: return gProxyTransferHandlers;
        case kTransferRequestRemapPPtr: return gRemapPPtrHandlers;
    }
    // Reached only by a value outside the cases above; the function returns a reference and so
    // must name some table.
    return gStreamedReadHandlers;
}

const SerializationHandlerTable& GetSerializationHandlerTable(TransferRequestKind kind)
{
    return HandlerTableOf(kind);
}

// Changes one kind alone, so a value class has to be registered for each kind that should use it.
// The index is not checked and no lock is taken: valueClass must lie inside both arrays, and no
// other thread may be using the table meanwhile.
void SetGUIValueSerializationHandlers(TransferRequestKind kind, GUIValueClass valueClass, SerializationCommandHandler single, SerializationCommandHandler element)
{
    SerializationHandlerTable& table = HandlerTableOf(kind);
    table.guiValue[valueClass] = single;
    table.guiValueElement[valueClass] = element;
}

template<class TransferFunction>
void TransferScriptingObject(TransferFunction& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    if (klass == nullptr)
        return;
    const TransferRequestSignature signature = RequestSignatureOf<TransferFunction>::kValue;
    bool depthLimitReported = false;
    const SerializationCommandQueue* commands = FindCommandsInCache(cache, signature, depthLimitReported);
    // Declared outside the branch because commands may point into it until the run below has
    // ended.
    SerializationCommandQueueBuilder local;
    if (commands == nullptr)
    {
        BuildSerializationCommandQueueArgs args = { klass, klass, &GetScriptingManager().GetCommonClasses(), 0, signature };
        BuildSerializationCommandQueueFor(args, local, false);
        commands = &local.commands;
    }
    // Without an instance the commands still run, with an owner that stands for no object, so a
    // layout can be described from the class alone.
    const GeneralMonoObject owner = instance != nullptr ? GeneralMonoObject::Object(instance, klass) : GeneralMonoObject::None();
    RunSerializationCommands(commands->begin(), commands->end(), owner, &transfer);
}

// The header only declares the template, so callers elsewhere link against these instantiations. A
// new transfer type needs a line here, a signature, a handler table and a case in the switch.
template void TransferScriptingObject(StreamedBinaryRead<false>&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptingObject(StreamedBinaryRead<true>&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptingObject(StreamedBinaryWrite<false>&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptingObject(SafeBinaryRead&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptingObject(ProxyTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
template void TransferScriptingObject(RemapPPtrTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
