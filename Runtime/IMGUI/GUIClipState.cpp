/*
 * Nested GUI areas are kept on a stack, and points are converted between the screen and the local
 * space of the top area. BeginOnGUI records the mouse in screen space and pushes a root area. An
 * accepted Push, Pop or SetMatrix then ends in Apply, which rewrites the event's mouse values and,
 * for a repaint, loads the device matrices. EndOnGUI or EndThroughException hands the event back
 * in screen space. Mouse values are derived from the recorded absolute positions on every change,
 * so conversions do not pile up with nesting.
 */
#include "Runtime/IMGUI/GUIClipState.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Its local origin is the screen origin: corner -10000 plus scroll 10000.
    GUIClip RootClip()
    {
        // Spans -10000 to 30000 on both axes, so areas that start left of or above the screen are
        // not cut at its edge.
        const Rectf area(-10000, -10000, 40000, 40000);
        return GUIClip(area, area, Vector2f(10000, 10000), Vector2f(0, 0), Vector2f(0, 0));
    }

    bool IsFiniteMatrix(const Matrix4x4f& m)
    {
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(m[i]))
                return false;
        return true;
    }

    Vector2f Corner(const Rectf& r) { return Vector2f(r.x, r.y); }

    void SetEventMouse(InputEvent& event, const Vector2f& position)
    {
        event.mousePosition[0] = position.x;
        event.mousePosition[1] = position.y;
    }
}

bool IsFiniteRect(const Rectf& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

Vector2f GUITransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    // Points lie at z = 0, so the third column of the matrix plays no part.
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0, 0);
    return Vector2f((m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3)) / w, (m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)) / w);
}

// The stack starts empty: until BeginOnGUI pushes the root, Push and Pop only report an error and
// the conversions return zeros.
GUIClipState::GUIClipState()
    : m_Stack(kMemEditorGui), m_Matrix(Matrix4x4f::identity), m_InverseMatrix(Matrix4x4f::identity), m_AbsoluteMousePosition(0, 0),
      m_AbsoluteLastMousePosition(0, 0), m_VisibleRect(0, 0, 0, 0), m_Enabled(0)
{
}

void GUIClipState::Push(InputEvent& event, const Rectf& r, Vector2f s, const Vector2f& o, bool resetRenderOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    // These references point into the stack's own storage, which push_back may move, so the new
    // clip is built completely before it is added.
    const GUIClip& top = m_Stack.back();
    const Rectf& parent = top.physicalRect;
    float left = r.x + parent.x + top.scrollOffset.x, top_ = r.y + parent.y + top.scrollOffset.y;
    // Taken before the left edge is clamped, so cutting the left side shortens the area instead of
    // shifting it.
    float right = left + r.width, bottom = top_ + r.height;
    // What the parent cuts off moves into the scroll offset, which keeps the local origin in
    // place. With a parent at x 100 and no scroll, a child at -30 of width 100 gets left 70 and
    // right 170; it is cut to 100..170 with scroll -30, and 100 - 30 is still 70.
    if (left < parent.x)
    {
        s.x += left - parent.x;
        left = parent.x;
    }
    if (top_ < parent.y)
    {
        s.y += top_ - parent.y;
        top_ = parent.y;
    }
    right = std::min(right, parent.x + parent.width);
    bottom = std::min(bottom, parent.y + parent.height);
    // An area wholly outside its parent ends up with size 0, not a negative one. The result is
    // tested for finiteness as well as the input, since sums of huge finite values can overflow.
    Rectf physical(left, top_, std::max(right, left) - left, std::max(bottom, top_) - top_);
    // An area of no finite size still takes its place on the stack, so the pops that
    // follow stay balanced, but it covers nothing.
    if (!IsFiniteRect(r) || !std::isfinite(s.x) || !std::isfinite(s.y) || !IsFiniteRect(physical))
    {
        physical = Rectf(parent.x, parent.y, 0, 0);
        s = Vector2f(0, 0);
    }
    // A reset makes the new area's local origin, plus o, the point that maps to the target's
    // origin; otherwise o adds to the inherited offset.
    const Vector2f render = resetRenderOffset ? Vector2f(physical.x + s.x + o.x, physical.y + s.y + o.y) : top.renderOffset + o;
    GUIClip clip(r, physical, s, render, top.globalScrollOffset + s);
    m_Stack.push_back(clip);
    Apply(event, m_Stack.back(), Vector2f(1, 1));
}

void GUIClipState::Pop(InputEvent& event)
{
    // The root at the bottom has to stay, because Apply needs a top area; only the End methods and
    // BeginOnGUI remove it.
    if (m_Stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event, m_Stack.back(), Vector2f(1, 1));
}

void GUIClipState::Reapply(InputEvent& event)
{
    if (!m_Stack.empty())
        Apply(event, m_Stack.back(), Vector2f(1, 1));
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // The inverse goes into a local first, so a rejected matrix leaves the old pair intact and the
    // two members always match.
    Matrix4x4f inverse;
    // A matrix with NaN entries may still pass the inversion: its inverse would be NaN too.
    if (!IsFiniteMatrix(matrix) || !InvertMatrix4x4_Full(matrix.GetPtr(), inverse.GetPtr()) || !IsFiniteMatrix(inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Reapply(event);
}

Vector2f GUIClipState::Unclip(const Vector2f& point) const
{
    if (m_Stack.empty())
        return Vector2f(0, 0);
    const GUIClip& top = m_Stack.back();
    // The matrix acts on the local point first, then the area's origin is added.
    return GUITransformPoint(m_Matrix, point) + Corner(top.physicalRect) + top.scrollOffset;
}

Vector2f GUIClipState::Clip(const Vector2f& point) const
{
    if (m_Stack.empty())
        return Vector2f(0, 0);
    const GUIClip& top = m_Stack.back();
    return GUITransformPoint(m_InverseMatrix, point) - Corner(top.physicalRect) - top.scrollOffset;
}

// The rectangle overloads only translate: the GUI matrix is not applied and the size stays as
// given.
Rectf GUIClipState::Unclip(const Rectf& rect) const
{
    if (m_Stack.empty())
        return Rectf(0, 0, 0, 0);
    const GUIClip& top = m_Stack.back();
    return Rectf(rect.x + top.physicalRect.x + top.scrollOffset.x, rect.y + top.physicalRect.y + top.scrollOffset.y, rect.width, rect.height);
}

Rectf GUIClipState::Clip(const Rectf& rect) const
{
    if (m_Stack.empty())
        return Rectf(0, 0, 0, 0);
    const GUIClip& top = m_Stack.back();
    return Rectf(rect.x - top.physicalRect.x - top.globalScrollOffset.x, rect.y - top.physicalRect.y - top.globalScrollOffset.y, rect.width,
                 rect.height);
}

Rectf GUIClipState::GetTopRect() const
{
    // This is the rectangle as passed to Push, even where the physical one was cut or reduced to
    // nothing.
    return m_Stack.empty() ? Rectf(0, 0, 0, 0) : m_Stack.back().screenRect;
}

Rectf GUIClipState::GetTopMostPhysicalRect() const
{
    return m_Stack.empty() ? Rectf(0, 0, 0, 0) : m_Stack.back().physicalRect;
}

Vector2f GUIClipState::GetOffset() const
{
    if (m_Stack.size() < 3)
        return Vector2f(0, 0);
    // Index 0 is the root and index 1 the first pushed area, so the result is the top corner
    // relative to that outermost area.
    return Corner(m_Stack.back().physicalRect) - Corner(m_Stack[1].physicalRect);
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = Vector2f(event.mousePosition[0], event.mousePosition[1]);
    m_AbsoluteLastMousePosition = m_AbsoluteMousePosition - Vector2f(event.delta[0], event.delta[1]);
    // The matrices must be reset before Apply, which converts the mouse through the inverse.
    m_Matrix = Matrix4x4f::identity;
    m_InverseMatrix = Matrix4x4f::identity;
    m_Stack.clear();
    m_Stack.push_back(RootClip());
    Apply(event, m_Stack.back(), Vector2f(1, 1));
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Only the root should be left here. Ignored and used events are exempt from the balance
    // check.
    if (m_Stack.size() != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_Stack.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.delta[0] = m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x;
    event.delta[1] = m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y;
    SetEventMouse(event, m_AbsoluteMousePosition);
}

void GUIClipState::EndThroughException(InputEvent& event)
{
    m_Stack.clear();
    // CalculateMouseValues leaves a scroll wheel's delta alone, so there is nothing to restore for
    // it.
    if (event.type != InputEvent::kScrollWheel)
    {
        event.delta[0] = m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x;
        event.delta[1] = m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y;
    }
    SetEventMouse(event, m_AbsoluteMousePosition);
}

void GUIClipState::CalculateMouseValues(InputEvent& event)
{
    if (m_Stack.empty())
        return;
    const Vector2f local = Clip(m_AbsoluteMousePosition);
    SetEventMouse(event, local);
    // The hit test undoes only the matrix, because physicalRect is in screen space, not local
    // space.
    const Vector2f a = GUITransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    m_Enabled = m_Stack.back().physicalRect.Contains(a.x, a.y) ? -1 : 0;
    // A scroll wheel's delta is the scroll amount, not a movement.
    if (event.type != InputEvent::kScrollWheel)
    {
        // Converting both end points lets the delta follow the matrix: under a scale of 2, a
        // screen movement of 10 becomes a delta of 5.
        const Vector2f last = Clip(m_AbsoluteLastMousePosition);
        event.delta[0] = local.x - last.x;
        event.delta[1] = local.y - last.y;
    }
}

void GUIClipState::Apply(InputEvent& event, GUIClip& clip, Vector2f scale)
{
    CalculateMouseValues(event);
    // In local space: a scroll of -30 means the first 30 units are cut off, so the visible part
    // starts at 30.
    m_VisibleRect = Rectf(-clip.scrollOffset.x, -clip.scrollOffset.y, clip.physicalRect.width, clip.physicalRect.height);
    if (event.type != InputEvent::kRepaint || !IsGfxDevice())
        return;

    const Rectf& physical = clip.physicalRect;
    // Rounds to whole pixels; floor also handles negative values, where a cast to int would round
    // towards zero.
    const float x0 = std::floor(physical.x - clip.renderOffset.x + 0.5f), y0 = std::floor(physical.y - clip.renderOffset.y + 0.5f);
    const float w = float(int(std::max(physical.width, 0.0f) + 0.5f)), h = float(int(std::max(physical.height, 0.0f) + 0.5f));
    float targetWidth, targetHeight;
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        targetWidth = float(active->GetWidth());
        targetHeight = float(active->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        targetWidth = float(screen->GetWidth());
        targetHeight = float(screen->GetHeight());
    }
    else
        return;
    // A target of no pixels has nothing to map the area onto.
    if (targetWidth <= 0 || targetHeight <= 0)
        return;
    // The viewport is the whole target, so the area is scaled to its share of it. An area 200 wide
    // at x 100 on an 800 pixel target gives s.x 0.25 and a translation of 25; 25 of the 200 units
    // is an eighth of the target, which is pixel 100 again.
    const Vector3f s(w / targetWidth * scale.x, h / targetHeight * scale.y, 1);
    const Vector2f p = GUITransformPoint(m_Matrix, Vector2f(x0, y0));
    Matrix4x4f model;
    model.SetTRS(Vector3f(p.x * s.x, p.y * s.y, 0), Quaternionf::identity(), s);
    SetGLViewport(Rectf(0, 0, targetWidth, targetHeight));

    const Vector2f q = GUITransformPoint(m_Matrix, Vector2f(-clip.scrollOffset.x, -clip.scrollOffset.y));
    const float wc = std::floor(physical.width + 0.5f), hc = std::floor(physical.height + 0.5f);
    // The bottom edge is given first and the height is negative, so y grows downwards. Subtracting
    // the scrolled start puts the first visible local point at the area's corner.
    const Rectf pixelRect(q.x * s.x, hc + q.y * s.y, wc, -hc);
    Matrix4x4f projection;
    CalcPixelMatrix(pixelRect, projection);
    // Vertices go through the GUI matrix first, then the placement, then the pixel mapping. The
    // view matrix can therefore stay identity.
    projection = projection * (model * m_Matrix);
    ApplyTexelOffsetsToPixelMatrix(true, projection);
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    GUIStyle::SetGUIClipRect(m_VisibleRect);
}

// Touches neither the stack nor the viewport; the next Apply that draws replaces the matrices set
// here.
void GUIClipState::LoadPixelMatrix(float left, float right, float bottom, float top, const Matrix4x4f& matrix)
{
    Matrix4x4f projection;
    CalcPixelMatrix(Rectf(left, bottom, right - left, top - bottom), projection);
    projection = projection * matrix;
    ApplyTexelOffsetsToPixelMatrix(true, projection);
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}
