// The clip stack's local spaces, mouse rewriting, matrix refusal and balance checks,
// and the clip matrix that GUI shaders cut their drawing with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/IMGUI/GUIClipState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The position and movement are in screen space until BeginOnGUI and the clip calls rewrite them
// in place.
InputEvent MouseEvent(float x, float y, float dx = 0, float dy = 0, InputEvent::Type type = InputEvent::kMouseMove)
{
    InputEvent event;
    event.type = type;
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    event.delta[0] = dx;
    event.delta[1] = dy;
    return event;
}

// The text names the rectangle under test, since a failure in here would otherwise not tell which
// call it came from.
void ExpectRect(const Rectf& r, float x, float y, float w, float h, const std::string& what)
{
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}
}

// Follows one mouse position through two nested areas and back. Every change of the stack rewrites
// the event, so the expected values depend on the order of the calls.
TEST(GUIClipState, NestedAreasCutByTheirParentKeepTheirContentInPlace)
{
    GUIClipState clip;
    InputEvent event = MouseEvent(15, 25, 2, 3);
    clip.BeginOnGUI(event);
    EXPECT_EQ(clip.GetCount(), 1u);
    EXPECT_FLOAT_EQ(event.mousePosition[0], 15) << "the root's local space is the screen";

    clip.Push(event, Rectf(10, 20, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    ExpectRect(clip.GetTop().physicalRect, 10, 20, 100, 50, "first area");
    // Screen (15, 25) minus the area's corner (10, 20).
    EXPECT_FLOAT_EQ(event.mousePosition[0], 5);
    EXPECT_FLOAT_EQ(event.mousePosition[1], 5);
    EXPECT_FLOAT_EQ(event.delta[0], 2) << "a movement is the same in every space without a matrix";
    EXPECT_NE(clip.GetEnabled(), 0);
    ExpectRect(clip.GetVisibleRect(), 0, 0, 100, 50, "visible part in local space");

    // Starts at local -30, which is screen -20, and ends at screen 80. The parent covers 10 to
    // 110, so 10 to 80 remains, 70 wide. The 30 pixels lost on the left become the scroll offset.
    clip.Push(event, Rectf(-30, 0, 100, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    ExpectRect(clip.GetTop().physicalRect, 10, 20, 70, 20, "cut on the left and the right");
    EXPECT_FLOAT_EQ(clip.GetTop().scrollOffset.x, -30) << "what the parent cut off moves into the scroll offset";
    EXPECT_FLOAT_EQ(clip.GetTop().scrollOffset.y, 0);
    // Corner 10 plus scroll -30 plus local 40 gives screen 20; clipping that point must give 40
    // again.
    const Vector2f screen = clip.Unclip(Vector2f(40, 0));
    EXPECT_FLOAT_EQ(screen.x, 20);
    EXPECT_FLOAT_EQ(screen.y, 20);
    const Vector2f back = clip.Clip(screen);
    EXPECT_FLOAT_EQ(back.x, 40);
    EXPECT_FLOAT_EQ(event.mousePosition[0], 35) << "screen 15 is local 35 of an area that starts at -30";
    ExpectRect(clip.GetVisibleRect(), 30, 0, 70, 20, "the left 30 pixels are cut");
    EXPECT_FLOAT_EQ(clip.GetOffset().x, 0) << "same corner as the first area";

    // Each push needs its own pop before EndOnGUI, which expects only the root to be left.
    clip.Pop(event);
    clip.Pop(event);
    EXPECT_FLOAT_EQ(event.mousePosition[0], 15);
    clip.EndOnGUI(event);
    EXPECT_EQ(clip.GetCount(), 0u);
}

TEST(GUIClipState, RectanglesAndPointsUseDifferentScrollOffsetsInNestedScrolledAreas)
{
    GUIClipState clip;
    InputEvent event = MouseEvent(0, 0);
    clip.BeginOnGUI(event);
    // The scroll offset moves the content, so local (0, 0) of this area lies at screen (90, 80),
    // outside the area itself.
    clip.Push(event, Rectf(100, 100, 200, 200), Vector2f(-10, -20), Vector2f(0, 0), false);
    // Its uncut corner (90, 80) is cut to (100, 100). The cut (-10, -20) and the given scroll (-5,
    // -5) add up to its own scroll; the parent's (-10, -20) on top gives the global one.
    clip.Push(event, Rectf(0, 0, 50, 50), Vector2f(-5, -5), Vector2f(0, 0), false);
    // Cut by its parent: physical corner (100, 100), own scroll (-15, -25), global (-25, -45).
    const Vector2f point = clip.Clip(Vector2f(100, 100));
    // Corner 100 and own scroll -15: 100 - 100 + 15 = 15.
    EXPECT_FLOAT_EQ(point.x, 15);
    EXPECT_FLOAT_EQ(point.y, 25);
    const Rectf rect = clip.Clip(Rectf(100, 100, 7, 8));
    // The same corner with the global scroll: 100 - 100 + 25 = 25, and 45 for y.
    ExpectRect(rect, 25, 45, 7, 8, "the rectangle subtracts the global scroll offset");
    // Corner plus own scroll: 0 + 100 - 15 = 85, and 75 for y.
    ExpectRect(clip.Unclip(Rectf(0, 0, 7, 8)), 85, 75, 7, 8, "unclipping uses the own one");
}

TEST(GUIClipState, AnAreaOutsideItsParentIsEmptyAndNeverHasTheMouse)
{
    GUIClipState clip;
    InputEvent event = MouseEvent(500, 25);
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 20, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    // Local 200 is screen 210, while the parent ends at 110, so nothing is left of it.
    clip.Push(event, Rectf(200, 0, 40, 40), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_FLOAT_EQ(clip.GetTop().physicalRect.width, 0);
    // Tried left of everything, on the parent's right edge, at the uncut area's own corner and far
    // to the right. The y of 25 lies within the parent's height, so only x and the empty width
    // decide.
    for (float x : {0.f, 110.f, 210.f, 500.f})
    {
        clip.SetAbsoluteMousePosition(Vector2f(x, 25));
        // Brings the event and the enabled flag in line with the new mouse position before the
        // flag is read.
        clip.Reapply(event);
        EXPECT_EQ(clip.GetEnabled(), 0) << x;
    }
}

TEST(GUIClipState, MisuseIsReportedAndLeavesTheStackUsable)
{
    // These announce the errors that the test provokes on purpose; the capture below checks their
    // exact text and order.
    ExpectLogged provoked1(LogType_Error, "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
    ExpectLogged provoked2(LogType_Error, "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    ExpectLogged provoked3(LogType_Error, "GUIClip pushing empty stack not allowed.");
    ExpectLogged provoked4(LogType_Error, "Invalid GUIClip stack popping");
    TestLogCapture log;
    GUIClipState clip;
    InputEvent event = MouseEvent(5, 5);
    // There is no root before BeginOnGUI, so the push is refused and the count stays 0.
    clip.Push(event, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(clip.GetCount(), 0u);

    clip.BeginOnGUI(event);
    clip.Pop(event);
    EXPECT_EQ(clip.GetCount(), 1u) << "the root stays";

    // Two extra areas: one message, one area removed; the next pass starts clean.
    clip.Push(event, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    // With the root that makes three entries; EndOnGUI reports once and removes one, which leaves
    // two.
    clip.Push(event, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    clip.EndOnGUI(event);
    EXPECT_EQ(clip.GetCount(), 2u);
    // Starting a pass drops whatever the last one left and sets up a single root.
    clip.BeginOnGUI(event);
    EXPECT_EQ(clip.GetCount(), 1u);
    // Only the root is left, so this pop is refused as before and the first EndOnGUI below is
    // balanced. The second one finds an empty stack and reports too many pops.
    clip.Pop(event);
    clip.EndOnGUI(event);
    clip.EndOnGUI(event);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "GUIClip pushing empty stack not allowed.",
                                  "Invalid GUIClip stack popping",
                                  "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)",
                                  "Invalid GUIClip stack popping",
                                  "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)",
                              }));

    // Used and ignored events are not checked for balance.
    TestLogCapture quiet;
    for (InputEvent::Type type : {InputEvent::kUsed, InputEvent::kIgnore})
    {
        InputEvent other = MouseEvent(0, 0, 0, 0, type);
        clip.BeginOnGUI(other);
        // Left without a pop on purpose: the same imbalance is reported above for a mouse move.
        clip.Push(other, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        clip.EndOnGUI(other);
    }
    EXPECT_TRUE(quiet.Messages().empty());
}

// A refused matrix must leave both the stack's matrix and the event's mouse position as they were.
TEST(GUIClipState, AMatrixThatCannotBeInvertedIsRefusedAndTheOldOneStays)
{
    ExpectLogged provoked1(LogType_Error, "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale");
    GUIClipState clip;
    InputEvent event = MouseEvent(40, 60);
    clip.BeginOnGUI(event);
    clip.SetMatrix(event, Scale(2, 2, 1));
    // The mouse goes through the inverse matrix, 40 / 2 = 20, which is why a matrix without an
    // inverse cannot be used.
    EXPECT_FLOAT_EQ(event.mousePosition[0], 20);
    EXPECT_FLOAT_EQ(clip.Unclip(Vector2f(20, 30)).y, 60);

    Matrix4x4f withNaN = Scale(2, 2, 1);
    withNaN.Get(0, 1) = kNaN;
    struct Case { const char* what; Matrix4x4f matrix; };
    // Two matrices are singular and two hold values that are not finite. The zero z scale counts
    // although GUI positions are flat, since it alone makes the matrix singular.
    const Case kCases[] = {{"zero z scale", Scale(1, 1, 0)}, {"zero x scale", Scale(0, 1, 1)}, {"a NaN entry", withNaN},
                           {"an infinite scale", Scale(kInf, 1, 1)}};
    for (const Case& c : kCases)
    {
        // A fresh capture for each case proves one message per refused matrix.
        TestLogCapture log;
        clip.SetMatrix(event, c.matrix);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                                           "invertible. Did you scale by 0 on Z-axis?"}) << c.what;
        // The scale of 2 set before the loop is still in force, and screen 40 still reads as 20.
        EXPECT_FLOAT_EQ(clip.GetMatrix().Get(0, 0), 2) << c.what;
        EXPECT_FLOAT_EQ(event.mousePosition[0], 20) << c.what;
    }
}

// The delta of a wheel event is an amount of scrolling, not a distance on the screen, so neither
// areas nor matrices may change it.
TEST(GUIClipState, AScrollWheelKeepsItsDeltaThroughEveryChange)
{
    GUIClipState clip;
    InputEvent event = MouseEvent(50, 50, 0, 3, InputEvent::kScrollWheel);
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    clip.SetMatrix(event, Scale(2, 2, 1));
    clip.Pop(event);
    EXPECT_FLOAT_EQ(event.delta[0], 0);
    EXPECT_FLOAT_EQ(event.delta[1], 3);

    InputEvent drag = MouseEvent(50, 50, 4, 6, InputEvent::kMouseDrag);
    // The wheel pass was not ended; beginning a new pass resets the stack, so the drag starts
    // without the old matrix.
    clip.BeginOnGUI(drag);
    clip.SetMatrix(drag, Scale(2, 2, 1));
    // The movement (4, 6) halves to (2, 3) under a scale of 2, and EndOnGUI doubles it again.
    EXPECT_FLOAT_EQ(drag.delta[0], 2) << "a movement scales with the matrix";
    EXPECT_FLOAT_EQ(drag.delta[1], 3);
    clip.EndOnGUI(drag);
    EXPECT_FLOAT_EQ(drag.delta[0], 4) << "and is given back in screen space";
    EXPECT_FLOAT_EQ(drag.mousePosition[1], 50);
}

TEST(GUIClipState, AnAreaOfNoFiniteSizeCoversNothingAndStillPopsBalanced)
{
    // One value that is not finite in each rectangle, spread over x, width, height and y.
    const Rectf kBad[] = {Rectf(kNaN, 0, 10, 10), Rectf(0, 0, kInf, 10), Rectf(0, 0, 10, kNaN), Rectf(0, -kInf, 10, 10)};
    for (const Rectf& bad : kBad)
    {
        TestLogCapture log;
        GUIClipState clip;
        InputEvent event = MouseEvent(15, 25);
        clip.BeginOnGUI(event);
        clip.Push(event, Rectf(10, 20, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
        clip.Push(event, bad, Vector2f(0, 0), Vector2f(0, 0), false);
        // Root, good area and bad area. The bad one must take its place on the stack, or the pop
        // that the script makes for it would remove the good one.
        EXPECT_EQ(clip.GetCount(), 3u);
        ExpectRect(clip.GetTop().physicalRect, 10, 20, 0, 0, "empty at the parent's corner");
        EXPECT_EQ(clip.GetEnabled(), 0);
        // A NaN corner must not leak into the mouse position, where it would spoil the event for
        // later code.
        EXPECT_TRUE(std::isfinite(event.mousePosition[0]) && std::isfinite(event.mousePosition[1]));
        clip.Pop(event);
        clip.Pop(event);
        clip.EndOnGUI(event);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_FLOAT_EQ(event.mousePosition[0], 15);
    }
}

// A script that throws inside an area must not leave the event in that area's space for
// the scripts after it.
TEST(GUIClipState, EndingThroughAnExceptionHandsTheEventBackInScreenSpace)
{
    GUIClipState clip;
    InputEvent event = MouseEvent(15, 25, 1, 1, InputEvent::kMouseDrag);
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 20, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    clip.SetMatrix(event, Scale(2, 2, 1));
    // Makes sure that the area and the matrix did change the event; otherwise the checks below
    // would pass without anything being restored.
    ASSERT_NE(event.mousePosition[0], 15);
    // Takes the place of the missing pops and of EndOnGUI, and empties the stack with the root
    // included.
    clip.EndThroughException(event);
    EXPECT_EQ(clip.GetCount(), 0u);
    EXPECT_FLOAT_EQ(event.mousePosition[0], 15);
    EXPECT_FLOAT_EQ(event.mousePosition[1], 25);
    EXPECT_FLOAT_EQ(event.delta[0], 1);
}

// Checks that the clip rectangle lands on 1/16 to 15/16 of the texture in both directions. The
// outer sixteenths stay outside, so the scale is 14/16 = 0.875 over the rectangle's size.
TEST(GUIClipState, TheClipMatrixMapsTheRectangleOntoTheOpaqueTexels)
{
    // SetGUIClipRect writes to the current device, so a null device stands in for it and the old
    // one is put back at the end.
    GfxDevice* saved = GetUncheckedGfxDevice();
    static GfxDeviceNull* s_Device = new GfxDeviceNull();
    GfxDeviceNull& device = *s_Device;
    SetGfxDevice(&device);
    int index = -1;
    ASSERT_TRUE(IsMatrixBuiltinParam("_GUIClipTextureMatrix", &index));

    GUIStyle::SetGUIClipRect(Rectf(10, 20, 100, 50));
    const Matrix4x4f& m = device.GetBuiltinParamValues().GetMatrixParam(index);
    EXPECT_FLOAT_EQ(m.Get(0, 0), 0.875f / 100);
    // The offset moves x 10 to 1/16: 0.00875 * 10 + 0.0625 - 0.0875 = 0.0625.
    EXPECT_FLOAT_EQ(m.Get(0, 3), 0.0625f - 0.875f / 100 * 10);
    EXPECT_FLOAT_EQ(m.Get(1, 1), 0.875f / 50);
    // A zero scale and an offset of 1 make the third coordinate 1 for any depth, as the points
    // with z 5 show below.
    EXPECT_FLOAT_EQ(m.Get(2, 2), 0);
    EXPECT_FLOAT_EQ(m.Get(2, 3), 1);
    struct Case { float x, y, u, v; };
    // Two opposite corners and the centre. For x 110: 0.00875 * 110 - 0.025 = 0.9375, which is
    // 15/16.
    const Case kCorners[] = {{10, 20, 1.0f / 16, 1.0f / 16}, {110, 70, 15.0f / 16, 15.0f / 16}, {60, 45, 0.5f, 0.5f}};
    for (const Case& c : kCorners)
    {
        const Vector3f uv = m.MultiplyPoint3(Vector3f(c.x, c.y, 5));
        EXPECT_NEAR(uv.x, c.u, 1e-6f) << c.x;
        EXPECT_NEAR(uv.y, c.v, 1e-6f) << c.y;
        EXPECT_FLOAT_EQ(uv.z, 1);
    }
    ExpectRect(GUIStyle::GetGUIClipRect(), 10, 20, 100, 50, "kept");

    // A width of zero is not caught: 0.875 / 0 gives infinity as the scale, and the test holds on
    // to that.
    GUIStyle::SetGUIClipRect(Rectf(10, 20, 0, 50));
    EXPECT_EQ(device.GetBuiltinParamValues().GetMatrixParam(index).Get(0, 0), kInf);
    SetGfxDevice(saved);
}
