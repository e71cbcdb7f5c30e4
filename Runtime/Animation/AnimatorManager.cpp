/*
 * Updates the listed Animators from player-loop hooks. InitializeClass creates the single manager
 * and points four hooks at small static forwarders, each calling one manager method; that method
 * picks a list and a phase, and Animator::UpdateAvatars handles the whole list in one call. Each
 * Animator stores its own slot in a list, or -1, so it can be taken out without a search, and the
 * lists and those slots must change together. CleanupClass unhooks, resets the slots and frees the
 * manager.
 */
#include "Runtime/Animation/AnimatorManager.h"

#include <cmath>
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
    AnimatorManager* gAnimatorManager = nullptr;

    TimeManager* AnimatorTimeManager() { return static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot)); }

    // The forwarders read the global at each call, so a hook that fires without a manager does
    // nothing.
    struct AnimatorFixedUpdateFKMove { static void Forward() { if (gAnimatorManager != nullptr) gAnimatorManager->FixedUpdateFKMove(); } };
    struct AnimatorFixedUpdateRetargetIKWrite { static void Forward() { if (gAnimatorManager != nullptr) gAnimatorManager->FixedUpdateRetargetIKWrite(); } };
    struct AnimatorUpdateFKMove { static void Forward() { if (gAnimatorManager != nullptr) gAnimatorManager->UpdateFKMove(); } };
    struct AnimatorUpdateRetargetIKWrite { static void Forward() { if (gAnimatorManager != nullptr) gAnimatorManager->UpdateRetargetIKWrite(); } };

    // The one flag yields both phase arguments, so a call runs exactly one phase: true passes
    // (true, false) and false passes (false, true).
    void UpdateNormalList(dynamic_array<Animator*>& list, bool fkMove)
    {
        TimeManager* time = AnimatorTimeManager();
        if (list.empty() || time == nullptr)
            return;
        const float unscaled = float(time->GetUnscaledDeltaTime());
        if (ShouldUpdateAnimator(time->GetDeltaTime(), time->GetTimeScale(), unscaled))
            Animator::UpdateAvatars(list.data(), list.size(), time->GetDeltaTime(), fkMove, !fkMove, unscaled);
    }

    void UpdatePhysicsList(dynamic_array<Animator*>& list, bool fkMove)
    {
        TimeManager* time = AnimatorTimeManager();
        if (list.empty() || time == nullptr)
            return;
        const float fixedDelta = time->GetFixedDeltaTime();
        // A NaN step counts as not 0.
        if (!(fixedDelta == 0.0f))
            Animator::UpdateAvatars(list.data(), list.size(), fixedDelta, fkMove, !fkMove, 0.0f);
    }
}

AnimatorManager* GetAnimatorManager() { return gAnimatorManager; }

// With time scale 0, a delta of 0 and 0.016 s of real time the answer is true. With scale 0.5 and
// the same deltas it is false, since only a scale within 1e-6 of 0 counts as paused.
bool ShouldUpdateAnimator(float deltaTime, float timeScale, float unscaledDeltaTime)
{
    if (deltaTime > 0.0f)
        return true;
    return std::fabs(timeScale) <= 1e-6f && unscaledDeltaTime > 0.0f;
}

AnimatorManager::AnimatorManager() : m_Animators(kMemDynamicArray), m_FixedAnimators(kMemDynamicArray) {}

// A second call keeps the existing manager and its lists and only sets the hooks again.
void AnimatorManager::InitializeClass()
{
    if (gAnimatorManager == nullptr)
        gAnimatorManager = ORLIM_NEW_ALIGNED(AnimatorManager, kMemAnimation, 16)();
    gPlayerLoopCallbacks.AnimatorFixedUpdateFKMove = &AnimatorFixedUpdateFKMove::Forward;
    gPlayerLoopCallbacks.AnimatorFixedUpdateRetargetIKWrite = &AnimatorFixedUpdateRetargetIKWrite::Forward;
    gPlayerLoopCallbacks.AnimatorUpdateFKMove = &AnimatorUpdateFKMove::Forward;
    gPlayerLoopCallbacks.AnimatorUpdateRetargetIKWrite = &AnimatorUpdateRetargetIKWrite::Forward;
}

void AnimatorManager::CleanupClass()
{
    gPlayerLoopCallbacks.AnimatorFixedUpdateFKMove = nullptr;
    gPlayerLoopCallbacks.AnimatorFixedUpdateRetargetIKWrite = nullptr;
    gPlayerLoopCallbacks.AnimatorUpdateFKMove = nullptr;
    gPlayerLoopCallbacks.AnimatorUpdateRetargetIKWrite = nullptr;
    if (gAnimatorManager == nullptr)
        return;
    // Animators still listed forget their places: no list is left to take them out of.
    for (Animator* animator : gAnimatorManager->m_Animators)
        animator->SetNormalListIndex(-1);
    for (Animator* animator : gAnimatorManager->m_FixedAnimators)
        animator->SetPhysicsListIndex(-1);
    ORLIM_DELETE(gAnimatorManager, kMemAnimation);
    gAnimatorManager = nullptr;
}

// The slot is the list size before the push, so the first entry gets 0. The update mode is read
// only here: an Animator whose mode changes while listed stays in its old list until it is removed
// and added again.
void AnimatorManager::AddAnimator(Animator& animator)
{
    if (!animator.GetEnabled() || animator.GetGameObjectPtr() == nullptr || !animator.GetGameObject().IsActive() || !animator.IsValid())
        return;
    if (animator.GetUpdateMode() == Animator::kUpdateModePhysics)
    {
        animator.SetPhysicsListIndex(int(m_FixedAnimators.size()));
        m_FixedAnimators.push_back(&animator);
    }
    else
    {
        animator.SetNormalListIndex(int(m_Animators.size()));
        m_Animators.push_back(&animator);
    }
}

void AnimatorManager::RemoveAnimator(Animator& animator)
{
    if (const int index = animator.GetNormalListIndex(); index != -1)
    {
        Animator* last = m_Animators.back();
        m_Animators[size_t(index)] = last;
        // This must come before the reset to -1: when the animator is itself the last entry, both
        // calls reach the same object and -1 has to win. Removing A from [A, B, C] gives [C, B],
        // with C now in slot 0.
        last->SetNormalListIndex(index);
        animator.SetNormalListIndex(-1);
        m_Animators.pop_back();
    }
    if (const int index = animator.GetPhysicsListIndex(); index != -1)
    {
        Animator* last = m_FixedAnimators.back();
        m_FixedAnimators[size_t(index)] = last;
        last->SetPhysicsListIndex(index);
        animator.SetPhysicsListIndex(-1);
        m_FixedAnimators.pop_back();
    }
}

void AnimatorManager::UpdateFKMove() { UpdateNormalList(m_Animators, true); }
void AnimatorManager::UpdateRetargetIKWrite() { UpdateNormalList(m_Animators, false); }
void AnimatorManager::FixedUpdateFKMove() { UpdatePhysicsList(m_FixedAnimators, true); }
void AnimatorManager::FixedUpdateRetargetIKWrite() { UpdatePhysicsList(m_FixedAnimators, false); }
