/*
 * Checks when delayed calls run, in which order, and when their user data is cleaned up. A global
 * environment registers the classes and provides one time manager; the fixture then makes a
 * manager and a target for each test and sets the clocks to zero. Tests queue Tags, move the
 * clocks by hand and call Update with a mask of modes. The callbacks append to the shared gTrace,
 * whose exact order is compared. Queue entries hold raw pointers to the Tags, so a Tag must
 * outlive any call or clean-up that uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // SetUp runs before the first test and TearDown after the last. Classes are registered and
    // initialised before an object is produced by class ID, and TearDown goes the opposite way.
    class ClassRegistryEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            Object::InitializeAllClasses();
            m_TimeManager = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
            SetManagerPtrInContext(kTimeManagerSlot, m_TimeManager);
        }
        void TearDown() override
        {
            // The slot is emptied before the object is destroyed, so the context does not point at
            // a dead time manager.
            SetManagerPtrInContext(kTimeManagerSlot, nullptr);
            DestroySingleObject(m_TimeManager);
            Object::CleanupAllClasses();
        }

    private:
        Object* m_TimeManager = nullptr;
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ClassRegistryEnvironment);

    typedef DelayedCallManager DCM;

    // Minimal object to aim calls at. The queue names its target through a PPtr, so tests give
    // each one an instance ID and can destroy it while calls are pending.
    class Target : public Object
    {
    public:
        Target() : Object(kMemBaseObject, kObjectCreateRegisterLocked) {}
    };

    // What the calls and clean-ups did, in order: "call:<tag>", "cleanup:<tag>".
    std::vector<std::string> gTrace;
    struct Tag
    {
        std::string name;
        void (*during)(Tag& self) = nullptr; // runs inside the call
    };

    // The call is recorded before the hook runs, so whatever the hook causes, such as the clean-up
    // of a cancelled entry, stands behind it in the trace.
    void RecordCall(Object*, void* userData)
    {
        Tag& tag = *static_cast<Tag*>(userData);
        gTrace.push_back("call:" + tag.name);
        if (tag.during != nullptr)
            tag.during(tag);
    }
    // A second function with the same signature, so that cancelling can be tested by function as
    // well as by target.
    void OtherCall(Object*, void* userData) { gTrace.push_back("other:" + static_cast<Tag*>(userData)->name); }
    void RecordCleanup(void* userData) { gTrace.push_back("cleanup:" + static_cast<Tag*>(userData)->name); }

    class DelayedCallTest : public ::testing::Test
    {
    public:
        void SetUp() override
        {
            gTrace.clear();
            // Produced by class ID and cast without a check, so the number has to stay the ID of
            // this manager class.
            m_Manager = static_cast<DCM*>(Object::Produce(98, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            ASSERT_NE(m_Manager, nullptr);
            SetManagerPtrInContext(kDelayedCallManagerSlot, m_Manager);
            m_Target = Object::AllocateAndAssignInstanceID(ORLIM_NEW(Target, kMemBaseObject)());
            // Kept apart from the pointer because a test may destroy the target; TearDown then
            // looks it up by ID and does not touch a dangling pointer.
            m_TargetInstanceID = m_Target->GetInstanceID();
            SetClocks(0.0, 0.0, 0.0);
            GetTimeManager().m_FrameCount = 0;
        }
        void TearDown() override
        {
            // The locals of the test body are gone by now. An entry still queued with
            // RecordCleanup would reach a dead Tag, so tests that leave such entries call ClearAll
            // themselves.
            m_Manager->ClearAll();
            SetManagerPtrInContext(kDelayedCallManagerSlot, nullptr);
            DestroySingleObject(m_Manager);
            DestroySingleObject(Object::IDToPointer(m_TargetInstanceID));
        }

        // Writes straight into the time manager, so time moves only when a test moves it. Delays
        // are measured on one of these clocks, chosen by the mode.
        static void SetClocks(double fixed, double frame, double active)
        {
            TimeManager& time = GetTimeManager();
            time.m_FixedTime.m_CurFrameTime = fixed;
            time.m_DynamicTime.m_CurFrameTime = frame;
            time.m_ActiveTime.m_CurFrameTime = active;
        }
        // The mode is an int so that tests can combine bits, such as 2 | 8. A repeat rate of 0
        // queues a one-time call, and RecordCleanup makes the end of an entry visible in the
        // trace.
        void Queue(Tag& tag, float delay, int mode, float repeatRate = 0.0f)
        {
            CallDelayed(&RecordCall, PPtr<Object>(m_Target), delay, &tag, repeatRate, &RecordCleanup, static_cast<DCM::DelayedCallMode>(mode));
        }

        DCM* m_Manager = nullptr;
        Object* m_Target = nullptr;
        int m_TargetInstanceID = 0;
    };

    typedef std::vector<std::string> Trace;

    TEST_F(DelayedCallTest, EqualDueTimesRunInQueueOrderAndEarlierFirst)
    {
        Tag a{"a"}, b{"b"}, c{"c"}, late{"late"};
        // Queued first but due last: with delay 2 it must run behind the three calls due at 1.
        Queue(late, 2.0f, 2);
        Queue(a, 1.0f, 2);
        Queue(b, 1.0f, 2);
        Queue(c, 1.0f, 2);
        SetClocks(0, 5, 5);
        m_Manager->Update(2);
        EXPECT_EQ(gTrace, (Trace{"call:a", "cleanup:a", "call:b", "cleanup:b", "call:c", "cleanup:c", "call:late", "cleanup:late"}));
    }

    TEST_F(DelayedCallTest, ManyCallsRunInDueTimeThenQueueOrder)
    {
        // The fixed seed gives the same sequence on each run. 5000 calls fall on 50 due times, so
        // about 100 share each one.
        std::mt19937 random(7);
        std::vector<Tag> tags(5000);
        std::vector<std::pair<int, int>> expected; // (due tenth, queue index)
        for (int i = 0; i < (int)tags.size(); ++i)
        {
            const int tenth = static_cast<int>(random() % 50);
            tags[i].name = std::to_string(i);
            // Multiples of 0.125 are exact in binary floating point, so equal delays give truly
            // equal due times. Without a clean-up the trace holds calls alone.
            CallDelayed(&RecordCall, PPtr<Object>(m_Target), tenth * 0.125f, &tags[i], 0.0f, nullptr, DCM::kDelayedInFrameUpdate);
            expected.push_back({tenth, i});
        }
        // Compares the due time only; the stable sort leaves pairs with equal due times in queue
        // order.
        std::stable_sort(expected.begin(), expected.end(), [](auto& x, auto& y) { return x.first < y.first; });
        SetClocks(0, 100, 100);
        m_Manager->Update(2);
        ASSERT_EQ(gTrace.size(), tags.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(gTrace[i], "call:" + std::to_string(expected[i].second)) << i;
    }

    // Queues at a few due times (many equal), cancels entries anywhere (the last of a
    // due time, the only one, the first) and runs partial passes in between; every
    // pass must run what is due in due-time, then queue order.
    TEST_F(DelayedCallTest, QueueingCancellingAndRunningInAnyMixKeepDueTimeThenQueueOrder)
    {
        // The test's own model of the queue: one element for each call neither run nor cancelled
        // so far.
        struct Pending { double due; int index; };
        std::mt19937 random(11);
        std::vector<Tag> tags(3000);
        std::vector<Pending> pending;
        double now = 0.0;
        int queued = 0;
        for (int round = 0; round < 30; ++round)
        {
            // 30 rounds of 100 calls use the 3000 tags exactly once. The vector of tags never
            // grows, so the addresses handed to the queue stay valid.
            for (int i = 0; i < 100; ++i, ++queued)
            {
                const int eighths = static_cast<int>(random() % 8);
                tags[queued].name = std::to_string(queued);
                CallDelayed(&RecordCall, PPtr<Object>(m_Target), eighths * 0.125f, &tags[queued], 0.0f, nullptr, DCM::kDelayedInFrameUpdate);
                // A delay of 0 makes the call due at the present time, so it belongs to the pass
                // of this round, even if the clock does not advance.
                pending.push_back({now + eighths * 0.125, queued});
                if (random() % 3 == 0)
                {
                    const size_t victim = random() % pending.size();
                    // Static because the matcher is a plain function pointer and cannot capture.
                    // Each tag is queued once, so the comparison of addresses picks one entry, and
                    // the same one leaves the model.
                    static Tag* s_Victim;
                    s_Victim = &tags[pending[victim].index];
                    m_Manager->CancelCallDelayed(PPtr<Object>(m_Target), &RecordCall, [](void* userData, void*) { return userData == s_Victim; }, nullptr);
                    pending.erase(pending.begin() + victim);
                }
            }
            // Advances by 0 to 0.375 while delays go up to 0.875, so a pass can leave entries
            // behind that mix with those of later rounds.
            now += 0.125 * (random() % 4);
            // New elements are appended and the sort is stable, so among equal due times the older
            // call stays in front.
            std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
            Trace expected;
            // A call due at exactly the present time counts as due.
            while (!pending.empty() && pending.front().due <= now)
            {
                expected.push_back("call:" + std::to_string(pending.front().index));
                pending.erase(pending.begin());
            }
            gTrace.clear();
            SetClocks(0, now, now);
            m_Manager->Update(2);
            ASSERT_EQ(gTrace, expected) << "round " << round;
        }
    }

    TEST_F(DelayedCallTest, DueTimeIsMeasuredOnTheClockOfTheMode)
    {
        // Fixed clock 5, frame clock 10, active clock 8; every call has delay 1.
        struct Case { int mode; int passMask; double dueTime; };
        const Case kCases[] = {
            {1, 1, 6.0},   // fixed-step clock
            {2, 2, 11.0},  // frame clock
            {3, 1, 6.0},   // the earlier of the two
            {4, 4, 9.0},   // neither bit: the active clock
        };
        for (const Case& c : kCases)
        {
            gTrace.clear();
            SetClocks(5, 10, 8);
            Tag tag{"t"};
            Queue(tag, 1.0f, c.mode);
            // Fixed and frame clocks are back at 0 here, so the pass can only be comparing the due
            // time with the active clock. At 0.001 before it nothing runs, at the due time itself
            // the call does.
            SetClocks(0, 0, c.dueTime - 0.001);
            // Mode 3 carries bits 1 and 2, and a pass with mask 1 alone must run it: one shared
            // bit is enough.
            m_Manager->Update(c.passMask);
            EXPECT_TRUE(gTrace.empty()) << c.mode;
            SetClocks(0, 0, c.dueTime);
            m_Manager->Update(c.passMask);
            EXPECT_EQ(gTrace, (Trace{"call:t", "cleanup:t"})) << c.mode;
        }
    }

    TEST_F(DelayedCallTest, PassRunsOnlyTheModesOfItsMask)
    {
        Tag endOfFrame{"end"};
        // The negative delay makes the call overdue from the start, so that only its mode can hold
        // it back.
        Queue(endOfFrame, -1.0f, DCM::kDelayedAtEndOfFrame);
        m_Manager->Update(1 | 2 | 4 | 16);
        EXPECT_TRUE(gTrace.empty());
        // A pass of other modes must leave the entry in the queue, not drop it.
        EXPECT_TRUE(m_Manager->HasDelayedCall(PPtr<Object>(m_Target), &RecordCall, nullptr, nullptr));
        m_Manager->Update(32);
        EXPECT_EQ(gTrace, (Trace{"call:end", "cleanup:end"}));
    }

    TEST_F(DelayedCallTest, CallQueuedDuringAPassWaitsForTheNextPass)
    {
        // Static so that the hook can use it without a capture; it is also still alive when the
        // later pass runs it.
        static Tag inner{"inner"};
        static DelayedCallTest* self;
        self = this;
        Tag outer{"outer", [](Tag&) { self->Queue(inner, 0.0f, 2); }};
        Queue(outer, 0.0f, 2);
        // The inner call is due at once, yet the pass that is running must not pick it up.
        m_Manager->Update(2);
        EXPECT_EQ(gTrace, (Trace{"call:outer", "cleanup:outer"}));
        // A pass for another mode does not run it either, so the trace stays at two entries.
        m_Manager->Update(1);
        EXPECT_EQ(gTrace.size(), 2u);
        m_Manager->Update(2);
        EXPECT_EQ(gTrace, (Trace{"call:outer", "cleanup:outer", "call:inner", "cleanup:inner"}));
    }

    TEST_F(DelayedCallTest, WaitOneFrameRunsNoEarlierThanTheNextFrame)
    {
        Tag once{"once"};
        Tag repeating{"rep"};
        GetTimeManager().m_FrameCount = 10;
        // The clocks stay at 0 in this test and both calls are due at once, so bit 8 and the frame
        // count alone decide when they run.
        Queue(once, 0.0f, 2 | 8);
        // Rate -1 repeats the call. At frame 11 it runs once although two passes are made, and at
        // frame 12 once more; it has no clean-up in the trace because it is still queued.
        Queue(repeating, 0.0f, 2 | 8, -1.0f);
        m_Manager->Update(2);
        EXPECT_TRUE(gTrace.empty());
        GetTimeManager().m_FrameCount = 11;
        m_Manager->Update(2);
        m_Manager->Update(2); // the late-list pass of the same frame
        EXPECT_EQ(gTrace, (Trace{"call:once", "cleanup:once", "call:rep"}));
        GetTimeManager().m_FrameCount = 12;
        m_Manager->Update(2);
        EXPECT_EQ(gTrace.back(), "call:rep");
        EXPECT_EQ(gTrace.size(), 4u);
        m_Manager->ClearAll(); // before the tags go
    }

    TEST_F(DelayedCallTest, LateRepeatingCallRunsOncePerPass)
    {
        Tag tag{"r"};
        Queue(tag, 0.0f, 2, 0.5f);
        // At time 2 five runs are due, but each pass makes up only one of them. The sixth pass
        // finds the next run due at 2.5 and adds nothing.
        SetClocks(0, 2, 2);
        for (int pass = 1; pass <= 6; ++pass)
        {
            m_Manager->Update(2);
            EXPECT_EQ(gTrace.size(), static_cast<size_t>(std::min(pass, 5))) << pass; // due 0, 0.5, 1, 1.5, 2
        }
        EXPECT_TRUE(m_Manager->HasDelayedCall(PPtr<Object>(m_Target), &RecordCall, nullptr, nullptr));
        m_Manager->ClearAll();
    }

    TEST_F(DelayedCallTest, CallOfADestroyedObjectIsDroppedWithOneCleanupAtItsDueTime)
    {
        Tag tag{"gone"};
        Queue(tag, 1.0f, 2);
        // The entry outlives its target. The pass at time 0 leaves it alone, the first one at time
        // 1 removes it with a clean-up and no call, and the last must add nothing.
        DestroySingleObject(m_Target);
        m_Manager->Update(2);
        EXPECT_TRUE(gTrace.empty());
        SetClocks(0, 1, 1);
        m_Manager->Update(2);
        m_Manager->Update(2);
        EXPECT_EQ(gTrace, (Trace{"cleanup:gone"}));
    }

    TEST_F(DelayedCallTest, CancellingTheNextEntryFromInsideACallKeepsThePass)
    {
        static DelayedCallTest* self;
        self = this;
        Tag second{"second"}, third{"third"};
        Tag first{"first", [](Tag&) {
            // All three entries share target and function, so the matcher tells them apart by
            // name.
            self->m_Manager->CancelCallDelayed(PPtr<Object>(self->m_Target), &RecordCall,
                                               [](void* userData, void*) { return static_cast<Tag*>(userData)->name == "second"; }, nullptr);
        }};
        Queue(first, 0.0f, 2);
        Queue(second, 0.0f, 2);
        Queue(third, 0.0f, 2);
        SetClocks(0, 1, 1);
        m_Manager->Update(2);
        // The clean-up of the second entry runs inside the first call, hence before that of the
        // first, which follows only when its own call has returned.
        EXPECT_EQ(gTrace, (Trace{"call:first", "cleanup:second", "cleanup:first", "call:third", "cleanup:third"}));
    }

    TEST_F(DelayedCallTest, CancelOperationsRemoveTheirEntriesAndRunCleanups)
    {
        Tag a{"a"}, b{"b"};
        CallDelayed(&RecordCall, PPtr<Object>(m_Target), 1.0f, &a, 0.0f, &RecordCleanup, DCM::kDelayedInFrameUpdate);
        CallDelayed(&OtherCall, PPtr<Object>(m_Target), 1.0f, &b, 0.0f, &RecordCleanup, DCM::kDelayedInFrameUpdate);
        const PPtr<Object> target(m_Target);
        // No call was queued for this ID. A matcher that returns false must hide an entry too,
        // while null as matcher accepts it.
        EXPECT_FALSE(m_Manager->HasDelayedCall(PPtr<Object>(12345), &RecordCall, nullptr, nullptr));
        EXPECT_FALSE(m_Manager->HasDelayedCall(target, &RecordCall, [](void*, void*) { return false; }, nullptr));
        // One operation removes the entries of both functions, with the clean-ups in queue order.
        m_Manager->CancelCallDelayed2(target, &RecordCall, &OtherCall);
        EXPECT_EQ(gTrace, (Trace{"cleanup:a", "cleanup:b"}));
        EXPECT_FALSE(m_Manager->HasDelayedCall(target, &OtherCall, nullptr, nullptr));

        gTrace.clear();
        CallDelayed(&RecordCall, target, 1.0f, &a, 0.0f, &RecordCleanup, DCM::kDelayedInFrameUpdate);
        CallDelayed(&OtherCall, target, 1.0f, &b, 0.0f, &RecordCleanup, DCM::kDelayedInFrameUpdate);
        // Selects by target alone, so both functions go. Moving the clock past the due time then
        // shows that nothing was left to run.
        m_Manager->CancelAllCallDelayed(target);
        EXPECT_EQ(gTrace, (Trace{"cleanup:a", "cleanup:b"}));
        SetClocks(0, 5, 5);
        m_Manager->Update(2);
        EXPECT_EQ(gTrace.size(), 2u);
    }

    TEST_F(DelayedCallTest, ClearAllRunsOnlyLiveCallsMarkedForClear)
    {
        // A target of its own, so that it can be destroyed while the other two entries keep
        // theirs.
        Object* doomed = Object::AllocateAndAssignInstanceID(ORLIM_NEW(Target, kMemBaseObject)());
        Tag plain{"plain"}, onClear{"onClear"}, deadOnClear{"dead"};
        Queue(plain, 5.0f, 2);
        // Bit 64 marks a call that ClearAll runs although its time has not come.
        Queue(onClear, 5.0f, 2 | 64);
        // 67 is 64 + 2 + 1, so this call is marked as well; with its target gone, ClearAll runs
        // only the clean-up.
        CallDelayed(&RecordCall, PPtr<Object>(doomed), 5.0f, &deadOnClear, 0.0f, &RecordCleanup, static_cast<DCM::DelayedCallMode>(67));
        DestroySingleObject(doomed);
        m_Manager->ClearAll();
        EXPECT_EQ(gTrace, (Trace{"cleanup:plain", "call:onClear", "cleanup:onClear", "cleanup:dead"}));
        EXPECT_FALSE(m_Manager->HasDelayedCall(PPtr<Object>(m_Target), &RecordCall, nullptr, nullptr));
    }

    TEST_F(DelayedCallTest, NotANumberIsRefusedAndDoesNotBlockLaterCalls)
    {
        ExpectLogged provoked1(LogType_Error, "CallDelayed: the delay and the repeat rate must be numbers; the call is dropped.");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Tag badDelay{"badDelay"}, badRate{"badRate"}, good{"good"};
        {
            TestLogCapture log;
            // NaN compares false with any number, so it has no place in an order by due time. A
            // bad delay and a bad rate are refused separately, and each refusal runs the clean-up
            // at once.
            Queue(badDelay, nan, 2);
            Queue(badRate, 0.0f, 2, nan);
            ASSERT_EQ(log.Entries().size(), 2u);
            EXPECT_NE(log.Entries()[0].message.find("must be numbers"), std::string::npos);
        }
        EXPECT_EQ(gTrace, (Trace{"cleanup:badDelay", "cleanup:badRate"}));
        gTrace.clear();
        Queue(good, 1.0f, 2);
        SetClocks(0, 1, 1);
        m_Manager->Update(2);
        EXPECT_EQ(gTrace, (Trace{"call:good", "cleanup:good"}));
    }

    TEST_F(DelayedCallTest, DestroyObjectDelayedWaitsForTheNextFixedOrFramePass)
    {
        struct Case { int passMask; bool destroyed; };
        const Case kCases[] = { {4, false}, {32, false}, {1, true}, {2, true} };
        for (const Case& c : kCases)
        {
            Object* doomed = Object::AllocateAndAssignInstanceID(ORLIM_NEW(Target, kMemBaseObject)());
            // Taken while the object lives; afterwards only the lookup by ID, which gives null
            // once it is destroyed, may be used.
            const int id = doomed->GetInstanceID();
            DestroyObjectDelayed(doomed, 0.0f);
            EXPECT_NE(Object::IDToPointer(id), nullptr);
            m_Manager->Update(c.passMask);
            EXPECT_EQ(Object::IDToPointer(id) == nullptr, c.destroyed) << c.passMask;
            // After passes 4 and 32 the destruction is still queued and clearing carries it out;
            // after 1 and 2 the object is already gone.
            m_Manager->ClearAll();
            EXPECT_EQ(Object::IDToPointer(id), nullptr) << "clearing destroys what is still due";
        }
    }
}
