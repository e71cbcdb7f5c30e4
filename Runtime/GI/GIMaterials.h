#pragma once

// Materials and scene objects as GI sees them: which give off light, which materials an
// object draws with, content hashes of a material (all properties, or those its Meta
// pass reads) by which a changed albedo is noticed, the Meta pass itself and typed
// lookups by instance ID that never load. Main thread only; failures are results.

#include <string>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class Object;
class Rand;
class Renderer;
class Texture2D;
class Light;
class LightProbeGroup;
namespace Orlim { class Material; }
namespace Techne { class Pass; }

// The material's GI flags: 1 realtime emission, 2 baked emission, 4 black (no emission).
enum { kGIRealtimeEmissive = 1, kGIBakedEmissive = 2, kGIEmissiveIsBlack = 4 };

namespace gi
{
    bool HasRealtimeEmissive(const Orlim::Material* material);
    bool HasBakedEmissive(const Orlim::Material* material);
    bool HasBakedEmissive(const Orlim::Material* material, bool includeRealtime);
    int GetMaterials(const Renderer* renderer, dynamic_array<Orlim::Material*>& materials);
    // A terrain (as GetTerrainFromInstanceId finds it) draws with its splat base material alone.
    int GetMaterials(Object* terrain, dynamic_array<Orlim::Material*>& materials);
    Hash128 ComputeAllPropsHash(const Orlim::Material* material);
    Hash128 ComputeMetaPassHash(const Orlim::Material* material);
}

struct TextureST
{
    Texture2D* texture = nullptr;
    Vector2f scale = Vector2f(1.0f, 1.0f);
    Vector2f offset = Vector2f(0.0f, 0.0f);

    TextureST() {}
    explicit TextureST(Texture2D* t) : texture(t) {}
    TextureST(Orlim::Material& material, Techne::FastPropertyName name) { Init(material, name); }
    TextureST(Orlim::Material& material, const std::string& name) { Init(material, Techne::FastPropertyName(name.c_str())); }
    void Init(Orlim::Material& material, Techne::FastPropertyName name);
};
Hash128 ComputeHash(const TextureST& texture);

// The last pass of the active sub-shader whose light mode is Meta; null and -1 without.
Techne::Pass* GetMetaShaderPass(const Orlim::Material* material, int* passIndex);
int GetMetaShaderPassIndex(const Orlim::Material* material);

Object* GetObjectFromInstanceId(int instanceID);
Renderer* GetRendererFromInstanceId(int instanceID);
// The terrain component of that ID; GI reaches its data through the terrain manager interface.
Object* GetTerrainFromInstanceId(int instanceID);
Object* GetTerrainFromObject(Object* object);
Light* GetLightFromInstanceId(int instanceID);
LightProbeGroup* GetLightProbeGroupFromInstanceId(int instanceID);
Renderer* GetRendererFromObject(Object* object);
Mesh* GetMeshFromObject(Object* object);

ColorRGBAf GenerateMixedColor(const ColorRGBA32& colour, const ColorRGBAf& mix);
ColorRGBAf GenerateRandomColor(Rand& random);
ColorRGBAf GenerateRandomColor(Rand& random, const ColorRGBAf& mix);

struct CompositorSettings
{
    float m_Scale[3] = {1.0f, 1.0f, 1.0f};
    bool m_Enabled = true;
    int32_t m_Pair[2] = {-2, 0};
    int32_t m_Index = -1;
    int32_t m_Mode = 2;
    bool m_Flag = false;
    Hash128 ComputeHash() const;
};

struct LightProbeCompositorSettings
{
    float m_Values[2] = {1.0f, 1.0f};
    Hash128 ComputeHash() const;
};
