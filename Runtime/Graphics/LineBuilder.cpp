/*
 * Turns a list of world-space points into a ribbon that faces the camera and draws it as one
 * triangle strip. DrawCameraFacingStrip takes a chunk of the dynamic vertex buffer, has
 * Build3DLine fill it with camera-space vertices, releases it and draws it with the inverse view
 * as world matrix. LinePointArray gives callers scratch memory for the points, so that short lines
 * need no allocation.
 */
#include "Runtime/Graphics/LineBuilder.h"

#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"

LineParameters::LineParameters()
    : outVertices(nullptr)
    , outAABB(nullptr)
    , gradient(nullptr)
    , color1(0, 0, 0, 0)
    , color2(0, 0, 0, 0)
    , cameraTransform(Matrix4x4f::identity)
    , startWidth(1.0f)
    , endWidth(1.0f)
{
}

namespace
{
    // The packed colour between two keys of the gradient, each channel in 1/256 steps of u.
    uint32_t GradientColor(const ColorRGBA32* keys, float u)
    {
        // u must lie in 0 to 1. The top two bits of k pick the key and the next eight the
        // fraction: u = 0.5 gives k = 131071, key 1 and f 255. Scaling by 262143 instead of 262144
        // keeps key at 3 for u = 1, so key + 1 stays within the five keys.
        const int k = int(u * 262143.0f);
        const int key = k >> 16;
        const int32_t f = (k >> 8) & 255;
        const uint32_t a = keys[key].GetWord(), b = keys[key + 1].GetWord();
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int32_t from = int32_t((a >> shift) & 255), to = int32_t((b >> shift) & 255);
            // The difference scaled down rounds towards minus infinity.
            const int32_t step = ((to - from) * f) >> 8;
            out |= uint32_t((from + step) & 255) << shift;
        }
        return out;
    }

    uint8_t Blend(uint8_t from, uint8_t to, float u)
    {
        float x = from / 255.0f * (1.0f - u) + to / 255.0f * u;
        x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
        // Adding 0.5 rounds to nearest: halfway from 0 to 255 gives 128.
        return uint8_t(x * 255.0f + 0.5f);
    }
}

void Build3DLine(LineParameters* parameters, const Vector3f* points, int count)
{
    const Matrix4x4f& view = parameters->cameraTransform;
    const bool swap = gGraphicsCaps.needsToSwizzleVertexColors;
    uint8_t* out = parameters->outVertices;
    const float last = float(count - 1);
    Vector3f direction(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f c = view.MultiplyPoint3(points[i]);
        // The last point keeps the direction of the segment before it.
        if (i + 1 < count)
            direction = c - view.MultiplyPoint3(points[i + 1]);
        // The camera sits at the origin here, so c is also the view ray, and its cross product
        // with the direction points sideways across the line. Only x and y are used, which leaves
        // both vertices at the point's depth.
        float sx = c.y * direction.z - c.z * direction.y;
        float sy = c.z * direction.x - c.x * direction.z;
        const float length2 = sx * sx + sy * sy;
        // A repeated point or a segment running along the view ray has no sideways direction. The
        // offset then stays zero, both vertices coincide and the division by zero is avoided.
        if (length2 != 0.0f)
        {
            const float inverse = 1.0f / std::sqrt(length2);
            sx *= inverse;
            sy *= inverse;
        }
        const float u = float(i) / last;
        const float half = (parameters->startWidth * (1.0f - u) + parameters->endWidth * u) * 0.5f;
        const float ox = sx * half, oy = sy * half;

        ColorRGBA32 color;
        if (parameters->gradient != nullptr)
            color = ColorRGBA32(GradientColor(parameters->gradient, u));
        else
        {
            const ColorRGBA32& a = parameters->color1;
            const ColorRGBA32& b = parameters->color2;
            color = ColorRGBA32(Blend(a.r, b.r, u), Blend(a.g, b.g, u), Blend(a.b, b.b, u), Blend(a.a, b.a, u));
        }
        if (swap)
            color = ColorRGBA32(color.b, color.g, color.r, color.a);

        const float vertices[2][5] = {{c.x - ox, c.y - oy, c.z, u, 1.0f}, {c.x + ox, c.y + oy, c.z, u, 0.0f}};
        for (const float* v : vertices)
        {
            std::memcpy(out, v, 12);
            std::memcpy(out + 12, &color, 4);
            std::memcpy(out + 16, v + 3, 8);
            out += kLineVertexStride;
        }
        // The box grows by the point as passed in, not by the camera-space vertices.
        if (parameters->outAABB != nullptr)
            parameters->outAABB->Encapsulate(points[i]);
    }
}

bool DrawCameraFacingStrip(LineParameters& parameters, const Vector3f* points, int count, const ChannelAssigns& channels,
                           const MaterialPropertyBlock* customProperties)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* noIndices = nullptr;
    if (!vbo.GetChunk(kLineVertexStride, uint32_t(2 * count), 0, kPrimitiveTriangleStrip, &vertices, &noIndices))
        return false;
    Matrix4x4f view = Matrix4x4f::identity;
    GetRenderingCamera().GetWorldToCameraMatrix(view);
    parameters.outVertices = static_cast<uint8_t*>(vertices);
    parameters.cameraTransform = view;
    Build3DLine(&parameters, points, count);
    // outVertices points into the chunk and is of no use after this release.
    vbo.ReleaseChunk(uint32_t(2 * count), 0);
    // The vertices are in camera space: the world matrix brings them back.
    Matrix4x4f cameraToWorld;
    if (!InvertMatrix4x4_Full(view.GetPtr(), cameraToWorld.GetPtr()))
        cameraToWorld = Matrix4x4f::identity;
    device.SetWorldMatrix(cameraToWorld);
    if (customProperties != nullptr)
        device.SetMaterialProperties(*customProperties);
    // Looked up at each draw: the manager's formats go with the device that made them.
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefault(gLineVertexFormat);
    vbo.DrawChunk(channels, format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap(), nullptr) : nullptr);
    return true;
}

LinePointArray::LinePointArray(size_t count)
    : m_Points(m_Stack)
    , m_OnHeap(count * sizeof(Vector3f) + 15 > 1999)
{
    // At 12 bytes a point, 165 points come to 1995 bytes and stay on the stack, while 166 come to
    // 2007 and go to the heap.
    if (m_OnHeap)
        m_Points = static_cast<Vector3f*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(Vector3f), 16));
}

LinePointArray::~LinePointArray()
{
    if (m_OnHeap)
        ORLIM_FREE(kMemTempAlloc, m_Points);
}
