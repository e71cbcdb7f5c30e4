#pragma once

// A stack of 16 matrices; the immediate-mode script API keeps one each for the world,
// view and projection matrices so scripts can push and pop the device's matrices.

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    enum { kStackDepth = 16 };

    MatrixStack() { Reset(); }
    void Reset();
    // Copies the current matrix into a new slot.
    void Push();
    // Saves m as the current matrix, then opens a new slot holding m over it.
    void Push(const Matrix4x4f& m);
    void Pop();
    void SetMatrix(const Matrix4x4f& m) { m_Matrices[m_Depth - 1] = m; }
    void SetCurrentIdentity() { m_Matrices[m_Depth - 1].SetIdentity(); }
    void MultMatrix(const Matrix4x4f& m);
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    const Matrix4x4f& GetMatrix4x4f(int index) const { return m_Matrices[index]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int m_Depth;
};

extern MatrixStack g_ViewMatrixStack;
extern MatrixStack g_WorldMatrixStack;
extern MatrixStack g_ProjectionMatrixStack;
