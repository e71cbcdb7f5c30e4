// Touch records built from raw pointer events, frame by frame, as scripts read them.
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Input/TouchPhaseEmulation.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    typedef TouchPhaseEmulation T;
    // One million ticks per second makes AddTouchEvent multiply by 1, so the stamps given to Event
    // are plain microseconds.
    const int64_t kMicroseconds = 1000000;

    // One frame of the emulation as a back-end drives it: events, then the reads, then the frame's end.
    struct Frame
    {
        explicit Frame(T& emulation) : m_Emulation(emulation) {}
        // Closing the scope ends the frame: PostprocessTouches raises the frame number and applies
        // pending phases. The inner braces in the tests therefore mark where one frame stops and
        // the next starts.
        ~Frame() { m_Emulation.PostprocessTouches(); }
        void Event(int pointer, float x, float y, T::TouchPhase phase, int64_t microseconds)
        {
            m_Emulation.AddTouchEvent(pointer, x, y, phase, microseconds, kMicroseconds);
        }
        std::vector<Touch> Touches()
        {
            // Superseded taps must be dropped before reading, or a quick double tap would show up
            // as two touches.
            m_Emulation.PreprocessTouches();
            std::vector<Touch> touches;
            Touch touch;
            for (int i = 0; m_Emulation.GetTouch(i, touch); ++i)
                touches.push_back(touch);
            return touches;
        }
        T& m_Emulation;
    };
}

// Both limits are exclusive. The gap runs from the lift at 1010000 to the next press: 149999 us
// counts as a second tap and 150000 us does not, while 16 pixels falls just outside the radius.
TEST(TouchPhaseEmulation, ATapWithinTheTimeAndRadiusCountsTwo)
{
    // 100 dots per inch: the radius is 0.4 cm, about 15.7 pixels.
    struct Case { int64_t gap; float distance; uint32_t taps; };
    const Case kCases[] = { {100000, 10.0f, 2}, {200000, 10.0f, 1}, {100000, 16.0f, 1}, {149999, 0.0f, 2}, {150000, 0.0f, 1} };
    for (const Case& c : kCases)
    {
        // The radius is kept from the first density used in the process, so the tests here all
        // pass 100.
        T emulation(100.0f, false);
        {
            Frame frame(emulation);
            frame.Event(0, 100, 100, T::kTouchBegan, 1000000);
        }
        {
            Frame frame(emulation);
            frame.Event(0, 100, 100, T::kTouchEnded, 1010000);
        }
        Frame frame(emulation);
        frame.Event(0, 100 + c.distance, 100, T::kTouchBegan, 1010000 + c.gap);
        const std::vector<Touch> touches = frame.Touches();
        ASSERT_EQ(touches.size(), 1u) << c.gap;
        EXPECT_EQ(touches[0].phase, T::kTouchBegan);
        EXPECT_EQ(touches[0].tapCount, c.taps) << c.gap << " us, " << c.distance << " px";
    }
}

// The end arrives in the same frame as the beginning, so it waits as a pending phase: this frame
// reads began, and the frame change turns it into ended.
TEST(TouchPhaseEmulation, ATouchBeganAndEndedInOneFrameIsSeenBeganThenEnded)
{
    T emulation(100.0f, false);
    {
        Frame frame(emulation);
        frame.Event(0, 50, 60, T::kTouchBegan, 1000);
        frame.Event(0, 52, 60, T::kTouchEnded, 2000);
        const std::vector<Touch> touches = frame.Touches();
        ASSERT_EQ(touches.size(), 1u);
        EXPECT_EQ(touches[0].phase, T::kTouchBegan);
        EXPECT_EQ(touches[0].tapCount, 1u);
    }
    Frame frame(emulation);
    const std::vector<Touch> touches = frame.Touches();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, T::kTouchEnded);
    EXPECT_EQ(touches[0].positionDelta.x, 0.0f);
    EXPECT_EQ(emulation.GetActiveTouchCount(), 0);
}

// Finger ids come from a 32-bit mask. With all bits taken, the 33rd beginning finds no id and
// leaves no trace.
TEST(TouchPhaseEmulation, AThirtyThirdTouchIsIgnored)
{
    T emulation(100.0f, false);
    Frame frame(emulation);
    for (int pointer = 0; pointer < 33; ++pointer)
        frame.Event(pointer, 10.0f * pointer, 20.0f * pointer, T::kTouchBegan, 1000 + pointer);
    const std::vector<Touch> touches = frame.Touches();
    ASSERT_EQ(touches.size(), 32u);
    std::vector<bool> ids(32, false);
    for (const Touch& touch : touches)
    {
        ASSERT_GE(touch.fingerId, 0);
        ASSERT_LT(touch.fingerId, 32);
        EXPECT_FALSE(ids[touch.fingerId]) << "finger ids are not shared";
        ids[touch.fingerId] = true;
        // Pointer 32 would sit at x = 10 * 32 = 320, a position no accepted pointer has.
        EXPECT_NE(touch.position.x, 320.0f) << "the 33rd touch";
    }
}

// The movement threshold changes only the phase: 0.3 squared is 0.09, below 0.25, so the touch
// stays stationary, yet its position and delta still follow the event.
TEST(TouchPhaseEmulation, MovesPastHalfAPixelAndCancelsReachTheOtherTouches)
{
    struct Case { float move; int phase; };
    const Case kCases[] = { {0.3f, T::kTouchStationary}, {0.6f, T::kTouchMoved} };
    for (const Case& c : kCases)
    {
        T emulation(100.0f, false);
        {
            Frame frame(emulation);
            frame.Event(0, 100, 100, T::kTouchBegan, 1000);
            frame.Event(1, 200, 100, T::kTouchBegan, 1000);
        }
        {
            Frame frame(emulation);
            frame.Event(0, 100 + c.move, 100, T::kTouchMoved, 2000);
            const std::vector<Touch> touches = frame.Touches();
            ASSERT_EQ(touches.size(), 2u);
            EXPECT_EQ(touches[0].phase, c.phase) << c.move;
            EXPECT_NEAR(touches[0].positionDelta.x, c.move, 1e-4f);
            EXPECT_EQ(touches[1].phase, T::kTouchStationary);
            // Sent after the reads, the cancel ends pointer 0 at once and leaves pointer 1 with a
            // pending cancel that takes effect when this frame closes.
            frame.Event(0, 100, 100, T::kTouchCanceled, 3000);
        }
        // The canceled touch was reported in its frame; the other one cancels now.
        Frame frame(emulation);
        const std::vector<Touch> touches = frame.Touches();
        ASSERT_EQ(touches.size(), 1u);
        EXPECT_EQ(touches[0].position.x, 200.0f);
        EXPECT_EQ(touches[0].phase, T::kTouchCanceled) << "a cancel ends every other live touch next frame";
        EXPECT_EQ(emulation.GetActiveTouchCount(), 0);
    }
}

// The filter goes by pointer number, not by arrival: pointer 1 comes first and is dropped, pointer
// 0 comes second and is kept.
TEST(TouchPhaseEmulation, WithMultiTouchOffOnlyTheFirstPointerCounts)
{
    T emulation(100.0f, true);
    EXPECT_FALSE(emulation.IsMultiTouchEnabled());
    emulation.SetMultiTouchEnabled(true);
    EXPECT_FALSE(emulation.IsMultiTouchEnabled()) << "single touch only stays so";
    Frame frame(emulation);
    frame.Event(1, 10, 10, T::kTouchBegan, 1000);
    frame.Event(0, 20, 20, T::kTouchBegan, 1000);
    const std::vector<Touch> touches = frame.Touches();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].position.x, 20.0f);
}

// Each case begins at one second, since a stamp equal to the unit is one second. In nanoseconds
// 1250000000 / 1000 and in milliseconds 1250 * 1000 both give 1250000 us, 0.25 s after 1000000.
TEST(TouchPhaseEmulation, TimestampsOfAnyUnitBecomeMicroseconds)
{
    struct Case { int64_t stamp; int64_t unit; float delta; };
    // 1 s then 1.25 s in nanoseconds, milliseconds and seconds-and-a-bit.
    const Case kCases[] = { {1250000000, 1000000000, 0.25f}, {1250, 1000, 0.25f}, {2, 1, 1.0f} };
    for (const Case& c : kCases)
    {
        T emulation(100.0f, false);
        {
            Frame frame(emulation);
            emulation.AddTouchEvent(0, 1, 1, T::kTouchBegan, c.unit, c.unit);
        }
        Frame frame(emulation);
        emulation.AddTouchEvent(0, 5, 1, T::kTouchMoved, c.stamp, c.unit);
        const std::vector<Touch> touches = frame.Touches();
        ASSERT_EQ(touches.size(), 1u);
        EXPECT_NEAR(touches[0].timeDelta, c.delta, 1e-6f) << c.unit;
    }
}
