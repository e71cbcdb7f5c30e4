#pragma once

// Keeps every enabled, active Animator that has a controller in one of two lists by
// update mode, and runs the two phases of the update over each list from four
// player-loop hooks: the physics-rate list in every fixed step, the other each frame.

#include "Runtime/Utilities/dynamic_array.h"

class Animator;

class AnimatorManager
{
public:
    AnimatorManager();
    virtual ~AnimatorManager() {}

    static void InitializeClass();
    static void CleanupClass();

    virtual void FixedUpdateFKMove();
    virtual void FixedUpdateRetargetIKWrite();
    virtual void UpdateFKMove();
    virtual void UpdateRetargetIKWrite();

    // Callers add only an unlisted Animator.
    void AddAnimator(Animator& animator);
    // The last entry takes the removed one's place: order is not kept.
    void RemoveAnimator(Animator& animator);

    const dynamic_array<Animator*>& GetNormalList() const { return m_Animators; }
    const dynamic_array<Animator*>& GetPhysicsList() const { return m_FixedAnimators; }

private:
    dynamic_array<Animator*> m_Animators;
    dynamic_array<Animator*> m_FixedAnimators;
};

AnimatorManager* GetAnimatorManager();
// Whether the frame advances the normal list: time passed, or the world is paused and real time passed.
bool ShouldUpdateAnimator(float deltaTime, float timeScale, float unscaledDeltaTime);
