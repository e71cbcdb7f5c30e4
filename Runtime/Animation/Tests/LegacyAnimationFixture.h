/*
 * Curves from LineX go into clips through MakeClip, which binds them to the path "Arm", and Scene
 * builds the hierarchy in which that path resolves. AddClip hands a clip to the component and also
 * records it in the scene, so that the destructor can destroy it. A clip taken straight from
 * MakeClip is in no such list, and its caller has to destroy it.
 */
#pragma once

// A root game object with an Animation component and a child "Arm", and legacy clips
// made in memory: the smallest scene the legacy component animates.

#include <string>
#include <vector>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace LegacyAnimationFixture
{
    // x from `from` at 0 to `to` at `length`, linear.
    inline AnimationCurveVec3 LineX(float from, float to, float length = 1.0f)
    {
        // Equal tangents on both keys keep the segment straight: 0 to 1 over a length of 2 gives
        // 0.5. The length is a divisor, so it must not be 0.
        const float slope = (to - from) / length;
        AnimationCurveVec3 curve;
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(from, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
        curve.AddKey(AnimationCurveVec3::Keyframe(length, Vector3f(to, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
        return curve;
    }

    inline AnimationClip& MakeClip(const char* name, const AnimationCurveVec3& armPosition, bool legacy = true, int wrapMode = 0)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->SetName(name);
        clip->SetLegacy(legacy);
        clip->SetWrapMode(wrapMode);
        clip->AddPositionCurve(armPosition, "Arm");
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *clip;
    }

    struct Scene
    {
        Orlim::GameObject* root;
        Orlim::GameObject* arm;
        Animation* animation;
        std::vector<AnimationClip*> clips;

        Scene()
        {
            root = &CreateGameObject("Root", "Transform", "Animation", nullptr);
            arm = &CreateGameObject("Arm", "Transform", nullptr);
            // Without this parent the curve path "Arm" would lead nowhere under the root.
            arm->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
            animation = root->QueryComponent<Animation>();
        }
        ~Scene()
        {
            // The hierarchy goes first, so the component does not outlive the clips it lists.
            DestroyObjectHighLevel(root, true);
            for (AnimationClip* clip : clips)
                DestroySingleObject(clip);
        }
        AnimationClip& AddClip(const char* name, const AnimationCurveVec3& curve, bool legacy = true, int wrapMode = 0)
        {
            AnimationClip& clip = MakeClip(name, curve, legacy, wrapMode);
            clips.push_back(&clip);
            // SetClips takes a whole list, so the current one is extended and set back to keep
            // clips added earlier.
            Animation::Animations list = animation->GetClips();
            list.push_back(&clip);
            animation->SetClips(list);
            // Instance ID 0 means no default clip yet: the first clip added becomes the default
            // and later ones leave it alone.
            if (animation->GetClip().GetInstanceID() == 0)
                animation->SetClip(&clip);
            return clip;
        }
        float ArmX() const { return arm->QueryComponent<Transform>()->GetLocalPosition().x; }
        Transform& Arm() const { return *arm->QueryComponent<Transform>(); }
    };
}
