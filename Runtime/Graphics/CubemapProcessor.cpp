/*
 * Blurs cube maps held as six float surfaces, either into a mip chain or through spherical
 * harmonics. In the chain, level 0 is copied and each later level is filtered from the one before
 * it: tables are built, the rows of a face are split into jobs, and each output texel's direction
 * is turned into boxes of source texels that are weighted and averaged. Seams are treated before
 * the next level reads the result. The shared PrecomputeContext must hold directions of the source
 * size while rows are filtered.
 */
#include "Runtime/Graphics/CubemapProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    const float kRadToDeg = 57.295776f;
    const float kDegToRad = 1.0f / kRadToDeg;

    // These values are relied on as numbers: they index the second dimension of sg_CubeNgh, values
    // up to kEdgeRight mean an edge that runs along v, and EdgesRunReversed adds two of them
    // together. Renumbering them breaks all three uses.
    enum { kEdgeLeft = 0, kEdgeRight = 1, kEdgeTop = 2, kEdgeBottom = 3 };

    // U, V and N of each face, in face order +X, -X, +Y, -Y, +Z, -Z.
    const float sgFace2DMapping[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };

    // The neighbour table must stay symmetric: face 0's top leads to face 2's right edge, so face
    // 2's right edge leads back to face 0's top.
    struct CubeNeighbour { int face; int edge; };
    // For each face and edge (left, right, top, bottom): the face across and its edge.
    const CubeNeighbour sg_CubeNgh[6][4] = {
        {{4, kEdgeRight}, {5, kEdgeLeft}, {2, kEdgeRight}, {3, kEdgeRight}},
        {{5, kEdgeRight}, {4, kEdgeLeft}, {2, kEdgeLeft}, {3, kEdgeLeft}},
        {{1, kEdgeTop}, {0, kEdgeTop}, {5, kEdgeTop}, {4, kEdgeTop}},
        {{1, kEdgeBottom}, {0, kEdgeBottom}, {4, kEdgeBottom}, {5, kEdgeBottom}},
        {{1, kEdgeRight}, {0, kEdgeLeft}, {2, kEdgeBottom}, {3, kEdgeTop}},
        {{0, kEdgeRight}, {1, kEdgeLeft}, {2, kEdgeTop}, {3, kEdgeBottom}},
    };

    // Names each of the cube's twelve edges once, from one of its two sides. An edge listed from
    // both sides would have its seam pull applied twice by FixupCubeEdges.
    const int sg_CubeEdgeList[12][2] = {
        {0, kEdgeLeft}, {0, kEdgeRight}, {0, kEdgeTop}, {0, kEdgeBottom}, {1, kEdgeLeft}, {1, kEdgeRight},
        {1, kEdgeTop}, {1, kEdgeBottom}, {4, kEdgeTop}, {4, kEdgeBottom}, {5, kEdgeTop}, {5, kEdgeBottom},
    };

    // Corner numbers of each face's top-left, top-right, bottom-left and bottom-right texel.
    const int sg_CubeCornerList[6][4] = {
        {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
    };

    inline float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

    // A zero vector is left as it is rather than divided by zero.
    inline void Normalize3(float* v)
    {
        const float length = std::sqrt(Dot3(v, v));
        if (length > 0.0f)
            for (int i = 0; i < 3; ++i)
                v[i] /= length;
    }

    // N is added at full weight, so the result is a point on the face plane one unit from the cube
    // centre, where a and b run from -1 to 1 across the face.
    inline void Combine(float* out, float a, const float* A, float b, const float* B, const float* N)
    {
        for (int i = 0; i < 3; ++i)
            out[i] = a * A[i] + b * B[i] + N[i];
    }

    // The two edges run against each other: their walks go in opposite directions.
    inline bool EdgesRunReversed(int edge, int otherEdge)
    {
        // Equal edges, left with bottom, and right with top run against each other. For example,
        // the top of face 0 walks towards -Z while the right edge of face 2 walks towards +Z, and
        // 2 + 1 = 3.
        return edge == otherEdge || edge + otherEdge == 3;
    }

    // Texel of an edge at index i along it, k texels inward.
    inline void EdgeTexel(int edge, int i, int k, int size, int& u, int& v)
    {
        switch (edge)
        {
            case kEdgeLeft: u = k; v = i; break;
            case kEdgeRight: u = size - 1 - k; v = i; break;
            case kEdgeTop: u = i; v = k; break;
            default: u = i; v = size - 1 - k; break;
        }
    }

    // Solid angle of the rectangle between the face centre and (x, y) on a plane one unit away. It
    // changes sign with x and with y, which lets TexelCoordSolidAngle combine four corners to get
    // any rectangle.
    double SolidAngleTerm(double x, double y)
    {
        return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0));
    }

    // The two surfaces must be different objects: Init frees the destination's old pixels before
    // the source is read.
    void CopySurface(const CImageSurface& source, CImageSurface& destination)
    {
        destination.Init(source.m_Width, source.m_Height, source.m_NumChannels);
        std::memcpy(destination.m_ImgData, source.m_ImgData,
                    sizeof(float) * size_t(source.m_Width) * size_t(source.m_Height) * size_t(source.m_NumChannels));
    }
}

// ---------------------------------------------------------------------------
// Surfaces and boxes

void CImageSurface::Init(int width, int height, int channels)
{
    // Clearing first lets a surface be initialised again without leaking its pixels. It also
    // zeroes the dimensions, so it has to come before they are stored.
    Clear();
    m_Width = width;
    m_Height = height;
    m_NumChannels = channels;
    // The factors are widened before multiplying so that the product is not computed in int. If it
    // is zero, the dimensions are still kept but the pixel pointer stays null.
    const size_t count = size_t(width) * size_t(height) * size_t(channels);
    if (count != 0)
    {
        m_ImgData = static_cast<float*>(ORLIM_MALLOC_ALIGNED(kMemDefault, count * sizeof(float), 16));
        std::memset(m_ImgData, 0, count * sizeof(float));
    }
}

void CImageSurface::Clear()
{
    if (m_ImgData != nullptr)
        ORLIM_FREE(kMemDefault, m_ImgData);
    // Resetting the pointer makes a second Clear harmless.
    m_ImgData = nullptr;
    m_Width = m_Height = m_NumChannels = 0;
}

void CBBoxInt32::Clear()
{
    // The inverted limits make the box empty, and the first Augment replaces both of them with its
    // own point.
    for (int i = 0; i < 3; ++i)
    {
        m_minCoord[i] = INT32_MAX;
        m_maxCoord[i] = INT32_MIN;
    }
}

void CBBoxInt32::Augment(int32_t x, int32_t y, int32_t z)
{
    const int32_t p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        m_minCoord[i] = std::min(m_minCoord[i], p[i]);
        m_maxCoord[i] = std::max(m_maxCoord[i], p[i]);
    }
}

// Raises only the lower corner, as ClampMax lowers only the upper one. A box that lies wholly
// outside the range therefore becomes empty instead of being moved onto the border.
void CBBoxInt32::ClampMin(int32_t x, int32_t y, int32_t z)
{
    const int32_t p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        m_minCoord[i] = std::max(m_minCoord[i], p[i]);
}

void CBBoxInt32::ClampMax(int32_t x, int32_t y, int32_t z)
{
    const int32_t p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        m_maxCoord[i] = std::min(m_maxCoord[i], p[i]);
}

// Both corners are inclusive, so a box with equal corners holds one texel and is not empty.
bool CBBoxInt32::Empty() const
{
    for (int i = 0; i < 3; ++i)
        if (m_maxCoord[i] < m_minCoord[i])
            return true;
    return false;
}

PrecomputeContext::PrecomputeContext(int lutSize)
    : angleWeightLUTSize(lutSize)
{
    // The weight table has a fixed size for the context's lifetime, while the normalizer surfaces
    // are allocated later, whenever BuildNormalizerSolidAngleCubemap runs.
    angleWeightLUT = static_cast<float*>(ORLIM_MALLOC(kMemDefault, sizeof(float) * size_t(lutSize)));
    std::memset(angleWeightLUT, 0, sizeof(float) * size_t(lutSize));
}

PrecomputeContext::~PrecomputeContext()
{
    ORLIM_FREE(kMemDefault, angleWeightLUT);
    for (CImageSurface& surface : normalizer)
        surface.Clear();
}

// ---------------------------------------------------------------------------
// Geometry

void slerp(float* out, const float* a, const float* b, float t)
{
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, Dot3(a, b))));
    if (angle == 0.0f)
    {
        std::memcpy(out, a, sizeof(float) * 3);
        return;
    }
    // Opposite vectors have no single arc between them and a sine near zero, so the result is a
    // zero vector instead of a division by that sine.
    if (angle >= 3.14159265f)
    {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const float sa = std::sin((1.0f - t) * angle);
    const float sb = std::sin(t * angle);
    const float s = std::sin(angle);
    for (int i = 0; i < 3; ++i)
        out[i] = (sa * a[i] + sb * b[i]) / s;
}

// Turns a texel index into a unit direction through the texel's centre. The fix-up types move that
// direction outwards so that texels along a face border look closer to, or exactly at, the cube's
// edge. A face of size 1 has no border to move and ignores the fix-up.
void TexelCoordToVect(int face, float u, float v, int size, float* outDirection, int fixupType)
{
    const float* U = sgFace2DMapping[face][0];
    const float* V = sgFace2DMapping[face][1];
    const float* N = sgFace2DMapping[face][2];
    const float s = float(size);
    float nu = 2.0f * (u + 0.5f) / s - 1.0f;
    float nv = 2.0f * (v + 0.5f) / s - 1.0f;
    if (size > 1 && fixupType == kCubemapFixupStretch)
    {
        // Stretching spreads the indices over the whole face, so index 0 gives -1 and index size -
        // 1 gives 1. Edge texels of adjoining faces then share the same directions.
        nu = 2.0f * u / (s - 1.0f) - 1.0f;
        nv = 2.0f * v / (s - 1.0f) - 1.0f;
    }
    else if (size > 1 && fixupType == kCubemapFixupWarp)
    {
        // The factor is chosen so that the outermost centre lands exactly on the edge while texels
        // near the middle barely move. For size 4 it is 16/27: a centre at 0.75 becomes 0.25 +
        // 0.75 = 1.
        const float a = s * s / ((s - 1.0f) * (s - 1.0f) * (s - 1.0f));
        nu = a * nu * nu * nu + nu;
        nv = a * nv * nv * nv + nv;
    }
    Combine(outDirection, nu, U, nv, V, N);
    Normalize3(outDirection);
    if (size > 1 && fixupType == kCubemapFixupBent)
    {
        float corner[3];
        Combine(corner, nu < 0.0f ? -1.0f : 1.0f, U, nv < 0.0f ? -1.0f : 1.0f, V, N);
        Normalize3(corner);
        // The centre of the outermost texel on the same side as this one: 1/size - 1 for negative
        // coordinates and 1 - 1/size for the others.
        const float eu = (nu < 0.0f ? 1.0f : 2.0f * s - 1.0f) / s - 1.0f;
        const float ev = (nv < 0.0f ? 1.0f : 2.0f * s - 1.0f) / s - 1.0f;
        float cornerTexel[3];
        Combine(cornerTexel, eu, U, ev, V, N);
        Normalize3(cornerTexel);
        const float thetaC = std::acos(std::min(1.0f, Dot3(corner, cornerTexel)));
        const float thetaD = std::acos(std::min(1.0f, Dot3(outDirection, N)));
        // Truncation leaves 1 only for texels in the first or last row or column and 0 for the
        // rest, so interior texels are not bent.
        const float border = std::max(std::fabs(std::trunc(2.0f * v / (s - 1.0f) - 1.0f)), std::fabs(std::trunc(2.0f * u / (s - 1.0f) - 1.0f)));
        // The bend shrinks with size: at size 2 the level is 1 and k equals the full thetaC, and
        // from size 128 upwards the level is 7 and k is half of it.
        const float level = std::log2(std::min(s, 128.0f));
        const float k = (1.0f - (level - 1.0f) / 6.0f) * (thetaC - 0.5f * thetaC) + 0.5f * thetaC;
        // The centre texel of a face has no bend to give.
        if (thetaD > 0.0f)
        {
            const float D[3] = {outDirection[0], outDirection[1], outDirection[2]};
            // The parameter goes beyond 1 on purpose: slerp carries on past D along the same arc,
            // so the angle from N becomes thetaD plus k on border texels.
            slerp(outDirection, N, D, k * border / thetaD + 1.0f);
        }
    }
}

// Picks the face by the largest component and projects the direction onto it. Ties go to x first
// and then to y, so (1, 1, 0) falls on face 0. The direction need not be of unit length.
void VectToTexelCoord(const float* direction, int size, int& outFace, int& outU, int& outV)
{
    const float ax = std::fabs(direction[0]), ay = std::fabs(direction[1]), az = std::fabs(direction[2]);
    float largest;
    if (ax >= ay && ax >= az)
    {
        largest = ax;
        outFace = direction[0] >= 0.0f ? 0 : 1;
    }
    else if (ay >= az)
    {
        largest = ay;
        outFace = direction[1] >= 0.0f ? 2 : 3;
    }
    else
    {
        largest = az;
        outFace = direction[2] >= 0.0f ? 4 : 5;
    }
    float d[3] = {direction[0], direction[1], direction[2]};
    if (largest > 0.0f)
        for (float& c : d)
            c /= largest;
    // Coordinate -1 maps to index 0 and 1 maps to size - 1, with values between rounded down. With
    // size 5 and a coordinate of 0.6 this gives 1.6 * 2 = 3.2, so index 3.
    const float half = float(size - 1) * 0.5f;
    outU = int(std::floor((Dot3(sgFace2DMapping[outFace][0], d) + 1.0f) * half));
    outV = int(std::floor((Dot3(sgFace2DMapping[outFace][1], d) + 1.0f) * half));
    // Rounding in the division and dot product may step just outside the face, so the indices are
    // held to the valid range.
    outU = std::max(0, std::min(size - 1, outU));
    outV = std::max(0, std::min(size - 1, outV));
}

// Returns the looked-up texel itself, with no blending. The pointer refers to the surface's own
// pixels and is valid only until that surface is cleared or initialised again.
float* GetCubeMapTexelPtr(const float* direction, CImageSurface* surfaces)
{
    int face, u, v;
    VectToTexelCoord(direction, surfaces[0].m_Width, face, u, v);
    return surfaces[face].GetSurfaceTexelPtr(u, v);
}

// The face is ignored because all six have the same shape. At size 1 the four corner terms of pi/6
// add up to 2 pi/3, a sixth of the full sphere.
float TexelCoordSolidAngle(int, float u, float v, int size)
{
    const double x = 2.0 * (u + 0.5) / size - 1.0;
    const double y = 2.0 * (v + 0.5) / size - 1.0;
    const double h = 1.0 / size;
    return float(SolidAngleTerm(x - h, y - h) - SolidAngleTerm(x - h, y + h) - SolidAngleTerm(x + h, y - h) + SolidAngleTerm(x + h, y + h));
}

// Each texel stores its unit direction in the first three floats and its solid angle in the
// fourth. A fix-up changes the direction only; the solid angle is still that of the plain grid
// texel.
void BuildNormalizerSolidAngleCubemap(int size, CImageSurface* surfaces, int fixupType)
{
    for (int face = 0; face < 6; ++face)
    {
        surfaces[face].Init(size, size, 4);
        for (int v = 0; v < size; ++v)
            for (int u = 0; u < size; ++u)
            {
                float* texel = surfaces[face].GetSurfaceTexelPtr(u, v);
                TexelCoordToVect(face, float(u), float(v), size, texel, fixupType);
                texel[3] = TexelCoordSolidAngle(face, float(u), float(v), size);
            }
    }
}

void BuildAngleWeightLUT(float* table, int count, int filterType, float angleDegrees)
{
    // A single entry would make the index divide by zero below.
    if (count < 2)
        return;
    const float alpha = angleDegrees * kDegToRad;
    for (int i = 0; i < count; ++i)
    {
        // The table is indexed by cosine and not by angle, so the filter can look up a dot product
        // without calling acos. It covers cosines from 0 to 1, that is, angles up to 90 degrees.
        const float phi = std::acos(float(i) / float(count - 1));
        if (filterType == kCubemapFilterGaussian)
        {
            // The cone's edge lies at three sigma, where the weight has dropped to exp(-4.5),
            // about 0.011, so cutting the kernel off there leaves little visible step.
            const float sigma = alpha / 3.0f;
            table[i] = std::exp(-(phi * phi) / (2.0f * sigma * sigma));
        }
        else if (filterType == kCubemapFilterCone)
            table[i] = std::max(0.0f, (alpha - phi) / alpha);
    }
}

void PrecomputeFilterLookupTables(PrecomputeContext& context, int filterType, int sourceSize, float coneAngle, int fixupType)
{
    // Must stay the same as the half angle in FilterCubeSurfaces, otherwise the weights in the
    // table would belong to a different cone from the one used as the cut-off.
    const float halfAngle = std::min(90.0f, std::max(std::atan2(1.0f, float(sourceSize)) * kRadToDeg, coneAngle / 2.0f));
    BuildAngleWeightLUT(context.angleWeightLUT, context.angleWeightLUTSize, filterType, halfAngle);
    BuildNormalizerSolidAngleCubemap(sourceSize, context.normalizer, fixupType);
}

// ---------------------------------------------------------------------------
// Filter extents and one texel

void ClearFilterExtents(CBBoxInt32* extents)
{
    for (int i = 0; i < 6; ++i)
        extents[i].Clear();
}

// Finds which texels a square kernel may touch, as one box per face. The boxes are only a coarse
// bound; ProcessFilterExtents still tests the angle of the texels inside. The extents must have
// been cleared beforehand, since boxes here only grow.
void DetermineFilterExtents(const float* centre, int sourceSize, int kernelRadius, CBBoxInt32* extents)
{
    int face, u, v;
    VectToTexelCoord(centre, sourceSize, face, u, v);
    const int X = sourceSize - 1;
    const int r = kernelRadius;
    extents[face].Augment(u - r, v - r, 0);
    extents[face].Augment(u + r, v + r, 0);
    extents[face].ClampMin(0, 0, 0);
    extents[face].ClampMax(X, X, 0);

    // How far the unclamped square sticks out past each edge, in the order left, right, top,
    // bottom used by sg_CubeNgh. With size 8, u = 1 and r = 3, the left overhang is 2.
    const int overhang[4] = {r - u, u + r - X, r - v, v + r - X};
    // This reference stays unchanged through the loop, since the boxes altered there belong to
    // neighbours or to the opposite face.
    const CBBoxInt32& own = extents[face];
    for (int edge = 0; edge < 4; ++edge)
    {
        const int d = overhang[edge];
        if (d <= 0)
            continue;
        // The covered range along the edge: v for the left and right edges, u for the others.
        int from = edge <= kEdgeRight ? own.m_minCoord[1] : own.m_minCoord[0];
        int to = edge <= kEdgeRight ? own.m_maxCoord[1] : own.m_maxCoord[0];
        const CubeNeighbour& across = sg_CubeNgh[face][edge];
        if (EdgesRunReversed(edge, across.edge))
        {
            // Flips the range end for end, which also swaps its two limits. With X = 7, the range
            // 0 to 4 becomes 3 to 7.
            const int mirroredFrom = X - to;
            to = X - from;
            from = mirroredFrom;
        }
        const int depth = std::min(d, X);
        CBBoxInt32& box = extents[across.face];
        switch (across.edge)
        {
            case kEdgeLeft: box.Augment(0, from, 0); box.Augment(depth, to, 0); break;
            case kEdgeRight: box.Augment(X - depth, from, 0); box.Augment(X, to, 0); break;
            case kEdgeTop: box.Augment(from, 0, 0); box.Augment(to, depth, 0); break;
            default: box.Augment(from, X - depth, 0); box.Augment(to, X, 0); break;
        }
        box.ClampMin(0, 0, 0);
        box.ClampMax(X, X, 0);
        // The kernel reaches beyond the whole neighbour, so the opposite face is taken in full.
        // Faces are stored in plus and minus pairs, which is why flipping the lowest bit gives the
        // opposite one.
        if (d > sourceSize)
        {
            CBBoxInt32& opposite = extents[face ^ 1];
            opposite.Augment(0, 0, 0);
            opposite.Augment(X, X, 0);
        }
    }
}

// Computes one output texel as the weighted mean of the source texels in the boxes. The normalizer
// and source must have the same size, because both are read at the same coordinates. The sums are
// kept in double so that many small weights do not lose precision.
void ProcessFilterExtents(const float* centre, float cosThreshold, const CBBoxInt32* extents, const CImageSurface* normalizer,
                          CImageSurface* source, float* outTexel, int filterType, bool useSolidAngleWeighting, float cosinePower,
                          int lightingModel, const PrecomputeContext& context)
{
    const int channels = source[0].m_NumChannels;
    double sum[4] = {0, 0, 0, 0};
    double weights = 0.0;
    // Lighting models 1 and 3 raise the exponent by one, which multiplies each cosine power weight
    // by one further cosine.
    const float power = cosinePower + ((lightingModel == 1 || lightingModel == 3) ? 1.0f : 0.0f);
    const int lutLast = context.angleWeightLUTSize - 1;
    for (int face = 0; face < 6; ++face)
    {
        const CBBoxInt32& box = extents[face];
        if (box.Empty())
            continue;
        for (int v = box.m_minCoord[1]; v <= box.m_maxCoord[1]; ++v)
            for (int u = box.m_minCoord[0]; u <= box.m_maxCoord[0]; ++u)
            {
                const float* normal = normalizer[face].GetSurfaceTexelPtr(u, v);
                const float t = Dot3(centre, normal);
                double weight;
                if (filterType == kCubemapFilterCosinePower)
                {
                    if (t < cosThreshold || t <= 0.0f)
                        continue;
                    weight = std::pow(double(t), double(power)) * normal[3];
                }
                else
                {
                    if (t < cosThreshold)
                        continue;
                    weight = useSolidAngleWeighting ? normal[3] : 1.0;
                    // The index is clamped because a dot product can come out just above 1 or just
                    // below 0.
                    if (filterType == kCubemapFilterCone || filterType == kCubemapFilterGaussian)
                        weight *= context.angleWeightLUT[std::max(0, std::min(lutLast, int(t * float(lutLast))))];
                    else if (filterType == kCubemapFilterCosine)
                        weight *= t > 0.0f ? t : 0.0f;
                }
                const float* texel = source[face].GetSurfaceTexelPtr(u, v);
                for (int c = 0; c < channels && c < 4; ++c)
                    sum[c] += texel[c] * weight;
                weights += weight;
            }
    }
    // No texel passed the cut-off or carried weight, so the texel nearest to the direction is
    // copied rather than dividing by zero.
    if (weights == 0.0)
    {
        std::memcpy(outTexel, GetCubeMapTexelPtr(centre, source), sizeof(float) * size_t(channels));
        return;
    }
    for (int c = 0; c < channels && c < 4; ++c)
        outTexel[c] = float(sum[c] / weights);
}

// ---------------------------------------------------------------------------
// Rows, faces and mip chains

int SplitFaceIntoRowJobs(int face, int rows, const CubemapConvolutionParams* params, CubemapConvolutionData* jobs)
{
    // There are never more jobs than rows, so none is empty. Ten rows over four jobs give 2 rows
    // per job, and the first takes 10 - 2 * 3 = 4.
    const int count = std::min(rows, int(kCubemapMaxJobsPerFace));
    if (count <= 0)
        return 0;
    const int rowsPerJob = rows / count;
    int row = 0;
    for (int i = 0; i < count; ++i)
    {
        // The first job takes what the division leaves over.
        const int take = i == 0 ? rows - rowsPerJob * (count - 1) : rowsPerJob;
        jobs[i].face = face;
        jobs[i].firstRow = row;
        jobs[i].endRow = row + take;
        // The jobs share this pointer, so the parameters must outlive them.
        jobs[i].params = params;
        row += take;
    }
    return count;
}

// Fills the rows from firstRow up to but not including endRow. It keeps its working boxes on the
// stack and writes only to its own rows, so jobs for different rows of a face can run at the same
// time.
void FilterRows(CImageSurface* source, CImageSurface& destination, int face, int firstRow, int endRow, int kernelRadius, int filterType,
                float cosThreshold, bool useSolidAngleWeighting, float cosinePower, int lightingModel, int fixupType,
                const PrecomputeContext& context)
{
    CBBoxInt32 extents[6];
    float centre[3];
    for (int v = firstRow; v < endRow; ++v)
        for (int u = 0; u < destination.m_Width; ++u)
        {
            TexelCoordToVect(face, float(u), float(v), destination.m_Width, centre, fixupType);
            ClearFilterExtents(extents);
            DetermineFilterExtents(centre, source[0].m_Width, kernelRadius, extents);
            ProcessFilterExtents(centre, cosThreshold, extents, context.normalizer, source, destination.GetSurfaceTexelPtr(u, v), filterType,
                                 useSolidAngleWeighting, cosinePower, lightingModel, context);
        }
}

// The job system's entry point: jobs is the whole array and index selects one row range. It is
// also called directly when there is no queue, so both routes give the same result.
void CubemapConvolutionJob(void* jobs, unsigned index)
{
    const CubemapConvolutionData& job = static_cast<const CubemapConvolutionData*>(jobs)[index];
    const CubemapConvolutionParams& p = *job.params;
    FilterRows(p.source, p.destination[job.face], job.face, job.firstRow, job.endRow, p.kernelRadius, p.filterType, p.cosThreshold,
               p.useSolidAngleWeighting, p.cosinePower, p.lightingModel, p.fixupType, *p.context);
}

// Filters six faces whose destinations must already have their sizes. The context must have been
// prepared for the source size, and the cone angle is the full opening, in degrees.
void FilterCubeSurfaces(CImageSurface* source, CImageSurface* destination, float coneAngle, int filterType, bool useSolidAngleWeighting,
                        float cosinePower, int lightingModel, int fixupType, int kernelLimit, float kernelScale,
                        const PrecomputeContext& context, const ProgressContext& progress)
{
    const float texelAngle = std::atan2(1.0f, float(source[0].m_Width)) * kRadToDeg;
    const float halfAngle = std::min(90.0f, std::max(texelAngle, coneAngle / 2.0f));
    // Converts the cone into a kernel radius in texels. At width 64 texelAngle is about 0.895
    // degrees, so a 10 degree cone with a scale of 1 gives 5 / 0.895 = 5.6, rounded up to 6. A
    // larger scale makes the radius smaller.
    int radius = int(std::ceil(halfAngle / (kernelScale * texelAngle)));
    // A limit of zero or less means that the radius is not capped.
    if (kernelLimit > 0 && kernelLimit < radius)
        radius = kernelLimit;
    radius = std::max(1, radius);

    CubemapConvolutionParams params;
    params.source = source;
    params.destination = destination;
    params.kernelRadius = radius;
    params.cosThreshold = std::cos(halfAngle * kDegToRad);
    params.filterType = filterType;
    params.useSolidAngleWeighting = useSolidAngleWeighting;
    params.cosinePower = cosinePower;
    params.lightingModel = lightingModel;
    params.fixupType = fixupType;
    params.context = &context;

    CubemapConvolutionData jobs[kCubemapMaxJobsPerFace];
    for (int face = 0; face < 6; ++face)
    {
        const int count = SplitFaceIntoRowJobs(face, destination[face].m_Height, &params, jobs);
        // Without a job system (tools, early start-up) the rows run here.
        if (GetJobQueue() == nullptr)
        {
            for (int i = 0; i < count; ++i)
                CubemapConvolutionJob(jobs, unsigned(i));
        }
        else if (count > 0)
        {
            JobFence fence;
            ScheduleJobForEachInternal(fence, &CubemapConvolutionJob, jobs, unsigned(count), nullptr);
            // Waits before moving on, because the jobs array is refilled for the next face and
            // both it and params live on this stack frame.
            CompleteFenceInternal(fence);
        }
        // Reported from the calling thread once a face is finished, scaled into the slice of
        // progress this level was given. With a slice of 0.5 to 1, the third face reports 0.75.
        if (progress.callback != nullptr)
            progress.callback(progress.start + (progress.end - progress.start) * float(face + 1) / 6.0f, progress.data);
    }
}

// Builds the levels in order, so the blur accumulates from one to the next. Levels after the first
// must already be allocated, since their sizes decide the output; level 0 is allocated by the
// copy.
void FilterCubeMapMipChain(CImageSurface* source, CImageSurface (*chain)[6], int levelCount, const CubemapgenOptions& options)
{
    PrecomputeContext context(kCubemapAngleLUTSize);
    for (int level = 0; level < levelCount; ++level)
    {
        ProgressContext progress;
        progress.callback = options.progressCallback;
        progress.data = options.progressData;
        progress.start = float(level) / float(levelCount);
        progress.end = float(level + 1) / float(levelCount);

        // Levels past the end of the angle list reuse its last entry.
        const float c = options.coneAngles[std::min(level, int(kCubemapMaxMipLevels) - 1)];
        float coneAngle;
        float power;
        if (options.filterType == kCubemapFilterCosinePower)
        {
            power = std::min(c, 4096.0f);
            // Here c is an exponent, and the cone reaches to where cos^c has fallen to 0.001. For
            // c = 10 that cosine is about 0.501, roughly 60 degrees, giving a cone of about 120.
            coneAngle = 2.0f * std::acos(std::pow(0.001f, 1.0f / c)) * kRadToDeg;
        }
        else
        {
            coneAngle = c;
            // The small addend keeps a cone angle of zero from dividing by zero in the next step.
            const float x = c / 180.0f + 0.00001f;
            power = 2.0f / (x * x * x * x) - 1.0f;
        }
        if (options.lightingModel == 2 || options.lightingModel == 3)
            power *= 0.25f;
        const int fixupType = level >= options.fixupStartLevel ? options.fixupType : kCubemapFixupNone;

        if (level == 0)
        {
            for (int face = 0; face < 6; ++face)
                CopySurface(source[face], chain[0][face]);
            // The first level is an unfiltered copy, so its cone angle has no effect and it makes
            // no progress call.
            continue;
        }
        // The tables depend on the previous level's size and this level's cone, so they are
        // rebuilt before every filtered level.
        PrecomputeFilterLookupTables(context, options.filterType, chain[level - 1][0].m_Width, coneAngle, fixupType);
        FilterCubeSurfaces(chain[level - 1], chain[level], coneAngle, options.filterType, options.useSolidAngleWeighting, power,
                           options.lightingModel, fixupType, options.kernelLimit, options.kernelScale, context, progress);
        FixupCubeEdges(chain[level], fixupType, options.fixupWidth);
    }
}

// ---------------------------------------------------------------------------
// Seams

void FixupCubeEdges(CImageSurface* surfaces, int fixupType, int width)
{
    if (fixupType == kCubemapFixupNone || width == 0)
        return;
    const int size = surfaces[0].m_Width;
    const int channels = surfaces[0].m_NumChannels;
    if (size <= 0)
        return;
    // With one texel per face, all six are averaged. This comes before the check below because
    // TexelCoordToVect ignores the bending types at size 1, so the seams have not been dealt with
    // there.
    if (size == 1)
    {
        for (int c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (int face = 0; face < 6; ++face)
                sum += surfaces[face].m_ImgData[c];
            for (int face = 0; face < 6; ++face)
                surfaces[face].m_ImgData[c] = sum / 6.0f;
        }
        return;
    }
    // These types have already acted on the sampling directions during filtering, so the texels
    // are not averaged again.
    if (fixupType == kCubemapFixupBent || fixupType == kCubemapFixupWarp || fixupType == kCubemapFixupStretch)
        return;

    // Corners: the three texels meeting at each cube corner share their average.
    const int cornerU[4] = {0, size - 1, 0, size - 1};
    const int cornerV[4] = {0, 0, size - 1, size - 1};
    for (int corner = 0; corner < 8; ++corner)
    {
        float* texels[3];
        int found = 0;
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < 4; ++i)
                if (sg_CubeCornerList[face][i] == corner && found < 3)
                    texels[found++] = surfaces[face].GetSurfaceTexelPtr(cornerU[i], cornerV[i]);
        if (found != 3)
            continue;
        for (int c = 0; c < channels; ++c)
        {
            const float average = (texels[0][c] + texels[1][c] + texels[2][c]) * 0.33333334f;
            for (float* texel : texels)
                texel[c] = average;
        }
    }

    // Stopping at half the face keeps pulls from opposite edges apart. At size 8 a width of 10
    // becomes 4, so the left edge changes columns 0 to 3 and the right edge columns 4 to 7.
    const int distance = std::min(width, size / 2);
    for (const int* entry : sg_CubeEdgeList)
    {
        const int face = entry[0];
        const int edge = entry[1];
        const CubeNeighbour& across = sg_CubeNgh[face][edge];
        const bool reversed = EdgesRunReversed(edge, across.edge);
        // The first and last texels are corners, already averaged across three faces; averaging
        // them again over two would break that match.
        for (int i = 1; i <= size - 2; ++i)
        {
            const int j = reversed ? size - 1 - i : i;
            int u0, v0, u1, v1;
            EdgeTexel(edge, i, 0, size, u0, v0);
            EdgeTexel(across.edge, j, 0, size, u1, v1);
            float* a = surfaces[face].GetSurfaceTexelPtr(u0, v0);
            float* b = surfaces[across.face].GetSurfaceTexelPtr(u1, v1);
            for (int c = 0; c < channels; ++c)
            {
                // Both original values are saved before being overwritten, because the pull below
                // needs to know how far each side moved.
                const float edgeA = a[c];
                const float edgeB = b[c];
                const float m = (edgeA + edgeB) / 2.0f;
                a[c] = m;
                b[c] = m;
                if (distance < 2)
                    continue;
                for (int k = 1; k < distance; ++k)
                {
                    // Fades from near 1 beside the seam towards 0 at the full distance: with a
                    // distance of 4 the three steps are 0.75, 0.5 and 0.25.
                    const float t = float(distance - k) / float(distance);
                    const struct { int face, edge, index; float edgeValue; } sides[2] = {{face, edge, i, edgeA}, {across.face, across.edge, j, edgeB}};
                    for (const auto& side : sides)
                    {
                        int u, v;
                        EdgeTexel(side.edge, side.index, k, size, u, v);
                        float& texel = surfaces[side.face].GetSurfaceTexelPtr(u, v)[c];
                        switch (fixupType)
                        {
                            // Shifts the texel by a share of its own edge's change, so detail is
                            // kept. With edges of 1.0 and 0.6 the mean is 0.8, and at t = 0.75 one
                            // side drops by 0.15 while the other rises by 0.15.
                            case kCubemapFixupPullLinear: texel -= (side.edgeValue - m) * t; break;
                            case kCubemapFixupPullHermite:
                            {
                                const double td = double(distance - k) / double(distance);
                                // The curve 3t^2 - 2t^3 flattens at both ends, so the correction
                                // starts and fades out smoothly; at t = 0.75 it gives 0.84.
                                texel = float(double(texel) - double(side.edgeValue - m) * (3.0 * td * td - 2.0 * td * td * td));
                                break;
                            }
                            // The averaging types move the texel towards the seam's mean itself,
                            // so detail near the edge is flattened as well.
                            case kCubemapFixupAverageLinear: texel -= (texel - m) * t; break;
                            case kCubemapFixupAverageHermite: texel -= (texel - m) * (3.0f * t * t - 2.0f * t * t * t); break;
                            default: break;
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Spherical harmonics

void EvalSHBasis(const float* direction, double* outBasis)
{
    const double x = direction[0], y = direction[1], z = direction[2];
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    double* b = outBasis;
    b[0] = 0.28209479;
    b[1] = -0.48860251 * y;
    b[2] = 0.48860251 * z;
    b[3] = -0.48860251 * x;
    b[4] = 1.09254843 * x * y;
    b[5] = -1.09254843 * y * z;
    b[6] = 0.31539157 * (3.0 * z2 - 1.0);
    b[7] = -1.09254843 * x * z;
    b[8] = 0.54627422 * (x2 - y2);
    b[9] = -0.59004359 * y * (3.0 * x2 - y2);
    b[10] = 2.89061144 * x * y * z;
    b[11] = -0.45704580 * y * (5.0 * z2 - 1.0);
    b[12] = 0.37317633 * z * (5.0 * z2 - 3.0);
    b[13] = -0.45704580 * x * (5.0 * z2 - 1.0);
    b[14] = 1.44530572 * z * (x2 - y2);
    b[15] = -0.59004359 * x * (x2 - 3.0 * y2);
    b[16] = 2.50334294 * x * y * (x2 - y2);
    b[17] = -1.77013077 * y * z * (3.0 * x2 - y2);
    b[18] = 0.94617470 * x * y * (7.0 * z2 - 1.0);
    b[19] = -0.66904654 * y * z * (7.0 * z2 - 3.0);
    b[20] = 0.10578555 * (35.0 * z2 * z2 - 30.0 * z2 + 3.0);
    b[21] = -0.66904654 * x * z * (7.0 * z2 - 3.0);
    b[22] = 0.47308735 * (x2 - y2) * (7.0 * z2 - 1.0);
    b[23] = -1.77013077 * x * z * (x2 - 3.0 * y2);
    b[24] = 0.62583574 * (x2 * x2 - 6.0 * x2 * y2 + y2 * y2);
}

// Projects the source onto the harmonics, scales each band and evaluates the sum for each
// destination texel. The result is a very smooth, cosine-weighted blur whose cost per output texel
// does not depend on the source size. The destination must already be allocated.
void SHFilterCubeMap(CImageSurface* source, CImageSurface* destination, bool useSolidAngleWeighting, int fixupType, PrecomputeContext& context)
{
    enum { kBasisCount = 25 };
    // One factor per band of a clamped cosine lobe divided by pi: 1, 2/3, 1/4, 0 and -1/24. Band 3
    // is projected but contributes nothing.
    static const double kSHBandFactor[kBasisCount] = {
        1.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 0.25, 0.25, 0.25, 0.25, 0.25, 0, 0, 0, 0, 0, 0, 0,
        -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0};
    static const double kPi = std::acos(-1.0);
    double coefficients[4][kBasisCount] = {};
    double basis[kBasisCount];
    double totalWeight = 0.0;

    const int sourceSize = source[0].m_Width;
    const int channels = std::min(4, source[0].m_NumChannels);
    BuildNormalizerSolidAngleCubemap(sourceSize, context.normalizer, fixupType);
    for (int face = 0; face < 6; ++face)
        for (int v = 0; v < sourceSize; ++v)
            for (int u = 0; u < sourceSize; ++u)
            {
                const float* normal = context.normalizer[face].GetSurfaceTexelPtr(u, v);
                const double weight = useSolidAngleWeighting ? normal[3] : 1.0;
                EvalSHBasis(normal, basis);
                const float* texel = source[face].GetSurfaceTexelPtr(u, v);
                for (int c = 0; c < channels; ++c)
                    for (int j = 0; j < kBasisCount; ++j)
                        coefficients[c][j] += texel[c] * basis[j] * weight;
                totalWeight += weight;
            }
    if (totalWeight > 0.0)
        for (auto& channel : coefficients)
            for (double& coefficient : channel)
                coefficient *= 4.0 * kPi / totalWeight;

    const int destinationSize = destination[0].m_Width;
    const int destinationChannels = std::min(4, destination[0].m_NumChannels);
    // Replaces the source directions in the context with those of the destination size, so the
    // projection has to be complete by now.
    BuildNormalizerSolidAngleCubemap(destinationSize, context.normalizer, fixupType);
    for (int face = 0; face < 6; ++face)
        for (int v = 0; v < destinationSize; ++v)
            for (int u = 0; u < destinationSize; ++u)
            {
                EvalSHBasis(context.normalizer[face].GetSurfaceTexelPtr(u, v), basis);
                float* texel = destination[face].GetSurfaceTexelPtr(u, v);
                // Channels the source did not have were never accumulated, so they are written as
                // zero.
                for (int c = 0; c < destinationChannels; ++c)
                {
                    double value = 0.0;
                    for (int j = 0; j < kBasisCount; ++j)
                        value += coefficients[c][j] * basis[j] * kSHBandFactor[j];
                    texel[c] = float(value);
                }
            }
}
