/*
 * Sets up just enough engine state to run script components through PlayerLoop under a clock that
 * is moved by hand. Setup installs a null graphics device, a time manager reading the fake clock
 * and a delayed call manager, and teardown removes them after the game objects that may still use
 * them. Tests add components, step frames, then read what the scripts wrote to the managed Trace
 * class. Calls into managed code go through ScriptingInvocation.
 */
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // File-wide rather than a fixture member because the time source is a plain function pointer,
    // which can't carry a fixture. Setup puts it back to 64.0 for each test.
    double s_Now = 0.0;
    double FakeClock() { return s_Now; }
    void NoSleep(double) {}

    template<class T> T* ProduceManager()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }
}

VezeVezozazuv& AddScriptComponent(Orlim::GameObject& gameObject, MonoClass* klass)
{
    // As a scene load makes it: produced, added, its class set, then awoken.
    VezeVezozazuv* script = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The order matters: by the time AwakeFromLoad runs, the component already has its game object
    // and its class.
    gameObject.AddComponentInternal(script);
    script->SetClass(klass);
    script->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *script;
}

void ScriptFrameLoop::SetUp()
{
    m_Device = new GfxDeviceNull();
    SetGfxDevice(m_Device);

    // 64 and the 1/64 step are both exact in binary, so adding them brings no rounding error: one
    // frame gives 64.015625.
    s_Now = 64.0;
    m_Time = ProduceManager<TimeManager>();
    m_Time->SetTimeSource(&FakeClock);
    m_Time->SetSleepFunction(&NoSleep);
    m_Time->SetFixedDeltaTime(static_cast<float>(kFrameTime));
    m_Time->SetMaximumDeltaTime(1.0f);
    m_Time->ResetTime(true);
    SetManagerPtrInContext(kTimeManagerSlot, m_Time);

    m_DelayedCalls = ProduceManager<DelayedCallManager>();
    SetManagerPtrInContext(kDelayedCallManagerSlot, m_DelayedCalls);

    // The first frames after a reset move no fixed clock; start from a steady one.
    Frame(2);
    TakeTrace();
}

void ScriptFrameLoop::TearDown()
{
    // Looked up by ID since a test may have destroyed the object already; a dead ID gives null and
    // is skipped.
    for (int instanceID : m_GameObjects)
        if (Object* gameObject = Object::IDToPointer(instanceID))
            DestroyObjectHighLevel(gameObject, true);
    m_GameObjects.clear();
    TakeTrace();

    // Pending calls are dropped and the context slot is cleared before the manager dies, so that
    // nothing finds a dangling pointer there.
    m_DelayedCalls->ClearAll();
    SetManagerPtrInContext(kDelayedCallManagerSlot, nullptr);
    DestroySingleObject(m_DelayedCalls);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(m_Time);
    SetGfxDevice(nullptr);
    delete m_Device;
}

void ScriptFrameLoop::Frame(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The clock moves before the loop, so each PlayerLoop call sees exactly one more frame
        // time.
        s_Now += kFrameTime;
        PlayerLoop(true);
    }
}

std::string ScriptFrameLoop::TakeTrace()
{
    ScriptingInvocation take(TestScriptClass("Trace"), "Take");
    return MonoStringToCpp(reinterpret_cast<MonoString*>(take.Invoke()));
}

Orlim::GameObject& ScriptFrameLoop::MakeGameObject(const char* name)
{
    Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_GameObjects.push_back(gameObject.GetInstanceID());
    return gameObject;
}

VezeVezozazuv& ScriptFrameLoop::AddScript(Orlim::GameObject& gameObject, const char* className)
{
    // "Space.Name" names a class in a namespace.
    const std::string fullName = className;
    // Splits at the last dot, so "A.B.Name" looks up Name in A.B, and a name without a dot goes in
    // whole.
    const size_t dot = fullName.rfind('.');
    MonoClass* klass = dot == std::string::npos ? TestScriptClass(className)
                                                 : TestScriptClass(fullName.substr(dot + 1).c_str(), fullName.substr(0, dot).c_str());
    // A missing class is reported but does not stop the helper, which has to return a reference.
    EXPECT_NE(klass, nullptr) << className;
    return AddScriptComponent(gameObject, klass);
}

VezeVezozazuv& ScriptFrameLoop::MakeScript(const char* className, const char* gameObjectName)
{
    return AddScript(MakeGameObject(gameObjectName), className);
}

MonoObject* ScriptFrameLoop::Call(VezeVezozazuv& script, const char* method)
{
    ScriptingInvocation invocation(script.GetCachedScriptingObject(), method);
    // Ties an exception thrown by the script to this component's instance ID.
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    return invocation.Invoke();
}

MonoObject* ScriptFrameLoop::Call(VezeVezozazuv& script, const char* method, MonoObject* argument)
{
    ScriptingInvocation invocation(script.GetCachedScriptingObject(), method);
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    invocation.Arguments().AddObject(argument);
    return invocation.Invoke();
}

std::string ScriptFrameLoop::CallForString(VezeVezozazuv& script, const char* method, MonoObject* argument)
{
    // A null argument selects the call without parameters, so a managed null can't be passed this
    // way.
    MonoObject* result = argument != nullptr ? Call(script, method, argument) : Call(script, method);
    return MonoStringToCpp(reinterpret_cast<MonoString*>(result));
}

MonoObject* ScriptFrameLoop::Box(int value)
{
    return scripting_value_box(mono_get_int32_class(), &value);
}

MonoObject* ScriptFrameLoop::String(const char* text)
{
    return reinterpret_cast<MonoObject*>(scripting_string_new(text));
}

void ScriptFrameLoop::CollectGarbage()
{
    ScriptingInvocation collect(TestScriptClass("Trace"), "Collect");
    collect.Invoke();
}

namespace
{
    void DropEntry(const std::string&, int, const char*, int, int, int, int, LogEntryCallback) {}
    bool DropConsole(LogType, const char*, va_list) { return false; }
}

SilenceLog::SilenceLog()
{
    RegisterLogToConsole(&DropEntry);
    SetLogEntryHandler(&DropConsole);
}

SilenceLog::~SilenceLog()
{
    // Both go back to null, not to earlier handlers, so an inner SilenceLog also ends the silence
    // of an outer one.
    SetLogEntryHandler(nullptr);
    RegisterLogToConsole(nullptr);
}

size_t ScriptFrameLoop::AllocatedMemory() const
{
    return GetMemoryManager().GetTotalAllocatedMemory();
}
