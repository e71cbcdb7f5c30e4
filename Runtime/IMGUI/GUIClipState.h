#pragma once

// The stack of nested GUI areas (groups, scroll views, windows) that GUI code draws in.
// Each change of the top area or of the GUI matrix rewrites the event's mouse values into
// the new local space and, while repainting, points the device at the area.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class InputEvent;

struct GUIClip
{
    GUIClip() {}
    GUIClip(const Rectf& screen, const Rectf& physical, const Vector2f& scroll, const Vector2f& render, const Vector2f& globalScroll)
        : physicalRect(physical), screenRect(screen), scrollOffset(scroll), globalScrollOffset(globalScroll), renderOffset(render)
    {
    }

    // On screen, cut to the parent; never of negative size.
    Rectf physicalRect;
    // As pushed, in the parent's local space.
    Rectf screenRect;
    // Local origin = physical corner + scroll offset; holds what the parent cut off.
    Vector2f scrollOffset{0, 0};
    Vector2f globalScrollOffset{0, 0};
    // The screen position that maps to the render target's origin.
    Vector2f renderOffset{0, 0};
};

class GUIClipState
{
public:
    GUIClipState();

    void Push(InputEvent& event, const Rectf& rect, Vector2f scrollOffset, const Vector2f& renderOffset, bool resetRenderOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }

    Vector2f Unclip(const Vector2f& point) const;
    Vector2f Clip(const Vector2f& point) const;
    Rectf Unclip(const Rectf& rect) const;
    Rectf Clip(const Rectf& rect) const;
    Rectf GetTopRect() const;
    Rectf GetTopMostPhysicalRect() const;
    Vector2f GetOffset() const;

    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    // A script's GUI code threw: drop the areas and hand the event back in screen space,
    // so the scripts after it do not read mouse positions of the area it left open.
    void EndThroughException(InputEvent& event);

    void SetAbsoluteMousePosition(const Vector2f& position) { m_AbsoluteMousePosition = position; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    const Vector2f& GetAbsoluteLastMousePosition() const { return m_AbsoluteLastMousePosition; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    // -1 while the mouse is inside the top area, else 0: readers test for non-zero.
    int GetEnabled() const { return m_Enabled; }
    size_t GetCount() const { return m_Stack.size(); }
    const GUIClip& GetTop() const { return m_Stack.back(); }

    static void LoadPixelMatrix(float left, float right, float bottom, float top, const Matrix4x4f& matrix);

private:
    void CalculateMouseValues(InputEvent& event);
    void Apply(InputEvent& event, GUIClip& clip, Vector2f scale);

    dynamic_array<GUIClip> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    int m_Enabled;
};

// A point through a matrix with the perspective division; (0, 0) when w vanishes.
Vector2f GUITransformPoint(const Matrix4x4f& matrix, const Vector2f& point);
// Whether every value is finite: a rectangle that is not covers nothing.
bool IsFiniteRect(const Rectf& rect);
