// Messages to script components: engine messages through the component's method
// table, and messages by name (SendMessage and its relatives).

#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{

    enum ElementType
    {
        kTypeBoolean = 0x02, kTypeInt32 = 0x08, kTypeFloat = 0x0C, kTypeDouble = 0x0D, kTypeString = 0x0E,
        kTypeValueType = 0x11, kTypeClass = 0x12, kTypeObject = 0x1C,
    };

    // Truncated toward zero, as a managed cast does; a number no int holds goes to the
    // nearest end and not a number gives 0, where the plain conversion is undefined.
    int32_t TruncateToInt32(double number)
    {
        if (std::isnan(number))
            return 0;
        if (number >= 2147483648.0)
            return std::numeric_limits<int32_t>::max();
        if (number <= -2147483649.0)
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(number);
    }

    int ElementTypeOfClass(MonoClass* klass) { return scripting_type_get_type(scripting_class_get_type(klass)); }

    // A new boxed value of the parameter's primitive type, or null when the runtime
    // does not convert between the two.
    MonoObject* ConvertPrimitive(MonoObject* value, int valueType, int parameterType)
    {
        // Only boxed numbers are unboxed: the runtime asserts on anything else.
        if (valueType != kTypeFloat && valueType != kTypeDouble && valueType != kTypeInt32)
            return nullptr;
        const void* data = scripting_object_unbox(value);
        double number;
        switch (valueType)
        {
            case kTypeFloat: number = *static_cast<const float*>(data); break;
            case kTypeDouble: number = *static_cast<const double*>(data); break;
            default: number = *static_cast<const int32_t*>(data); break;
        }
        switch (parameterType)
        {
            case kTypeFloat:
            {
                if (valueType != kTypeDouble && valueType != kTypeInt32)
                    return nullptr;
                float converted = static_cast<float>(number);
                return scripting_value_box(mono_get_single_class(), &converted);
            }
            case kTypeDouble:
            {
                if (valueType != kTypeFloat && valueType != kTypeInt32)
                    return nullptr;
                double converted = number;
                return scripting_value_box(mono_get_double_class(), &converted);
            }
            case kTypeInt32:
            {
                if (valueType != kTypeFloat && valueType != kTypeDouble)
                    return nullptr;
                int32_t converted = TruncateToInt32(number);
                return scripting_value_box(mono_get_int32_class(), &converted);
            }
            default: return nullptr;
        }
    }

    // Adds the value as the one argument when the parameter accepts it as it is or
    // after a numeric conversion; leaves the arguments empty otherwise.
    void AddConvertedArgument(ScriptingArguments& arguments, ScriptingMethodMono method, MonoObject* value)
    {
        MonoType* parameter = scripting_method_get_nth_argumenttype(method, 0);
        const int parameterType = scripting_type_get_type(parameter);
        MonoClass* parameterClass = scripting_class_from_type(parameter);
        MonoClass* valueClass = scripting_object_get_class(value);
        const int valueType = ElementTypeOfClass(valueClass);
        if (parameterType >= kTypeBoolean && parameterType <= kTypeDouble)
        {
            if (valueType == parameterType)
                arguments.AddStruct(scripting_object_unbox(value));
            else if (MonoObject* converted = ConvertPrimitive(value, valueType, parameterType))
                arguments.AddStruct(scripting_object_unbox(converted));
            return;
        }
        switch (parameterType)
        {
            case kTypeString:
                if (valueClass == mono_get_string_class())
                    arguments.AddObject(value);
                break;
            case kTypeValueType:
                if (valueClass == parameterClass)
                    arguments.AddStruct(scripting_object_unbox(value));
                break;
            case kTypeClass:
                if (scripting_class_derives_from(valueClass, parameterClass))
                    arguments.AddObject(value);
                break;
            case kTypeObject:
                arguments.AddObject(value);
                break;
            default:
                break;
        }
    }

    bool GameObjectExists(int instanceID) { return PPtrDereference(instanceID) != nullptr; }

    Transform* TransformOf(Orlim::GameObject& gameObject) { return static_cast<Transform*>(gameObject.QueryComponentTransform()); }

    int MessageID(const char* name) { return Orlim::GameObject::GetMessageHandler().MessageNameToID(name); }
}

// ---------------------------------------------------------------------------
// Engine messages

bool VezeVezozazuv::CanHandleNotifications(Object* receiver, int messageID, MessageData&)
{
    VezeVezozazuv& behaviour = *static_cast<VezeVezozazuv*>(receiver);
    return behaviour.GetInstance() != nullptr && !behaviour.GetMethod(kMethodCount + messageID).IsNull();
}

void VezeVezozazuv::HandleNotifications(Object* receiver, int messageID, MessageData& data)
{
    VezeVezozazuv& behaviour = *static_cast<VezeVezozazuv*>(receiver);
    MonoObject* instance = behaviour.GetInstance();
    if (!behaviour.ShouldRunBehaviour() || instance == nullptr)
        return;
    const ScriptingMethodMono method = behaviour.GetMethod(kMethodCount + messageID);
    if (method.IsNull())
        return;
    if (!behaviour.GetEnabled())
    {
        const MessageIdentifier message = Orlim::GameObject::GetMessageHandler().MessageIDToMessageIdentifier(messageID);
        if (message.options & MessageIdentifier::kDontSendToDisabled)
            return;
    }

    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    ScriptingArguments& arguments = invocation.Arguments();
    switch (data.type)
    {
        case 0:
            break;
        case kMessageParameterInt: arguments.AddInt(data.GetInt()); break;
        case kMessageParameterBool: arguments.AddBoolean(data.GetBool()); break;
        case kMessageParameterFloat: arguments.AddFloat(data.GetFloat()); break;
        case kMessageParameterScriptObject:
        {
            MonoObject* value = data.scriptData;
            arguments.AddObject(value);
            if (value == nullptr || scripting_method_get_argument_count(method) < 1)
                break;
            MonoClass* expected = scripting_class_from_type(scripting_method_get_nth_argumenttype(method, 0));
            MonoClass* given = scripting_object_get_class(value);
            if (expected != nullptr && !scripting_class_derives_from(given, expected))
            {
                ErrorStringWithInstanceID(Format("%s couldn't be called because the expected parameter %s doesn't match %s.", scripting_method_get_name(method),
                                                 scripting_class_get_name(expected), scripting_class_get_name(given)),
                                          behaviour.GetInstanceID());
                return;
            }
            break;
        }
        case kMessageParameterCollision:
        {
            IPhysics* physics = GetIPhysics();
            arguments.AddObject(physics != nullptr ? physics->ConvertContactToMono(data.GetDataPointer<Collision>()) : nullptr);
            break;
        }
        case kMessageParameterCollision2D:
        {
            IPhysics2D* physics = GetIPhysics2D();
            arguments.AddObject(physics != nullptr ? physics->ConvertCollision2DToScripting(data.GetDataPointer<Collision2D>()) : nullptr);
            break;
        }
        default:
            arguments.AddObject(Scripting::ScriptingWrapperFor(data.GetDataPointer<Object>()));
            break;
    }
    MonoException* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    if (exception == nullptr && result != nullptr && VezeVezozazuv::IsInstanceBound(instance))
        behaviour.HandleCoroutineReturnValue(method, result);
}

int VezeVezozazuv::CalculateSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    struct Bit { const char* message; int bit; };
    static const Bit kBits[] = {
        {"OnCollisionStay", 1}, {"OnCollisionEnter", 2}, {"OnCollisionExit", 2}, {"OnWillRenderObject", 0x10},
        {"OnAnimatorMove", 0x40}, {"OnAnimatorIK", 0x80}, {"OnCollisionEnter2D", 0x100}, {"OnCollisionExit2D", 0x100},
        {"OnCollisionStay2D", 0x100}, {"OnTriggerStay", 0x200},
    };
    int mask = 0;
    for (const Bit& entry : kBits)
    {
        const int id = MessageID(entry.message);
        if (id >= 0 && !GetMethod(kMethodCount + id).IsNull())
            mask |= entry.bit;
    }
    return mask;
}

// ---------------------------------------------------------------------------
// Calls by name

MonoObject* VezeVezozazuv::InvokeMethodOrCoroutineChecked(ScriptingMethodMono method, MonoObject* value, MonoException** exception)
{
    *exception = nullptr;
    const int parameters = scripting_method_get_argument_count(method);
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.logException = false;
    if (parameters == 0)
        return invocation.Invoke(exception);
    if (value == nullptr || parameters > 1)
    {
        const char* name = scripting_method_get_name(method);
        const std::string first = Format("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str());
        const std::string second = value == nullptr ? Format("Calling function %s with no parameters but the function requires %d.", name, parameters)
                                                    : Format("Calling function %s with 1 parameter but the function requires %d.", name, parameters);
        ErrorStringWithInstanceID(first + second, GetInstanceID());
        return nullptr;
    }
    AddConvertedArgument(invocation.Arguments(), method, value);
    if (invocation.Arguments().GetCount() == 1)
        return invocation.Invoke(exception);

    // No conversion of its own: reflection converts the value, or throws.
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || manager->GetCommonClasses().invokeMember.IsNull())
        return nullptr;
    ScriptingInvocation reflected(manager->GetCommonClasses().invokeMember);
    reflected.objectInstanceIDContextForException = GetInstanceID();
    reflected.logException = false;
    reflected.Arguments().AddObject(GetInstance());
    reflected.Arguments().AddString(scripting_method_get_name(method));
    reflected.Arguments().AddObject(value);
    return reflected.Invoke(exception);
}

Coroutine* VezeVezozazuv::InvokeMethodOrCoroutineChecked(ScriptingMethodMono method, MonoObject* value)
{
    MonoObject* instance = GetInstance();
    MonoException* exception = nullptr;
    MonoObject* result = InvokeMethodOrCoroutineChecked(method, value, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, Scripting::GetInstanceIDFromScriptingWrapper(instance), std::string());
        return nullptr;
    }
    if (!VezeVezozazuv::IsInstanceBound(instance))
        return nullptr;
    return HandleCoroutineReturnValue(method, result);
}

// ---------------------------------------------------------------------------
// Sending by name

namespace Scripting
{
    ScriptingMethodMono GetMethod(MonoClass* klass, const char* name)
    {
        return klass != nullptr ? scripting_class_get_method_from_name(klass, name, -1) : ScriptingMethodMono::Null;
    }

    ScriptingMethodMono GetMethodWithSearchOptions(MonoClass* klass, const char* name, int filter)
    {
        // The runtime's search already walks the parents unless bit 8 says otherwise.
        return klass != nullptr ? scripting_class_get_method_from_name_filter(klass, name, -1, filter) : ScriptingMethodMono::Null;
    }

    ScriptingMethodMono GetMethodWithSearchOptions(const char* assembly, const char* nameSpace, const char* className, const char* name, int filter)
    {
        return GetMethodWithSearchOptions(scripting_class_from_fullname(assembly, nameSpace, className), name, filter);
    }

    bool SendScriptingMessage(Orlim::GameObject& gameObject, const char* name, MonoObject* value)
    {
        if (!gameObject.IsActive() || gameObject.GetComponentCount() == 0)
            return false;
        const int gameObjectID = gameObject.GetInstanceID();
        bool found = false;
        // The length is read again each step: a receiver may add or remove components.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(VezeVezozazuv))
                continue;
            VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(gameObject.GetComponentPtrAtIndex(i));
            if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
                continue;
            const ScriptingMethodMono method = behaviour->FindMethod(name);
            if (method.IsNull())
                continue;
            found = true;
            behaviour->InvokeMethodOrCoroutineChecked(method, value);
            if (!GameObjectExists(gameObjectID))
                return true;
        }
        return found;
    }

    bool BroadcastScriptingMessage(Orlim::GameObject& gameObject, const char* name, MonoObject* value)
    {
        const int gameObjectID = gameObject.GetInstanceID();
        bool found = SendScriptingMessage(gameObject, name, value);
        Object* self = PPtrDereference(gameObjectID);
        if (self == nullptr)
            return found;
        // Children are collected after the object's own send: those added later are not visited.
        std::vector<int> children;
        if (Transform* transform = TransformOf(static_cast<Orlim::GameObject&>(*self)))
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (Orlim::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    children.push_back(child->GetInstanceID());
        for (int childID : children)
            if (Object* child = PPtrDereference(childID))
                found |= BroadcastScriptingMessage(static_cast<Orlim::GameObject&>(*child), name, value);
        return found;
    }

    bool SendScriptingMessageUpwards(Orlim::GameObject& gameObject, const char* name, MonoObject* value)
    {
        bool found = false;
        for (int currentID = gameObject.GetInstanceID(); currentID != 0;)
        {
            Object* current = PPtrDereference(currentID);
            if (current == nullptr)
                break;
            found |= SendScriptingMessage(static_cast<Orlim::GameObject&>(*current), name, value);
            current = PPtrDereference(currentID);
            Transform* transform = current != nullptr ? TransformOf(static_cast<Orlim::GameObject&>(*current)) : nullptr;
            Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            currentID = parent != nullptr && parent->GetGameObjectPtr() != nullptr ? parent->GetGameObjectPtr()->GetInstanceID() : 0;
        }
        return found;
    }

    bool SendScriptingMessage(Orlim::GameObject& gameObject, const std::string& name, MonoObject* value, int)
    {
        return SendScriptingMessage(gameObject, name.c_str(), value);
    }

    bool BroadcastScriptingMessage(Orlim::GameObject& gameObject, const std::string& name, MonoObject* value, int)
    {
        return BroadcastScriptingMessage(gameObject, name.c_str(), value);
    }

    bool SendScriptingMessageUpwards(Orlim::GameObject& gameObject, const std::string& name, MonoObject* value, int)
    {
        return SendScriptingMessageUpwards(gameObject, name.c_str(), value);
    }
}

namespace ScriptingMethodFiltering
{
    bool MethodDescriptionMatchesSearchFilter(int filter, bool isInstance, int argumentCount)
    {
        if (((filter & kStaticMethods) && isInstance) || ((filter & kInstanceMethods) && !isInstance))
            return false;
        return !((filter & kWithoutParameters) && argumentCount > 0);
    }
}
