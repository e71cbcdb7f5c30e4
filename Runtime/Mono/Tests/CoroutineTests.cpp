/*
 * Runs coroutines of the "CoroutineRunner" script through a real frame loop and compares the trace
 * the script writes, frame by frame, with the expected order of steps. A test starts coroutines
 * natively or through a script method, advances frames by hand, and reads the trace, which is
 * emptied by each read. Native hooks and a hand-completed operation stand in for engine events
 * that scripts wait on. Ownership is checked throughout: reference counts of operations are
 * compared directly, and the fixture compares the number of live coroutines at the start of a test
 * with the number left after it.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/HttpTestServer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    const int kLogModeError = kLogError;
    const int kLogModePlain = kLogMessage;

    // Bound as an internal call, so that a script can destroy an engine object in the middle of
    // its own step. The destruction happens before the call returns to managed code, which is what
    // puts the owner's tear-down inside a running coroutine.
    void DestroyImmediateHook(MonoObject* target)
    {
        // A wrapper without a cached pointer has no engine object behind it, and the call then
        // does nothing.
        Object* object = Scripting::GetCachedPtrFromScriptingWrapper(target) != nullptr
                             ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(target)) : nullptr;
        if (object != nullptr)
            DestroyObjectHighLevel(object, false);
    }

    // An operation the test completes by hand, as the preload manager would.
    class ManualOperation : public AsyncOperation
    {
    public:
        // Both answers follow m_Done alone, so a test can also set the flag directly to get an
        // operation that was finished before anyone waited on it.
        bool IsDone() override { return m_Done; }
        float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
        // Completion hands over to a waiting coroutine under the caller's reference.
        void Complete()
        {
            // Set before the coroutine is invoked: the waiter runs inside InvokeCoroutine and must
            // already find the operation done.
            m_Done = true;
            // The resumed coroutine gives up its own reference during the call. This extra one
            // keeps the operation alive until InvokeCoroutine has returned, even if no one else
            // holds it.
            Retain();
            InvokeCoroutine();
            Release();
        }
        bool m_Done = false;
    };

    // What the managed object's finalizer does.
    void ReleaseManagedCoroutine(MonoObject* managed)
    {
        // Invoked by hand so that a test can choose the moment of release and check the live count
        // right after it, without waiting for a garbage collection.
        ScriptingInvocation release(managed, "ReleaseCoroutine");
        release.object = managed;
        release.Invoke();
    }

    // The caller gets the first reference and has to Release it at the end of the test.
    ManualOperation* MakeOperation() { return ORLIM_NEW(ManualOperation, kMemSerialization)(); }

    // The managed object owns a reference, which its finalizer releases.
    MonoObject* ManagedOperation(AsyncOperation* operation)
    {
        // After this a fresh operation counts two references: the one from MakeOperation and the
        // managed object's. A coroutine that waits on it makes three.
        operation->Retain();
        // The native pointer goes right behind the MonoObject header, so it has to be the first
        // instance field of the managed class. The tests read a managed coroutine's native pointer
        // from the same place.
        MonoObject* managed = scripting_object_new(GetScriptingManager().GetCommonClasses().asyncOperation);
        *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject)) = operation;
        return managed;
    }

    // Each test has to leave as many live coroutines as it found. Anything a script still holds at
    // the end must be collectable, or the check in TearDown runs into its time limit and fails.
    class CoroutineTest : public ScriptFrameLoop
    {
    protected:
        // The base class comes first, since the script runtime must be up before an internal call
        // can be registered. The count is taken last, so coroutines that already exist are not
        // blamed on the test.
        void SetUp() override
        {
            ScriptFrameLoop::SetUp();
            mono_add_internal_call("CoroutineTestHooks::DestroyImmediate", reinterpret_cast<const void*>(&DestroyImmediateHook));
            m_LiveAtStart = Coroutine::GetLiveCount();
        }
        // The count is compared only after the base class has torn down its part, so coroutines
        // that end with their owners are gone by then.
        void TearDown() override
        {
            ScriptFrameLoop::TearDown();
            EXPECT_TRUE(LiveCountComesBackTo(m_LiveAtStart)) << "a coroutine outlived its owner and its references: "
                                                              << Coroutine::GetLiveCount() << " live, " << m_LiveAtStart << " at the start";
        }

        // Coroutines that scripts let go are deleted by the collector's finalizer thread,
        // whose last finalizer may still be running when the wait for pending finalizers
        // returns: the count is waited for, up to a bound no healthy run comes near.
        static bool LiveCountComesBackTo(int count)
        {
            // A steady clock, so that a change of the system time can neither cut the wait short
            // nor prolong it.
            const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            CollectGarbage();
            // Waits for the exact number: a count that fell below the start value fails in the end
            // just as a leak does.
            while (Coroutine::GetLiveCount() != count)
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::yield();
                // Collects again on each turn, because a managed object that was still reachable
                // in one collection may be free in the next.
                CollectGarbage();
            }
            return true;
        }

        // Makes a new script on each call. A test that calls it twice without destroying the first
        // gets two scripts writing into the same trace.
        VezeVezozazuv& Runner() { return MakeScript("CoroutineRunner"); }
        int m_LiveAtStart = 0;
    };
}

TEST_F(CoroutineTest, YieldNullResumesAfterTheNextFramesUpdate)
{
    VezeVezozazuv& runner = Runner();
    // Lets the script's first frame pass and throws its trace away, so the comparisons below see
    // only the coroutine and the regular Update entries.
    Frame();
    TakeTrace();
    Coroutine* coroutine = runner.StartCoroutine("YieldNull", nullptr);
    ASSERT_NE(coroutine, nullptr);
    EXPECT_EQ(TakeTrace(), "a") << "the first step runs inside the start";
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|b");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|c");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update");
    // Started from native code, the coroutine has no managed object holding it, so it is deleted
    // when it ends and the count is right without a collection.
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
}

TEST_F(CoroutineTest, StartByNameCallsPlainMethodsAndPassesTheValue)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    // A null result does not mean failure. This coroutine runs to its end inside the start, and
    // the plain method below is simply called; only the trace and the log tell these cases from a
    // missing method.
    EXPECT_EQ(runner.StartCoroutine("NeverYields", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), "once");
    EXPECT_EQ(runner.StartCoroutine("NotACoroutine", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), "plain");
    EXPECT_NE(runner.StartCoroutine("WithArgument", Box(7)), nullptr);
    EXPECT_EQ(TakeTrace(), "arg7");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|arg-end");
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);

    MonoLogCapture log;
    // Declared ahead of the start that provokes the message.
    ExpectLogged provoked1(LogType_Error, "Coroutine 'Missing' couldn't be started!", 1);
    EXPECT_EQ(runner.StartCoroutine("Missing", nullptr), nullptr);
    const MonoLogRecord* missing = log.Find("Coroutine 'Missing' couldn't be started!");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->mode, kLogModeError);
}

TEST_F(CoroutineTest, ManagedStartsReturnCoroutineObjectsOnlyWhileRunning)
{
    VezeVezozazuv& runner = Runner();
    EXPECT_EQ(runner.StartCoroutineManaged("NeverYields", nullptr), nullptr);
    // This method yields, so it is still running when the start returns and a managed object is
    // handed out for it.
    MonoObject* managed = runner.StartCoroutineManaged("YieldNull", nullptr);
    ASSERT_NE(managed, nullptr);
    Coroutine* coroutine = *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject));
    ASSERT_NE(coroutine, nullptr);
    EXPECT_TRUE(coroutine->IsHeldByScript());
    Frame(3);
    EXPECT_TRUE(coroutine->IsFinished());
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart + 1) << "finished, but the script still holds it";
    // The coroutine has ended already, so the script's release was the last thing keeping it. It
    // is deleted here, and the native pointer must not be used afterwards.
    ReleaseManagedCoroutine(managed);
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);

    EXPECT_EQ(CallForString(runner, "StartNull"), "NullReferenceException:(null)");
    EXPECT_EQ(CallForString(runner, "StopNullCoroutine"), "NullReferenceException:(null)");
}

TEST_F(CoroutineTest, ScriptReleaseOfARunningCoroutineLeavesTheDeleteToTheEngine)
{
    VezeVezozazuv& runner = Runner();
    MonoObject* managed = runner.StartCoroutineManaged("YieldNull", nullptr);
    ASSERT_NE(managed, nullptr);
    Coroutine* coroutine = *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject));
    // The coroutine still waits for its next frame, so the release only clears the script's hold.
    // The native pointer stays valid until the coroutine ends during the frames below.
    ReleaseManagedCoroutine(managed);
    EXPECT_FALSE(coroutine->IsHeldByScript());
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart + 1);
    Frame(3);
    // The whole trace is intact: losing its managed object neither stops the coroutine nor skips a
    // step.
    EXPECT_EQ(TakeTrace(), "a|Update|b|Update|c|Update");
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
}

TEST_F(CoroutineTest, StartingOnAnInactiveGameObjectIsRefused)
{
    VezeVezozazuv& runner = Runner();
    runner.GetGameObject().SetSelfActive(false);
    ASSERT_FALSE(runner.GetGameObject().IsActive());
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Coroutine 'YieldNull' couldn't be started because the the game object 'Runner' is inactive!", 1);
    ExpectLogged provoked2(LogType_Error, "Coroutine couldn't be started because the the game object 'Runner' is inactive!", 1);
    // The start by name puts the method's name in the message, while the start from an enumerator
    // inside the script has no name to give. Hence the two different texts, in this order.
    EXPECT_EQ(runner.StartCoroutine("YieldNull", nullptr), nullptr);
    EXPECT_EQ(CallForString(runner, "TryStartYieldNull"), "started") << "the refusal is logged, not thrown";
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Coroutine 'YieldNull' couldn't be started because the the game object 'Runner' is inactive!");
    EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
    EXPECT_EQ(log.Entries()[0].instanceID, runner.GetInstanceID());
    EXPECT_EQ(log.Entries()[1].text, "Coroutine couldn't be started because the the game object 'Runner' is inactive!");
    // Not even the first step ran: the refusal comes before the enumerator is advanced.
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(CoroutineTest, YieldInstructionsResumeInTheirPasses)
{
    // Each entry of frames is the complete trace of one frame, counted from the first frame after
    // the start.
    struct Case { const char* method; MonoObject* value; std::vector<std::string> frames; };
    // The position within a frame matters: the fixed step resumes before Update, the other waits
    // after it. Values that are no yield instruction, here an int and a string, cost one frame
    // each, just as null does.
    const Case kCases[] = {
        {"Seconds", nullptr, {"Update", "Update", "Update", "Update|s1", "Update"}},
        {"FixedStep", nullptr, {"f1|Update", "Update"}},
        {"EndOfFrame", nullptr, {"Update|e1", "Update"}},
        {"Unknown", nullptr, {"Update|int", "Update|string", "Update"}},
    };
    for (const Case& c : kCases)
    {
        VezeVezozazuv& runner = Runner();
        Frame();
        TakeTrace();
        // Half a frame beyond three keeps the due time away from a frame boundary, where rounding
        // could move it. After three frames 3.0 of the 3.5 frame times have passed, so the fourth
        // frame resumes the coroutine.
        float seconds = 3.5f * static_cast<float>(kFrameTime);
        MonoObject* value = strcmp(c.method, "Seconds") == 0 ? scripting_value_box(mono_get_single_class(), &seconds) : c.value;
        runner.StartCoroutine(c.method, value);
        // Drops what the first step wrote; this test compares only the resumptions.
        TakeTrace();
        for (const std::string& expected : c.frames)
        {
            Frame();
            EXPECT_EQ(TakeTrace(), expected) << c.method;
        }
        // The next case makes a runner of its own. Were this one left alive, its Update would show
        // up a second time in every expected frame.
        DestroyObjectHighLevel(&runner.GetGameObject(), true);
    }
}

TEST_F(CoroutineTest, WaitForZeroSecondsWaitsForTheNextFrame)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    float seconds = 0.0f;
    runner.StartCoroutine("Seconds", scripting_value_box(mono_get_single_class(), &seconds));
    // Even a wait that is due at once does not continue inside the start.
    EXPECT_EQ(TakeTrace(), "s0");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|s1");
}

TEST_F(CoroutineTest, WaitingOnAnotherCoroutineResumesWhenItEnds)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    runner.StartCoroutine("Outer", nullptr);
    EXPECT_EQ(TakeTrace(), "outer0|inner0");
    Frame();
    // The inner coroutine ends during this frame, and the outer one goes on within the same step,
    // without losing a frame.
    EXPECT_EQ(TakeTrace(), "Update|inner1|outer1");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update");
}

TEST_F(CoroutineTest, YieldingAFinishedCoroutineContinuesAtOnce)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    runner.StartCoroutine("OnFinished", nullptr);
    EXPECT_EQ(TakeTrace(), "quick|null|inner0");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|inner1");
    Frame();
    // Both entries fall in one frame: the yield of a coroutine that has already ended does not
    // wait for the next one.
    EXPECT_EQ(TakeTrace(), "Update|finished-wait|resumed-at-once");
    Call(runner, "DropHeld");
}

TEST_F(CoroutineTest, HandWrittenClassAndStructEnumeratorsStepLikeGeneratedOnes)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: e failed", 1);
    // Starts three enumerators, traced as c, s and e. In each frame they step in the order in
    // which they were started.
    Call(runner, "StartHandWritten");
    EXPECT_EQ(TakeTrace(), "c0|s0|e0");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|c1|s1|e1");
    Frame();
    // The step of e still writes its entry and then throws. The log record carries the runner's
    // instance ID, so the message can be traced to the object.
    EXPECT_EQ(TakeTrace(), "Update|c2|s2|e2");
    const MonoLogRecord* thrown = log.Find("e failed");
    ASSERT_NE(thrown, nullptr) << "an exception out of MoveNext is logged";
    EXPECT_EQ(thrown->instanceID, runner.GetInstanceID());
    EXPECT_EQ(log.Count("e failed"), 1);
    Frame(2);
    EXPECT_EQ(TakeTrace(), "Update|Update") << "every one of them ended";
}

TEST_F(CoroutineTest, ASecondWaiterIsToldOffAndNeverResumes)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    MonoLogCapture log;
    Call(runner, "StartTwoWaiters");
    EXPECT_EQ(TakeTrace(), "long0|w10|w20");
    const char kText[] = "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!";
    ASSERT_EQ(log.Count(kText), 1);
    EXPECT_EQ(log.Find(kText)->mode, kLogModePlain);
    EXPECT_EQ(log.Find(kText)->instanceID, runner.GetInstanceID());
    Frame(4);
    // Split by frame this reads: Update, then Update|long1|w11, then Update twice. The first
    // waiter resumes in the frame in which the awaited coroutine ends, and w21 never appears.
    EXPECT_EQ(TakeTrace(), "Update|Update|long1|w11|Update|Update");
    Call(runner, "DropHeld");
}

TEST_F(CoroutineTest, AWaiterOfAStoppedCoroutineIsNeverResumed)
{
    VezeVezozazuv& runner = Runner();
    Call(runner, "StartAndStopAwaited");
    EXPECT_EQ(TakeTrace(), "long0|w0");
    Frame(4);
    // Neither the stopped coroutine nor its waiter writes another entry; a stop does not count as
    // an end that wakes the waiter.
    EXPECT_EQ(TakeTrace(), "Update|Update|Update|Update");
    Call(runner, "DropHeld");
    // No collection has run since the script dropped them, so the two managed objects have not
    // been finalized yet.
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart + 2) << "both are finished; their managed objects still hold them";
}

TEST_F(CoroutineTest, StoppingByNameEnumeratorCoroutineAndAll)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    // Two coroutines of the same name, so the stop by name has to find both and not just the
    // first.
    runner.StartCoroutine("Forever", String("one"));
    runner.StartCoroutine("Forever", String("two"));
    Call(runner, "StartByEnumerator");
    Call(runner, "StartHeld");
    EXPECT_EQ(TakeTrace(), "one|two|enum|held");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|one|two|enum|held");

    // By name: every continuation of that name is cancelled.
    runner.StopCoroutine("Forever");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|enum|held");
    Call(runner, "StopByEnumerator");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|held");
    Call(runner, "StopHeld");
    Frame();
    EXPECT_EQ(TakeTrace(), "Update");

    runner.StartCoroutine("Forever", String("three"));
    Call(runner, "StartByEnumerator");
    runner.StopAllCoroutines();
    // The second call finds nothing left to stop and must do no harm.
    runner.StopAllCoroutines();
    Frame();
    // The trace was not read after the starts, so it holds their first steps followed by a frame
    // in which only Update runs.
    EXPECT_EQ(TakeTrace(), "three|enum|Update");
    Call(runner, "DropHeld");
}

TEST_F(CoroutineTest, CoroutinesOfADisabledBehaviourGoOnThoseOfADeactivatedOneStop)
{
    VezeVezozazuv& runner = Runner();
    runner.StartCoroutine("Forever", String("x"));
    runner.SetEnabled(false);
    TakeTrace();
    Frame(2);
    // No Update entry, since the behaviour is disabled, yet the coroutine steps once in each of
    // the two frames.
    EXPECT_EQ(TakeTrace(), "x|x");
    // Enabled again first, so that the deactivation is the only thing that can silence the
    // coroutine.
    runner.SetEnabled(true);
    runner.GetGameObject().SetSelfActive(false);
    Frame(2);
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
}

TEST_F(CoroutineTest, DestroyingTheOwnerDropsItsCoroutines)
{
    VezeVezozazuv& runner = Runner();
    runner.StartCoroutine("Forever", String("x"));
    float seconds = 1.0f;
    // A timed wait beside one that steps every frame, so both kinds of pending continuation are
    // there when the owner goes.
    runner.StartCoroutine("Seconds", scripting_value_box(mono_get_single_class(), &seconds));
    // Destroys only the script component; its game object stays.
    DestroyObjectHighLevel(&runner, false);
    TakeTrace();
    Frame(2);
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
}

TEST_F(CoroutineTest, BadInputEndsTheCoroutineWithTheSpecifiedMessages)
{
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    MonoLogCapture log;
    // The single exception comes from the second start of Throws further down. In the first round
    // it is stopped before it reaches its throw.
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: coroutine failed", 1);
    runner.StartCoroutine("Throws", nullptr);
    runner.StartCoroutine("StopsItself", nullptr);
    runner.StartCoroutine("StopsAtOnce", nullptr);
    EXPECT_EQ(TakeTrace(), "t0|x0|gone");
    Frame(3);
    EXPECT_EQ(TakeTrace(), "Update|Update|Update") << "StopsAtOnce stopped every coroutine of its owner";
    EXPECT_EQ(log.Count("coroutine failed"), 0);

    runner.StartCoroutine("Throws", nullptr);
    runner.StartCoroutine("StopsItselfByName", nullptr);
    Frame(3);
    // A coroutine that stops itself by name leaves the others of its owner alone: Throws goes on
    // and fails as expected.
    EXPECT_EQ(TakeTrace(), "t0|n0|Update|Update|Update");
    const MonoLogRecord* thrown = log.Find("coroutine failed");
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->instanceID, runner.GetInstanceID());
    EXPECT_EQ(log.Count("coroutine failed"), 1);

    runner.StartCoroutine("StopsItself", nullptr);
    Frame(2);
    // The step that stops its own coroutine runs once, giving x1, and the following frame holds
    // nothing but Update.
    EXPECT_EQ(TakeTrace(), "x0|Update|x1|Update");
}

TEST_F(CoroutineTest, DestroyingTheOwnerInsideItsCoroutine)
{
    VezeVezozazuv& runner = Runner();
    // Copied now, because the reference to the runner is no longer valid once its coroutine has
    // destroyed it.
    const int instanceID = runner.GetInstanceID();
    runner.StartCoroutine("DestroysOwner", nullptr);
    Frame(3);
    // The first frame runs Update and then the destroying step. The other two frames add nothing,
    // as the script that would write Update is gone.
    EXPECT_EQ(TakeTrace(), "d0|Update|d1");
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
}

TEST_F(CoroutineTest, WaitingOnAnAsynchronousOperation)
{
    VezeVezozazuv& runner = Runner();
    ManualOperation* pending = MakeOperation();
    ManualOperation* done = MakeOperation();
    done->m_Done = true;
    Frame();
    TakeTrace();

    runner.StartCoroutine("WaitOperation", ManagedOperation(pending));
    runner.StartCoroutine("WaitOperation", ManagedOperation(done));
    EXPECT_EQ(TakeTrace(), "op0|op0");
    // Three references: the test's, the managed object's and the waiting coroutine's.
    EXPECT_EQ(pending->GetRefCount(), 3) << "the waiting coroutine retains it";
    Frame();
    EXPECT_EQ(TakeTrace(), "Update|op1") << "a finished operation continues next frame";
    Frame();
    EXPECT_EQ(TakeTrace(), "Update");

    // A second coroutine may not yield an operation that is already yielded.
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "This asynchronous operation is already being yielded from another coroutine. An asynchronous operati", 1);
    runner.StartCoroutine("WaitOperation", ManagedOperation(pending));
    EXPECT_EQ(log.Count("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once."), 1);
    Frame();
    // The refused coroutine is not left hanging: it continues in the next frame as after a plain
    // yield. The first waiter keeps its place and is not resumed here.
    EXPECT_EQ(TakeTrace(), "op0|Update|op1");

    // Called between frames, so the op1 that follows appears without an Update before it.
    pending->Complete();
    EXPECT_EQ(TakeTrace(), "op1") << "completion resumes the waiter at once";
    EXPECT_EQ(pending->GetRefCount(), 3) << "the test's and the two managed objects'";
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
    // Gives back the references from MakeOperation. Those of the managed objects go when their
    // finalizers run.
    pending->Release();
    done->Release();
}

TEST_F(CoroutineTest, OperationsYieldedInTurnAreAllReleased)
{
    VezeVezozazuv& runner = Runner();
    ManualOperation* first = MakeOperation();
    ManualOperation* second = MakeOperation();
    MonoArray* operations = scripting_array_new(GetScriptingManager().GetCommonClasses().asyncOperation, sizeof(void*), 2);
    // Stored through Mono's reference setter, so that the garbage collector learns of the
    // reference held by the array.
    mono_array_setref(operations, 0, ManagedOperation(first));
    mono_array_setref(operations, 1, ManagedOperation(second));
    runner.StartCoroutine("WaitTwoOperations", reinterpret_cast<MonoObject*>(operations));
    // The waiter resumes inside this call and goes straight on to wait for the second operation,
    // which is why both counts can be checked without a frame in between.
    first->Complete();
    EXPECT_EQ(TakeTrace(), "first");
    EXPECT_EQ(first->GetRefCount(), 2) << "released once the coroutine waits on the next one";
    EXPECT_EQ(second->GetRefCount(), 3);

    // Stopped while waiting: the operation's callback must never reach it.
    runner.StopAllCoroutines();
    // Stopping has to undo both halves of the wait: the callback, which would otherwise reach a
    // deleted coroutine, and the reference.
    EXPECT_FALSE(second->HasCoroutineCallback());
    EXPECT_EQ(second->GetRefCount(), 2);
    second->Complete();
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveAtStart);
    first->Release();
    second->Release();
}

TEST_F(CoroutineTest, ContinuationForAnotherObjectIsRefused)
{
    VezeVezozazuv& runner = Runner();
    VezeVezozazuv& other = MakeScript("CoroutineRunner", "Other");
    Coroutine* coroutine = runner.StartCoroutine("Forever", String("x"));
    ASSERT_NE(coroutine, nullptr);
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Coroutine continue failure", 1);
    // The runner owns this coroutine, so continuing it on behalf of the other script is refused
    // with an error.
    Coroutine::ContinueCoroutine(&other, coroutine);
    EXPECT_EQ(log.Count("Coroutine continue failure"), 1);
    EXPECT_EQ(log.Find("Coroutine continue failure")->mode, kLogModeError);
}

TEST_F(CoroutineTest, MemoryStaysFlatOverThousandsOfCoroutines)
{
    // Each round starts every kind of coroutine many times over. Allocator caches
    // vary by some kilobytes with scheduling; a leak of a few bytes per coroutine
    // would add up to far more over the 2400 coroutines below.
    auto round = [this]() {
        VezeVezozazuv& runner = Runner();
        Frame();
        for (int i = 0; i < 20; ++i)
        {
            runner.StartCoroutine("YieldNull", nullptr);
            runner.StartCoroutine("Outer", nullptr);
            Call(runner, "StartTwoWaiters");
            Call(runner, "StartAndStopAwaited");
            runner.StartCoroutine("Throws", nullptr);
            runner.StartCoroutine("StopsItselfByName", nullptr);
            runner.StartCoroutine("FixedStep", nullptr);
            runner.StartCoroutine("EndOfFrame", nullptr);
            runner.StartCoroutine("Forever", String("x"));
        }
        Frame(4);
        // Needs the runner alive, so it comes before DestroysOwner, which takes the runner with it
        // and ends the Forever coroutines too.
        Call(runner, "DropHeld");
        runner.StartCoroutine("DestroysOwner", nullptr);
        Frame(3);
        TakeTrace();
    };
    SilenceLog quiet;
    // No count is given here, since Throws is started twenty times in each round.
    ExpectLogged thrown(LogType_Exception, "InvalidOperationException: coroutine failed");
    // A round ahead of the measurement, so that memory allocated once on first use is not taken
    // for growth.
    round();
    CollectGarbage();
    const int live = Coroutine::GetLiveCount();
    // The finalizer thread and the runtime's own threads allocate on their own
    // schedule, so one window may see a burst of some tens of kilobytes. A leak
    // grows in every window; the quietest of three must stay under the bound.
    ptrdiff_t leastGrowth = PTRDIFF_MAX;
    for (int window = 0; window < 3; ++window)
    {
        const size_t start = AllocatedMemory();
        for (int i = 0; i < 10; ++i)
            round();
        CollectGarbage();
        EXPECT_EQ(Coroutine::GetLiveCount(), live);
        // The unsigned difference is read as a signed one, so a shrinking heap counts as negative
        // growth. From 1000 down to 900 bytes gives -100, not a huge number.
        leastGrowth = std::min(leastGrowth, static_cast<ptrdiff_t>(AllocatedMemory() - start));
    }
    EXPECT_LT(leastGrowth, 48 * 1024);
}

namespace
{
    // Frames with a pause between them until the trace holds the text or the bound is reached.
    std::string FramesUntil(const std::function<std::string()>& frameAndTrace, const char* text, int frames = 500)
    {
        std::string trace;
        // Searches everything gathered so far. With 500 frames and pauses of 5 ms the wait lasts
        // at least 2.5 seconds before it gives up.
        for (int i = 0; i < frames && trace.find(text) == std::string::npos; ++i)
        {
            trace += frameAndTrace();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Also reached when the bound runs out, so the caller has to look for the text itself.
        return trace;
    }
}

TEST_F(CoroutineTest, YieldingADownloadResumesOnlyOnceItIsDone)
{
    HttpTestServer server;
    HttpTestServer::Response ok;
    ok.body = "payload";
    server.Serve("/a.txt", ok);
    HttpTestServer::Response stalled;
    stalled.stall = true;
    stalled.body = "never sent";
    server.Serve("/slow.txt", stalled);
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();

    runner.StartCoroutine("Download", reinterpret_cast<MonoObject*>(scripting_string_new(server.URL("/a.txt").c_str())));
    EXPECT_EQ(TakeTrace(), "d0");
    const std::string done = FramesUntil([this] { Frame(); return TakeTrace(); }, "d1");
    EXPECT_NE(done.find("d1:True:payload"), std::string::npos) << done;

    // A stall now ends the download with an error after one second, which lies within the frames
    // that FramesUntil allows. The setting is shared, so it is put back at the end of the test.
    WWW::SetStallTimeout(1);
    runner.StartCoroutine("Download", reinterpret_cast<MonoObject*>(scripting_string_new(server.URL("/slow.txt").c_str())));
    EXPECT_EQ(TakeTrace(), "d0");
    // These frames run without pauses, so they are meant to be over before the timeout can finish
    // the download.
    Frame(5);
    EXPECT_EQ(TakeTrace(), "Update|Update|Update|Update|Update") << "not resumed while the download runs";
    const std::string failed = FramesUntil([this] { Frame(); return TakeTrace(); }, "d1");
    EXPECT_NE(failed.find("d1:True:error"), std::string::npos) << failed;

    // An owner destroyed while its coroutine waits drops the wait with the download
    // (the live count is checked at tear-down).
    runner.StartCoroutine("Download", reinterpret_cast<MonoObject*>(scripting_string_new(server.URL("/slow.txt").c_str())));
    EXPECT_EQ(TakeTrace(), "d0");
    Frame();
    DestroyObjectHighLevel(&runner.GetGameObject(), true);
    Frame(3);
    EXPECT_EQ(TakeTrace().find("d1"), std::string::npos);
    WWW::SetStallTimeout(60);
}

TEST_F(CoroutineTest, AStepThatStopsAllAndWaitsForANewDownloadIsResumedByIt)
{
    HttpTestServer server;
    HttpTestServer::Response ok;
    ok.body = "payload";
    server.Serve("/a.txt", ok);
    VezeVezozazuv& runner = Runner();
    Frame();
    TakeTrace();
    MonoLogCapture log;
    for (int round = 0; round < 3; ++round)
    {
        runner.StartCoroutine("DownloadThenRestart", reinterpret_cast<MonoObject*>(scripting_string_new(server.URL("/a.txt").c_str())));
        EXPECT_EQ(TakeTrace(), "r0");
        const std::string trace = FramesUntil([this] { Frame(); return TakeTrace(); }, "d1");
        // The step that stops everything writes r1 and begins the new download in the same frame.
        // Clearing the old wait must not take the new one with it.
        EXPECT_NE(trace.find("r1|d0"), std::string::npos) << round << ": " << trace;
        EXPECT_NE(trace.find("d1:True:payload"), std::string::npos) << round << ": the new wait resumes: " << trace;
    }
    // The error would show that a continuation arrived for a coroutine that no longer belonged to
    // the runner.
    EXPECT_EQ(log.Count("Coroutine continue failure"), 0);
}

TEST_F(CoroutineTest, StoppingAllWhileADownloadIsYieldedDropsItsWait)
{
    HttpTestServer server;
    HttpTestServer::Response stalled;
    stalled.stall = true;
    // A stated length the stall never delivers: an empty body would be whole at once.
    stalled.body = "never sent";
    server.Serve("/slow.txt", stalled);
    WWW::SetStallTimeout(1);
    struct Case { const char* name; std::function<void(VezeVezozazuv&)> stop; };
    const Case kCases[] = {
        {"StopAllCoroutines", [](VezeVezozazuv& runner) { runner.StopAllCoroutines(); }},
        {"deactivation", [](VezeVezozazuv& runner) { runner.GetGameObject().SetSelfActive(false); }},
    };
    for (const Case& c : kCases)
    {
        VezeVezozazuv& runner = MakeScript("CoroutineRunner", c.name);
        // Sits on an object of its own, so neither way of stopping the runner touches it.
        VezeVezozazuv& witness = MakeScript("CoroutineRunner", "Witness");
        MonoLogCapture log;
        runner.StartCoroutine("Download", reinterpret_cast<MonoObject*>(scripting_string_new(server.URL("/slow.txt").c_str())));
        Frame();
        c.stop(runner);
        // The server answers one connection at a time: the witness's download ends after the stopped one.
        witness.StartCoroutine("Download", reinterpret_cast<MonoObject*>(scripting_string_new(server.URL("/slow.txt").c_str())));
        // Each download gives up after a stall of a second; the budgets leave room to spare, and
        // the second one outlasts the other's timeout, by which a wrongly kept wait would resume.
        std::string trace = FramesUntil([this] { Frame(); return TakeTrace(); }, "d1", 1500);
        // Keeps looking after the first d1 for another 300 frames, at least 1.5 seconds against
        // the timeout of one, so that a late second resumption would be caught.
        trace += FramesUntil([this] { Frame(); return TakeTrace(); }, "d1", 300);
        EXPECT_NE(trace.find("d1:True:error"), std::string::npos) << c.name << ": the witness resumes: " << trace;
        // The first and the last d1 are the same place when there is exactly one. They would also
        // agree if there were none, which the check above rules out.
        EXPECT_EQ(trace.find("d1"), trace.rfind("d1")) << c.name << ": only the witness resumes: " << trace;
        EXPECT_EQ(log.Count("Coroutine continue failure"), 0) << c.name;
        // Both objects go before the next case, so that their Update entries and waits do not mix
        // into its trace.
        DestroyObjectHighLevel(&runner.GetGameObject(), true);
        DestroyObjectHighLevel(&witness.GetGameObject(), true);
    }
    WWW::SetStallTimeout(60);
}
