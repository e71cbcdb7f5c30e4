#include "Runtime/Graphics/Polygon2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

Polygon2D::Polygon2D()
{
}

void Polygon2D::SetPathCount(int count)
{
    if (count < 0)
        count = 0;
    m_Paths.resize(static_cast<size_t>(count), TPath(kMemPhysics2D));
}

void Polygon2D::SetPath(int index, const Vector2f* points, int count)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.push_back(TPath(kMemPhysics2D));
    if (index < 0 || index >= GetPathCount())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    TPath& path = m_Paths[index];
    path.clear();
    if (points != nullptr && count > 0)
        path.assign(points, points + count);
}

void Polygon2D::SetPoints(const Vector2f* points, int count)
{
    SetPathCount(1);
    SetPath(0, points, count);
}

int Polygon2D::GetTotalPointCount() const
{
    int total = 0;
    for (const TPath& path : m_Paths)
        total += static_cast<int>(path.size());
    return total;
}

template<class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Paths, "m_Paths");
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Polygon2D)
