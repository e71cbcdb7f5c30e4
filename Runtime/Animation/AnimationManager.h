#pragma once

// Keeps the legacy Animation components that need updating in two lists, one run
// every frame and one run in every physics step, from two player-loop hooks. The
// same module publishes the provider through which legacy network synchronisation
// reads and writes the playing state of a component's animation states.

#include "Runtime/Utilities/LinkedList.h"

class Animation;

class AnimationManager
{
public:
    typedef List<Animation> AnimationList;

    static void InitializeClass();
    static void CleanupClass();

    // Appends the component to the physics-rate or the frame list.
    void AddAnimation(Animation& animation, bool physicsRate);
    void Update();
    AnimationList& GetFrameList() { return m_Animations; }
    AnimationList& GetFixedList() { return m_FixedAnimations; }

private:
    AnimationList m_Animations;
    AnimationList m_FixedAnimations;
};

AnimationManager& GetAnimationManager();
AnimationManager* GetAnimationManagerPtr();

void InitializeAnimationStateNetworkProvider();
void CleanupAnimationStateNetworkProvider();
