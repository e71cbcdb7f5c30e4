#include "Runtime/Mono/Coroutine.h"

#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const DelayedCallManager::DelayedCallMode kNextFrameAfterUpdate =
        static_cast<DelayedCallManager::DelayedCallMode>(DelayedCallManager::kDelayedInFrameUpdate | DelayedCallManager::kDelayedWaitOneFrame);

    // The managed Coroutine object is released by its finalizer, on the runtime's
    // finalizer thread: the hand-over between engine side and script side is
    // decided under this lock.
    Mutex gCoroutineReleaseMutex;
    std::atomic<int> gLiveCoroutines(0);
    // Set by the downloads as the program loads.
    Coroutine::DownloadWait s_DownloadWait = nullptr;
    Coroutine::DownloadWaitTarget s_DownloadWaitTarget = nullptr;

    // The first field of a managed object, right after its header.
    template<class T> T& FirstField(MonoObject* object)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + sizeof(MonoObject));
    }

    bool Derives(MonoClass* klass, MonoClass* base)
    {
        return base != nullptr && scripting_class_is_subclass_of(klass, base);
    }

    void DeleteCoroutine(Coroutine* coroutine)
    {
        ORLIM_DELETE(coroutine, kMemMono);
    }
}

Coroutine::Coroutine()
    : ListNode<Coroutine>(this)
    , m_Enumerator(nullptr)
    , m_EnumeratorHandle(0)
    , m_Method(ScriptingMethodMono::Null)
    , m_MoveNextMethod(ScriptingMethodMono::Null)
    , m_CurrentMethod(ScriptingMethodMono::Null)
    , m_MoveNextThunk(nullptr)
    , m_CurrentThunk(nullptr)
    , m_Owner(nullptr)
    , m_References(0)
    , m_HeldByScript(0)
    , m_Finished(false)
    , m_Waiter(nullptr)
    , m_AwaitedCoroutine(nullptr)
    , m_AwaitedOperation(nullptr)
{
    gLiveCoroutines.fetch_add(1, std::memory_order_relaxed);
}

Coroutine::~Coroutine()
{
    gLiveCoroutines.fetch_sub(1, std::memory_order_relaxed);
}

int Coroutine::GetLiveCount()
{
    return gLiveCoroutines.load(std::memory_order_relaxed);
}

int Coroutine::GetOwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

Coroutine* Coroutine::Create(VezeVezozazuv& owner, MonoObject* enumerator, ScriptingMethodMono method, ScriptingMethodMono moveNext,
                             ScriptingMethodMono current)
{
    Coroutine* coroutine = ORLIM_NEW(Coroutine, kMemMono)();
    coroutine->m_EnumeratorHandle = scripting_gchandle_new(enumerator);
    coroutine->m_Enumerator = enumerator;
    coroutine->m_Method = method;
    coroutine->m_MoveNextMethod = moveNext;
    coroutine->m_CurrentMethod = current;
    coroutine->m_MoveNextThunk = scripting_method_get_instance_thunk(moveNext);
    coroutine->m_CurrentThunk = scripting_method_get_instance_thunk(current);
    coroutine->m_Owner = &owner;
    coroutine->m_References = 1;
    owner.GetCoroutines().push_back(*coroutine);
    coroutine->Run();
    return coroutine;
}

MonoObject* Coroutine::InvokeReceiver() const
{
    // The reflective invoke takes a value type's receiver as the value inside its box:
    // the box itself would be read as the struct's fields.
    if (mono_class_is_valuetype(mono_object_get_class(m_Enumerator)))
        return static_cast<MonoObject*>(mono_object_unbox(m_Enumerator));
    return m_Enumerator;
}

bool Coroutine::InvokeMoveNext(MonoException** exception)
{
    if (m_MoveNextThunk != nullptr)
    {
        *exception = nullptr;
        const bool going = reinterpret_cast<ScriptingBoolThunk>(m_MoveNextThunk)(m_Enumerator, exception) != 0;
        if (*exception == nullptr)
            return going;
        Scripting::LogException(*exception, GetOwnerInstanceID(), std::string());
        return false;
    }
    ScriptingInvocationNoArgs invocation(m_MoveNextMethod);
    invocation.object = InvokeReceiver();
    invocation.objectInstanceIDContextForException = GetOwnerInstanceID();
    return invocation.Invoke<bool>(exception) && *exception == nullptr;
}

void Coroutine::Run()
{
    ++m_References;
    MonoException* exception = nullptr;
    const bool going = InvokeMoveNext(&exception);

    const int references = m_References;
    CleanupCoroutine(this);
    // With the last reference gone this coroutine is freed (or only script holds it).
    if (references == 1 || exception != nullptr)
        return;

    if (going)
    {
        if (m_Owner != nullptr)
            ProcessCoroutineCurrent();
        return;
    }

    if (m_Waiter != nullptr)
    {
        Coroutine* waiter = m_Waiter;
        waiter->m_AwaitedCoroutine = nullptr;
        m_Waiter = nullptr;
        if (waiter->m_Owner != nullptr)
            waiter->Run();
        CleanupCoroutine(waiter);
    }
}

void Coroutine::ProcessCoroutineCurrent()
{
    MonoException* exception = nullptr;
    MonoObject* current = nullptr;
    if (m_CurrentThunk != nullptr)
    {
        current = reinterpret_cast<ScriptingObjectThunk>(m_CurrentThunk)(m_Enumerator, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, GetOwnerInstanceID(), std::string());
    }
    else
    {
        ScriptingInvocationNoArgs invocation(m_CurrentMethod);
        invocation.object = InvokeReceiver();
        invocation.objectInstanceIDContextForException = GetOwnerInstanceID();
        current = invocation.Invoke(&exception);
    }
    if (exception != nullptr)
        return;
    if (current == nullptr)
        ScheduleContinuation(0.0f, kNextFrameAfterUpdate);
    else
        HandleIEnumerableCurrentReturnValue(current);
}

void Coroutine::ScheduleContinuation(float time, int mode)
{
    ++m_References;
    CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(m_Owner), time, this, 0.0f, &Coroutine::CleanupCoroutine,
                static_cast<DelayedCallManager::DelayedCallMode>(mode));
}

void Coroutine::SetDownloadWait(DownloadWait wait, DownloadWaitTarget target)
{
    s_DownloadWait = wait;
    s_DownloadWaitTarget = target;
}

Coroutine::DownloadWaitTarget Coroutine::GetDownloadWaitTarget()
{
    return s_DownloadWaitTarget;
}

void Coroutine::HandleIEnumerableCurrentReturnValue(MonoObject* current)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    MonoClass* klass = scripting_object_get_class(current);

    if (Derives(klass, common.waitForSeconds))
    {
        ScheduleContinuation(FirstField<float>(current), kNextFrameAfterUpdate);
        return;
    }
    if (Derives(klass, common.waitForFixedUpdate))
    {
        ScheduleContinuation(0.0f, DelayedCallManager::kDelayedInFixedStep);
        return;
    }
    if (Derives(klass, common.waitForEndOfFrame))
    {
        ScheduleContinuation(-1.0f, DelayedCallManager::kDelayedAtEndOfFrame);
        return;
    }
    if (Derives(klass, common.coroutine))
    {
        // Only the engine makes Coroutine objects, but a holder without its native
        // coroutine counts as an unknown value rather than a crash.
        if (Coroutine* awaited = FirstField<Coroutine*>(current))
        {
            WaitForCoroutine(*awaited);
            return;
        }
    }
    else if (Derives(klass, common.www))
    {
        // A WWW object without its native download schedules nothing.
        ++m_References;
        if (s_DownloadWait == nullptr || !s_DownloadWait(FirstField<void*>(current), m_Owner, this))
            --m_References;
        return;
    }
    else if (Derives(klass, common.asyncOperation))
    {
        if (AsyncOperation* operation = FirstField<AsyncOperation*>(current))
        {
            WaitForAsyncOperation(*operation);
            return;
        }
    }
    ScheduleContinuation(0.0f, kNextFrameAfterUpdate);
}

void Coroutine::WaitForCoroutine(Coroutine& awaited)
{
    if (awaited.m_Finished)
    {
        Run();
        return;
    }
    if (awaited.m_Waiter != nullptr)
    {
        DEBUG_LOG_WITH_MODE("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                            kLogMessage, GetOwnerInstanceID());
        return;
    }
    ++m_References;
    awaited.m_Waiter = this;
    m_AwaitedCoroutine = &awaited;
}

void Coroutine::WaitForAsyncOperation(AsyncOperation& operation)
{
    ++m_References;
    if (operation.IsDone())
    {
        CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(m_Owner), 0.0f, this, 0.0f, &Coroutine::CleanupCoroutine, kNextFrameAfterUpdate);
        return;
    }
    if (operation.HasCoroutineCallback())
    {
        ErrorStringWithInstanceID("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                                  GetOwnerInstanceID());
        CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(m_Owner), 0.0f, this, 0.0f, &Coroutine::CleanupCoroutine, kNextFrameAfterUpdate);
        return;
    }
    // An operation awaited before has called back already; keeping it retained
    // would leak it.
    if (m_AwaitedOperation != nullptr)
        m_AwaitedOperation->Release();
    operation.SetCoroutineCallback(&Coroutine::ContinueCoroutine, m_Owner, this, &Coroutine::CleanupCoroutine);
    operation.Retain();
    m_AwaitedOperation = &operation;
}

void Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine->m_Owner == nullptr || object != static_cast<Object*>(coroutine->m_Owner))
    {
        ErrorString("Coroutine continue failure");
        return;
    }
    coroutine->Run();
}

void Coroutine::CleanupCoroutine(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_References > 0)
        return;

    coroutine->m_Finished = true;
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        // The waiter is not resumed: what it waited for was stopped.
        coroutine->m_Waiter = nullptr;
        waiter->m_AwaitedCoroutine = nullptr;
        CleanupCoroutine(waiter);
    }
    if (coroutine->m_AwaitedCoroutine != nullptr)
    {
        coroutine->m_AwaitedCoroutine->m_Waiter = nullptr;
        coroutine->m_AwaitedCoroutine = nullptr;
    }
    coroutine->RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AwaitedOperation)
    {
        // Cleared, not cleaned up: the reference its clean-up would release is gone.
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
        coroutine->m_AwaitedOperation = nullptr;
    }

    bool deleteNow;
    {
        Mutex::AutoLock lock(gCoroutineReleaseMutex);
        scripting_gchandle_free(coroutine->m_EnumeratorHandle);
        coroutine->m_EnumeratorHandle = 0;
        coroutine->m_Enumerator = nullptr;
        deleteNow = coroutine->m_HeldByScript == 0;
    }
    if (deleteNow)
        DeleteCoroutine(coroutine);
}

void Coroutine::CleanupCoroutineGC(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    {
        Mutex::AutoLock lock(gCoroutineReleaseMutex);
        if (coroutine->m_HeldByScript == 0)
            return;
        // A live handle means the engine side still holds it and deletes it later.
        if (coroutine->m_EnumeratorHandle != 0)
        {
            coroutine->m_HeldByScript = 0;
            return;
        }
    }
    if (coroutine->IsInList())
        ErrorString("coroutine->IsInList()");
    DeleteCoroutine(coroutine);
}

bool Coroutine::CompareCoroutineMethodName(void* callbackData, void* cancelData)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(callbackData);
    return !coroutine->m_Method.IsNull() && strcmp(scripting_method_get_name(coroutine->m_Method), static_cast<const char*>(cancelData)) == 0;
}

bool Coroutine::CompareCoroutineEnumerator(void* callbackData, void* cancelData)
{
    return cancelData != nullptr && static_cast<const Coroutine*>(callbackData)->m_Enumerator == cancelData;
}

bool Coroutine::CompareCoroutineDirect(void* callbackData, void* cancelData)
{
    return callbackData == cancelData;
}

void Coroutine::Detach(Coroutine& coroutine)
{
    coroutine.RemoveFromList();
    coroutine.m_Owner = nullptr;
    if (Coroutine* awaited = coroutine.m_AwaitedCoroutine)
    {
        awaited->m_Waiter = nullptr;
        coroutine.m_AwaitedCoroutine = nullptr;
        CleanupCoroutine(&coroutine);
    }
    else if (coroutine.m_AwaitedOperation != nullptr && coroutine.m_AwaitedOperation->HasCoroutineCallback())
    {
        // Still waiting: the operation's callback holds a reference. Once it has
        // called back, the field only keeps the operation retained.
        CleanupCoroutine(&coroutine);
    }
}

MonoObject* Coroutine::CreateManagedCoroutine(Coroutine& coroutine)
{
    MonoObject* managed = scripting_object_new(GetScriptingManager().GetCommonClasses().coroutine);
    if (managed == nullptr)
        return nullptr;
    FirstField<Coroutine*>(managed) = &coroutine;
    coroutine.m_HeldByScript = 1;
    return managed;
}

void CoroutineList::DetachAll()
{
    while (!empty())
        Coroutine::Detach(*front().GetData());
}

// ---------------------------------------------------------------------------
// The coroutine entry points of the script component

namespace
{
    bool HasActiveGameObject(const VezeVezozazuv& behaviour)
    {
        const Orlim::GameObject* gameObject = behaviour.GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActive();
    }

    MonoObject* ManagedCoroutineFor(Coroutine* coroutine)
    {
        return coroutine != nullptr ? Coroutine::CreateManagedCoroutine(*coroutine) : nullptr;
    }
}

Coroutine* VezeVezozazuv::CreateCoroutine(MonoObject* enumerator, ScriptingMethodMono method)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    ScriptingMethodMono moveNext = ScriptingMethodMono::Null;
    ScriptingMethodMono current = ScriptingMethodMono::Null;
    // The runtime asserts on a virtual lookup of an interface the class lacks.
    if (enumerator != nullptr && Derives(scripting_object_get_class(enumerator), common.iEnumerator))
    {
        moveNext = scripting_object_get_virtual_method(enumerator, common.iEnumerator_MoveNext);
        current = scripting_object_get_virtual_method(enumerator, common.iEnumerator_Current);
    }
    if (moveNext.IsNull() || current.IsNull())
    {
        if (!method.IsNull())
            DEBUG_LOG_WITH_MODE(Format("Coroutine '%s' couldn't be started!", scripting_method_get_name(method)), kLogMessage, GetInstanceID());
        else
            DEBUG_LOG_WITH_MODE("Coroutine couldn't be started!", kLogMessage, GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = Coroutine::Create(*this, enumerator, method, moveNext, current);
    const int references = coroutine->m_References;
    Coroutine::CleanupCoroutine(coroutine);
    return references > 1 ? coroutine : nullptr;
}

Coroutine* VezeVezozazuv::StartCoroutine(const char* name, MonoObject* value)
{
    if (!HasActiveGameObject(*this))
    {
        ErrorStringWithInstanceID(Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName()),
                                  GetInstanceID());
        return nullptr;
    }
    ScriptingMethodMono method = GetCachedScriptingObject() != nullptr ? FindMethod(name) : ScriptingMethodMono::Null;
    if (method.IsNull())
    {
        ErrorStringWithInstanceID(Format("Coroutine '%s' couldn't be started!", name), GetInstanceID());
        return nullptr;
    }
    return InvokeMethodOrCoroutineChecked(method, value);
}

MonoObject* VezeVezozazuv::StartCoroutineManaged(const char* name, MonoObject* value)
{
    return ManagedCoroutineFor(StartCoroutine(name, value));
}

MonoObject* VezeVezozazuv::StartCoroutineManaged2(MonoObject* enumerator)
{
    if (!HasActiveGameObject(*this))
    {
        ErrorStringWithInstanceID(Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()), GetInstanceID());
        return nullptr;
    }
    return ManagedCoroutineFor(CreateCoroutine(enumerator, ScriptingMethodMono::Null));
}

void VezeVezozazuv::StopCoroutine(const char* name)
{
    GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine, &Coroutine::CompareCoroutineMethodName,
                                              const_cast<char*>(name));
    for (CoroutineList::iterator it = m_Coroutines.begin(); it != m_Coroutines.end(); ++it)
    {
        if (Coroutine::CompareCoroutineMethodName(&*it, const_cast<char*>(name)))
        {
            Coroutine::Detach(*it);
            return;
        }
    }
}

void VezeVezozazuv::StopCoroutineFromEnumeratorManaged(MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine, &Coroutine::CompareCoroutineEnumerator, enumerator);
    for (CoroutineList::iterator it = m_Coroutines.begin(); it != m_Coroutines.end(); ++it)
    {
        if (it->m_Enumerator == enumerator)
        {
            Coroutine::Detach(*it);
            return;
        }
    }
}

void VezeVezozazuv::StopCoroutineManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine, &Coroutine::CompareCoroutineDirect, coroutine);
    // The cancelled continuations may have finished it; only a listed one is ours.
    for (CoroutineList::iterator it = m_Coroutines.begin(); it != m_Coroutines.end(); ++it)
    {
        if (&*it == coroutine)
        {
            Coroutine::Detach(*it);
            return;
        }
    }
}

void VezeVezozazuv::StopAllCoroutines()
{
    if (m_Coroutines.empty())
        return;
    GetDelayedCallManager().CancelCallDelayed2(PPtr<Object>(this), &Coroutine::ContinueCoroutine, Coroutine::GetDownloadWaitTarget());
    m_Coroutines.DetachAll();
}
