#pragma once

// A projector throws its material onto every visible object inside its frustum, like a
// slide projector (blob shadows, decals): while enabled it is a camera renderable at its
// material's queue and redraws the objects it reaches with three matrices into its space.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderable.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Shader;
namespace Orlim { class Material; }

struct ProjectorRenderSettings
{
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f frustumMatrix;
    Orlim::Material* material = nullptr;
    Shader* shader = nullptr;
    int subShaderIndex = 0;
    int passCount = 0;
};

class Projector : public Behaviour, public Renderable
{
    ORLIM_DECLARE_OBJECT_CLASS(Projector, Behaviour, 119)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Projector(MemLabelId label, ObjectCreationMode mode);
    ~Projector() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void RenderRenderable(const CullResults& results, Techne::ShaderPassContext& passContext) override;

    static void InitializeClass();

    // The material's queue, the geometry queue moved just past the opaque range.
    int GetRenderQueue() const;
    Matrix4x4f CalculateProjectionMatrix() const;
    // Projection x scale (1, 1, -1) x the transform's world-to-local matrix without scale.
    Matrix4x4f GetProjectorToPerspectiveMatrix() const;
    void SetupProjectorSettings(Orlim::Material* material, ProjectorRenderSettings& out) const;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value);
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value);
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    Orlim::Material* GetMaterial() const;
    void SetMaterial(Orlim::Material* material);
    // Scripts store their settings as given, without the consistency check of the setters.
    void StoreNearClipPlane(float value) { m_NearClipPlane = value; }
    void StoreFarClipPlane(float value) { m_FarClipPlane = value; }
    void StoreFieldOfView(float value) { m_FieldOfView = value; }
    void StoreAspectRatio(float value) { m_AspectRatio = value; }
    void StoreOrthographic(bool value) { m_Orthographic = value; }
    void StoreOrthographicSize(float value) { m_OrthographicSize = value; }

private:
    Matrix4x4f WorldToLocalNoScale() const;

    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    uint32_t m_IgnoreLayers;
    PPtr<Orlim::Material> m_Material;
    bool m_Registered;
};
