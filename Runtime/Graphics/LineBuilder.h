#pragma once

// Camera-facing ribbons: a point list becomes a triangle strip of two vertices a point,
// in camera space, with width and colour running from the first point to the last.
// Lines and trails share it.

#include <cstddef>
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"

class ChannelAssigns;
class MaterialPropertyBlock;

struct LineParameters
{
    LineParameters();

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(startWidth, "startWidth", kDontAnimate);
        transfer.Transfer(endWidth, "endWidth", kDontAnimate);
        transfer.Transfer(color1, "m_StartColor", kDontAnimate);
        transfer.Transfer(color2, "m_EndColor", kDontAnimate);
    }

    // Per draw: where the vertices go, the box grown by every point, five colour keys or null.
    uint8_t* outVertices;
    MinMaxAABB* outAABB;
    const ColorRGBA32* gradient;
    ColorRGBA32 color1;
    ColorRGBA32 color2;
    Matrix4x4f cameraTransform;
    float startWidth;
    float endWidth;
};

// Position (camera space), colour, texture coordinate: the default layout of this mask.
const uint32_t gLineVertexFormat = 13;
const uint32_t kLineVertexStride = 24;

// Writes 2 * count vertices; count must be at least 2.
void Build3DLine(LineParameters* parameters, const Vector3f* points, int count);

// Builds the strip of the points into the dynamic vertex buffer in the view of the camera
// being rendered and draws it; false, drawing nothing, when the chunk is refused.
bool DrawCameraFacingStrip(LineParameters& parameters, const Vector3f* points, int count, const ChannelAssigns& channels,
                           const MaterialPropertyBlock* customProperties);

// The points of one draw: on the stack while they fit in 1999 bytes with alignment slack,
// else in temporary memory freed with the array.
class LinePointArray
{
public:
    explicit LinePointArray(size_t count);
    ~LinePointArray();
    LinePointArray(const LinePointArray&) = delete;
    LinePointArray& operator=(const LinePointArray&) = delete;

    Vector3f* data() { return m_Points; }
    Vector3f& operator[](size_t i) { return m_Points[i]; }

private:
    static const size_t kStackPoints = (1999 - 15) / sizeof(Vector3f);
    alignas(16) Vector3f m_Stack[kStackPoints];
    Vector3f* m_Points;
    bool m_OnHeap;
};
