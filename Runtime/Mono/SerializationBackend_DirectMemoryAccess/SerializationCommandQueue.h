#pragma once

// A script class's serialized fields as one flat array of commands for one
// transfer kind: each command names its handler and the field it works on; the
// commands of a nested object's class follow its own command. Queues are built
// once per script class and transfer kind and cached on the script cache.

#include <cstdint>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CommonScriptingClasses;
class MonoScriptCache;
struct StaticTransferFieldInfo;
struct RuntimeSerializationCommandInfo;

typedef void (*SerializationCommandHandler)(const StaticTransferFieldInfo& arguments, RuntimeSerializationCommandInfo& info);

// Runtime type codes of fields (ECMA-335 element types).
enum ScriptingTypeCode
{
    kScriptingTypeBoolean = 2,
    kScriptingTypeChar = 3,
    kScriptingTypeInt8 = 4,
    kScriptingTypeUInt8 = 5,
    kScriptingTypeInt16 = 6,
    kScriptingTypeUInt16 = 7,
    kScriptingTypeInt32 = 8,
    kScriptingTypeUInt32 = 9,
    kScriptingTypeInt64 = 10,
    kScriptingTypeUInt64 = 11,
    kScriptingTypeFloat = 12,
    kScriptingTypeDouble = 13,
    kScriptingTypeString = 14,
    kScriptingTypeValueType = 17,
    kScriptingTypeClass = 18,
    kScriptingTypeGenericInstance = 21,
    kScriptingTypeSingleDimensionArray = 29,
};

enum TransferRequestKind : uint8_t
{
    kTransferRequestStreamedRead = 1,
    kTransferRequestStreamedReadSwapped = 2,
    kTransferRequestStreamedWrite = 3,
    kTransferRequestSafeBinaryRead = 5,
    kTransferRequestProxyTransfer = 6,
    kTransferRequestRemapPPtr = 7,
};

struct TransferRequestSignature
{
    uint8_t kind;
    uint8_t referencesOnly;

    bool operator==(const TransferRequestSignature& other) const { return kind == other.kind && referencesOnly == other.referencesOnly; }
};

enum
{
    kScriptFieldMetaFlags = 0x800,
    kScriptBoolMetaFlags = 0x100,
    kScriptCharMetaFlags = 0x2000000,
    kSerializationDepthLimit = 8,
};

// The arguments of one command; fields a command does not use are zero.
// Where a T[] field or a List<T> object keeps its backing array and its count, found once
// when the queue is built (an array's own field holds it; a list's count sits beside it).
struct LinearCollectionLayout
{
    bool valid;
    bool isPlainArray;
    // Within the list object, header included; unused for a plain array.
    int32_t arrayOffset;
    int32_t sizeOffset;
};

struct StaticTransferFieldInfo
{
    MonoClassField* field;
    const char* fieldName;
    const char* typeName;
    MonoClass* fieldClass;
    int32_t typeCode;
    // Counted from the start of a heap object, header included.
    int32_t fieldOffset;
    int32_t metaFlags;
    MonoClass* elementClass;
    int32_t elementTypeCode;
    const char* elementTypeName;
    SerializationCommandHandler elementHandler;
    LinearCollectionLayout collection;
    int32_t nestedCount;
    ScriptingMethodMono callback;
    bool beforeSerialize;
    bool afterDeserialize;
};

struct SerializationCommand
{
    SerializationCommandHandler handler;
    StaticTransferFieldInfo arguments;
};

typedef dynamic_array<SerializationCommand> SerializationCommandQueue;

struct SerializationCommandQueueBuilder
{
    SerializationCommandQueue commands;
    bool depthLimitReported = false;

    SerializationCommandQueueBuilder() : commands(kMemDynamicArray) {}
};

// The native kinds a single value is moved as, in place.
enum BuiltinFieldKind
{
    kBuiltinSInt8, kBuiltinUInt8, kBuiltinSInt16, kBuiltinUInt16,
    kBuiltinInt, kBuiltinUInt, kBuiltinSInt64, kBuiltinUInt64, kBuiltinFloat, kBuiltinDouble,
    kBuiltinVector3, kBuiltinVector2, kBuiltinVector4, kBuiltinRect, kBuiltinQuaternion,
    kBuiltinMatrix4x4, kBuiltinAABB, kBuiltinColor, kBuiltinColor32, kBuiltinBitField,
    kBuiltinKindCount
};

// The value classes whose native side is the GUI module's.
enum GUIValueClass
{
    kGUIValueStyle,
    kGUIValueRectOffset,
    kGUIValueClassCount
};

// The handlers of one transfer kind, for single fields and for collection elements.
struct SerializationHandlerTable
{
    SerializationCommandHandler builtin[kBuiltinKindCount];
    SerializationCommandHandler builtinElement[kBuiltinKindCount];
    SerializationCommandHandler string;
    SerializationCommandHandler stringElement;
    SerializationCommandHandler engineObject;
    SerializationCommandHandler engineObjectElement;
    SerializationCommandHandler gradient;
    SerializationCommandHandler gradientElement;
    SerializationCommandHandler curve;
    SerializationCommandHandler curveElement;
    // Styles and rect offsets belong to the GUI module, which fills these in at
    // start-up; null skips the field.
    SerializationCommandHandler guiValue[kGUIValueClassCount];
    SerializationCommandHandler guiValueElement[kGUIValueClassCount];
    SerializationCommandHandler managedObject;
    SerializationCommandHandler managedObjectElements;
    SerializationCommandHandler linearCollection;
    SerializationCommandHandler invokeMethod;
};

// The table of a transfer kind; defined with the handlers.
const SerializationHandlerTable& GetSerializationHandlerTable(TransferRequestKind kind);
// Before any queue is built: queues cache the handlers they were built with.
void SetGUIValueSerializationHandlers(TransferRequestKind kind, GUIValueClass valueClass, SerializationCommandHandler single, SerializationCommandHandler element);

struct BuildSerializationCommandQueueArgs
{
    MonoClass* klass;
    MonoClass* buildStartClass;
    const CommonScriptingClasses* commonClasses;
    int depth;
    TransferRequestSignature signature;
};

void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args, SerializationCommandQueueBuilder& builder, bool isBaseClass);

// The cached queue of the signature, building all cached queues of the script on
// first use; null without a script cache or for a signature that is not cached.
const SerializationCommandQueue* FindCommandsInCache(MonoScriptCache* cache, TransferRequestSignature signature, bool& depthLimitReported);
void DeleteCachedSerializationData(void* data);

bool CanTransferTypeAsNestedObject(MonoClass* klass, const CommonScriptingClasses& common);

// Runs commands [begin, end) on one owner with one transfer object.
struct GeneralMonoObject;
void RunSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end, const GeneralMonoObject& owner, void* transfer);
