/*
 * Adds the sample's fountain to a scene: a particle system, a looping tone that plays from the
 * same object, and a point light above it. Sound samples are saved as a WAV file in the data
 * folder, and the clip asset only refers to that file. The eye object receives the listener, which
 * has to be added before the source.
 */
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include <cstdint>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"
#include "Tools/SoundWriter/SoundWriter.h"

// Writes the file before it creates the clip, so a failed write returns null and leaves no asset
// that refers to missing data. The resource name is relative to the data folder, and clips need
// different names or they overwrite each other's file.
AudioClip* AddSoundClip(DataFolderWriter& writer, int scene, const char* name, const char* resource, const std::vector<int16_t>& samples)
{
    const std::vector<uint8_t> wav = SoundWriter::WriteWavPCM16(samples, 1, SampleView::kToneRate);
    if (!SoundWriter::WriteFile((writer.GetFolder() + "/" + resource).c_str(), wav))
        return nullptr;
    AudioClip* clip = static_cast<AudioClip*>(writer.Create(AudioClip::GetClassIDStatic()));
    clip->SetName(name);
    // The length is in seconds, samples over rate: 11025 samples at a rate of 22050 would give
    // 0.5. The casts keep the division from being done in integers. One sample per frame is
    // assumed, which matches the single channel.
    clip->SetDescription(SampleClip::kDecompressOnLoad, 1, SampleView::kToneRate, 16, float(samples.size()) / float(SampleView::kToneRate), 0);
    StreamedResource stored;
    stored.m_Source = resource;
    stored.m_Offset = 0;
    // Covers the whole WAV file, header included, which is why the offset is 0.
    stored.m_Size = wav.size();
    clip->SetResource(stored);
    writer.AddSharedAsset(scene, *clip);
    return clip;
}

namespace
{
    // One second of the tone.
    AudioClip* AddToneClip(DataFolderWriter& writer, int scene)
    {
        using namespace SampleView;
        // The rate is also passed as the number of samples, which is what makes the tone last one
        // second.
        return AddSoundClip(writer, scene, "Fountain Tone", "sample.resource", SoundWriter::MakeSinePCM16(kToneRate, 1, kToneRate, kToneHz, kToneAmplitude));
    }
}

bool AddFountain(DataFolderWriter& writer, int scene, Orlim::GameObject& eye, Orlim::Material& particleMaterial)
{
    using namespace SampleView;
    ParticleSystemSettings jets;
    // Particles move in world space, so the ones already emitted do not follow the object if it
    // moves.
    jets.worldSpace = true;
    jets.rate = kFountainRate;
    jets.startSpeed = kFountainSpeed;
    jets.startLifetime = kFountainLifetime;
    jets.gravityModifier = 1.0f;
    // An upper limit on living particles. About rate times lifetime are alive at once, say 50 a
    // second for 2 seconds = 100; a product above 200 would make the jet run into the limit.
    jets.maxParticles = 200;
    jets.shape = true;
    jets.coneAngle = kFountainConeDegrees;
    jets.coneRadius = 0.05f;
    const Vector3f where(kFountainPosition[0], kFountainPosition[1], kFountainPosition[2]);
    ParticleSystem& fountain = ParticleSystemWriter(writer, scene).AddSystem("Fountain", where, jets);
    // Colour and size are set on the system itself, after the writer has applied the settings.
    fountain.SetStartColor(ColorRGBAf(kFountainColor[0], kFountainColor[1], kFountainColor[2], 1.0f));
    fountain.SetStartSize(kFountainParticleSize);
    Orlim::GameObject& object = fountain.GetGameObject();
    // The cone opens along the object's forward axis: turned to point up.
    object.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), Deg2Rad(-90.0f)));
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(writer.AddComponent(scene, object, ParticleSystemRenderer::GetClassIDStatic()));
    // The listener before the source: it is enabled, and placed, before the source starts
    // playing on awake, so not even the first block is mixed for where it stood before.
    Orlim::Component* listener = writer.AddComponent(scene, eye, AudioListener::GetClassIDStatic());
    AudioSource* source = static_cast<AudioSource*>(writer.AddComponent(scene, object, AudioSource::GetClassIDStatic()));
    AudioClip* clip = AddToneClip(writer, scene);
    // Checks everything at once, before the renderer and the source are set up below. The light is
    // checked separately because it is made later.
    if (renderer == nullptr || listener == nullptr || source == nullptr || clip == nullptr)
        return false;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(&particleMaterial, 0);
    // The light has an object of its own, not placed under the fountain, so the fountain's quarter
    // turn does not change where the height offset points.
    Orlim::GameObject& lamp = writer.CreateGameObject(scene, "Fountain Light");
    lamp.QueryComponent<Transform>()->SetLocalPosition(where + Vector3f(0.0f, kFountainLightHeight, 0.0f));
    Light* light = static_cast<Light*>(writer.AddComponent(scene, lamp, Light::GetClassIDStatic()));
    if (light == nullptr)
        return false;
    light->SetType(kLightPoint);
    light->SetColor(ColorRGBAf(kFountainLightColor[0], kFountainLightColor[1], kFountainLightColor[2], 1.0f));
    light->SetIntensity(1.0f);
    light->SetRange(kFountainLightRange);
    source->SetAudioClip(clip);
    source->SetPlayOnAwake(true);
    source->SetLoop(true);
    // Makes the tone fully positional, so its loudness follows the distance between the fountain
    // and the listener on the eye.
    source->SetPanLevel(1.0f);
    source->SetRolloffMode(kRolloffLogarithmic);
    // Closer than this distance the tone gets no louder; beyond it the rolloff sets in.
    source->SetMinDistance(kToneMinDistance);
    return true;
}
