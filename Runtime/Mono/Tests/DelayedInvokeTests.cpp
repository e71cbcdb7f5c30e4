/*
 * Schedules script methods by name, advances time in whole frames and compares the trace the
 * scripts leave with the calls expected. Calls are scheduled either natively with
 * Scripting::InvokeDelayed or through the script's own Repeat method; Frame then runs the passes
 * and TakeTrace returns the calls joined by '|'. Reading the trace also empties it, so each
 * expectation covers only what ran since the previous read. Delays are fractions of kFrameTime
 * that fall between two frames, which keeps rounding from moving a call into a neighbouring frame.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/DelayedInvoke.h"

namespace
{
    class DelayedInvokeTest : public ScriptFrameLoop
    {
    protected:
        // Due half-way into the next frame: one call per frame at the frame rate.
        static constexpr float kHalfFrame = static_cast<float>(kFrameTime / 2);

        // Through the script's own InvokeRepeating, so the rate check raises into it.
        std::string Repeat(VezeVezozazuv& script, const char* name, float time, float rate)
        {
            // Arguments are matched by position: method name, first delay, interval. The script
            // answers with "ok" or the message of the exception it received, so a refused rate can
            // be compared as text.
            ScriptingInvocation invocation(script.GetCachedScriptingObject(), "Repeat");
            invocation.Arguments().AddString(name);
            invocation.Arguments().AddFloat(time);
            invocation.Arguments().AddFloat(rate);
            return MonoStringToCpp(reinterpret_cast<MonoString*>(invocation.Invoke()));
        }

        // Makes a managed string per use. Invokes are found by the text of the name: a cancel with
        // this string also ends repeats the script scheduled with its own.
        static ICallString Name(const char* text) { return ICallString(scripting_string_new(text)); }
    };
}

TEST_F(DelayedInvokeTest, InvokeRunsOnceInTheNextDuePassNotInsideTheCall)
{
    VezeVezozazuv& invoker = MakeScript("Invoker");
    // A delay of 0 still waits for the next pass, and a rate of 0 means one call, after which
    // nothing is pending.
    Scripting::InvokeDelayed(invoker, Name("Ping"), 0.0f, 0.0f);
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_TRUE(Scripting::IsInvoking(invoker));
    EXPECT_TRUE(Scripting::IsInvoking(invoker, Name("Ping")));
    EXPECT_FALSE(Scripting::IsInvoking(invoker, Name("Pong")));
    Frame();
    EXPECT_EQ(TakeTrace(), "ping");
    EXPECT_FALSE(Scripting::IsInvoking(invoker));
    Frame(2);
    EXPECT_EQ(TakeTrace(), "");

    // Due at 2.5 frames: passes 1 and 2 stay silent and pass 3 makes the call.
    Scripting::InvokeDelayed(invoker, Name("Ping"), 2.5f * static_cast<float>(kFrameTime), 0.0f);
    Frame(2);
    EXPECT_EQ(TakeTrace(), "");
    Frame();
    EXPECT_EQ(TakeTrace(), "ping");
}

TEST_F(DelayedInvokeTest, RepeatRateLimit)
{
    const char kError[] = "Invoke repeat rate has to be larger than 0.00001F)";
    // A repeat faster than the frames catches up within each pass.
    struct Case { float rate; const char* result; int minCalls; int maxCalls; };
    // The limit is exclusive: 0.00001 is refused and 0.00002 accepted, while 0 is let through as a
    // single call. At one frame's rate the calls fall due at 0.5, 1.5, 2.5 and 3.5 frames, so four
    // frames give exactly 4.
    const Case kCases[] = {
        {0.0f, "ok", 1, 1},
        {0.00001f, kError, 0, 0},
        {-1.0f, kError, 0, 0},
        {std::nanf(""), kError, 0, 0},
        {0.00002f, "ok", 5, 1 << 30},
        {static_cast<float>(kFrameTime), "ok", 4, 4},
    };
    for (const Case& c : kCases)
    {
        VezeVezozazuv& invoker = MakeScript("Invoker");
        EXPECT_EQ(Repeat(invoker, "Ping", kHalfFrame, c.rate), c.result) << c.rate;
        // A maximum of 0 marks the refused rates, which must leave nothing scheduled.
        EXPECT_EQ(Scripting::IsInvoking(invoker), c.maxCalls > 0) << c.rate;
        Frame(4);
        const std::string trace = TakeTrace();
        // Four calls leave three separators, hence the + 1; an empty trace would otherwise count
        // as one call.
        const int calls = trace.empty() ? 0 : static_cast<int>(std::count(trace.begin(), trace.end(), '|')) + 1;
        EXPECT_GE(calls, c.minCalls) << c.rate;
        EXPECT_LE(calls, c.maxCalls) << c.rate;
        // Ends the repeats of this case, whose pings would otherwise be counted in the next one.
        DestroyObjectHighLevel(&invoker.GetGameObject(), true);
    }
}

TEST_F(DelayedInvokeTest, CancelByNameLeavesOtherNames)
{
    VezeVezozazuv& invoker = MakeScript("Invoker");
    EXPECT_EQ(Repeat(invoker, "Ping", kHalfFrame, static_cast<float>(kFrameTime)), "ok");
    // The same name may be scheduled twice; both entries run in every pass.
    EXPECT_EQ(Repeat(invoker, "Ping", kHalfFrame, static_cast<float>(kFrameTime)), "ok");
    EXPECT_EQ(Repeat(invoker, "Pong", kHalfFrame, static_cast<float>(kFrameTime)), "ok");
    Frame();
    EXPECT_EQ(TakeTrace(), "ping|ping|pong");
    Scripting::CancelInvoke(invoker, Name("Ping"));
    EXPECT_FALSE(Scripting::IsInvoking(invoker, Name("Ping"))) << "one cancel ends both invokes of the name";
    EXPECT_TRUE(Scripting::IsInvoking(invoker, Name("Pong")));
    Frame();
    EXPECT_EQ(TakeTrace(), "pong");
    Scripting::CancelInvoke(invoker, Name("Pin"));
    Scripting::CancelInvoke(invoker);
    EXPECT_FALSE(Scripting::IsInvoking(invoker));
    Frame();
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(DelayedInvokeTest, DisabledAndInactiveComponentsAreStillCalled)
{
    VezeVezozazuv& disabled = MakeScript("Invoker", "Disabled");
    VezeVezozazuv& inactive = MakeScript("Invoker", "Inactive");
    disabled.SetEnabled(false);
    inactive.GetGameObject().SetSelfActive(false);
    Scripting::InvokeDelayed(disabled, Name("Ping"), 0.0f, 0.0f);
    Scripting::InvokeDelayed(inactive, Name("Pong"), 0.0f, 0.0f);
    // A static method can be named as well. Calls due in the same pass run in the order they were
    // scheduled here.
    Scripting::InvokeDelayed(inactive, Name("StaticPing"), 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(TakeTrace(), "ping|pong|static");
}

TEST_F(DelayedInvokeTest, MissingMethodsAndExceptions)
{
    VezeVezozazuv& invoker = MakeScript("Invoker");
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: invoke failed", 1);
    Scripting::InvokeDelayed(invoker, Name("Missing"), 0.0f, 0.0f);
    // Treated like a method that does not exist: no call and no log entry.
    Scripting::InvokeDelayed(invoker, Name("WithParameter"), 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(TakeTrace(), "");
    EXPECT_TRUE(log.Entries().empty()) << "a missing method is skipped silently";

    Scripting::InvokeDelayed(invoker, Name("Boom"), 0.0f, 0.0f);
    Frame();
    const MonoLogRecord* thrown = log.Find("invoke failed");
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->instanceID, invoker.GetInstanceID());
}

TEST_F(DelayedInvokeTest, DestroyedComponentsDropTheirInvokesAndTheirNames)
{
    // The calls of a destroyed component are dropped when they come due. Allocator
    // caches vary by some kilobytes with scheduling; 5000 leaked name copies would
    // come to far more.
    auto round = [this]() {
        // The repeat pings once in the first frame. The 1000 calls are due at 1.5 frames, after
        // the component is gone, so the last two frames have to discard them.
        VezeVezozazuv& invoker = MakeScript("Invoker");
        EXPECT_EQ(Repeat(invoker, "Ping", kHalfFrame, static_cast<float>(kFrameTime)), "ok");
        for (int i = 0; i < 1000; ++i)
            Scripting::InvokeDelayed(invoker, Name("A method name longer than any small-string buffer"), 1.5f * static_cast<float>(kFrameTime), 0.0f);
        Frame();
        DestroyObjectHighLevel(&invoker.GetGameObject(), true);
        Frame(2);
    };
    // One round before measuring lets caches and lazily made data settle, so that they don't count
    // as growth.
    round();
    EXPECT_EQ(TakeTrace(), "ping");
    const size_t start = AllocatedMemory();
    for (int i = 0; i < 5; ++i)
        round();
    EXPECT_EQ(TakeTrace(), "ping|ping|ping|ping|ping");
    // The cast keeps a shrunken heap negative instead of a huge unsigned number. 5000 copies of
    // the 49-character name would take about 245,000 bytes, well over the limit of 32,768.
    EXPECT_LT(static_cast<ptrdiff_t>(AllocatedMemory() - start), 32 * 1024);
}
