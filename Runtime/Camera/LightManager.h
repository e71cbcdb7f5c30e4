#pragma once

// The registry of every light enabled on an active game object, and the per-object
// side of lighting: which active lights touch each visible object (culled on jobs right
// after scene culling), how a drawn object's lights split into the forward base pass's
// main light, additional pixel lights, vertex lights and spherical-harmonics lights,
// with fades where one kind turns into the next, and the shader constants of those
// passes.

#include <cstdint>
#include <vector>
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ActiveLight;
struct ActiveLights;
struct JobFence;
struct ShadowCullData;
class AABB;

struct CulledLight
{
    uint32_t lightIndex;
    float sortValue;
};

struct FindForwardLightsParams
{
    enum
    {
        kLightmapped = 1,
        kLegacyDualLightmaps = 2,
        kVertexLightsOnly = 4,
        kNoAdditionalPixelLights = 8,
    };
    int flags = 0;
    int maxPixelLights = 0;
    SphericalHarmonicsL2 ambientSH;
};

// Followed in its byte array by the additional lights' pointers, then the vertex lights'.
struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    int addLightCount;
    int vertexLightCount;
    float lastAddLightBlend;
    float lastVertexLightBlend;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
};

class LightManager
{
public:
    class const_iterator
    {
    public:
        explicit const_iterator(const LightListNode* node) : m_Node(node) {}
        Light* operator*() const { return m_Node->light; }
        const_iterator& operator++() { m_Node = m_Node->next; return *this; }
        bool operator!=(const const_iterator& other) const { return m_Node != other.m_Node; }
    private:
        const LightListNode* m_Node;
    };

    LightManager();
    ~LightManager();

    static void InitializeClass();
    static void CleanupClass();

    // Appends at the end, unlinking first when the light is already listed.
    void AddLight(Light* light);
    void RemoveLight(Light* light);
    // The lights of a type whose culling mask has the layer's bit, in list order.
    std::vector<Light*> GetLights(LightType type, int layer) const;
    size_t GetLightCount() const;

    const_iterator begin() const { return const_iterator(m_Head.next); }
    const_iterator end() const { return const_iterator(&m_Head); }

    static void FindForwardLightsForObject(dynamic_array<uint8_t>& dest, const CulledLight* lights, unsigned count,
                                           const ActiveLights& activeLights, const VisibleNode& node,
                                           const FindForwardLightsParams& params);
    static void FindVertexLightsForObject(dynamic_array<uint8_t>& dest, const CulledLight* lights, unsigned count,
                                          const ActiveLights& activeLights, const VisibleNode& node);

    static void SetupForwardBaseLights(const ForwardLightsBlock& block);
    static void SetupForwardAddLight(Light* light, float fade);
    static void SetupVertexLights(int count, const ActiveLight* const* lights);

private:
    LightListNode m_Head;
};

LightManager& GetLightManager();

// Schedules per-object light culling of the visible nodes on the fence; the outputs
// are written by the combine job on a worker and valid once the fence completed, so
// they hold job memory (an empty light array is given that label here).
void CullAllPerObjectLights(JobFence& fence, int renderPath, dynamic_array<VisibleNode>& visibleNodes,
                            const ActiveLights& activeLights, dynamic_array<CulledLight>& culledLights,
                            dynamic_array<uint32_t>& lightOffsets);

bool IsObjectWithinShadowRange(const ShadowCullData& shadowCullData, const AABB& bounds);
