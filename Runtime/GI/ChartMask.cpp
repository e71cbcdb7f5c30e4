/*
 * Keeps a mask of chart IDs in raw memory from the GI allocator and moves it to and from a stream.
 * Create builds the object by placement new and Release takes it apart by hand, so a mask ends
 * with Release and not with delete. Load overwrites the size of an existing mask and, when that
 * size is not empty, its ID block.
 */
#include "Runtime/GI/ChartMask.h"

#include <new>
#include "PlatformLayer/Enlighten/Enlighten.h"
#include "Runtime/Allocator/MemoryMacros.h"

ChartMask* ChartMask::Create(int width, int height)
{
    void* memory = ORLIM_MALLOC_NULL(kMemGI, sizeof(ChartMask));
    if (memory == nullptr)
        return nullptr;
    ChartMask* mask = new (memory) ChartMask();
    mask->m_Width = width;
    mask->m_Height = height;
    // A size out of range or a failed allocation still gives a mask, but with null IDs. The IDs
    // are not initialised here.
    if (width > 0 && height > 0 && width <= kMaxSize && height <= kMaxSize)
        mask->m_ChartIds = static_cast<int32_t*>(ORLIM_MALLOC_NULL(kMemGI, size_t(width) * size_t(height) * sizeof(int32_t)));
    return mask;
}

bool ChartMask::Load(Geo::IGeoStream& stream)
{
    if (stream.Read(&m_Width, sizeof(m_Width), 1) != 1 || stream.Read(&m_Height, sizeof(m_Height), 1) != 1)
        return false;
    // Negative sizes count as empty, as a zero product does.
    if (m_Width <= 0 || m_Height <= 0)
        return true;
    if (m_Width > kMaxSize || m_Height > kMaxSize)
        return false;
    const size_t count = size_t(m_Width) * size_t(m_Height);
    if (m_ChartIds != nullptr)
        ORLIM_FREE(kMemGI, m_ChartIds);
    m_ChartIds = static_cast<int32_t*>(ORLIM_MALLOC_NULL(kMemGI, count * sizeof(int32_t)));
    return m_ChartIds != nullptr && stream.Read(m_ChartIds, sizeof(int32_t), count) == count;
}

bool ChartMask::Save(Geo::IGeoStream& stream) const
{
    if (stream.Write(&m_Width, sizeof(m_Width), 1) != 1 || stream.Write(&m_Height, sizeof(m_Height), 1) != 1)
        return false;
    if (m_Width <= 0 || m_Height <= 0 || m_ChartIds == nullptr)
        return true;
    const size_t count = size_t(m_Width) * size_t(m_Height);
    return stream.Write(m_ChartIds, sizeof(int32_t), count) == count;
}

void ChartMask::Release()
{
    if (m_ChartIds != nullptr)
        ORLIM_FREE(kMemGI, m_ChartIds);
    this->~ChartMask();
    ORLIM_FREE(kMemGI, this);
}
