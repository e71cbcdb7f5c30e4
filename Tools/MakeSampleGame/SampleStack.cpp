/*
 * Makes the boxes, materials and drawn objects that other parts build on, and with them the stack
 * and the body to throw at it. A box mesh and a coloured material meet on a game object in
 * AddDrawnMesh, and AddDrawnBox adds the physics body to that. AddBoxStack returns the thrown box
 * so that more can be hung on it, such as the audio source from AddHitSound. A null from a helper
 * ends the build at once.
 */
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include <string>
#include <utility>
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/PhysicsObjectsWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"
#include "Tools/SoundWriter/SoundWriter.h"

// The faces share no corners, because each needs its own normal for flat shading: 6 faces of 4
// corners give 24 positions and 36 indices. The half size must be positive, as a negative one
// would turn the box inside out.
MeshDescription SampleBox(const char* name, float halfSize)
{
    MeshDescription box;
    box.name = name;
    box.subMeshes.resize(1);
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2)
        {
            const Vector3f n = axes[axis] * float(sign);
            // u then v turns towards n on the positive faces; the negative faces take
            // them the other way round, so every face winds the same way seen from outside.
            Vector3f u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
            // For +X, u is Y and v is Z, and Y cross Z is +X. For -X the swap makes it Z cross Y,
            // which is -X, again the face's own normal.
            if (sign < 0)
                std::swap(u, v);
            // Taken before this face's corners are added, so it is the index of the first of them:
            // the third face starts at 8 and uses 8, 9, 10 and 8, 10, 11.
            const uint32_t base = uint32_t(box.positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const float* c : corners)
            {
                // Each component ends up at plus or minus the half size: on the +X face the corner
                // {1, -1} gives (1, 1, -1) times it.
                box.positions.push_back((n + u * c[0] + v * c[1]) * halfSize);
                box.normals.push_back(n);
            }
            for (uint32_t index : {base, base + 1, base + 2, base, base + 2, base + 3})
                box.subMeshes[0].push_back(index);
        }
    return box;
}

MeshRenderer* AddDrawnMesh(DataFolderWriter& writer, int scene, Orlim::GameObject& object, Mesh& mesh, Orlim::Material& material)
{
    MeshFilter* filter = static_cast<MeshFilter*>(writer.AddComponent(scene, object, MeshFilter::GetClassIDStatic()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(scene, object, MeshRenderer::GetClassIDStatic()));
    if (filter == nullptr || renderer == nullptr)
        return nullptr;
    filter->SetSharedMesh(&mesh);
    // One material is enough for meshes with a single submesh, as SampleBox makes them.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(&material, 0);
    return renderer;
}

// The colour must point to at least three floats; the alpha is set to one here.
Orlim::Material& AddColoredMaterial(DataFolderWriter& writer, int scene, Shader& shader, const char* name, const float* color)
{
    Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
    material->SetName(name);
    material->SetShader(&shader);
    // Saved directly: the tool never parses the shader, so there is no saved "_Color"
    // for SetColor to update.
    material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(color[0], color[1], color[2], 1.0f);
    writer.AddSharedAsset(scene, *material);
    return *material;
}

namespace
{
    // A drawn rigid box: the mesh and material on a new game object with a body and a
    // box collider of the mesh's size.
    Orlim::GameObject* AddDrawnBox(DataFolderWriter& writer, int scene, const std::string& name, Mesh& mesh, Orlim::Material& material,
                                   const Vector3f& position, float halfSize, float mass)
    {
        Orlim::GameObject& box = writer.CreateGameObject(scene, name);
        if (AddDrawnMesh(writer, scene, box, mesh, material) == nullptr)
            return nullptr;
        // The mesh is described by half an edge and the collider by whole edges: a half size of
        // 0.25 needs a collider of 0.5.
        const float size = halfSize * 2.0f;
        if (AddFallingBox(writer, scene, box, position, Vector3f(size, size, size), mass) == nullptr)
            return nullptr;
        // The turn is about the vertical axis, so the boxes still lie flat on one another, and
        // with the same angle for all of them the stack's sides line up.
        box.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(SampleView::kStackYawDegrees)));
        return &box;
    }
}

// The floor is one unit thick and centred half a unit below kGroundY, so its top is exactly the
// height from which the stack is measured.
Orlim::GameObject* AddBoxStack(DataFolderWriter& writer, int scene, Shader& lit)
{
    using namespace SampleView;
    // The drawn ground has no collider of its own: the floor under it is this box, its
    // top at the ground's height, as wide and deep as the ground.
    if (AddStaticBox(writer, scene, "Floor", Vector3f(0.0f, kGroundY - 0.5f, 0.0f), Vector3f(kGroundHalfSizeX * 2.0f, 1.0f, kGroundHalfSizeZ * 2.0f)) == nullptr)
        return nullptr;
    // The stack and the thrown box share this mesh, so the thrown box has to be given the same
    // half size for its collider to match what is drawn.
    Mesh& mesh = MeshWriter(writer, scene).AddMesh(SampleBox("Stack Box", kStackBoxHalfSize));
    Orlim::Material& stackMaterial = AddColoredMaterial(writer, scene, lit, "Stack Box", kStackColor);
    for (int level = 0; level < kStackBoxCount; ++level)
    {
        // With the ground at 0 and a half size of 0.5 the centres are 0.5, 1.5, 2.5 and so on.
        // Each box just touches the one below, with no overlap for the physics to push apart at
        // the start.
        const Vector3f centre(kStackCentreX, kGroundY + kStackBoxHalfSize * float(2 * level + 1), kStackCentreZ);
        if (AddDrawnBox(writer, scene, "Stack Box " + std::to_string(level + 1), mesh, stackMaterial, centre, kStackBoxHalfSize, kStackBoxMass) == nullptr)
            return nullptr;
    }
    Orlim::Material& thrownMaterial = AddColoredMaterial(writer, scene, lit, "Thrown Box", kThrownColor);
    return AddDrawnBox(writer, scene, "Thrown Box", mesh, thrownMaterial, Vector3f(kThrownPosition[0], kThrownPosition[1], kThrownPosition[2]),
                       kStackBoxHalfSize, kThrownMass);
}

AudioClip* AddHitSound(DataFolderWriter& writer, int scene, Orlim::GameObject& thrown)
{
    using namespace SampleView;
    // Rounded, not cut off, since the product can fall just under a whole number: 0.1 seconds at
    // 44100 a second is 4410 frames.
    const uint32_t frames = uint32_t(std::lround(kHitSeconds * kToneRate));
    // With one channel a frame is one sample, which lets the fade below index the samples by
    // frame.
    std::vector<int16_t> knock = SoundWriter::MakeSinePCM16(frames, 1, kToneRate, kHitHz, kHitAmplitude);
    // A straight fade to nearly nothing, so the knock ends without a click. Of 4410 samples the
    // first keeps its full value, number 2205 half of it and the last 1/4410. The factor never
    // exceeds one, so the result still fits 16 bits.
    for (uint32_t i = 0; i < frames; ++i)
        knock[i] = int16_t(std::lround(knock[i] * (1.0 - double(i) / frames)));
    AudioSource* source = static_cast<AudioSource*>(writer.AddComponent(scene, thrown, AudioSource::GetClassIDStatic()));
    AudioClip* clip = AddSoundClip(writer, scene, "Knock", "sample-knock.resource", knock);
    if (source == nullptr || clip == nullptr)
        return nullptr;
    // The source is given no clip here and stays silent at the start; the returned clip is for the
    // script to play at a contact.
    source->SetPlayOnAwake(false);
    // Fully 3D, without which the rolloff and the minimum distance set below would not shape the
    // loudness.
    source->SetPanLevel(1.0f);
    source->SetRolloffMode(kRolloffLogarithmic);
    // Full volume up to this distance, then falling off: with a minimum of 2, a listener 4 units
    // away hears about half.
    source->SetMinDistance(kToneMinDistance);
    return clip;
}
