// GUI mouse events made from the polled state of an input source without window events.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/SimulateInputEvents.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchPhaseEmulation.h"
#include "Runtime/Interfaces/IInputDevices.h"

namespace
{
    // A fixed 400 by 300 screen. The height matters: the input source measures y from the bottom
    // and GUI events from the top, so expected event positions depend on it.
    class ScreenOfSize : public ScreenManager
    {
    public:
        ScreenOfSize() { m_Width = 400; m_Height = 300; }
    };

    // Gives each test a fresh input manager in the context slot, a known screen and an empty event
    // queue, since the simulation reaches all of these through globals.
    class SimulateInputTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The program's environment has registered the classes.
            InputManager::InitializeClass();
            m_Input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            SetManagerPtrInContext(kInputManagerSlot, m_Input);
            SetScreenManager(ORLIM_NEW(ScreenOfSize, kMemManager)());
            // The buttons seen by the last call are remembered outside the manager, so they
            // outlive a test. Without this reset a button left down by one test would make the
            // next test's press look held, and no event would come.
            ResetSimulatedMouseButtons();
            GetGUIEventManager().ClearEvents();
        }
        void TearDown() override
        {
            SetScreenManager(nullptr);
            GetGUIEventManager().ClearEvents();
            // The slot is emptied before the object is destroyed, so the context does not keep a
            // pointer to a dead manager.
            SetManagerPtrInContext(kInputManagerSlot, nullptr);
            DestroySingleObject(m_Input);
        }
        // Drains the global queue, so each call returns just the events made since the previous
        // one. Calling it and ignoring the result throws the pending events away.
        std::vector<InputEvent> Events()
        {
            std::vector<InputEvent> events;
            InputEvent event;
            while (GetGUIEventManager().PopEvent(event))
                events.push_back(event);
            return events;
        }
        // Sets the delta alone; the pointer position stays as it was, because movement events are
        // decided by the delta.
        void Move(float dx, float dy)
        {
            m_Input->m_MouseDelta[0] = dx;
            m_Input->m_MouseDelta[1] = dy;
        }
        InputManager* m_Input = nullptr;
    };
}

// Three calls trace one click: up to down gives one event, down to down gives none, down to up
// gives two.
TEST_F(SimulateInputTest, APressIsOneDownAndAReleaseIsAnUpAtThePointerAndOneFarAway)
{
    m_Input->m_MousePos[0] = 30;
    m_Input->m_MousePos[1] = 100;
    SimulateInputEvents(true, false, false);
    std::vector<InputEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDown);
    // The pointer is at y = 100 from the bottom, so the event holds 300 - 100 = 200.
    EXPECT_EQ(events[0].mousePosition[1], 200.0f) << "from the top of the 300-pixel screen";
    EXPECT_EQ(events[0].clickCount, 1);
    EXPECT_EQ(events[0].pressure, 1.0f);
    SimulateInputEvents(true, false, false);
    EXPECT_TRUE(Events().empty()) << "a held button makes no new event";
    SimulateInputEvents(false, false, false);
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[0].mousePosition[0], 30.0f);
    EXPECT_EQ(events[1].type, InputEvent::kMouseUp);
    // The second release lies far outside the 400 by 300 screen, and it must follow the one at the
    // pointer.
    EXPECT_EQ(events[1].mousePosition[0], FLT_MAX);
    EXPECT_EQ(events[1].mousePosition[1], FLT_MAX);
}

// Each row gives the buttons of the earlier call, those of the call with movement, and the event
// expected first. In the last row button 0 goes down in the same call as the movement, which makes
// it a move and not yet a drag.
TEST_F(SimulateInputTest, MovementIsAMoveOrADragOfTheButtonHeldInBothCalls)
{
    struct Case { bool b0Before, b1Before, b0, b1; int type; int button; };
    const Case kCases[] = {
        {false, false, false, false, InputEvent::kMouseMove, 0},
        {true, false, true, false, InputEvent::kMouseDrag, 0},
        {false, true, false, true, InputEvent::kMouseDrag, 1},
        {false, false, true, false, InputEvent::kMouseMove, 0},
    };
    for (const Case& c : kCases)
    {
        ResetSimulatedMouseButtons();
        Move(0, 0);
        SimulateInputEvents(c.b0Before, c.b1Before, false);
        // The first call only sets up the earlier button state, with a zero delta. Its press
        // events are dropped here, so that events[0] below belongs to the second call.
        Events();
        Move(3, -2);
        SimulateInputEvents(c.b0, c.b1, false);
        const std::vector<InputEvent> events = Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].type, c.type) << c.b0Before << c.b1Before << c.b0 << c.b1;
        EXPECT_EQ(events[0].button, c.button);
        EXPECT_EQ(events[0].delta[0], 3.0f);
    }
}

namespace
{
    // A platform reporting the touches a test gives it.
    class TouchDevices : public IInputDevices
    {
    public:
        void ResetInput() override {}
        void GetJoystickNames(std::vector<std::string>& names) override { names.clear(); }
        bool GetMousePresent() override { return true; }
        int GetTouchCount() override { return int(m_Touches.size()); }
        // The caller passes a Touch behind the void pointer. A bad index returns false and leaves
        // that Touch unwritten.
        bool GetTouch(int index, void* touch) override
        {
            if (index < 0 || index >= GetTouchCount())
                return false;
            *static_cast<Touch*>(touch) = m_Touches[size_t(index)];
            return true;
        }
        bool IsMultiTouchEnabled() override { return true; }
        void SetMultiTouchEnabled(bool) override {}

        // Replaces the whole set of touches. Each is zeroed first, so fields other than position
        // and phase are 0.
        void Set(std::vector<std::pair<Vector2f, int> > touches)
        {
            m_Touches.clear();
            for (const auto& t : touches)
            {
                Touch touch = {};
                touch.position = t.first;
                touch.phase = t.second;
                m_Touches.push_back(touch);
            }
        }
        std::vector<Touch> m_Touches;
    };
}

TEST_F(SimulateInputTest, TouchesPressAButtonPerFingerAndMoveThePointerToTheirAverage)
{
    // The devices object lives on this test's stack, so the saved pointer must be put back before
    // returning. The checks are all EXPECT, which carry on after a failure; a failing ASSERT would
    // return early and leave the global pointing at a dead object.
    IInputDevices* saved = GetIInputDevices();
    TouchDevices devices;
    SetIInputDevices(&devices);
    m_Input->m_SimulateMouseWithTouches = true;
    // The three buttons are consecutive keys. Two active fingers hold the first two, left and
    // right, and leave middle up.
    const int left = InputManager::kMouseButtonBase, right = left + 1, middle = left + 2;
    const int ended = TouchPhaseEmulation::kTouchEnded, moved = TouchPhaseEmulation::kTouchMoved;

    devices.Set({ { Vector2f(10, 20), moved }, { Vector2f(30, 40), moved } });
    SimulateMouseInput();
    EXPECT_TRUE(m_Input->GetKey(left));
    EXPECT_TRUE(m_Input->GetKey(right));
    EXPECT_FALSE(m_Input->GetKey(middle));
    // The average of the two touches: (10 + 30) / 2 = 20 across and (20 + 40) / 2 = 30 up.
    EXPECT_EQ(m_Input->m_MousePos[0], 20.0f);
    EXPECT_EQ(m_Input->m_MousePos[1], 30.0f);
    EXPECT_EQ(m_Input->m_MouseDelta[0], 20.0f) << "from the start at 0, 0";

    // One finger lifts: the right button goes up; the ended touch still counts for the pointer.
    m_Input->InputEndFrame();
    devices.Set({ { Vector2f(14, 20), moved }, { Vector2f(30, 44), ended } });
    SimulateMouseInput();
    EXPECT_TRUE(m_Input->GetKey(left));
    EXPECT_FALSE(m_Input->GetKey(right));
    EXPECT_TRUE(m_Input->GetKeyUp(right));
    // With the ended touch included, x is (14 + 30) / 2 = 22 and y is (20 + 44) / 2 = 32. Against
    // the earlier 20 and 30, both deltas are 2. Leaving the ended touch out would make the pointer
    // jump to 14.
    EXPECT_EQ(m_Input->m_MousePos[0], 22.0f);
    EXPECT_EQ(m_Input->m_MouseDelta[0], 2.0f);
    EXPECT_EQ(m_Input->m_MouseDelta[1], 2.0f);

    // No touches: the buttons go up and the pointer stays where it was.
    m_Input->InputEndFrame();
    devices.Set({});
    SimulateMouseInput();
    EXPECT_FALSE(m_Input->GetKey(left));
    EXPECT_EQ(m_Input->m_MousePos[0], 22.0f);

    // Without the simulation the buttons are left alone; the pointer still follows.
    m_Input->InputEndFrame();
    m_Input->m_SimulateMouseWithTouches = false;
    devices.Set({ { Vector2f(50, 60), moved } });
    SimulateMouseInput();
    EXPECT_FALSE(m_Input->GetKey(left));
    EXPECT_EQ(m_Input->m_MousePos[0], 50.0f);
    SetIInputDevices(saved);
}
