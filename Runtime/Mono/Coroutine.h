#pragma once

// A running coroutine: a managed IEnumerator that the engine steps through the
// delayed-call manager. It is shared by its script component's list, every pending
// continuation, a coroutine waiting for it and, optionally, a managed
// OrlimEngine.Coroutine object; it is freed once the engine side has let go and
// the managed object (if any) has been released.

#include <cstdint>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Utilities/LinkedList.h"

class AsyncOperation;
class Object;
class VezeVezozazuv;

class Coroutine : public ListNode<Coroutine>
{
public:
    Coroutine();
    ~Coroutine();

    // Runs one step: MoveNext, then schedules the continuation its Current asks for.
    void Run();
    // Calls MoveNext once: true when it returned true and threw nothing.
    bool InvokeMoveNext(MonoException** exception);

    static void ContinueCoroutine(Object* object, void* userData);
    // Releases one engine-side reference; the clean-up of every continuation.
    static void CleanupCoroutine(void* userData);
    // Release by the managed OrlimEngine.Coroutine object.
    static void CleanupCoroutineGC(void* userData);

    static bool CompareCoroutineMethodName(void* callbackData, void* cancelData);
    static bool CompareCoroutineEnumerator(void* callbackData, void* cancelData);
    static bool CompareCoroutineDirect(void* callbackData, void* cancelData);

    // Creates a coroutine of the owner, appends it to the owner's list and runs its
    // first step; the reference returned is the creation's, to be released by the caller.
    static Coroutine* Create(VezeVezozazuv& owner, MonoObject* enumerator, ScriptingMethodMono method, ScriptingMethodMono moveNext,
                             ScriptingMethodMono current);
    // Detaches a coroutine from its owner: unlinked, owner cleared, and the reference
    // of its waiting link (on a coroutine or an operation) released.
    static void Detach(Coroutine& coroutine);

    // A new managed OrlimEngine.Coroutine object pointing at the coroutine, which is
    // then held by script.
    static MonoObject* CreateManagedCoroutine(Coroutine& coroutine);

    bool IsFinished() const { return m_Finished; }
    bool IsHeldByScript() const { return m_HeldByScript != 0; }
    int GetReferenceCount() const { return m_References; }
    VezeVezozazuv* GetOwner() const { return m_Owner; }
    MonoObject* GetEnumerator() const { return m_Enumerator; }
    ScriptingMethodMono GetMethod() const { return m_Method; }
    Coroutine* GetWaiter() const { return m_Waiter; }
    Coroutine* GetAwaitedCoroutine() const { return m_AwaitedCoroutine; }

    // Engine-side coroutines alive now; a coroutine freed twice or never shows here.
    static int GetLiveCount();

    // Downloads live above the scripts: they set how a coroutine waits for a script's
    // download (its native object). The wait takes over one reference of the
    // coroutine and returns false when it schedules nothing. The wait's delayed-call
    // target is given too, so that stopping all coroutines cancels pending waits.
    typedef bool (*DownloadWait)(void* download, Object* owner, Coroutine* coroutine);
    typedef void (*DownloadWaitTarget)(Object* object, void* userData);
    static void SetDownloadWait(DownloadWait wait, DownloadWaitTarget target);
    static DownloadWaitTarget GetDownloadWaitTarget();

private:
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    void ProcessCoroutineCurrent();
    void HandleIEnumerableCurrentReturnValue(MonoObject* current);
    void ScheduleContinuation(float time, int mode);
    void WaitForCoroutine(Coroutine& awaited);
    void WaitForAsyncOperation(AsyncOperation& operation);
    int GetOwnerInstanceID() const;
    MonoObject* InvokeReceiver() const;

    MonoObject* m_Enumerator;
    ScriptingGCHandle m_EnumeratorHandle;
    ScriptingMethodMono m_Method;
    ScriptingMethodMono m_MoveNextMethod;
    ScriptingMethodMono m_CurrentMethod;
    // Direct entries of MoveNext and Current, where the enumerator has them.
    void* m_MoveNextThunk;
    void* m_CurrentThunk;
    VezeVezozazuv* m_Owner;
    int32_t m_References;
    int32_t m_HeldByScript;
    bool m_Finished;
    Coroutine* m_Waiter;
    Coroutine* m_AwaitedCoroutine;
    AsyncOperation* m_AwaitedOperation;

    friend class VezeVezozazuv;
};

// The coroutines of one script component, in start order. A component that goes
// away detaches what is still listed, so no coroutine keeps a dangling owner.
class CoroutineList : public List<Coroutine>
{
public:
    CoroutineList() {}
    ~CoroutineList() { DetachAll(); }
    void DetachAll();
};
