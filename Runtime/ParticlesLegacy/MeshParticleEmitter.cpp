#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"

#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MeshParticleEmitter)

namespace
{
const float kMeshTwoPi = 2.0f * 3.14159265358979323846f;
Rand gMeshEmitterRand(4);

void ResetMeshEmitterRandAfterLoad(const std::string&, AwakeFromLoadQueue&, int)
{
    MeshParticleEmitter::ResetRandSeedForMeshParticleEmitter();
}

// A float channel of at least three components, read as its first three floats.
struct Vector3Channel
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;

    bool Valid() const { return data != nullptr; }
    Vector3f operator[](uint32_t i) const
    {
        Vector3f v;
        std::memcpy(&v, data + size_t(i) * stride, sizeof(v));
        return v;
    }
};

Vector3Channel FloatChannel(const VertexData& vertexData, int channel)
{
    Vector3Channel out;
    const ChannelInfo& info = vertexData.GetChannel(channel);
    if (vertexData.HasChannel(channel) && info.format == kChannelFormatFloat && info.dimension >= 3)
    {
        out.data = vertexData.GetChannelDataPtr(channel);
        out.stride = vertexData.GetChannelStride(channel);
    }
    return out;
}

bool IsDegenerateStripTriangle(const uint16_t* t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

Vector3f MeshSafeNormalize(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v / length : Vector3f::zero;
}
}

// What every particle of one emission shares.
struct MeshParticleEmitter::Source
{
    Vector3f offset;
    Matrix3x3f rotation;
    Matrix4x4f scale;
    Matrix3x3f normalMatrix;
    float dt;
};

void MeshParticleEmitter::ResetRandSeedForMeshParticleEmitter()
{
    gMeshEmitterRand.SetSeed(4);
}

MeshParticleEmitter::MeshParticleEmitter(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_VertexIndex(0)
{
    Reset();
}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Register(&ResetMeshEmitterRandAfterLoad);
}

void MeshParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Unregister(&ResetMeshEmitterRandAfterLoad);
}

void MeshParticleEmitter::SetupParticle(Particle& p, const Vector3f& position, const Vector3f* normal, const Source& s)
{
    Rand& rand = gMeshEmitterRand;
    const Vector3f direction = normal != nullptr ? MeshSafeNormalize(s.normalMatrix.MultiplyVector3(*normal)) : Vector3f::zero;
    p.position = m_PrevEmitterPos;
    p.position += s.offset * ((1.0f - rand.GetFloat()) * s.dt);
    p.position += (m_EmitterPos - m_PrevEmitterPos) * rand.GetFloat();
    p.position += s.rotation.MultiplyVector3(s.scale.MultiplyPoint3(position));
    const float u3 = rand.GetFloat();
    p.velocity = s.offset + direction * (u3 * m_MinNormalVelocity + (1.0f - u3) * m_MaxNormalVelocity);
    const float c = 1.0f - 2.0f * rand.GetFloat();
    const float psi = (1.0f - rand.GetFloat()) * kMeshTwoPi;
    const float rho = std::cbrt(rand.GetFloat());
    const float r = std::sqrt(std::max(0.0f, 1.0f - c * c));
    p.velocity += s.rotation.MultiplyVector3(Vector3f(r * std::cos(psi) * m_RndVelocity.x, r * std::sin(psi) * m_RndVelocity.y, c * m_RndVelocity.z) * rho);
    p.rotation = m_RndRotation ? (1.0f - rand.GetFloat()) * kMeshTwoPi : 0.0f;
    p.angularVelocity = (m_AngularVelocity + m_RndAngularVelocity * (1.0f - 2.0f * rand.GetFloat())) / 360.0f * kMeshTwoPi;
    p.color = ColorRGBA32(255, 255, 255, 255);
    const float u = rand.GetFloat();
    p.size = u * m_MinSize + (1.0f - u) * m_MaxSize;
}

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation, int firstIndex)
{
    Source s;
    s.offset = velocityOffset;
    s.rotation = rotation;
    s.dt = GetTimeManager().GetDeltaTime();
    const Transform& transform = *static_cast<Transform*>(GetGameObject().QueryComponentTransform());
    s.scale.SetIdentity();
    transform.CalculateTransformMatrixScaleDelta(s.scale);
    s.normalMatrix = rotation * Matrix3x3f(s.scale);
    s.normalMatrix.InvertTranspose();

    Mesh* mesh = m_Mesh;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int topology = -1;
    Vector3Channel positions, normals;
    uint32_t vertexCount = 0;
    if (mesh != nullptr && mesh->GetSubMeshCount() > 0 && mesh->GetSubMesh(0).indexCount > 0 && mesh->GetVertexData().GetDataPtr() != nullptr)
    {
        positions = FloatChannel(mesh->GetVertexData(), kShaderChannelVertex);
        normals = FloatChannel(mesh->GetVertexData(), kShaderChannelNormal);
        vertexCount = mesh->GetVertexCount();
        indices = mesh->GetSubMeshBuffer16(0);
        indexCount = mesh->GetSubMesh(0).indexCount;
        topology = mesh->GetSubMesh(0).topology;
    }
    // A triangle list of fewer than three indices, a strip without a proper triangle or
    // indices past the vertices leave nothing to emit from on the surface.
    bool trianglesUsable = indices != nullptr && positions.Valid();
    for (uint32_t i = 0; trianglesUsable && i < indexCount; ++i)
        trianglesUsable = indices[i] < vertexCount;
    uint32_t stripStarts = 0;
    if (trianglesUsable && topology == kPrimitiveTriangleStrip)
        for (uint32_t j = 0; j + 2 < indexCount; ++j)
            if (!IsDegenerateStripTriangle(indices + j))
                ++stripStarts;

    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        if (!positions.Valid())
        {
            // Without a usable mesh every particle comes from the mesh origin.
            InitParticleEnergy(gMeshEmitterRand, p, s.dt);
            SetupParticle(p, Vector3f::zero, nullptr, s);
        }
        else if (m_Systematic)
        {
            if (vertexCount == 0)
                break;
            if (m_VertexIndex < 0 || uint32_t(m_VertexIndex) >= vertexCount)
                m_VertexIndex = 0;
            InitParticleEnergy(gMeshEmitterRand, p, s.dt);
            const Vector3f n = normals.Valid() ? normals[uint32_t(m_VertexIndex)] : Vector3f::zero;
            SetupParticle(p, positions[uint32_t(m_VertexIndex)], normals.Valid() ? &n : nullptr, s);
            m_VertexIndex = int((uint32_t(m_VertexIndex) + 1) % vertexCount);
        }
        else if (m_InterpolateTriangles)
        {
            const uint32_t triangles = topology == kPrimitiveTriangles ? indexCount / 3 : 0;
            if (!trianglesUsable || (topology == kPrimitiveTriangles && triangles == 0) || (topology == kPrimitiveTriangleStrip && stripStarts == 0) ||
                (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip))
                break;
            InitParticleEnergy(gMeshEmitterRand, p, s.dt);
            uint32_t first = 0;
            if (topology == kPrimitiveTriangles)
                first = 3 * (gMeshEmitterRand.Get() % triangles);
            else
            {
                first = gMeshEmitterRand.Get() % (indexCount - 2);
                // A degenerate strip triangle: search upwards from a drawn start, again
                // from another when the end comes first; the strip has a proper triangle.
                if (IsDegenerateStripTriangle(indices + first))
                    for (;;)
                    {
                        uint32_t j = gMeshEmitterRand.Get() % (indexCount - 2);
                        while (j + 2 < indexCount && IsDegenerateStripTriangle(indices + j))
                            ++j;
                        if (j + 2 < indexCount)
                        {
                            first = j;
                            break;
                        }
                    }
            }
            float a = gMeshEmitterRand.GetFloat(), b = gMeshEmitterRand.GetFloat();
            if (a + b > 1.0f)
            {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            const float c = 1.0f - a - b;
            const uint16_t* t = indices + first;
            const Vector3f position = positions[t[0]] * a + positions[t[1]] * b + positions[t[2]] * c;
            const Vector3f n = normals.Valid() ? normals[t[0]] * a + normals[t[1]] * b + normals[t[2]] * c : Vector3f::zero;
            SetupParticle(p, position, normals.Valid() ? &n : nullptr, s);
        }
        else
        {
            if (vertexCount == 0)
                break;
            const uint32_t vertex = gMeshEmitterRand.Get() % vertexCount;
            InitParticleEnergy(gMeshEmitterRand, p, s.dt);
            const Vector3f n = normals.Valid() ? normals[vertex] : Vector3f::zero;
            SetupParticle(p, positions[vertex], normals.Valid() ? &n : nullptr, s);
        }
        EncapsulateLegacy(m_PrivateInfo.aabb, p.position);
    }
}

void RegisterClass_MeshParticleEmitter()
{
    RegisterInitializeClassCallback(MeshParticleEmitter::kClassID, &MeshParticleEmitter::RegisterClass, &MeshParticleEmitter::InitializeClass,
                                    nullptr, &MeshParticleEmitter::CleanupClass);
}
