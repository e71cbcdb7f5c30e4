#pragma once

// The draw pipeline of one particle system: gather it and its renderer-less child
// systems, sort, compute the per-draw colour, size and sheet frame, and write four
// view-space vertices per particle straight into the device's dynamic vertex buffer
// (or copies of meshes, in mesh mode).

#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ChannelAssigns;
class ParticleSystem;
class ParticleSystemRenderer;
class VertexDeclaration;
struct ParticleSystemParticles;
struct ParticleSystemParticlesTempData;
struct ParticleSystemRendererData;

struct ParticleSystemVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleSystemVertex) == 52, "billboard vertices are 52 bytes");

// Position, normal, colour, texture coordinate 0 and tangent.
enum { kParticleVertexChannels = 0x8F };

struct ParticleSort
{
    int32_t index;
    int32_t key;
    static bool CompareValue(const ParticleSort& a, const ParticleSort& b) { return a.key < b.key; }
};

// What every particle of one draw shares.
struct ParticleSystemGeomConstInputData
{
    Matrix4x4f viewMatrix;
    Vector3f cameraVelocity;
    const ParticleSystemRenderer* renderer;
    const uint16_t* meshIndexBuffer[4];
    int meshIndexCount[4];
    int numTilesX;
    int numTilesY;
    float maxPlaneScale;
    float maxOrthoSize;
    float numTilesFloat;
    float animUScale;
    float animVScale;
    Vector3f xSpan;
    Vector3f ySpan;
    bool usesSheetIndex;
    float bentNormalFactor;
    Vector3f bentNormalVector;
};

// A float key to int32 by truncation; a key outside the int32 range (or not a number)
// is the smallest int32 rather than an undefined conversion.
int32_t ParticleSortKey(float value);

void GenerateSortIndices(ParticleSort* entries, const Vector3f& depthAxis, const ParticleSystemParticles& ps, int sortMode);
void SortParticles(const Matrix4x4f& matrix, ParticleSystemParticles& ps, int sortMode, ParticleSystemParticlesTempData* temp,
                   bool permuteTemp);

// The frame of a texture sheet: the corner rectangle of frame g on an X by Y sheet.
struct ParticleSheetFrame
{
    float uMin, vMin, uMax, vMax;
};
ParticleSheetFrame GetParticleSheetFrame(long long frame, int tilesX, int tilesY);
// The current frame, the next one (after the last tile: frame 0) and their blend.
void GetParticleSheetFrames(float sheetIndex, int tilesX, int tilesY, long long& frame, long long& next, float& blend);

void DrawParticlesInternal(const ParticleSystemGeomConstInputData& constData, const ParticleSystemRendererData& rendererData,
                           const Matrix4x4f& viewWorld, const Matrix4x4f& inverseView, const ParticleSystemParticles& ps,
                           const ParticleSystemParticlesTempData& temp, ParticleSystemVertex* vertices, size_t first, size_t count,
                           int renderMode);

// The whole pipeline for one system. With vertex memory it only writes (the caller
// draws); without it, it draws by itself in chunks.
void RenderParticleSystemInternal(ParticleSystem& system, ParticleSystemRenderer& renderer, const ChannelAssigns& channels,
                                  ParticleSystemVertex* vertexMemory, size_t particleTotal);

// The declaration of the billboard vertex for the channels a pass reads; none without a format.
VertexDeclaration* GetParticleVertexDeclaration(const ChannelAssigns& channels);

// Mesh mode: copies of the renderer's meshes at every particle.
void DrawMeshParticles(const ParticleSystemGeomConstInputData& constData, const ParticleSystemRendererData& rendererData,
                       const Matrix4x4f& worldMatrix, const ParticleSystemParticles& ps, const ParticleSystemParticlesTempData& temp,
                       const ChannelAssigns& channels);
// The mesh a particle is drawn with, of meshCount: fixed by its seed for its whole life.
int ChooseParticleMesh(uint32_t randomSeed, int meshCount);
