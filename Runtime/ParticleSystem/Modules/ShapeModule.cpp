/*
 * Places newborn particles on or in an emitter shape and points their velocity along the shape's
 * direction. Start samples an offset and a direction per particle and passes them to StoreEmitted,
 * which builds on the position and speed already in the arrays, so the start values must be
 * written first. Mesh emission reads a cache of vertices and area-sorted triangles that
 * DidModifyMeshData fills. The sampling draws from m_Random, so changing the number or order of
 * draws changes what a seed produces. CalculateProceduralBounds works out a box from the same
 * shape parameters without sampling.
 */
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleSystemGradients.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
const float kTwoPi = 6.28318530717958647692f;
// Vectors no longer than this count as having no direction.
const float kMinLength = 0.00001f;

inline float Blend(float a, float b, float u) { return (1.0f - u) * a + u * b; }
// Runs from a full turn down towards 0 as u rises: u = 0.25 gives three quarters of a turn.
inline float AngleOf(float u) { return kTwoPi * (1.0f - u); }

// A zero result brings the particle to rest, because StoreEmitted multiplies it by the speed. This
// happens, for example, to a mesh vertex without a normal.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kMinLength ? v / length : Vector3f::zero;
}

// Divides out the rounding error of cos and sin, so rim points lie on the circle as closely as
// floats allow.
void NormalizedCircle(float theta, float& c, float& s)
{
    c = std::cos(theta);
    s = std::sin(theta);
    const float length = std::sqrt(c * c + s * s);
    if (length > kMinLength)
    {
        c /= length;
        s /= length;
    }
    else
        c = s = 0.0f;
}

// An even z together with an even angle spreads directions evenly over the sphere; picking two
// even angles would crowd the poles. A first draw of 0.5 gives z = 0 and r = 1, a point on the
// equator.
Vector3f RandomEmitDirection(Rand& random)
{
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float theta = AngleOf(random.GetFloat());
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(std::cos(theta) * r, std::sin(theta) * r, z);
}

// The step every kind ends with: optional random direction, then position and
// velocity through the emit matrix, keeping the speed, and the axis of rotation.
void StoreEmitted(Rand& random, bool randomDirection, const Vector3f& offset, Vector3f direction, const Matrix4x4f& matrix,
                  const Vector3f& scale, ParticleSystemParticles& ps, size_t i)
{
    if (randomDirection)
        direction = RandomEmitDirection(random);
    direction = NormalizeOrZero(direction);
    // The scale is applied in shape space, before the matrix turns the offset. MultiplyVector3
    // adds no translation: the emitter's position is already in ps.position, hence the += below.
    const Vector3f carried = matrix.MultiplyVector3(Scale(offset, scale));
    ps.position[i] += carried;
    // The old velocity supplies its length alone; its direction is replaced.
    const float speed = Magnitude(ps.velocity[i]);
    ps.velocity[i] = matrix.MultiplyVector3(direction) * speed;
    if (!ps.usesAxisOfRotation)
        return;
    // At right angles to the direction within the xy plane: (1, 0, 0) gives (0, 1, 0). A direction
    // close to z leaves almost nothing here, so the offset is tried next and the y axis last. The
    // limit of 0.01 is a squared length, so axes up to 0.1 long are rejected before Normalize.
    Vector3f axis(-direction.y, direction.x, 0.0f);
    if (double(SqrMagnitude(axis)) <= 0.01)
        axis = Vector3f(-carried.y, carried.x, 0.0f);
    if (double(SqrMagnitude(axis)) <= 0.01)
        axis = Vector3f::yAxis;
    ps.axisOfRotation[i] = Normalize(axis);
}
}

void ShapeModule::AwakeFromLoad(Object* owner, const ParticleSystemReadOnlyState& roState)
{
    // The node leaves its old list first, since the mesh may have changed since the last load.
    m_MeshNode.RemoveFromList();
    m_MeshNode.SetData(owner);
    m_CachedMesh = m_Mesh;
    if (m_CachedMesh != nullptr && owner != nullptr)
        m_CachedMesh->AddObjectUser(m_MeshNode);
    // Reads m_CachedMesh, so it has to follow the assignment above.
    DidModifyMeshData();
    ResetSeed(roState);
}

// The cached arrays stay filled, but StartFromMesh tests the pointer first and places nothing from
// them.
void ShapeModule::DidDeleteMesh()
{
    m_CachedMesh = nullptr;
}

void ShapeModule::MainThreadCleanup()
{
    // Unlinks the node from the mesh's user list before the pointer to that mesh is dropped.
    m_MeshNode.RemoveFromList();
    m_CachedMesh = nullptr;
}

// Rebuilds the cache from the triangles of sub-mesh 0 and all vertices of the mesh.
void ShapeModule::DidModifyMeshData()
{
    // Emptied before the checks, so an early return leaves an empty cache, which StartFromMesh
    // treats as nothing to emit from.
    m_CachedVertices.resize_uninitialized(0);
    m_CachedTriangles.resize_uninitialized(0);
    m_CachedTotalTriangleArea = 0.0f;
    if (m_CachedMesh == nullptr || m_CachedMesh->GetSubMeshCount() == 0)
        return;
    const Mesh& mesh = *m_CachedMesh;
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    const uint16_t* indices = mesh.GetSubMeshBuffer16(0);
    const VertexData& vertexData = mesh.GetVertexData();
    const uint32_t vertexCount = vertexData.GetVertexCount();
    const uint8_t* positions = vertexData.GetChannelDataPtr(kShaderChannelVertex);
    if (positions == nullptr)
        return;
    // Declared at this level because triangles may point into it until the loop below is done.
    dynamic_array<uint16_t> list(kMemTempAlloc);
    const uint16_t* triangles = indices;
    size_t triangleCount = 0;
    // The division drops an incomplete last triangle: 7 indices make 2.
    if (subMesh.topology == kPrimitiveTriangles)
        triangleCount = indices != nullptr ? subMesh.indexCount / 3 : 0;
    else if (subMesh.topology == kPrimitiveTriangleStrip)
    {
        if (indices != nullptr)
            Destripify(indices, int(subMesh.indexCount), list);
        triangles = list.data();
        triangleCount = list.size() / 3;
    }
    else
    {
        // Other primitives have no surface to emit from until the mesh changes.
        m_CachedMesh = nullptr;
        return;
    }

    const uint32_t positionStride = vertexData.GetChannelStride(kShaderChannelVertex);
    auto positionOf = [&](uint32_t i) {
        Vector3f p;
        // Positions sit positionStride bytes apart among other channels; memcpy reads them without
        // relying on their alignment.
        std::memcpy(&p, positions + size_t(i) * positionStride, sizeof(p));
        return p;
    };
    m_CachedTriangles.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint16_t i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
        // Indices past the vertices would read outside the vertex data.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = positionOf(i0);
        // Half the length of the cross product: edges (2, 0, 0) and (0, 3, 0) give 6 and so an
        // area of 3.
        const float area = Magnitude(Cross(positionOf(i1) - p0, positionOf(i2) - p0)) * 0.5f;
        MeshTriangleData triangle;
        triangle.area = area;
        triangle.indices[0] = i0;
        triangle.indices[1] = i1;
        triangle.indices[2] = i2;
        m_CachedTriangles.push_back(triangle);
        m_CachedTotalTriangleArea += area;
    }
    // Largest first, so the linear search in GetPositionMesh tends to end early: with areas 6, 3
    // and 1 the first triangle is hit in about 60% of the draws.
    std::sort(m_CachedTriangles.begin(), m_CachedTriangles.end(), [](const MeshTriangleData& a, const MeshTriangleData& b) { return a.area > b.area; });

    const ChannelInfo& normalChannel = vertexData.GetChannel(kShaderChannelNormal);
    const ChannelInfo& colorChannel = vertexData.GetChannel(kShaderChannelColor);
    // Normals are read as at least three floats and colours as four packed bytes; in other formats
    // the channel counts as absent and the defaults below apply.
    const uint8_t* normals = normalChannel.format == kChannelFormatFloat && normalChannel.dimension >= 3 ? vertexData.GetChannelDataPtr(kShaderChannelNormal) : nullptr;
    const uint8_t* colors = colorChannel.format == kChannelFormatColor && colorChannel.dimension >= 4 ? vertexData.GetChannelDataPtr(kShaderChannelColor) : nullptr;
    const uint32_t normalStride = normals != nullptr ? vertexData.GetChannelStride(kShaderChannelNormal) : 0;
    const uint32_t colorStride = colors != nullptr ? vertexData.GetChannelStride(kShaderChannelColor) : 0;
    // Vertices that sub-mesh 0 does not use are stored too, so the triangle indices fit without
    // remapping and vertex placement can pick them.
    m_CachedVertices.resize_uninitialized(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        ParticleSystemEmitterMeshVertex& v = m_CachedVertices[i];
        v.position = positionOf(i);
        v.normal = Vector3f::zero;
        if (normals != nullptr)
            std::memcpy(&v.normal, normals + size_t(i) * normalStride, sizeof(Vector3f));
        v.color = ColorRGBA32(0xFFFFFFFFu);
        if (colors != nullptr)
            std::memcpy(&v.color, colors + size_t(i) * colorStride, sizeof(ColorRGBA32));
    }
}

void ShapeModule::StartFromMesh(const ParticleSystemState& state, ParticleSystemParticles& ps, const Matrix4x4f& matrix, size_t fromIndex)
{
    // Returning here leaves the particles with the position and velocity they came with. It also
    // guards the modulo by vertexCount and the access to the first triangle further on.
    if (m_CachedMesh == nullptr || m_CachedVertices.empty() || m_CachedTriangles.empty())
        return;
    Rand& random = m_Random;
    const size_t count = ps.array_size();
    const uint32_t vertexCount = uint32_t(m_CachedVertices.size());
    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f position, direction;
        ColorRGBA32 color;
        if (m_PlacementMode == kMeshPlacementVertex)
        {
            // The vertices are about equally likely whatever the size of the triangles around
            // them, so finely divided parts of a mesh emit more.
            const ParticleSystemEmitterMeshVertex& v = m_CachedVertices[random.Get() % vertexCount];
            position = v.position;
            direction = v.normal;
            color = v.color;
        }
        else
            GetPositionMesh(position, direction, color, random);
        StoreEmitted(random, m_RandomDirection, position, direction, matrix, state.emitterScale, ps, i);
        // The mesh colour modulates the start colour, which must therefore be written already.
        ps.color[i] = ColorRGBA32(ModulateColorWord(ps.color[i].GetWord(), color.GetWord()));
    }
}

// Picks a triangle with a chance proportional to its area, then a point inside it or on an edge,
// and blends the corners' position, normal and colour with the same weights. The cache must hold
// at least one triangle.
void ShapeModule::GetPositionMesh(Vector3f& position, Vector3f& normal, ColorRGBA32& color, Rand& random) const
{
    // With areas 6, 3 and 1, a draw of 0.3 gives a target of 7; the running sums are 6 and 9, so
    // the second triangle is chosen.
    const float target = (1.0f - random.GetFloat()) * m_CachedTotalTriangleArea;
    // The total was summed in mesh order and the loop adds in sorted order, so rounding can leave
    // the sum just below the target. The largest triangle is then used.
    const MeshTriangleData* chosen = &m_CachedTriangles[0];
    float sum = 0.0f;
    for (const MeshTriangleData& triangle : m_CachedTriangles)
    {
        sum += triangle.area;
        if (sum >= target)
        {
            chosen = &triangle;
            break;
        }
    }
    float a = random.GetFloat();
    float b = random.GetFloat();
    // The two draws cover a square, and the half beyond the diagonal is mirrored back into the
    // triangle, which keeps the spread even: 0.8 and 0.7 become 0.2 and 0.3, leaving 0.5 for c.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float c = 1.0f - a - b;
    float w[3] = {a, b, c};
    // Removes one weight and shares it equally between the other two, which moves the point onto
    // an edge ending in v2. The sum stays 1: weights 0.2, 0.4, 0.4 become 0.4, 0, 0.6.
    if (m_PlacementMode == kMeshPlacementEdge)
    {
        if ((random.Get() & 1u) != 0)
        {
            w[0] = a + b * 0.5f; w[1] = 0.0f; w[2] = c + b * 0.5f;
        }
        else
        {
            w[0] = 0.0f; w[1] = b + a * 0.5f; w[2] = c + a * 0.5f;
        }
    }
    const ParticleSystemEmitterMeshVertex& v0 = m_CachedVertices[chosen->indices[0]];
    const ParticleSystemEmitterMeshVertex& v1 = m_CachedVertices[chosen->indices[1]];
    const ParticleSystemEmitterMeshVertex& v2 = m_CachedVertices[chosen->indices[2]];
    position = v0.position * w[0] + v1.position * w[1] + v2.position * w[2];
    // The blend can be shorter than 1; StoreEmitted normalises it.
    normal = v0.normal * w[0] + v1.normal * w[1] + v2.normal * w[2];
    uint8_t channels[4];
    const ColorRGBA32* colors[3] = {&v0.color, &v1.color, &v2.color};
    for (int k = 0; k < 4; ++k)
    {
        float sumChannel = 0.0f;
        for (int j = 0; j < 3; ++j)
            sumChannel += float((&colors[j]->r)[k]) * w[j];
        const float unit = std::clamp(sumChannel / 255.0f, 0.0f, 1.0f);
        // Adding 0.5 before the cast rounds to the nearest byte: 127.6 becomes 128.
        channels[k] = uint8_t(unit * 255.0f + 0.5f);
    }
    color = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
}

// The same seed rule as in InitialModule but a separate generator, so draws for the shape do not
// shift the start values.
void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : GetGlobalRandomSeed());
}

void ShapeModule::CheckConsistency()
{
    m_Type = std::clamp(m_Type, int(kShapeSphereVolume), int(kShapeLine));
    // Spheres and circles take the offset as the direction, so a radius of 0 would leave their
    // particles without one.
    m_Radius = std::max(m_Radius, 0.01f);
    // Angle and arc are stored in degrees; Start converts them to radians.
    m_Angle = std::clamp(m_Angle, 0.0f, 90.0f);
    m_Length = std::max(m_Length, 0.0f);
    m_BoxX = std::max(m_BoxX, 0.0f);
    m_BoxY = std::max(m_BoxY, 0.0f);
    m_BoxZ = std::max(m_BoxZ, 0.0f);
    m_Arc = std::clamp(m_Arc, 0.0f, 360.0f);
    m_PlacementMode = std::clamp(m_PlacementMode, 0, 2);
}

// Places the particles from fromIndex to the end of the arrays. The number of draws per particle
// depends on the shape and on the random direction flag.
void ShapeModule::Start(const ParticleSystemReadOnlyState&, const ParticleSystemState& state, ParticleSystemParticles& ps,
                        const Matrix4x4f& matrix, size_t fromIndex, float)
{
    if (m_Type == kShapeMesh)
    {
        StartFromMesh(state, ps, matrix, fromIndex);
        return;
    }
    Rand& random = m_Random;
    const float r = m_Radius;
    const float alpha = m_Angle / 360.0f * kTwoPi;
    const float sinAlpha = std::sin(alpha);
    const float cosAlpha = std::cos(alpha);
    const float arc = m_Arc / 360.0f * kTwoPi;
    const Vector3f scale = state.emitterScale;
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f position = Vector3f::zero;
        Vector3f direction = Vector3f::zero;
        // A copy per particle, because the two cone base cases handle the flag themselves and then
        // clear it.
        bool randomDirection = m_RandomDirection;
        switch (m_Type)
        {
            case kShapeSphereVolume:
            case kShapeSphereSurface:
            case kShapeHemisphereVolume:
            case kShapeHemisphereSurface:
            {
                const float z = 1.0f - 2.0f * random.GetFloat();
                const float rho = std::sqrt(1.0f - z * z);
                const float theta = AngleOf(random.GetFloat());
                const bool volume = m_Type == kShapeSphereVolume || m_Type == kShapeHemisphereVolume;
                // Volume grows with the cube of the radius, so the cube root spreads the particles
                // evenly: a draw of 0.125 gives half the radius, within which an eighth of the
                // volume lies.
                const float s = volume ? std::pow(random.GetFloat(), 0.33333334f) * r : r;
                position = Vector3f(std::cos(theta) * rho * s, std::sin(theta) * rho * s, z * s);
                // Folds the lower half up. The direction is taken afterwards, so it points into
                // the same half.
                if (m_Type == kShapeHemisphereVolume || m_Type == kShapeHemisphereSurface)
                    position.z = std::fabs(position.z);
                direction = position;
                break;
            }
            case kShapeConeBase:
            {
                const float theta = AngleOf(random.GetFloat());
                // The root spreads points evenly over the disc: a value of 0.25 under it gives d =
                // 0.5, and half the radius encloses a quarter of the area.
                const float d = std::sqrt(1.0f - random.GetFloat());
                position = Vector3f(std::cos(theta) * d * r, std::sin(theta) * d * r, 0.0f);
                if (randomDirection)
                {
                    // The random direction comes from a second point on the disc, so it still
                    // stays within the cone's angle.
                    const float theta2 = AngleOf(random.GetFloat());
                    const float d2 = std::sqrt(1.0f - random.GetFloat());
                    direction = Vector3f(std::cos(theta2) * d2 * sinAlpha, std::sin(theta2) * d2 * sinAlpha, cosAlpha);
                }
                else
                    direction = Vector3f(std::cos(theta) * d * sinAlpha, std::sin(theta) * d * sinAlpha, cosAlpha);
                // Otherwise StoreEmitted would replace the direction with one from the whole
                // sphere.
                randomDirection = false;
                break;
            }
            case kShapeBoxVolume:
            {
                const float x = Blend(m_BoxX * 0.5f, -m_BoxX * 0.5f, random.GetFloat());
                const float y = Blend(m_BoxY * 0.5f, -m_BoxY * 0.5f, random.GetFloat());
                const float z = Blend(m_BoxZ * 0.5f, -m_BoxZ * 0.5f, random.GetFloat());
                position = Vector3f(x, y, z);
                direction = Vector3f::zAxis;
                break;
            }
            case kShapeConeBaseRim:
            {
                float c, s;
                // On the rim d is 1, so the direction leans by the full cone angle unless it is
                // random.
                NormalizedCircle(AngleOf(random.GetFloat()), c, s);
                position = Vector3f(c * r, s * r, 0.0f);
                if (randomDirection)
                {
                    const float theta2 = AngleOf(random.GetFloat());
                    const float d2 = std::sqrt(1.0f - random.GetFloat());
                    direction = Vector3f(std::cos(theta2) * d2 * sinAlpha, std::sin(theta2) * d2 * sinAlpha, cosAlpha);
                }
                else
                    direction = Vector3f(c * sinAlpha, s * sinAlpha, cosAlpha);
                randomDirection = false;
                break;
            }
            case kShapeConeVolume:
            {
                const float theta = AngleOf(random.GetFloat());
                const float d = std::sqrt(1.0f - random.GetFloat());
                const float k = random.GetFloat() * m_Length;
                // The lean follows the distance from the axis: at d = 0 the particle flies along
                // z, at d = 1 it leans by the full angle.
                direction = Vector3f(std::cos(theta) * d * sinAlpha, std::sin(theta) * d * sinAlpha, cosAlpha);
                // For d below 1 the direction is shorter than 1, so it is normalised to move the
                // particle by exactly k. A random direction replaces only the flight direction
                // later; the position still follows the cone.
                position = Vector3f(std::cos(theta) * d * r, std::sin(theta) * d * r, 0.0f) + NormalizeOrZero(direction) * k;
                break;
            }
            case kShapeConeSurface:
            {
                float c, s;
                NormalizedCircle(AngleOf(random.GetFloat()), c, s);
                const float k = random.GetFloat() * m_Length;
                direction = Vector3f(c * sinAlpha, s * sinAlpha, cosAlpha);
                position = Vector3f(c * r, s * r, 0.0f) + NormalizeOrZero(direction) * k;
                break;
            }
            case kShapeCircle:
            {
                const float theta = arc * (1.0f - random.GetFloat());
                // Linear in the draw, unlike the cone's disc, so density rises towards the centre:
                // half the radius, a quarter of the area, receives about half the particles.
                const float radius = (1.0f - random.GetFloat()) * r;
                position = Vector3f(std::cos(theta) * radius, std::sin(theta) * radius, 0.0f);
                direction = position;
                break;
            }
            case kShapeCircleEdge:
            {
                const float theta = arc * (1.0f - random.GetFloat());
                position = Vector3f(std::cos(theta) * r, std::sin(theta) * r, 0.0f);
                direction = position;
                break;
            }
            case kShapeLine:
            default:
                // The line runs along x from -r to r, and its particles leave along y.
                position = Vector3f(Blend(r, -r, random.GetFloat()), 0.0f, 0.0f);
                direction = Vector3f::yAxis;
                break;
        }
        StoreEmitted(random, randomDirection, position, direction, matrix, scale, ps, i);
    }
}

// Combines a box around the birth positions with the range of directions per axis and the travel
// along them given in minMaxBounds.
void ShapeModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale, Vector2f minMaxBounds) const
{
    const float r = m_Radius;
    const float alpha = m_Angle / 360.0f * kTwoPi;
    const float sinAlpha = std::sin(alpha);
    Vector3f boxMin, boxMax;
    switch (m_Type)
    {
        case kShapeSphereVolume:
        case kShapeSphereSurface: boxMin = Vector3f(-r, -r, -r); boxMax = Vector3f(r, r, r); break;
        case kShapeHemisphereVolume:
        case kShapeHemisphereSurface: boxMin = Vector3f(-r, -r, 0.0f); boxMax = Vector3f(r, r, r); break;
        case kShapeConeBase:
        case kShapeConeBaseRim: boxMin = Vector3f(-r, -r, 0.0f); boxMax = Vector3f(r, r, 0.0f); break;
        case kShapeBoxVolume:
            boxMax = Vector3f(m_BoxX, m_BoxY, m_BoxZ) * 0.5f;
            boxMin = -boxMax;
            break;
        case kShapeConeVolume:
        case kShapeConeSurface:
        {
            // The slanted side widens the base radius: radius 1, angle 30 and length 4 reach out
            // to 3, while the height is cos(30) * 4, about 3.46.
            const float reach = r + sinAlpha * m_Length;
            boxMin = Vector3f(-reach, -reach, 0.0f);
            boxMax = Vector3f(reach, reach, std::cos(alpha) * m_Length);
            break;
        }
        case kShapeCircle:
        case kShapeCircleEdge: boxMin = Vector3f(-r, -r, -0.1f); boxMax = Vector3f(r, r, 0.1f); break;
        case kShapeLine: boxMin = Vector3f(-r, -0.1f, -0.1f); boxMax = Vector3f(r, 0.1f, 0.1f); break;
        case kShapeMesh:
            // Particles are born on any vertex or triangle of the mesh, so the box is the whole
            // mesh's, all sub-meshes included; without a mesh, its origin.
            boxMin = boxMax = Vector3f::zero;
            if (const Mesh* mesh = m_Mesh)
            {
                const AABB& local = mesh->GetBounds();
                boxMin = local.GetMin();
                boxMax = local.GetMax();
            }
            break;
        default:
            boxMin = boxMax = Vector3f::zero;
            break;
    }
    boxMin = Scale(boxMin, emitterScale);
    boxMax = Scale(boxMax, emitterScale);

    // Spheres, circles and meshes keep this full range, as their directions can point either way
    // along an axis.
    Vector3f dirMin(-1, -1, -1), dirMax(1, 1, 1);
    const bool cone = m_Type == kShapeConeBase || m_Type == kShapeConeBaseRim || m_Type == kShapeConeVolume || m_Type == kShapeConeSurface;
    if (m_RandomDirection)
    {
        // Matches Start, where a random direction on the cone bases stays within the cone. Other
        // shapes draw from the whole sphere and keep the full range.
        if (m_Type == kShapeConeBase || m_Type == kShapeConeBaseRim)
        {
            dirMin = Vector3f(-sinAlpha, -sinAlpha, 0.0f);
            dirMax = Vector3f(sinAlpha, sinAlpha, 1.0f);
        }
        else
            minMaxBounds = Vector2f(std::fabs(minMaxBounds.x), std::fabs(minMaxBounds.y));
    }
    else if (m_Type == kShapeHemisphereVolume || m_Type == kShapeHemisphereSurface)
        dirMin.z = 0.0f;
    else if (cone)
    {
        // z goes up to 1 because a particle in the middle of the base flies straight along the
        // axis, whatever the angle.
        dirMin = Vector3f(-sinAlpha, -sinAlpha, 0.0f);
        dirMax = Vector3f(sinAlpha, sinAlpha, 1.0f);
    }
    else if (m_Type == kShapeBoxVolume)
    {
        dirMin = Vector3f::zero;
        dirMax = Vector3f::zAxis;
    }
    else if (m_Type == kShapeLine)
    {
        dirMin = Vector3f::zero;
        dirMax = Vector3f::yAxis;
    }

    const float t0 = minMaxBounds.x;
    const float t1 = minMaxBounds.y;
    Vector3f outMin, outMax;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float m = boxMin[axis], M = boxMax[axis], dm = dirMin[axis], dM = dirMax[axis];
        // Including m itself keeps the birth positions inside the box. With m = -1, dm = -1 and t1
        // = 5, the far end of the travel is -6.
        outMin[axis] = std::min({dM * t0, dm * t0, m + dm * t1, m});
        outMax[axis] = std::max({dM * t0, dm * t0, M + dM * t1, M});
    }
    bounds = MinMaxAABB(outMin, outMax);
}
