/*
 * Builds a platform that rides up and down without end, driven by a legacy animation clip. The
 * parent object holds the place in the world and the Animation, while its child holds the drawn
 * box and is what the curve moves. The ride is therefore relative to the parent, and moving the
 * parent moves all of it.
 */
#include "Tools/MakeSampleGame/SampleParts.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // Up and down at one speed: each key's tangents are the slopes of the lines on either side.
    AnimationCurveVec3 LiftRide()
    {
        using namespace SampleView;
        // Units per second: from 1 up to 3 in 2 seconds gives a slope of 1. The half period must
        // not be zero.
        const float slope = (kLiftHighY - kLiftLowY) / kLiftHalfPeriod;
        AnimationCurveVec3 ride;
        ride.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, kLiftLowY, 0), Vector3f(0, slope, 0), Vector3f(0, slope, 0)));
        // Arriving with the rising slope and leaving with the falling one makes a sharp turn; one
        // shared tangent would bend the straight lines beside it.
        ride.AddKey(AnimationCurveVec3::Keyframe(kLiftHalfPeriod, Vector3f(0, kLiftHighY, 0), Vector3f(0, slope, 0), Vector3f(0, -slope, 0)));
        // The last key repeats the first height, so the loop starts over without a jump.
        ride.AddKey(AnimationCurveVec3::Keyframe(2.0f * kLiftHalfPeriod, Vector3f(0, kLiftLowY, 0), Vector3f(0, -slope, 0), Vector3f(0, -slope, 0)));
        return ride;
    }
}

bool AddLift(DataFolderWriter& writer, int scene, Shader& unlit)
{
    using namespace SampleView;
    Orlim::GameObject& lift = writer.CreateGameObject(scene, "Lift");
    lift.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kLiftPosition[0], kLiftPosition[1], kLiftPosition[2]));
    Orlim::GameObject& box = writer.CreateGameObject(scene, "Platform", lift.QueryComponent<Transform>());
    // The same height as the curve's first key, so the platform does not jump when the clip
    // starts.
    box.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, kLiftLowY, 0));
    MeshFilter* filter = static_cast<MeshFilter*>(writer.AddComponent(scene, box, MeshFilter::GetClassIDStatic()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(scene, box, MeshRenderer::GetClassIDStatic()));
    Animation* animation = static_cast<Animation*>(writer.AddComponent(scene, lift, Animation::GetClassIDStatic()));
    if (filter == nullptr || renderer == nullptr || animation == nullptr)
        return false;
    filter->SetSharedMesh(&MeshWriter(writer, scene).AddMesh(SampleBox("Platform", kLiftHalfSize)));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(&AddColoredMaterial(writer, scene, unlit, "Platform", kLiftColor), 0);

    AnimationClip& ride = AnimationClipWriter(writer, scene).AddClip("Ride", true);
    // The path is the child's name as seen from the object with the Animation. Renaming the child
    // without changing it here leaves the curve with nothing to move.
    ride.AddPositionCurve(LiftRide(), "Platform");
    ride.SetWrapMode(AnimationState::kLoop);
    animation->SetClip(&ride);
    // The clip is set twice: as the default, which automatic play starts, and as the entry in the
    // list of clips.
    animation->SetClips({PPtr<AnimationClip>(&ride)});
    animation->SetPlayAutomatically(true);
    // The ride goes on while the platform is out of view, so its height depends on the time and
    // not on what a camera sees.
    animation->SetCullingType(Animation::kCulling_AlwaysAnimate);
    return true;
}
