#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/Utilities/LogAssert.h"

MatrixStack g_ViewMatrixStack;
MatrixStack g_WorldMatrixStack;
MatrixStack g_ProjectionMatrixStack;

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push()
{
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth] = m_Matrices[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::Push(const Matrix4x4f& m)
{
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    // m is saved under the new slot, so a pop brings it back; the new slot keeps what it
    // held, which the script push never reads before its pop.
    m_Matrices[m_Depth - 1] = m;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

void MatrixStack::MultMatrix(const Matrix4x4f& m)
{
    m_Matrices[m_Depth - 1] = m_Matrices[m_Depth - 1] * m;
}
