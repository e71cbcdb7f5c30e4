#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandQueue.h"

#include <atomic>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    enum
    {
        kFieldAttributeStatic = 0x10,
        kFieldAttributeInitOnly = 0x20,
        kFieldAttributeNotSerialized = 0x80,
        kFieldAccessMask = 0xF,
        kFieldAccessPublic = 6,
        kTypeAttributeSerializable = 0x2000,
        kCachedSlotCount = 7,
    };

    // The seven slots of a script's cached queues; five are filled.
    struct CachedSerializationData
    {
        int filledSlots = 0;
        TransferRequestSignature signatures[kCachedSlotCount] = {};
        SerializationCommandQueue queues[kCachedSlotCount];
    };

    const TransferRequestSignature kCachedSignatures[] = {
        { kTransferRequestStreamedRead, 0 },
        { kTransferRequestStreamedWrite, 0 },
        { kTransferRequestProxyTransfer, 0 },
        { kTransferRequestRemapPPtr, 1 },
        { kTransferRequestSafeBinaryRead, 0 },
    };

    // Field description while a queue is built.
    struct TransferFieldInfo
    {
        MonoClassField* field;
        MonoClass* fieldClass;
        MonoType* type;
        int typeCode;
        uint32_t attributeFlags;
        const char* name;
        int metaFlags;
        int depth;
        MonoClass* elementClass;
        int elementTypeCode;
    };

    bool ImplementsCallbackReceiver(MonoClass* klass, const CommonScriptingClasses& common)
    {
        return common.iSerializationCallbackReceiver != nullptr && mono_class_is_assignable_from(common.iSerializationCallbackReceiver, klass);
    }

    // The class's own implementation of an interface method: resolved on an
    // instance made for the lookup only, without running its constructor.
    ScriptingMethodMono ResolveCallback(MonoClass* klass, ScriptingMethodMono interfaceMethod)
    {
        if (interfaceMethod.IsNull())
            return ScriptingMethodMono::Null;
        MonoObject* probe = scripting_object_new(klass);
        if (probe == nullptr)
            return ScriptingMethodMono::Null;
        return scripting_object_get_virtual_method(probe, interfaceMethod);
    }

    void AppendCallback(SerializationCommandQueueBuilder& builder, const SerializationHandlerTable& table, ScriptingMethodMono method, bool before)
    {
        if (method.IsNull())
            return;
        SerializationCommand command = {};
        command.handler = table.invokeMethod;
        command.arguments.callback = method;
        command.arguments.beforeSerialize = before;
        command.arguments.afterDeserialize = !before;
        builder.commands.push_back(command);
    }

    std::string QualifiedClassName(MonoClass* klass)
    {
        const char* nameSpace = mono_class_get_namespace(klass);
        if (nameSpace == nullptr || nameSpace[0] == '\0')
            return mono_class_get_name(klass);
        return std::string(nameSpace) + "::" + mono_class_get_name(klass);
    }

    void ReportDepthLimit(SerializationCommandQueueBuilder& builder, MonoClass* declaringClass)
    {
        if (builder.depthLimitReported)
            return;
        builder.depthLimitReported = true;
        const std::string message = "Serialization depth limit exceeded at '" + QualifiedClassName(declaringClass) +
                                    "'. There may be an object composition cycle in one or more of your serialized classes.";
        // Script assets are looked up on the main thread only.
        int scriptInstanceID = 0;
        if (Thread::CurrentThreadIsMainThread())
            if (MonoScript* script = GetScriptingManager().GetMonoScriptManager().FindRuntimeScript(declaringClass))
                scriptInstanceID = script->GetInstanceID();
        ErrorStringWithInstanceID(message, scriptInstanceID);
    }

    bool ShouldTransferField(SerializationCommandQueueBuilder& builder, MonoClass* declaringClass, int depth, TransferFieldInfo& info, const CommonScriptingClasses& common)
    {
        info.metaFlags = kScriptFieldMetaFlags;
        if (info.attributeFlags & (kFieldAttributeStatic | kFieldAttributeInitOnly | kFieldAttributeNotSerialized))
            return false;
        if (info.typeCode == kScriptingTypeClass)
        {
            if (scripting_class_derives_from(info.fieldClass, common.multicastDelegate))
                return false;
            if (info.fieldClass == declaringClass && !scripting_class_derives_from(declaringClass, common.engineObject))
                return false;
        }
        const bool composite = info.typeCode == kScriptingTypeClass || info.typeCode == kScriptingTypeSingleDimensionArray ||
                               Scripting::IsSystemCollectionsGenericList(info.fieldClass);
        if (depth >= kSerializationDepthLimit && composite)
        {
            ReportDepthLimit(builder, declaringClass);
            return false;
        }
        if (strchr(info.name, '.') != nullptr)
            return false;
        if ((info.attributeFlags & kFieldAccessMask) == kFieldAccessPublic)
            return true;
        return scripting_class_has_attribute(declaringClass, common.serializePrivateVariables) ||
               scripting_field_has_attribute(declaringClass, info.field, common.serializeField);
    }

    // The handler of a value kind, or null; adds the bool and char meta flags.
    // holdsReferences tells whether the value can hold object references.
    SerializationCommandHandler SerializationFunctionFor(const SerializationHandlerTable& table, bool element, MonoClass* klass, int typeCode,
                                                         MonoClassField* field, int& metaFlags, bool& holdsReferences, const CommonScriptingClasses& common)
    {
        const SerializationCommandHandler* builtin = element ? table.builtinElement : table.builtin;
        holdsReferences = false;
        switch (typeCode)
        {
            case kScriptingTypeBoolean: metaFlags |= kScriptBoolMetaFlags; return builtin[kBuiltinUInt8];
            case kScriptingTypeChar: metaFlags |= kScriptCharMetaFlags; return builtin[kBuiltinUInt16];
            case kScriptingTypeInt8: return builtin[kBuiltinSInt8];
            case kScriptingTypeUInt8: return builtin[kBuiltinUInt8];
            case kScriptingTypeInt16: return builtin[kBuiltinSInt16];
            case kScriptingTypeUInt16: return builtin[kBuiltinUInt16];
            case kScriptingTypeInt32: return builtin[kBuiltinInt];
            case kScriptingTypeUInt32: return builtin[kBuiltinUInt];
            case kScriptingTypeInt64: return builtin[kBuiltinSInt64];
            case kScriptingTypeUInt64: return builtin[kBuiltinUInt64];
            case kScriptingTypeFloat: return builtin[kBuiltinFloat];
            case kScriptingTypeDouble: return builtin[kBuiltinDouble];
            case kScriptingTypeString: return element ? table.stringElement : table.string;
            default: break;
        }
        if (typeCode == kScriptingTypeValueType)
        {
            const struct { MonoClass* klass; BuiltinFieldKind kind; } kValueTypes[] = {
                { common.vector3, kBuiltinVector3 }, { common.vector2, kBuiltinVector2 }, { common.vector4, kBuiltinVector4 },
                { common.rect, kBuiltinRect }, { common.quaternion, kBuiltinQuaternion }, { common.matrix4x4, kBuiltinMatrix4x4 },
                { common.bounds, kBuiltinAABB }, { common.color, kBuiltinColor }, { common.color32, kBuiltinColor32 },
                { common.layerMask, kBuiltinBitField },
            };
            for (const auto& valueType : kValueTypes)
                if (klass == valueType.klass)
                    return builtin[valueType.kind];
            if (mono_class_is_enum(klass))
            {
                const int baseType = mono_type_get_type(mono_class_enum_basetype(klass));
                if (baseType == kScriptingTypeInt32)
                    return builtin[kBuiltinInt];
                if (baseType == kScriptingTypeUInt8)
                    return builtin[kBuiltinUInt8];
                if (field != nullptr)
                    ErrorString(Scripting::ErrorMessageForUnsupportedEnumField(field));
                return nullptr;
            }
            return nullptr;
        }
        if (typeCode == kScriptingTypeClass && klass != nullptr)
        {
            if (klass == common.animationCurve)
                return element ? table.curveElement : table.curve;
            if (klass == common.gradient)
                return element ? table.gradientElement : table.gradient;
            if (klass == common.rectOffset)
                return element ? table.guiValueElement[kGUIValueRectOffset] : table.guiValue[kGUIValueRectOffset];
            if (klass == common.guiStyle)
            {
                holdsReferences = true;
                return element ? table.guiValueElement[kGUIValueStyle] : table.guiValue[kGUIValueStyle];
            }
        }
        if (typeCode == kScriptingTypeClass && scripting_class_derives_from(klass, common.engineObject))
        {
            holdsReferences = true;
            return element ? table.engineObjectElement : table.engineObject;
        }
        return nullptr;
    }

    StaticTransferFieldInfo MakeArguments(const TransferFieldInfo& info)
    {
        StaticTransferFieldInfo arguments = {};
        arguments.field = info.field;
        arguments.fieldName = info.name;
        arguments.typeName = mono_class_get_name(info.fieldClass);
        arguments.fieldClass = info.fieldClass;
        arguments.typeCode = info.typeCode;
        arguments.fieldOffset = mono_field_get_offset(info.field);
        arguments.metaFlags = info.metaFlags;
        arguments.elementClass = info.fieldClass;
        arguments.elementTypeCode = info.typeCode;
        return arguments;
    }

    void AppendBlock(SerializationCommandQueueBuilder& builder, SerializationCommand& owner, const SerializationCommandQueue& block)
    {
        owner.arguments.nestedCount = int32_t(block.size());
        builder.commands.push_back(owner);
        for (const SerializationCommand& command : block)
            builder.commands.push_back(command);
    }

    void EmitSerializationCommandsForManagedObjectField(const BuildSerializationCommandQueueArgs& args, SerializationCommandQueueBuilder& builder, const TransferFieldInfo& info)
    {
        const CommonScriptingClasses& common = *args.commonClasses;
        if (!CanTransferTypeAsNestedObject(info.fieldClass, common))
            return;
        SerializationCommandQueueBuilder nested;
        nested.depthLimitReported = builder.depthLimitReported;
        BuildSerializationCommandQueueArgs nestedArgs = { info.fieldClass, info.fieldClass, args.commonClasses, info.depth + 1, args.signature };
        BuildSerializationCommandQueueFor(nestedArgs, nested, false);
        builder.depthLimitReported |= nested.depthLimitReported;
        if (args.signature.referencesOnly && nested.commands.empty())
            return;
        SerializationCommand command = {};
        command.handler = GetSerializationHandlerTable(TransferRequestKind(args.signature.kind)).managedObject;
        command.arguments = MakeArguments(info);
        AppendBlock(builder, command, nested.commands);
    }

    void EmitSerializationCommandsForLinearCollectionField(const BuildSerializationCommandQueueArgs& args, SerializationCommandQueueBuilder& builder, const TransferFieldInfo& info)
    {
        const CommonScriptingClasses& common = *args.commonClasses;
        const SerializationHandlerTable& table = GetSerializationHandlerTable(TransferRequestKind(args.signature.kind));
        MonoClass* elementClass = LinearCollectionElementClass(info.fieldClass);
        if (elementClass == nullptr)
            return;
        const int elementTypeCode = mono_type_get_type(mono_class_get_type(elementClass));

        SerializationCommand command = {};
        command.handler = table.linearCollection;
        command.arguments = MakeArguments(info);
        command.arguments.elementClass = elementClass;
        command.arguments.elementTypeCode = elementTypeCode;
        command.arguments.collection = LinearCollectionLayoutFor(info.fieldClass);

        bool holdsReferences = false;
        int metaFlags = command.arguments.metaFlags;
        SerializationCommandHandler element = SerializationFunctionFor(table, true, elementClass, elementTypeCode, nullptr, metaFlags, holdsReferences, common);
        command.arguments.metaFlags = metaFlags;
        if (element != nullptr)
        {
            if (args.signature.referencesOnly && !holdsReferences)
                return;
            command.arguments.elementHandler = element;
            builder.commands.push_back(command);
            return;
        }
        if (elementTypeCode != kScriptingTypeValueType && elementTypeCode != kScriptingTypeClass)
            return;
        if (!CanTransferTypeAsNestedObject(elementClass, common))
            return;
        // The element class's own limit flag: an element cycle is reported by its own build.
        SerializationCommandQueueBuilder elements;
        BuildSerializationCommandQueueArgs elementArgs = { elementClass, elementClass, args.commonClasses, info.depth + 1, args.signature };
        BuildSerializationCommandQueueFor(elementArgs, elements, false);
        if (args.signature.referencesOnly && elements.commands.empty())
            return;
        command.arguments.elementHandler = table.managedObjectElements;
        command.arguments.elementTypeName = mono_class_get_name(elementClass);
        AppendBlock(builder, command, elements.commands);
    }

    void EmitSerializationCommandsForField(const BuildSerializationCommandQueueArgs& args, SerializationCommandQueueBuilder& builder, TransferFieldInfo& info)
    {
        if (info.typeCode == kScriptingTypeSingleDimensionArray || Scripting::IsSystemCollectionsGenericList(info.fieldClass))
        {
            EmitSerializationCommandsForLinearCollectionField(args, builder, info);
            return;
        }
        const SerializationHandlerTable& table = GetSerializationHandlerTable(TransferRequestKind(args.signature.kind));
        bool holdsReferences = false;
        SerializationCommandHandler handler = SerializationFunctionFor(table, false, info.fieldClass, info.typeCode, info.field, info.metaFlags, holdsReferences, *args.commonClasses);
        if (handler != nullptr)
        {
            if (args.signature.referencesOnly && !holdsReferences)
                return;
            SerializationCommand command = {};
            command.handler = handler;
            command.arguments = MakeArguments(info);
            builder.commands.push_back(command);
            return;
        }
        if (info.typeCode == kScriptingTypeValueType || info.typeCode == kScriptingTypeClass)
            EmitSerializationCommandsForManagedObjectField(args, builder, info);
    }

    bool IsSerializationRoot(MonoClass* klass, const CommonScriptingClasses& common)
    {
        return klass == common.vezeVezozazuv || klass == common.scriptableObject || klass == common.systemObject;
    }

    void DestroyCachedSerializationData(CachedSerializationData* data)
    {
        ORLIM_DELETE(data, kMemMono);
    }
}

bool CanTransferTypeAsNestedObject(MonoClass* klass, const CommonScriptingClasses&)
{
    if (klass == nullptr || (mono_class_get_flags(klass) & kTypeAttributeSerializable) == 0)
        return false;
    if (scripting_class_is_abstract(klass) || scripting_class_is_interface(klass))
        return false;
    MonoImage* image = mono_class_get_image(klass);
    if (image == mono_get_corlib())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) >= 0;
}

void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args, SerializationCommandQueueBuilder& builder, bool isBaseClass)
{
    const CommonScriptingClasses& common = *args.commonClasses;
    const SerializationHandlerTable& table = GetSerializationHandlerTable(TransferRequestKind(args.signature.kind));
    const bool receivesCallbacks = !isBaseClass && ImplementsCallbackReceiver(args.klass, common);
    if (receivesCallbacks)
        AppendCallback(builder, table, ResolveCallback(args.klass, common.onBeforeSerialize), true);

    MonoClass* parent = mono_class_get_parent(args.klass);
    if (parent != nullptr && !IsSerializationRoot(parent, common))
    {
        BuildSerializationCommandQueueArgs parentArgs = args;
        parentArgs.klass = parent;
        BuildSerializationCommandQueueFor(parentArgs, builder, true);
    }

    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(args.klass, &iterator))
    {
        TransferFieldInfo info = {};
        info.field = field;
        info.type = mono_field_get_type(field);
        info.fieldClass = mono_class_from_mono_type(info.type);
        info.typeCode = mono_type_get_type(info.type);
        info.attributeFlags = mono_field_get_flags(field);
        info.name = mono_field_get_name(field);
        info.depth = args.depth;
        if (ShouldTransferField(builder, args.klass, args.depth, info, common))
            EmitSerializationCommandsForField(args, builder, info);
    }

    if (receivesCallbacks)
        AppendCallback(builder, table, ResolveCallback(args.klass, common.onAfterDeserialize), false);
}

const SerializationCommandQueue* FindCommandsInCache(MonoScriptCache* cache, TransferRequestSignature signature, bool& depthLimitReported)
{
    if (cache == nullptr)
        return nullptr;
    CachedSerializationData* data = static_cast<CachedSerializationData*>(cache->GetCachedSerializationData());
    while (data == nullptr)
    {
        MonoClass* klass = cache->GetClass();
        if (klass == nullptr)
            return nullptr;
        CachedSerializationData* built = ORLIM_NEW(CachedSerializationData, kMemMono)();
        const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
        for (const TransferRequestSignature& cached : kCachedSignatures)
        {
            SerializationCommandQueueBuilder builder;
            builder.depthLimitReported = depthLimitReported;
            BuildSerializationCommandQueueArgs args = { klass, klass, &common, 0, cached };
            BuildSerializationCommandQueueFor(args, builder, false);
            depthLimitReported |= builder.depthLimitReported;
            built->signatures[built->filledSlots] = cached;
            built->queues[built->filledSlots] = std::move(builder.commands);
            ++built->filledSlots;
        }
        // Two threads may build at once: the first to publish wins, the other discards its own.
        if (cache->PublishCachedSerializationData(built))
            data = built;
        else
        {
            DestroyCachedSerializationData(built);
            data = static_cast<CachedSerializationData*>(cache->GetCachedSerializationData());
        }
    }
    for (int i = 0; i < data->filledSlots; ++i)
        if (data->signatures[i] == signature)
            return &data->queues[i];
    return nullptr;
}

void DeleteCachedSerializationData(void* data)
{
    if (data != nullptr)
        DestroyCachedSerializationData(static_cast<CachedSerializationData*>(data));
}

void RunSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end, const GeneralMonoObject& owner, void* transfer)
{
    RuntimeSerializationCommandInfo info = { owner, { begin, begin, end }, transfer, nullptr };
    while (info.cursor.next < end)
    {
        const SerializationCommand* command = info.cursor.next;
        info.cursor.current = command;
        info.cursor.next = command + 1;
        command->handler(command->arguments, info);
    }
}
