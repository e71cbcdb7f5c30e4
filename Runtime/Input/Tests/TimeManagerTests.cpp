/*
 * Drives a time manager with a fake clock and a fake sleep, so that frame steps, fixed steps,
 * frame-rate waits and stored settings come out as exact numbers. The fixture plugs both fakes in,
 * resets the time and puts the manager in its context slot; tests then move the shared clock and
 * run updates or fixed steps against it. The first two frames after a reset ignore the real gap,
 * so tests about ordinary frames pass them first. The last tests send the settings through a
 * memory stream and check their layout and how bad values are repaired on load.
 */
#include "Runtime/Input/TimeManager.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Input/Tests/ManagerStreams.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Registers the classes once for the whole test program: gtest runs this before the first test and
// the cleanup after the last. Adding it from a global initialiser gets it in before the tests
// start, and gtest then owns and deletes the object.
class ClassRegistryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterAllClasses();
        Object::InitializeAllClasses();
    }
    void TearDown() override { Object::CleanupAllClasses(); }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ClassRegistryEnvironment);

// The injected clock: sleeping moves it on, and so does every reading by s_ReadStep.
double s_Now = 0.0;
// At 0 the clock stands still between readings, which allows exact comparisons. A small step lets
// a loop that polls the clock come to its end.
double s_ReadStep = 0.0;
int s_Readings = 0;
double s_Slept = 0.0;
// Returns the value from before the step, so the first reading after a test sets s_Now is exactly
// that value.
double FakeNow()
{
    ++s_Readings;
    double now = s_Now;
    s_Now += s_ReadStep;
    return now;
}
// Sleeps exactly as long as asked, with no overshoot, and adds up the requests so that a test can
// tell whether and how long a wait slept.
void FakeSleep(double seconds)
{
    s_Slept += seconds;
    s_Now += seconds;
}

typedef dynamic_array<uint8_t> Bytes;

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock starts at 100 and not at 0, so a game time of 0 after the reset has to come
        // from subtracting a starting point.
        s_Now = 100.0;
        s_ReadStep = 0.0;
        s_Readings = 0;
        s_Slept = 0.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        ASSERT_NE(m_Time, nullptr);
        // The fake clock goes in before ResetTime, so that the reset takes its starting point from
        // it and not from the real clock.
        m_Time->SetTimeSource(FakeNow);
        m_Time->SetSleepFunction(FakeSleep);
        m_Time->ResetTime(true);
        SetManagerPtrInContext(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(m_Time);
    }
    // A frame s seconds after the last one.
    void Frame(double seconds)
    {
        s_Now += seconds;
        m_Time->Update();
    }
    // The first two frames after a reset: no change, then one nominal step.
    void PassStartFrames()
    {
        Frame(0.0);
        Frame(0.0);
    }
    // Runs the fixed loop until no step is due and returns how many ran. The cap ends the test
    // with a wrong count instead of a hang if the loop stops advancing.
    int RunFixedSteps()
    {
        int steps = 0;
        while (m_Time->StepFixedTime() && steps < 1000000)
            ++steps;
        return steps;
    }

    TimeManager* m_Time = nullptr;
};
}

TEST_F(TimeManagerTest, GetTimeManagerIsTheManagerOfItsSlot)
{
    EXPECT_EQ(&GetTimeManager(), m_Time);
    EXPECT_EQ(m_Time->GetClassID(), 5);
}

// The first frame leaves time at 0 despite a gap of 3 s. The second adds the nominal 0.02 times
// the scale of 2, so 0.04, and ignores its gap of 7 s.
TEST_F(TimeManagerTest, FirstFramesAfterAResetHoldThenTakeANominalStep)
{
    m_Time->SetTimeScale(2.0f);
    Frame(3.0);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);
    EXPECT_EQ(m_Time->GetRenderFrameCount(), 1);
    Frame(7.0);
    EXPECT_EQ(m_Time->GetCurTime(), (double)(2.0f * 0.02f));
    EXPECT_EQ(m_Time->GetFrameCount(), 2);
    // Unscaled time ignores both the hold and the scale: 3 + 7 = 10.
    EXPECT_EQ(m_Time->GetUnscaledTime(), 10.0);
    EXPECT_EQ(m_Time->GetUnscaledDeltaTime(), 7.0);

    // A finished scene load restarts the same sequence and the level clock.
    Frame(0.1);
    // Taken after an ordinary frame, so that the load happens at a time other than 0. The load
    // holds time at this value, while the time since the level load goes back to 0.
    double loadedAt = m_Time->GetCurTime();
    m_Time->DidFinishLoadingScene();
    Frame(1.0);
    EXPECT_EQ(m_Time->GetCurTime(), loadedAt);
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    Frame(1.0);
    EXPECT_EQ(m_Time->GetCurTime(), loadedAt + (double)(2.0f * 0.02f));
}

TEST_F(TimeManagerTest, AtScaleOneTimeFollowsTheRealGapExactly)
{
    PassStartFrames();
    // These gaps lie between the smallest step of 1e-5 and the largest of 1/3, so none of them is
    // clamped.
    const double gaps[] = { 0.016, 0.0333, 1e-4, 0.25 };
    for (double gap : gaps)
    {
        const double before = m_Time->GetCurTime();
        // At scale 1 the time must equal the reading minus this zero point exactly. Adding up
        // deltas instead would let rounding errors build up over a long session.
        const double zero = m_Time->m_ZeroTime;
        Frame(gap);
        EXPECT_EQ(m_Time->GetCurTime(), s_Now - zero) << gap;
        EXPECT_NEAR(m_Time->GetCurTime() - before, gap, 1e-9) << gap;
        EXPECT_EQ(m_Time->GetDeltaTime(), (float)(m_Time->GetCurTime() - before));
        EXPECT_FLOAT_EQ(m_Time->GetInvDeltaTime(), 1.0f / m_Time->GetDeltaTime());
    }
}

TEST_F(TimeManagerTest, AStallAdvancesByTheMaximumStepAndIsNotCaughtUp)
{
    PassStartFrames();
    const double before = m_Time->GetCurTime();
    Frame(5.0);
    // Of the 5 s gap only 1/3 s enters game time, while the unscaled delta still reports all 5.
    EXPECT_EQ(m_Time->GetCurTime(), before + (double)(1.0f / 3.0f));
    EXPECT_NEAR(m_Time->GetUnscaledDeltaTime(), 5.0, 1e-9);
    // The next frame adds just its own 0.01. The zero point must have moved during the stall, or
    // the missing 4.67 s would come back here.
    Frame(0.01);
    EXPECT_NEAR(m_Time->GetCurTime(), before + (double)(1.0f / 3.0f) + 0.01, 1e-9);
}

TEST_F(TimeManagerTest, SlowedAndStoppedTime)
{
    PassStartFrames();
    m_Time->SetTimeScale(0.5f);
    double before = m_Time->GetCurTime();
    Frame(0.1);
    // The product is formed in float and then widened, as the exact comparison requires; a double
    // product would differ in the last digits.
    EXPECT_EQ(m_Time->GetCurTime(), before + (double)(0.5f * (float)0.1));

    m_Time->SetTimeScale(0.0f);
    // Runs the fixed steps still due from the frames above. Otherwise the loop below would find
    // them and its count of 0 would fail.
    RunFixedSteps();
    const double fixedBefore = m_Time->GetFixedTime();
    for (int i = 0; i < 3; ++i)
    {
        before = m_Time->GetCurTime();
        Frame(0.05);
        EXPECT_EQ(m_Time->GetCurTime(), before);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
        // A zero delta has no inverse, so 1 stands in and callers do not divide by zero.
        EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0f);
        EXPECT_EQ(RunFixedSteps(), 0);
    }
    EXPECT_EQ(m_Time->GetFixedTime(), fixedBefore);
}

TEST_F(TimeManagerTest, TinyGapsStillMoveTimeForward)
{
    PassStartFrames();
    const double before = m_Time->GetCurTime();
    Frame(0.0);
    // Even a gap of 0 moves time by 1e-5 at scale 1. That is below the limit for inverting, so the
    // inverse is 1 and not 100000.
    EXPECT_EQ(m_Time->GetCurTime(), before + (double)1e-5f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0f) << "too small to invert";
}

TEST_F(TimeManagerTest, CaptureFramerateGivesFixedStepsWhateverTheRealTime)
{
    // One step is 2 / 25 = 0.08 s. No start frames are passed first, so even the first frame after
    // the reset takes the full step, and the gaps above 1/3 s later in the loop are not clamped.
    m_Time->SetCaptureFramerate(25);
    m_Time->SetTimeScale(2.0f);
    for (int i = 0; i < 5; ++i)
    {
        const double before = m_Time->GetCurTime();
        Frame(i * 0.3);
        EXPECT_EQ(m_Time->GetCurTime(), before + (double)0.08f) << i;
    }
}

TEST_F(TimeManagerTest, SmoothedDeltaStartsAfreshAfterAPause)
{
    PassStartFrames();
    Frame(0.1);
    Frame(0.1);
    EXPECT_GT(m_Time->GetSmoothDeltaTime(), 0.02f);
    // Leaving the pause makes the next frame nominal, so its 2 s gap counts as 0.02 and does not
    // reach the average.
    m_Time->SetPause(false);
    Frame(2.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f) << "a nominal frame after the pause";
    // The dynamic clock's weight is already back at 0 while the active clock still shows the old
    // one. With no weight behind it, the next average is simply that frame's own delta.
    EXPECT_EQ(m_Time->m_DynamicTime.m_SmoothingWeight, 0.0f);
    EXPECT_GT(m_Time->m_ActiveTime.m_SmoothingWeight, 0.0f);
    Frame(0.05);
    EXPECT_FLOAT_EQ(m_Time->GetSmoothDeltaTime(), m_Time->GetDeltaTime());
}

TEST_F(TimeManagerTest, TimeScaleOutsideZeroToHundredIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "Time.timeScale is out of range. Needs to be between 0 and 100.");
    struct Case { float scale; bool accepted; };
    // NaN compares false with both limits, so a range check that only looks for values below 0 or
    // above 100 would let it through.
    const Case kCases[] = { { 100.0f, true }, { 0.0f, true }, { 1.5f, true }, { 100.5f, false }, { -0.1f, false },
                            { std::numeric_limits<float>::quiet_NaN(), false }, { std::numeric_limits<float>::infinity(), false } };
    for (const Case& c : kCases)
    {
        // Sets a known valid scale before the capture starts. A refused value must leave this 3 in
        // place and log exactly one error.
        m_Time->SetTimeScale(3.0f);
        TestLogCapture log;
        m_Time->SetTimeScale(c.scale);
        EXPECT_EQ(m_Time->GetTimeScale(), c.accepted ? c.scale : 3.0f) << c.scale;
        ASSERT_EQ(log.Entries().size(), c.accepted ? 0u : 1u) << c.scale;
        if (!c.accepted)
        {
            EXPECT_EQ(log.Entries()[0].message, "Time.timeScale is out of range. Needs to be between 0 and 100.");
            EXPECT_TRUE(log.Entries()[0].mode & kLogError);
        }
    }
}

TEST_F(TimeManagerTest, FixedAndMaximumStepsAreClamped)
{
    struct Case { float step; float expected; };
    const Case kCases[] = { { 0.0f, 0.0001f }, { -1.0f, 0.0001f }, { 0.05f, 0.05f }, { 12.0f, 10.0f },
                            { std::numeric_limits<float>::quiet_NaN(), 0.0001f } };
    for (const Case& c : kCases)
    {
        // Both settings go back to a baseline for each case, because a large step also raises the
        // maximum and would spoil the cases after it.
        m_Time->SetFixedDeltaTime(0.02f);
        m_Time->SetMaximumDeltaTime(1.0f / 3.0f);
        m_Time->SetFixedDeltaTime(c.step);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expected) << c.step;
        EXPECT_EQ(m_Time->m_FixedTime.m_SmoothDeltaTime, c.expected);
        EXPECT_EQ(m_Time->m_FixedTime.m_InvDeltaTime, 1.0f / c.expected);
        // The maximum may not be smaller than the fixed step. A step of 12 is cut to 10, which
        // lifts the maximum from 1/3 to 10; a step of 0.05 leaves it at 1/3.
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.expected > 1.0f / 3.0f ? c.expected : 1.0f / 3.0f) << c.step;
    }
    m_Time->SetFixedDeltaTime(0.02f);
    // The rule holds from the other side too: a maximum of 0.001, or NaN, comes out as the fixed
    // step of 0.02.
    m_Time->SetMaximumDeltaTime(0.001f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.02f);
    m_Time->SetMaximumDeltaTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.02f);
}

TEST_F(TimeManagerTest, FixedLoopRunsWholeStepsUpToTheFrameTime)
{
    m_Time->SetFixedDeltaTime(0.02f);
    // After a reset the first fixed update runs at time 0.
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(m_Time->GetFixedTime(), 0.0);
    EXPECT_TRUE(m_Time->IsInFixedTimeStep());
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f) << "the fixed clock's delta is the step";

    // With time at 0.05, steps run at 0.02 and 0.04. The next would be at 0.06, past the frame
    // time, so the third call returns false.
    m_Time->SetTime(0.05);
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(m_Time->GetFixedTime(), (double)0.02f);
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(m_Time->GetFixedTime(), 2.0 * (double)0.02f);
    // Inside a fixed step the current time is that of the fixed clock, so code running there sees
    // 0.04 and not the frame's 0.05.
    EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsInFixedTimeStep());
    EXPECT_EQ(m_Time->GetCurTime(), 0.05) << "the dynamic clock is active again";
}

TEST_F(TimeManagerTest, AStallRunsAtMostTheMaximumStepOfFixedUpdates)
{
    PassStartFrames();
    RunFixedSteps();
    Frame(30.0);
    // The 30 s gap is cut to 1/3 s, and 0.3333 / 0.02 is 16.67. Whether 16 or 17 steps run depends
    // on the remainder left from the earlier frames. Uncut, the gap would need 1500.
    int steps = RunFixedSteps();
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);
}

TEST_F(TimeManagerTest, ResetKeepsScaleMaximumAndFixedStep)
{
    m_Time->SetTimeScale(2.0f);
    m_Time->SetFixedDeltaTime(0.01f);
    m_Time->SetMaximumDeltaTime(0.5f);
    m_Time->SetCaptureFramerate(30);
    PassStartFrames();
    RunFixedSteps();
    m_Time->ResetTime(false);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetFixedTime(), 0.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
    // The inverse is 0 after a reset, unlike the 1 given for a zero delta in stopped time.
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 0.0f);
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
    // The capture rate is not among the settings that survive: 30 falls back to 0.
    EXPECT_EQ(m_Time->GetCaptureFramerate(), 0);
    EXPECT_EQ(m_Time->GetTimeScale(), 2.0f);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(m_Time->GetRealtime(), 0.0);
    // Real time follows the clock without an Update, so moving the clock alone is enough here.
    s_Now += 2.5;
    EXPECT_EQ(m_Time->GetRealtime(), 2.5);
}

TEST_F(TimeManagerTest, DeltaTimeHackOverridesTheActiveClock)
{
    // The override is raised to the same smallest step of 1e-5 as a frame, with 1 as its inverse.
    m_Time->SetDeltaTimeHack(0.0f);
    EXPECT_EQ(m_Time->GetDeltaTime(), 1e-5f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0f);
    m_Time->SetDeltaTimeHack(0.5f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 2.0f);
    EXPECT_EQ(CalcInvDeltaTime(0.25f), 4.0f);
    EXPECT_EQ(CalcInvDeltaTime(1e-6f), 1.0f);
}

TEST_F(TimeManagerTest, SyncSleepsToAStableCadence)
{
    // The wait aims 0.1 ms short of a sixtieth of a second, at about 16.57 ms.
    const double frame = 1.0 / 60.0f - 0.0001;
    m_Time->Sync(60.0f);
    const double syncPoint = m_Time->GetLastSyncTime();
    EXPECT_EQ(syncPoint, s_Now);

    // 5 ms into the frame: sleeps the rest, then the sync point moves by exactly one frame.
    s_Now += 0.005;
    // The clock now moves a little at each reading, so polling for the rest of the frame can
    // finish.
    s_ReadStep = 1e-6;
    m_Time->Sync(60.0f);
    EXPECT_NEAR(s_Slept, frame - 0.005, 1e-9);
    // The new sync point is the old one plus one frame, not the reading at wake-up. Small
    // overshoots therefore do not add up from frame to frame.
    EXPECT_EQ(m_Time->GetLastSyncTime(), syncPoint + frame);
    EXPECT_GE(s_Now - syncPoint, frame);

    // 20 ms late: returns at once and the cadence restarts from the reading.
    s_Slept = 0.0;
    s_ReadStep = 0.0;
    // 20 ms is more than the 16.57 ms frame, so the deadline has passed. Adding one frame to the
    // old point would leave the cadence behind the clock.
    s_Now = m_Time->GetLastSyncTime() + 0.020;
    m_Time->Sync(60.0f);
    EXPECT_EQ(s_Slept, 0.0);
    EXPECT_EQ(m_Time->GetLastSyncTime(), s_Now);
}

TEST_F(TimeManagerTest, SyncReturnsAtOnceWhenNothingElseMakesSense)
{
    // No target: only the sync point moves.
    s_Now = 250.0;
    m_Time->Sync(0.0f);
    EXPECT_EQ(m_Time->GetLastSyncTime(), 250.0);
    // A NaN target counts as no target, so it must not lead to a sleep of NaN seconds.
    m_Time->Sync(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s_Slept, 0.0);

    // Twice within a microsecond while a person plays.
    s_Now += 5e-7;
    m_Time->Sync(60.0f);
    EXPECT_EQ(s_Slept, 0.0);
    EXPECT_EQ(m_Time->GetLastSyncTime(), s_Now);

    // A few microseconds apart is a real wait, even late in a long session.
    s_Now = 200000.0;
    m_Time->Sync(0.0f);
    s_Now += 0.002;
    s_ReadStep = 1e-6;
    m_Time->Sync(60.0f);
    EXPECT_GT(s_Slept, 0.0);
}

TEST_F(TimeManagerTest, SyncGivesUpOnAClockThatDoesNotMove)
{
    m_Time->Sync(60.0f);
    s_Now += 0.001;
    // Sleeping does not move this clock either.
    m_Time->SetSleepFunction([](double) {});
    // The counter is cleared here so that it covers the second Sync alone.
    s_Readings = 0;
    m_Time->Sync(60.0f);
    // The clock stands still, so waiting for the deadline would take forever. A bounded number of
    // readings ends the loop, and the sync point is then taken from the clock.
    EXPECT_LE(s_Readings, 1003);
    EXPECT_EQ(m_Time->GetLastSyncTime(), s_Now);
}

namespace
{
// Copies the bytes out because the offset need not be aligned for a float.
float FloatAt(const Bytes& data, size_t offset)
{
    float value;
    memcpy(&value, data.data() + offset, sizeof(value));
    return value;
}
}

TEST_F(TimeManagerTest, SettingsPersistAsThreeFloatsAfterTheBase)
{
    m_Time->SetFixedDeltaTime(0.01f);
    m_Time->SetMaximumDeltaTime(0.25f);
    m_Time->SetTimeScale(1.5f);
    const Bytes data = WriteManager(*m_Time);
    ASSERT_GE(data.size(), 12u);
    // Counts back from the end, since the size of the base's data is not fixed here: three floats
    // of 4 bytes make 12. The size check above keeps this unsigned subtraction from wrapping.
    // Stored data depends on this order of step, maximum and scale.
    const size_t fields = data.size() - 12;
    EXPECT_EQ(FloatAt(data, fields), 0.01f);
    EXPECT_EQ(FloatAt(data, fields + 4), 0.25f);
    EXPECT_EQ(FloatAt(data, fields + 8), 1.5f);

    TypeTree tree;
    // Runs the same transfer to record names and types instead of values.
    ProxyTransfer proxy(tree, 0, m_Time, int(sizeof(TimeManager)));
    m_Time->VirtualRedirectTransfer(proxy);
    EXPECT_STREQ(tree.Root().Type(), "TimeManager");
    const char* const kNames[] = { "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale" };
    TypeTreeIterator field = tree.Root().Children();
    // Skips the fields of the base. From the first name on, the three must follow one another
    // directly, because the loop below moves one field at a time.
    while (!field.IsNull() && strcmp(field.Name(), kNames[0]) != 0)
        field = field.Next();
    for (const char* name : kNames)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(field.Name(), name);
        EXPECT_STREQ(field.Type(), "float");
        EXPECT_EQ(field.GetNode()->m_MetaFlag & 0x800u, 0x800u) << name;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull()) << "nothing after the time scale";
}

TEST_F(TimeManagerTest, LoadedSettingsAreMadeConsistent)
{
    struct Case { float step, maximum, scale; float expectedStep, expectedMaximum, expectedScale; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A step of 20 is cut to 10 and then lifts the maximum of 1 to 10. Loading repairs a bad scale
    // where the setter refuses it: 500 becomes 100, -3 becomes 0 and NaN becomes 1.
    const Case kCases[] = {
        { 0.02f, 0.1f, 1.0f, 0.02f, 0.1f, 1.0f },
        { 0.0f, 0.0f, 1.0f, 0.0001f, 0.0001f, 1.0f },
        { 20.0f, 1.0f, 2.0f, 10.0f, 10.0f, 2.0f },
        { nan, nan, nan, 0.0001f, 0.0001f, 1.0f },
        { 0.02f, 0.01f, 500.0f, 0.02f, 0.02f, 100.0f },
        { 0.02f, 0.5f, -3.0f, 0.02f, 0.5f, 0.0f },
    };
    for (const Case& c : kCases)
    {
        TimeManager* source = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Writes the fields directly, because the setters would clamp or refuse these values
        // before they reached the stream.
        source->m_FixedTime.m_DeltaTime = c.step;
        source->m_MaximumTimestep = c.maximum;
        source->m_TimeScale = c.scale;
        const Bytes data = WriteManager(*source);
        DestroySingleObject(source);

        ReadManager(*m_Time, data);
        // The repair runs after the read and before the awake call, so the awake call already sees
        // valid settings.
        m_Time->CheckConsistency();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expectedStep) << c.step;
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.expectedMaximum) << c.maximum;
        EXPECT_EQ(m_Time->GetTimeScale(), c.expectedScale) << c.scale;
        // The inverse and the smoothed delta are not among the three stored floats, so loading has
        // to derive them from the repaired step.
        EXPECT_EQ(m_Time->m_FixedTime.m_InvDeltaTime, 1.0f / c.expectedStep);
        EXPECT_EQ(m_Time->m_FixedTime.m_SmoothDeltaTime, c.expectedStep);
    }
}
