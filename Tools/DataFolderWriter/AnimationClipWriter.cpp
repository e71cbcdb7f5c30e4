/*
 * Creates clips among a scene's shared assets and turns the curves a clip holds into its muscle
 * clip. Callers add a clip, put curves and events on it, then ask for the build, which reads the
 * curves as they stand at that moment. The build gathers them in a clip builder, prepares it and
 * stores the result, with its bindings, in the clip itself.
 */
#include "Tools/DataFolderWriter/AnimationClipWriter.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/KinetraClipBuilder.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

AnimationClip& AnimationClipWriter::AddClip(const std::string& name, bool legacy)
{
    AnimationClip* clip = static_cast<AnimationClip*>(m_Writer.Create(AnimationClip::GetClassIDStatic()));
    clip->SetName(name.c_str());
    clip->SetLegacy(legacy);
    m_Writer.AddSharedAsset(m_SceneIndex, *clip);
    return *clip;
}

bool AnimationClipWriter::BuildMuscleClip(AnimationClip& clip, float start, float stop, bool forceStreamed, bool loopTime)
{
    OrlimEngine::Animation::GenericAnimationBindingCache* cache = OrlimEngine::Animation::GetGenericAnimationBindingCache();
    if (cache == nullptr)
        return false;
    KinetraClipBuilder builder;
    builder.sampleRate = clip.GetSampleRate();
    for (AnimationClip::Vector3Curve& record : clip.GetPositionCurves())
        AddPositionCurveToClipBuilder(record.curve, record.path, builder, forceStreamed);
    for (AnimationClip::QuaternionCurve& record : clip.GetRotationCurves())
        AddRotationCurveToClipBuilder(record.curve, record.path, builder, forceStreamed);
    for (AnimationClip::Vector3Curve& record : clip.GetScaleCurves())
        AddScaleCurveToClipBuilder(record.curve, record.path, builder, forceStreamed);
    for (AnimationClip::FloatCurve& record : clip.GetFloatCurves())
    {
        GenericBinding binding;
        cache->CreateGenericBinding(record.path, record.classID, record.script, record.attribute, false, binding);
        AddGenericCurveToClipBuilder(record.curve, binding, builder, forceStreamed);
    }
    // Object reference curves pass true to the binding call where float curves pass false, and
    // they take no forceStreamed choice.
    for (AnimationClip::PPtrCurve& record : clip.GetPPtrCurves())
    {
        GenericBinding binding;
        cache->CreateGenericBinding(record.path, record.classID, record.script, record.attribute, true, binding);
        AddPPtrCurveToClipBuilder(record.curve, binding, builder);
    }
    builder.startTime = start;
    builder.stopTime = stop;
    builder.hasAnimationEvents = clip.HasAnimationEvents();
    if (!PrepareClipBuilder(builder))
        return false;
    AnimationClipSettings settings;
    settings.m_StartTime = start;
    settings.m_StopTime = stop;
    settings.m_LoopTime = loopTime;
    // The old data goes only once the builder is ready, so a failed preparation leaves the clip's
    // earlier muscle clip in place. It has to go before the build, which allocates from the clip's
    // own allocator.
    clip.CleanupKinetraData();
    // A clip of a humanoid's channels carries its body's start and its motion over the clip,
    // as a humanoid clip is stored: without them the body stands at the root, sunk to the ground.
    const bool humanoid = std::any_of(builder.muscleIndexArray, builder.muscleIndexArray + kinetra::animation::kChannelCount, [](int32_t index) { return index >= 0; });
    // The leading :: reaches the engine's free function; inside this member the plain name would
    // find the member itself.
    kinetra::animation::ClipMuscleConstant* constant =
        ::BuildMuscleClip(builder, settings, humanoid, clip.GetBindingConstant(), clip.GetClipAllocator());
    clip.SetMuscleClip(constant);
    return constant != nullptr;
}
