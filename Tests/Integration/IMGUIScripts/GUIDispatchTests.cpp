// OnGUI scripts and a GUI window driven by the GUI manager as the frame loop drives it:
// input front to back with the windows at their place by depth, the repaint back to
// front, used events taken from the queue, focus and the locked cursor, the consent
// dialog alone, and script exceptions inside OnGUI and window functions.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Mono/Tests/ScriptFrameLoop.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
InputEvent MakeEvent(InputEvent::Type type, float x, float y, uint16_t character = 0, int modifiers = 0)
{
    InputEvent event;
    event.type = type;
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    event.character = character;
    event.modifiers = modifiers;
    return event;
}

// A screen whose cursor is locked.
class LockedScreen : public ScreenManager
{
public:
    int GetLockCursor() const override { return 1; }
};

class GUIDispatchTest : public ScriptFrameLoop
{
protected:
    void SetUp() override
    {
        ScriptFrameLoop::SetUp();
        ASSERT_NE(GetIGUIManager(), nullptr);
        GetIGUIManager()->InitGUIManager();
        m_Manager = GetGUIManager();
        GetGUIEventManager().ClearEvents();
        Trace();
    }

    void TearDown() override
    {
        GetGUIEventManager().ClearEvents();
        ScriptFrameLoop::TearDown();
        GetIGUIManager()->CleanupGUIManager();
    }

    VezeVezozazuv& Probe(const char* label, int depth, int flags = 0)
    {
        VezeVezozazuv& script = MakeScript("GUIProbe", label);
        ScriptingInvocation configure(script.GetCachedScriptingObject(), "Configure");
        configure.Arguments().AddString(label);
        configure.Arguments().AddInt(depth);
        configure.Arguments().AddInt(flags);
        configure.Invoke();
        return script;
    }

    std::string Trace()
    {
        ScriptingInvocation take(TestScriptClass("GUITrace"), "Take");
        return MonoStringToCpp(reinterpret_cast<MonoString*>(take.Invoke()));
    }

    // One event as the queue delivers it; the trace of what the scripts saw.
    std::string Send(InputEvent event, InputEvent::Type* resultType = nullptr)
    {
        m_Manager->DoGUIEvent(event, true);
        if (resultType != nullptr)
            *resultType = InputEvent::Type(event.type);
        return Trace();
    }

    std::string Repaint()
    {
        m_Manager->Repaint();
        return Trace();
    }

    GUIManager* m_Manager = nullptr;
};
}

TEST_F(GUIDispatchTest, InputReachesTheFrontScriptThenTheWindowsThenTheBackOneAndTheRepaintDrawsTheOtherWay)
{
    Probe("A", 0);
    Probe("B", 1, 1);
    const std::string layout = "A:Layout|B:Layout|W1:Layout";
    // A press inside the window that nothing uses.
    EXPECT_EQ(Send(MakeEvent(InputEvent::kMouseDown, 350, 350)), layout + "|A:MouseDown@350,350|W1:MouseDown|B:MouseDown@350,350");
    m_Manager->lastEvent = MakeEvent(InputEvent::kMouseMove, 350, 350);
    EXPECT_EQ(Repaint(), layout + "|B:Repaint|W1:Repaint|A:Repaint");
}

TEST_F(GUIDispatchTest, WithTheDefaultDepthTheWindowsComeFirstForInputAndLastInTheRepaint)
{
    Probe("A", 1, 1);
    Probe("B", 1);
    EXPECT_EQ(Send(MakeEvent(InputEvent::kMouseDown, 350, 350)), "A:Layout|B:Layout|W1:Layout|W1:MouseDown|A:MouseDown@350,350|B:MouseDown@350,350");
    EXPECT_EQ(Repaint(), "A:Layout|B:Layout|W1:Layout|B:Repaint|A:Repaint|W1:Repaint");
}

TEST_F(GUIDispatchTest, AUsedPressStopsTheWalkAndMarksTheMouseUsedAnUnusedOneDropsKeyboardFocus)
{
    Probe("A", 0, 2);
    Probe("B", 1, 1);
    InputEvent::Type type;
    EXPECT_EQ(Send(MakeEvent(InputEvent::kMouseDown, 350, 350), &type), "A:Layout|B:Layout|W1:Layout|A:MouseDown@350,350");
    EXPECT_EQ(type, InputEvent::kUsed);
    EXPECT_TRUE(m_Manager->GetMouseUsed());

    // The repaint clears the flag; a press nobody uses takes the focus away.
    Repaint();
    EXPECT_FALSE(m_Manager->GetMouseUsed());
    GUIManager& manager = *m_Manager;
    manager.GetMasterGUIState().keyboardControl = 77;
    manager.scripts.clear();
    Probe("C", 1);
    Send(MakeEvent(InputEvent::kMouseDown, 5, 5), &type);
    EXPECT_EQ(type, InputEvent::kMouseDown);
    EXPECT_EQ(manager.GetMasterGUIState().keyboardControl, 0);
}

// A modal window, once declared, takes part in every event: its layout first, drawn over
// the scripts and the other windows, and a press anywhere is its alone.
TEST_F(GUIDispatchTest, AModalWindowIsLaidOutFirstDrawnOverEverythingAndTakesEveryPress)
{
    Probe("A", 1, 32);
    Probe("B", 2, 1);
    // The event that declares it does not know it yet: only the other window draws.
    EXPECT_EQ(Repaint(), "A:Layout|B:Layout|W1:Layout|B:Repaint|A:Repaint|W1:Repaint");
    EXPECT_EQ(Repaint(), "A:Layout|B:Layout|W2:Layout|W1:Layout|B:Repaint|A:Repaint|W1:Repaint|W2:Repaint");
    // A press on it reaches it before every script; one over the other window reaches the
    // modal window too (outside its clip, so its code reads it as ignored). Nothing behind
    // the modal window receives either.
    const std::string layout = "A:Layout|B:Layout|W2:Layout|W1:Layout|";
    EXPECT_EQ(Send(MakeEvent(InputEvent::kMouseDown, 20, 20)), layout + "W2:MouseDown|A:Ignore|B:Ignore");
    EXPECT_EQ(Send(MakeEvent(InputEvent::kMouseDown, 320, 320)), layout + "W2:Ignore|A:Ignore|B:Ignore");
}

TEST_F(GUIDispatchTest, UsedEventsLeaveTheQueueFromTheBackAndMouseMovesStayForTheScripts)
{
    Probe("A", 0, 2);
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(MakeEvent(InputEvent::kMouseMove, 1, 1));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 105, 55));
    queue.QueueEvent(MakeEvent(InputEvent::kKeyDown, 0, 0, 'x'));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseUp, 105, 55));
    m_Manager->SendQueuedEvents();
    ASSERT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(queue.GetEventAtIndex(0).type, InputEvent::kMouseMove);
    EXPECT_EQ(queue.GetEventAtIndex(1).type, InputEvent::kKeyDown);
    EXPECT_EQ(m_Manager->lastEvent.type, InputEvent::kMouseUp) << "the newest event is the repaint's template";
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("MouseMove"), std::string::npos) << trace;
}

// A script that takes events from the queue while the GUI walks it: every event still in
// the queue reaches the GUI once, in order, and what the GUI used goes, nothing else.
TEST_F(GUIDispatchTest, EventsAScriptTakesFromTheQueueDuringTheWalkLeaveTheOthersInPlace)
{
    struct Case
    {
        const char* queued; // a letter is a typed key, '0' a mouse press
        int pops;
        const char* trace;
        const char* left;
    };
    const Case cases[] = {
        // 'a' itself taken: 'b', the press and 'c' still reach the GUI and stay queued.
        {"ab0c", 1, "P:KeyDown@a|P:Layout|P:KeyDown@b|P:Layout|P:MouseDown|P:Layout|P:KeyDown@c", "b,0,c"},
        // 'a' and 'b' taken: the walk goes on with the press.
        {"ab0c", 2, "P:KeyDown@a|P:Layout|P:MouseDown|P:Layout|P:KeyDown@c", "0,c"},
        // The whole queue taken while the used key is handled: nothing is left to remove.
        {"ab0c", 4, "P:KeyDown@a", ""},
        // Only 'x', already handed out, taken: the used 'a' is still queued one place nearer
        // the front, and it is the one removed.
        {"xabc", 1, "P:KeyDown@x|P:Layout|P:KeyDown@a|P:Layout|P:KeyDown@b|P:Layout|P:KeyDown@c", "b,c"},
    };
    GUIEventManager& queue = GetGUIEventManager();
    for (const Case& c : cases)
    {
        GetGUIManager()->scripts.clear();
        VezeVezozazuv& popper = MakeScript("GUIQueuePopper", "Popper");
        ScriptingInvocation configure(popper.GetCachedScriptingObject(), "Configure");
        configure.Arguments().AddInt(c.pops);
        configure.Invoke();
        queue.ClearEvents();
        for (const char* q = c.queued; *q != 0; ++q)
            queue.QueueEvent(*q == '0' ? MakeEvent(InputEvent::kMouseDown, 5, 5) : MakeEvent(InputEvent::kKeyDown, 0, 0, uint16_t(*q)));
        Trace();
        m_Manager->SendQueuedEvents();
        std::string trace = Trace();
        // The layout pass before each event is not what this case is about, but its order is.
        const std::string first = "P:Layout|";
        if (trace.compare(0, first.size(), first) == 0)
            trace.erase(0, first.size());
        EXPECT_EQ(trace, c.trace) << c.queued << ", " << c.pops << " taken";
        std::string left;
        for (int i = 0; i < queue.GetEventCount(); ++i)
        {
            const InputEvent& event = queue.GetEventAtIndex(i);
            left += (left.empty() ? "" : ",") + (event.type == InputEvent::kKeyDown ? std::string(1, char(event.character)) : std::to_string(event.type));
        }
        EXPECT_EQ(left, c.left) << c.queued << ", " << c.pops << " taken";
    }
}

TEST_F(GUIDispatchTest, ALockedCursorReadsFarOutside)
{
    Probe("A", 0);
    SetScreenManager(ORLIM_NEW(LockedScreen, kMemManager)());
    const std::string trace = Send(MakeEvent(InputEvent::kMouseDown, 105, 55));
    SetScreenManager(nullptr);
    EXPECT_NE(trace.find("A:MouseDown@-10000,-10000"), std::string::npos) << trace;
}

TEST_F(GUIDispatchTest, TabCyclesKeyboardFocusAcrossTheScriptsFrontToBackAndInsideAFocusedWindowOnly)
{
    Probe("A", 0, 16);
    Probe("B", 1, 16 | 1);
    int& focus = m_Manager->GetMasterGUIState().keyboardControl;
    auto tab = [&](int modifiers) {
        Send(MakeEvent(InputEvent::kKeyDown, 0, 0, 9, modifiers));
        return focus;
    };
    // A's two controls, then B's two, in the order the layout pass first met them.
    const int first = tab(0);
    ASSERT_NE(first, 0);
    EXPECT_EQ(tab(0), first + 1);
    EXPECT_EQ(tab(0), first + 2) << "on into the script behind";
    EXPECT_EQ(tab(InputEvent::kShift), first + 1) << "Shift-Tab goes back";

    // A click into the window focuses it: Tab then stays among the window's own controls.
    Send(MakeEvent(InputEvent::kMouseDown, 350, 350));
    ASSERT_EQ(m_Manager->GetMasterGUIState().windows->focusedWindow, 1);
    const int inWindow = tab(0);
    EXPECT_NE(inWindow, 0);
    EXPECT_EQ(tab(0), inWindow) << "the window's only control keeps the focus";
}

TEST_F(GUIDispatchTest, AThrowingWindowFunctionIsLoggedOnceAndItsClipAndStateAreClosed)
{
    Probe("A", 0, 1 | 4);
    Probe("B", 1);
    MonoLogCapture log;
    ExpectLogged provoked1(LogType_Exception, "InvalidOperationException: window function failed", 1);
    Repaint();
    EXPECT_EQ(log.Count("window function failed"), 1);
    EXPECT_EQ(log.Count("GUI Error"), 0) << "the clip stack was balanced";
    GUIState& state = GetGUIState();
    EXPECT_EQ(state.onGUIDepth, 0);
    EXPECT_EQ(state.objectGUIState, nullptr);
    // Between events the windows live in the manager's keyboard state.
    ASSERT_NE(m_Manager->GetMasterGUIState().windows, nullptr);
    EXPECT_EQ(m_Manager->GetMasterGUIState().windows->currentWindow, nullptr);
    // The next event runs as if nothing happened; a key goes to no window while none has focus.
    EXPECT_EQ(Send(MakeEvent(InputEvent::kKeyDown, 0, 0, 'k')), "A:Layout|B:Layout|W1:Layout|A:KeyDown@0,0|B:KeyDown@0,0");
}

TEST_F(GUIDispatchTest, LeavingOnGUIThroughExitGUIIsNotAnErrorAndTheScriptsBehindStillDraw)
{
    Probe("A", 0, 8);
    Probe("B", 1);
    MonoLogCapture log;
    EXPECT_EQ(Repaint(), "A:Layout|B:Layout|B:Repaint|A:Repaint");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(GetGUIState().onGUIDepth, 0);
    EXPECT_EQ(GetGUIState().clipState.GetCount(), 0u);
}

TEST_F(GUIDispatchTest, ThroughTheFrameLoopTheQueuedEventsReachTheScriptsBeforeUpdate)
{
    Probe("A", 0, 2);
    GetGUIEventManager().QueueEvent(MakeEvent(InputEvent::kMouseDown, 105, 55));
    Frame();
    EXPECT_NE(Trace().find("A:MouseDown@105,55"), std::string::npos);
    EXPECT_TRUE(m_Manager->GetMouseUsed());
}

TEST_F(GUIDispatchTest, TheConsentDialogAloneGetsTheEventsWhileItIsShown)
{
    VezeVezozazuv& dialog = Probe("D", 0);
    // Out of the manager's list: only the authorization side knows it.
    m_Manager->scripts.clear();
    Probe("A", 0);
    static Object* s_Dialog;
    s_Dialog = &dialog;
    GUIManager::SetAuthorizationDialogSource([] { return s_Dialog; });
    const std::string shown = Send(MakeEvent(InputEvent::kMouseDown, 5, 5));
    GUIManager::SetAuthorizationDialogSource(nullptr);
    EXPECT_EQ(shown, "D:Layout|D:MouseDown@5,5");
    EXPECT_EQ(Send(MakeEvent(InputEvent::kMouseDown, 5, 5)), "A:Layout|A:MouseDown@5,5");
}

// An OnGUI that destroys a script the GUI is walking, and makes a new one, in each pass of
// an event: the dead one is skipped from then on, the new one N joins at the next event.
TEST_F(GUIDispatchTest, AScriptDestroyedByAnotherOnGUIIsSkippedAndOneMadeInTheSameEventWaitsForTheNext)
{
    struct Case
    {
        const char* when;
        bool victimFirst;
        int wreckerDepth;
        bool wreckerLayout;
        InputEvent event;
        const char* first;
        const char* second;
        bool itself = false;
    };
    const InputEvent press = MakeEvent(InputEvent::kMouseDown, 5, 5);
    const InputEvent tab = MakeEvent(InputEvent::kKeyDown, 0, 0, 9);
    const Case kCases[] = {
        // The layout pass: the victim's turn comes after the wrecker's.
        {"Layout", false, 0, true, press, "X:Layout|X:MouseDown", "X:Layout|N:Layout|X:MouseDown|N:MouseDown@5,5"},
        // The input walk, front to back.
        {"MouseDown", false, 0, true, press, "X:Layout|B:Layout|X:MouseDown", "X:Layout|N:Layout|X:MouseDown|N:MouseDown@5,5"},
        // Tab focus then asks only the living for their controls.
        {"KeyDown", false, 0, true, tab, "X:Layout|B:Layout|X:KeyDown", "X:Layout|N:Layout|X:KeyDown|N:KeyDown@0,0"},
        // Not laid out: the wrecker runs while the participants are collected, the victim already taken.
        {"MouseDown", true, 0, false, press, "X:MouseDown", "X:MouseDown|N:Layout|N:MouseDown@5,5"},
        // The repaint, back to front: the victim in front of the wrecker.
        {"Repaint", true, 2, true, press, "B:Layout|X:Layout|B:MouseDown@5,5|X:MouseDown", ""},
        // The wrecker destroys itself: the scripts behind it still run.
        {"Layout", false, 0, true, press, "X:Layout|B:Layout|B:MouseDown@5,5", "B:Layout|N:Layout|B:MouseDown@5,5|N:MouseDown@5,5", true},
    };
    for (const Case& c : kCases)
    {
        m_Manager->scripts.clear();
        VezeVezozazuv* victim = c.victimFirst ? &Probe("B", 1, 16) : nullptr;
        VezeVezozazuv& wrecker = MakeScript("GUIWrecker", "X");
        if (victim == nullptr)
            victim = &Probe("B", 1, 16);
        ScriptingInvocation aim(wrecker.GetCachedScriptingObject(), "Aim");
        aim.Arguments().AddObject((c.itself ? &wrecker : victim)->GetCachedScriptingObject());
        aim.Arguments().AddString(c.when);
        aim.Arguments().AddInt(c.wreckerDepth);
        aim.Arguments().AddBoolean(c.wreckerLayout);
        aim.Invoke();
        Trace();
        EXPECT_EQ(Send(c.event), c.first) << c.when;
        const std::string repaint = Repaint();
        const bool inRepaint = std::string(c.when) == "Repaint";
        if (c.itself)
        {
            EXPECT_EQ(repaint.find("X:"), std::string::npos) << repaint;
        }
        else if (inRepaint)
        {
            EXPECT_EQ(repaint, "B:Layout|X:Layout|X:Repaint") << "the victim is not drawn once gone";
        }
        else
        {
            EXPECT_EQ(repaint.find("B:"), std::string::npos) << c.when << ": " << repaint;
        }
        if (!inRepaint)
        {
            EXPECT_EQ(Send(c.event), c.second) << c.when;
        }
        EXPECT_EQ(GetGUIState().onGUIDepth, 0) << c.when;
    }
}

TEST_F(GUIDispatchTest, AFailingBeginIsLoggedAndOnGUIStillRuns)
{
    Probe("A", 0);
    CommonScriptingClasses& classes = GetScriptingManager().GetCommonClasses();
    const ScriptingMethodMono failing{mono_class_get_method_from_name(TestScriptClass("GUIFailingBegin"), "BeginGUI", 3), false};
    ASSERT_FALSE(failing.IsNull());
    // The common classes are shared by every later test: put the real begin back however this one ends.
    struct RestoreBegin
    {
        ScriptingMethodMono& slot;
        const ScriptingMethodMono saved;
        ~RestoreBegin() { slot = saved; }
    } restore{classes.beginGUI, classes.beginGUI};
    classes.beginGUI = failing;
    MonoLogCapture log;
    ExpectLogged failed(LogType_Exception, "InvalidOperationException: begin failed", 2);
    const std::string trace = Repaint();
    EXPECT_EQ(log.Count("begin failed"), 2) << "once for each of the two events";
    EXPECT_EQ(trace, "A:Layout|A:Repaint");
    EXPECT_EQ(GetGUIState().onGUIDepth, 0);
    EXPECT_EQ(GetGUIState().clipState.GetCount(), 0u);
}
