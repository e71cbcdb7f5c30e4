#pragma once

// The skybox: a component a camera's game object may carry to override the scene's sky
// material for that camera, and the routines that draw a sky material around a camera,
// either as six faces of a cube (six-sided sky shaders) or as a subdivided unit sphere
// carrying direction coordinates (every other sky shader).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Camera;
class GfxDevice;
namespace Orlim { class Material; }

class Skybox : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Skybox, Behaviour, 45)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);
    ~Skybox() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AddToManager() override {}
    void RemoveFromManager() override {}

    Orlim::Material* GetMaterial() const;
    void SetMaterial(Orlim::Material* material);

    static void RenderSkybox(Orlim::Material* material, const Camera& camera);
    static void SetupSun(const Camera& camera, GfxDevice& device);
    static void RenderSingleFace(Orlim::Material* material, int face);
    static void RenderAllFaces(Orlim::Material* material);

    // While non-zero the sky sees a black sun (probe rendering).
    static int m_DisableSun;

private:
    PPtr<Orlim::Material> m_CustomSkybox;
};

// The two vertex buffers skies are drawn with, made on first use and kept.
namespace SkyboxGenerator
{
    // Vertices of the generated sphere (5,040).
    int GetCubemapSkyboxVertexCount();
    // Fills the sphere's unit directions, three floats per vertex, as uploaded.
    void BuildCubemapSkyboxDirections(float* positions, int capacity, int& count);
    void ReleaseSkyboxVertexBuffers();
}
