/*
 * Carries script RPCs across the network: a header, then the arguments as bare values in
 * declaration order. On the sending side the arguments are checked against each script of the game
 * object that has the method, and packed once. On the receiving side the declared parameter types
 * decide how the stream is read, and the method is then invoked. No type information travels, so
 * the types accepted for packing and those described for the reader have to stay in step. Failures
 * are logged against a context object and end in a return value, not an exception.
 */
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/Allocator/ForwardLinearAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Counts bytes with the terminating zero, so a text has room for 4095 bytes. Encoding and
    // decoding both pass this limit and have to agree on it.
    const int kMaximumStringCharacters = 4096;

    // 0 stands for no context, here and where an arriving call looks its context up again by ID.
    int ContextID(Object* context) { return context != nullptr ? context->GetInstanceID() : 0; }

    void RPCError(const std::string& message, Object* context) { ErrorStringWithInstanceID(message, ContextID(context)); }

    std::string TypeName(MonoType* type)
    {
        // Mono allocates the name and leaves it to the caller, so it is copied and then released
        // with mono_free.
        char* name = mono_type_get_name(type);
        std::string result = name != nullptr ? name : "";
        mono_free(name);
        return result;
    }

    int TypeKind(MonoType* type) { return mono_type_get_type(type); }
    int ClassKind(MonoClass* klass) { return TypeKind(mono_class_get_type(klass)); }

    // The element size of a supported array element class, 0 for any other.
    int ArrayElementSize(MonoClass* element, const CommonScriptingClasses& common)
    {
        if (element == common.boolean || element == common.byte)
            return 1;
        if (element == common.int_32 || element == common.floatSingle || element == common.networkPlayer)
            return 4;
        // Sizes are those of the elements in managed memory, since they serve both to step through
        // the array and to count the bytes sent. A view ID is three 32-bit fields, a vector three
        // floats.
        if (element == common.networkViewID || element == common.vector3)
            return 12;
        if (element == common.quaternion)
            return 16;
        return 0;
    }

    bool IsSupportedValueType(MonoClass* klass, const CommonScriptingClasses& common)
    {
        return klass == common.networkPlayer || klass == common.networkViewID || klass == common.vector3 || klass == common.quaternion;
    }

    MonoObject* ArgumentAt(MonoArray* arguments, int index)
    {
        // The argument array holds object references, so the step is one pointer, and value types
        // arrive boxed.
        return *static_cast<MonoObject**>(scripting_array_element_ptr(arguments, index, sizeof(MonoObject*)));
    }

    // Packs one supported value type from its unboxed memory.
    void PackValueType(BitstreamPacker& packer, MonoClass* klass, void* data, const CommonScriptingClasses& common)
    {
        // The class must have passed IsSupportedValueType: the last branch takes whatever is left
        // for a quaternion.
        if (klass == common.networkPlayer)
            packer.Serialize(*static_cast<unsigned int*>(data));
        else if (klass == common.networkViewID)
        {
            // A copy, because the packer takes its value by reference and the boxed object belongs
            // to the script.
            NetworkViewID viewID = *static_cast<NetworkViewID*>(data);
            packer.Serialize(viewID);
        }
        else if (klass == common.vector3)
        {
            Vector3f vector = *static_cast<Vector3f*>(data);
            packer.Serialize(vector, 0.0f);
        }
        else
        {
            Quaternionf rotation = *static_cast<Quaternionf*>(data);
            packer.Serialize(rotation, 0.0f);
        }
    }

    // Makes the strings and arrays of an arriving call and keeps them alive until
    // the call returns: the argument list lies in memory the collector does not scan.
    class ManagedArgumentFactory : public RPCArgumentFactory
    {
    public:
        ~ManagedArgumentFactory() override
        {
            // Runs when the factory leaves scope, which is after the invocation; freeing the
            // handles earlier would let the collector take arguments still in use.
            for (ScriptingGCHandle handle : m_Handles)
                scripting_gchandle_free(handle);
        }
        void* NewString(const char* text) override
        {
            // A null text stays a null argument and needs no handle.
            return text != nullptr ? Hold(reinterpret_cast<MonoObject*>(scripting_string_new(text))) : nullptr;
        }
        void* NewArray(const RPCParameter& parameter, uint32_t count, void** elements) override
        {
            // The caller gets the address of the first element along with the array, so it can
            // fill the elements in place.
            MonoArray* array = scripting_array_new(static_cast<MonoClass*>(parameter.elementClass), parameter.elementSize, count);
            *elements = scripting_array_element_ptr(array, 0, parameter.elementSize);
            return Hold(reinterpret_cast<MonoObject*>(array));
        }

    private:
        MonoObject* Hold(MonoObject* object)
        {
            if (object != nullptr)
                m_Handles.push_back(scripting_gchandle_new(object));
            return object;
        }
        dynamic_array<ScriptingGCHandle> m_Handles{kMemTempAlloc};
    };

    // What the reader takes for a declared parameter type.
    RPCParameter ParameterOf(MonoType* type, const CommonScriptingClasses& common)
    {
        // Needed for the value type and array cases, where the kind alone does not tell which
        // struct or element is meant.
        MonoClass* klass = mono_class_from_mono_type(type);
        switch (TypeKind(type))
        {
            case MONO_TYPE_BOOLEAN: return { kRPCArgumentBool, 0, nullptr };
            case MONO_TYPE_I4: return { kRPCArgumentInt, 0, nullptr };
            case MONO_TYPE_R4: return { kRPCArgumentFloat, 0, nullptr };
            case MONO_TYPE_STRING: return { kRPCArgumentString, 0, nullptr };
            case MONO_TYPE_VALUETYPE:
                // The sender packs nothing for this parameter; its value is built on the receiving
                // side from the arriving message.
                if (klass == common.networkMessageInfo)
                    return { kRPCArgumentMessageInfo, 0, nullptr };
                if (klass == common.networkPlayer)
                    return { kRPCArgumentNetworkPlayer, 0, nullptr };
                if (klass == common.networkViewID)
                    return { kRPCArgumentViewID, 0, nullptr };
                if (klass == common.vector3)
                    return { kRPCArgumentVector3, 0, nullptr };
                if (klass == common.quaternion)
                    return { kRPCArgumentQuaternion, 0, nullptr };
                return { kRPCArgumentUnsupported, 0, nullptr };
            case MONO_TYPE_SZARRAY:
            {
                MonoClass* element = mono_class_get_element_class(klass);
                const int size = ArrayElementSize(element, common);
                // An element size of 0 turns the whole parameter into an unsupported one, by the
                // same table that packing uses.
                return { size > 0 ? kRPCArgumentArray : kRPCArgumentUnsupported, size, element };
            }
            default:
                return { kRPCArgumentUnsupported, 0, nullptr };
        }
    }
}

void WriteRPCHeader(RakNet::BitStream& stream, const NetworkViewID& viewID, int mode, bool relay, int target)
{
    viewID.Write(stream);
    // Three bits of the mode travel, but only the low two decide whether a target follows; the
    // third is passed on to the reader untouched.
    const unsigned char bits = static_cast<unsigned char>(mode & 7);
    stream.WriteBits(&bits, 3, true);
    if ((mode & 3) != kRPCModeSpecificTarget)
        return;
    // The player number is added only for a relayed call. With a view ID in its 16-bit form the
    // header is then 16 + 3 + 1 + 32 = 52 bits, and 20 without the relay.
    stream.Write(relay);
    if (relay)
        stream.Write(int32_t(target));
}

bool ReadRPCHeader(RakNet::BitStream& stream, NetworkViewID& viewID, int& mode, bool& relay, int& target)
{
    // Set before any read, so a call without a relay, and a failed read of the target, both report
    // player -1.
    relay = false;
    target = -1;
    unsigned char bits = 0;
    // On failure the mode keeps the caller's value and the stream is not rewound, so the outputs
    // are usable only after true.
    if (!viewID.Read(stream) || !stream.ReadBits(&bits, 3, true))
        return false;
    mode = bits;
    if ((mode & 3) != kRPCModeSpecificTarget)
        return true;
    if (!stream.ReadBit(relay))
        return false;
    int32_t player = -1;
    if (relay && !stream.Read(player))
        return false;
    target = player;
    return true;
}

// Returns 1 when the method was found and may be called, 0 when this script has no such method and
// the next one should be tried, and -1 when the call must stop, with the reason already logged.
int FindRPCMethod(VezeVezozazuv& script, const char* name, ScriptingMethodMono& method, Object* context)
{
    method = script.FindMethod(name);
    if (method.IsNull())
    {
        // A loaded script without the method is normal on an object with several scripts. Without
        // an instance it cannot be told whether the method exists, so that is an error.
        if (script.GetInstance() != nullptr)
            return 0;
        RPCError(Format("RPC call failed because the script couldn't be loaded. The function was '%s'.", name), context);
        return -1;
    }
    MonoClass* attribute = GetScriptingManager().GetCommonClasses().rpc;
    // The attribute is what opens a method to remote calls. If its class is not available, every
    // method is refused.
    if (attribute == nullptr || !scripting_method_has_attribute(method, attribute))
    {
        RPCError(Format("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC attribute in front of the function declaration",
                        name, script.GetScriptClassName().c_str()), context);
        return -1;
    }
    return 1;
}

void PackString(RakNet::BitStream& stream, MonoString* text, const char*, Object* context)
{
    std::string utf8 = scripting_cpp_string_for(text);
    // One byte of the limit is kept for the terminating zero.
    const size_t longest = size_t(kMaximumStringCharacters - 1);
    // Peers read the first 4095 bytes of a longer text; the call still goes.
    if (utf8.size() > longest)
    {
        ErrorStringWithInstanceID("Strings sent via RPC calls may not be larger than 4096 UTF8 characters", ContextID(context));
        // Cut where a character begins, so what arrives decodes.
        size_t cut = longest;
        // Looks at the first byte to be dropped and steps back while it continues a character. If
        // a three-byte character starts at 4093, bytes 4095 and 4094 are continuations, so the cut
        // moves to 4093 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    RakNet::StringCompressor::Instance()->EncodeString(utf8.c_str(), kMaximumStringCharacters, &stream);
}

bool UnpackString(RakNet::BitStream& stream, MonoString*& text)
{
    char decoded[kMaximumStringCharacters];
    // On failure the text is null rather than a string made from a partly filled buffer.
    if (!RakNet::StringCompressor::Instance()->DecodeString(decoded, kMaximumStringCharacters, &stream))
    {
        text = nullptr;
        return false;
    }
    text = scripting_string_new(decoded);
    return true;
}

// Checks the arguments against the declaration and, if write is set, packs them in the same pass.
// A failure at a later argument leaves the earlier ones in the stream, so the caller must discard
// the stream on false.
bool PackRPCParameters(VezeVezozazuv&, ScriptingMethodMono method, RakNet::BitStream& stream, MonoArray* arguments, Object* context, bool write)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    const char* methodName = scripting_method_get_name(method);
    const int supplied = int(scripting_array_length_safe(arguments));
    const int declared = scripting_method_get_argument_count(method);
    // One argument fewer than declared is let through for now, since the last parameter may be the
    // message information that the receiver fills in.
    if (supplied != declared && supplied + 1 != declared)
    {
        RPCError(Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. Expected %d but got %d parameters.",
                        methodName, declared, supplied), context);
        return false;
    }
    BitstreamPacker packer(stream, false);
    for (int i = 0; i < declared; ++i)
    {
        MonoType* declaredType = scripting_method_get_nth_argumenttype(method, i);
        MonoClass* declaredClass = mono_class_from_mono_type(declaredType);
        const int kind = TypeKind(declaredType);
        // Reached only when one argument is missing. With 3 declared and 2 supplied, i is 2 here,
        // and the call is good only if that last parameter is the message information.
        if (i == supplied)
        {
            if (kind == MONO_TYPE_VALUETYPE && declaredClass == common.networkMessageInfo)
                return true;
            RPCError(Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. Expected %d but got %d parameters.",
                            methodName, declared, supplied), context);
            return false;
        }
        MonoObject* argument = ArgumentAt(arguments, i);
        if (argument == nullptr)
        {
            RPCError(Format("Sending RPC failed because '%s' parameter %d was null", methodName, i), context);
            return false;
        }
        MonoClass* suppliedClass = mono_object_get_class(argument);
        const std::string suppliedName = TypeName(mono_class_get_type(suppliedClass));
        auto mismatch = [&]() {
            RPCError(Format("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'",
                            methodName, i, TypeName(declaredType).c_str(), suppliedName.c_str()), context);
            return false;
        };
        auto unsupported = [&]() {
            RPCError(Format("Sending RPC failed because '%s' parameter %d (%s) is not supported.", methodName, i, suppliedName.c_str()), context);
            return false;
        };
        // Compares the broad kind first. All structs share one kind, and so do all arrays, which
        // is why those two cases compare classes again below.
        if (ClassKind(suppliedClass) != kind)
            return mismatch();
        void* data = kind == MONO_TYPE_STRING || kind == MONO_TYPE_SZARRAY ? nullptr : scripting_object_unbox(argument);
        switch (kind)
        {
            case MONO_TYPE_BOOLEAN:
            {
                bool value = *static_cast<MonoBoolean*>(data) != 0;
                if (write)
                    packer.Serialize(value);
                break;
            }
            case MONO_TYPE_I4:
                if (write)
                    packer.Serialize(*static_cast<unsigned int*>(data));
                break;
            case MONO_TYPE_R4:
                if (write)
                    packer.Serialize(*static_cast<float*>(data), 0.0f);
                break;
            case MONO_TYPE_STRING:
                if (write)
                    PackString(stream, reinterpret_cast<MonoString*>(argument), methodName, context);
                break;
            case MONO_TYPE_VALUETYPE:
                if (suppliedClass != declaredClass)
                    return mismatch();
                // Also refuses message information passed explicitly as an argument: its class
                // matches the declaration, but it is not a type that travels.
                if (!IsSupportedValueType(suppliedClass, common))
                    return unsupported();
                if (write)
                    PackValueType(packer, suppliedClass, data, common);
                break;
            case MONO_TYPE_SZARRAY:
            {
                MonoClass* element = mono_class_get_element_class(suppliedClass);
                // String elements would go as references, which mean nothing elsewhere.
                const int elementSize = ArrayElementSize(element, common);
                if (elementSize == 0)
                    return unsupported();
                // Arrays of the same kind can still differ in element, for example int against
                // float, which have equal sizes and would be misread without notice.
                if (element != mono_class_get_element_class(declaredClass))
                    return mismatch();
                if (!write)
                    break;
                MonoArray* array = reinterpret_cast<MonoArray*>(argument);
                unsigned int count = unsigned(scripting_array_length(array));
                // The count goes first so the reader knows how much follows: three vectors are the
                // count and then 36 bytes. An empty array is only its count, as it has no first
                // element to point at.
                packer.Serialize(count);
                if (count > 0)
                    packer.Serialize(static_cast<char*>(scripting_array_element_ptr(array, 0, elementSize)), int(count * elementSize));
                break;
            }
            default:
                return unsupported();
        }
    }
    return true;
}

// The stream holds one set of arguments however many scripts declare the method. The first match
// writes it; later ones are only checked, so that every script on the object with this name fits
// the same payload.
bool PackRPCParameters(Orlim::GameObject& gameObject, const char* name, RakNet::BitStream& stream, MonoArray* arguments, Object* context)
{
    bool packed = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // Compares the exact class ID, which is what makes the static cast below valid.
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(VezeVezozazuv))
            continue;
        VezeVezozazuv& script = *static_cast<VezeVezozazuv*>(gameObject.GetComponentPtrAtIndex(i));
        ScriptingMethodMono method;
        const int found = FindRPCMethod(script, name, method, context);
        if (found == 0)
            continue;
        // One script that does not fit fails the whole call, even after an earlier script has
        // packed its arguments.
        if (found < 0 || !PackRPCParameters(script, method, stream, arguments, context, !packed))
            return false;
        packed = true;
    }
    if (!packed)
        RPCError(Format("RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name, gameObject.GetName()), context);
    return packed;
}

bool UnpackAndInvokeRPCMethod(VezeVezozazuv& script, ScriptingMethodMono method, RakNet::BitStream& stream, int senderPlayer,
                              const NetworkViewID& viewID, RakNet::Time timestamp, Object* context)
{
    MonoObject* instance = script.GetInstance();
    if (instance == nullptr)
        return false;
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    const int declared = scripting_method_get_argument_count(method);
    // Holds the parameter table, the argument list and the values read, and releases them together
    // at return, so nothing in it may be kept after the call.
    ForwardLinearAllocator values(1024, kMemTempAlloc);
    // The extra entry keeps the request above zero bytes for a method without parameters.
    RPCParameter* parameters = static_cast<RPCParameter*>(values.allocate(sizeof(RPCParameter) * size_t(declared + 1), alignof(RPCParameter)));
    void** arguments = static_cast<void**>(values.allocate(sizeof(void*) * size_t(declared + 1), alignof(void*)));
    for (int i = 0; i < declared; ++i)
        parameters[i] = ParameterOf(scripting_method_get_nth_argumenttype(method, i), common);

    NetworkMessageInfo info;
    // The timestamp comes in milliseconds and scripts get seconds: 1500 becomes 1.5.
    info.timestamp = double(timestamp) / 1000.0;
    info.sender = senderPlayer;
    info.viewID = viewID;
    // Declared after the allocator and in the same scope as the invocation, so its handles hold
    // the strings and arrays until the method has returned.
    ManagedArgumentFactory factory;
    // Everything is read before the method starts; with a payload that does not fit, the script is
    // not called at all.
    if (!ReadRPCArguments(parameters, declared, stream, values, factory, info, arguments))
    {
        RPCError(Format("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                        scripting_method_get_name(method), script.GetScriptClassName().c_str()), context);
        return false;
    }
    if (scripting_thread_current() == nullptr)
    {
        DebugStringToFile("Thread is not attached to scripting runtime", 0, __FILE__, __LINE__, kLogError | kLogNoStacktrace);
        return false;
    }
    // The call may destroy the script: its ID is taken first.
    const int scriptID = script.GetInstanceID();
    MonoObject* thrown = nullptr;
    MonoObject* returned = mono_runtime_invoke(method.monoMethod, instance, arguments, &thrown);
    if (thrown != nullptr)
    {
        // A thrown exception counts as a failed call, which lets the caller go on to the next
        // script with the method.
        Scripting::LogException(reinterpret_cast<MonoException*>(thrown), scriptID, std::string());
        return false;
    }
    if (returned != nullptr)
        script.HandleCoroutineReturnValue(method, returned);
    return true;
}

void UnpackAndInvokeRPCMethod(Orlim::GameObject& gameObject, const char* name, RakNet::BitStream& stream, int senderPlayer,
                              const NetworkViewID& viewID, RakNet::Time timestamp, Object* context)
{
    // The position of the first argument, kept because each script tried has to read the same
    // arguments from the beginning.
    const RakNet::BitSize_t start = stream.GetReadOffset();
    // A script's RPC may destroy scripts, the view it came through or the game object:
    // the scripts are taken by ID first and each, and the view, found again before its turn.
    const std::string gameObjectName = gameObject.GetName();
    const int contextID = context != nullptr ? context->GetInstanceID() : 0;
    std::vector<int> scripts;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == ClassID(VezeVezozazuv))
            scripts.push_back(gameObject.GetComponentPtrAtIndex(i)->GetInstanceID());
    bool found = false;
    for (int scriptID : scripts)
    {
        // A script destroyed by an earlier call is no longer found by its ID and is skipped.
        VezeVezozazuv* script = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(scriptID));
        if (script == nullptr)
            continue;
        Object* current = contextID != 0 ? Object::IDToPointer(contextID) : nullptr;
        ScriptingMethodMono method;
        const int result = FindRPCMethod(*script, name, method, current);
        if (result == 0)
            continue;
        // The reason is already logged, and the remaining scripts are not tried.
        if (result < 0)
            return;
        // Set before the call, so a method that exists but fails is not also reported as missing.
        found = true;
        stream.SetReadOffset(start);
        // The first script that completes the call ends the search; the next one gets its turn
        // only after a failure.
        if (UnpackAndInvokeRPCMethod(*script, method, stream, senderPlayer, viewID, timestamp, current))
            return;
    }
    if (!found)
        RPCError(Format("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name, gameObjectName.c_str()),
                 contextID != 0 ? Object::IDToPointer(contextID) : nullptr);
}
