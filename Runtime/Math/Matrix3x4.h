#pragma once

// Three rows by four columns, stored column after column like the other matrices;
// the stored form lists the elements row by row.

#include "Runtime/Math/Matrix3x3.h"

class Matrix3x4f
{
public:
    float m_Data[12] = {};

    Matrix3x4f() = default;
    // Copies the 3x3 part; the fourth column is zero.
    explicit Matrix3x4f(const Matrix3x3f& m)
    {
        for (int i = 0; i < 9; ++i)
            m_Data[i] = m.m_Data[i];
    }

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[3][4] = { { "e00", "e01", "e02", "e03" },
                                              { "e10", "e11", "e12", "e13" },
                                              { "e20", "e21", "e22", "e23" } };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row][column]);
}
