/*
 * Keeps the legacy Animation components in two lists, one for the physics rate and one for the
 * frame rate, and updates the right one when the player loop calls. InitializeClass creates the
 * manager, hooks it into the loop and registers the network provider; CleanupClass undoes all
 * three. The provider lets networking code read and write animation states as flat records without
 * depending on the Animation class.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"

namespace
{
    AnimationManager* gAnimationManager = nullptr;

    // Serves both player loop callbacks; Update itself finds out which of the two is running.
    void LegacyAnimationUpdateHook()
    {
        if (gAnimationManager != nullptr)
            gAnimationManager->Update();
    }

    class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
    {
    public:
        Animation* ComponentAsAnimation(Orlim::Component& component) override
        {
            return component.IsDerivedFrom(ClassID(Animation)) ? static_cast<Animation*>(&component) : nullptr;
        }

        // Builds the states first, so the count is current when the caller sizes its records.
        int GetNetworkAnimationStateCount(Animation& animation) override
        {
            animation.BuildAnimationStates();
            return int(animation.GetAnimationStates().size());
        }

        // Fills at most count records, and entries beyond the number of states are left as they
        // were. Time is narrowed to float for the record.
        void GetNetworkAnimationState(Animation& animation, AnimationStateForNetwork* records, int count) override
        {
            animation.BuildAnimationStates();
            const int states = ClampedCount(animation, count);
            for (int i = 0; i < states; ++i)
            {
                const AnimationState& state = *animation.GetAnimationStates()[size_t(i)];
                records[i].enabled = state.GetEnabled();
                records[i].weight = state.GetWeight();
                records[i].time = float(state.GetTime());
            }
        }

        void SetNetworkAnimationState(Animation& animation, const AnimationStateForNetwork* records, int count) override
        {
            animation.BuildAnimationStates();
            // Records come from a peer: never more than the component has states.
            const int states = ClampedCount(animation, count);
            // Records are matched to states by index alone, so both ends need their states in the
            // same order.
            for (int i = 0; i < states; ++i)
            {
                AnimationState& state = *animation.GetAnimationStates()[size_t(i)];
                state.SetEnabled(records[i].enabled);
                state.SetWeight(records[i].weight);
                state.SetTime(records[i].time);
            }
        }

    private:
        // With 3 states, a count of 5 gives 3, a count of 2 gives 2 and a count of -1 gives 0. The
        // states must have been built before this is called.
        static int ClampedCount(Animation& animation, int count)
        {
            const int states = int(animation.GetAnimationStates().size());
            return count < 0 ? 0 : (count < states ? count : states);
        }
    };

    AnimationStateNetworkProvider* gNetworkProvider = nullptr;
}

// Dereferences without a check, so InitializeClass must have run; the pointer form below can be
// tested for null.
AnimationManager& GetAnimationManager() { return *gAnimationManager; }
AnimationManager* GetAnimationManagerPtr() { return gAnimationManager; }

// A repeated call keeps the existing manager and only sets the callbacks and provider again.
void AnimationManager::InitializeClass()
{
    if (gAnimationManager == nullptr)
        gAnimationManager = ORLIM_NEW(AnimationManager, kMemAnimation)();
    gPlayerLoopCallbacks.LegacyFixedAnimationUpdate = &LegacyAnimationUpdateHook;
    gPlayerLoopCallbacks.LegacyAnimationUpdate = &LegacyAnimationUpdateHook;
    InitializeAnimationStateNetworkProvider();
}

void AnimationManager::CleanupClass()
{
    if (gAnimationManager != nullptr)
    {
        // The members are left as they are: they leave no list they are not in.
        gAnimationManager->m_Animations.clear();
        gAnimationManager->m_FixedAnimations.clear();
        ORLIM_DELETE(gAnimationManager, kMemAnimation);
    }
    gPlayerLoopCallbacks.LegacyFixedAnimationUpdate = nullptr;
    gPlayerLoopCallbacks.LegacyAnimationUpdate = nullptr;
    CleanupAnimationStateNetworkProvider();
}

// A node can sit in only one list, so it is unlinked first. Calling this again with the other rate
// therefore moves the component between lists.
void AnimationManager::AddAnimation(Animation& animation, bool physicsRate)
{
    animation.GetManagerNode().RemoveFromList();
    (physicsRate ? m_FixedAnimations : m_Animations).push_back(animation.GetManagerNode());
}

void AnimationManager::Update()
{
    // Without a time manager the pass counts as a frame update.
    Object* timeManager = GetManagerPtrFromContext(kTimeManagerSlot);
    const bool inPhysicsStep = timeManager != nullptr && static_cast<TimeManager*>(timeManager)->IsInFixedTimeStep();
    // Read once, so the whole pass is evaluated at the same time.
    const double time = GetAnimationGlobalTime();
    AnimationList& list = inPhysicsStep ? m_FixedAnimations : m_Animations;
    // Each member goes back before its update: one that leaves during it is simply gone,
    // and one that joins during the pass waits for the next.
    AnimationList pending;
    // With A, B and C pending, if A's update removes C, C drops out of pending and is not updated.
    // If A instead adds C again, C moves straight to the list and misses this pass. Each step
    // takes one node out of pending, so the loop ends even when updates add components.
    pending.append(list);
    while (!pending.empty())
    {
        ListNode<Animation>& node = pending.front();
        node.RemoveFromList();
        list.push_back(node);
        node.GetData()->UpdateAnimation(time);
    }
}

void InitializeAnimationStateNetworkProvider()
{
    if (gNetworkProvider == nullptr)
        gNetworkProvider = ORLIM_NEW(AnimationStateNetworkProvider, kMemAnimation)();
    SetIAnimationStateNetworkProvider(gNetworkProvider);
}

void CleanupAnimationStateNetworkProvider()
{
    // The registration is cleared before the delete, so the interface never points at a destroyed
    // provider.
    SetIAnimationStateNetworkProvider(nullptr);
    if (gNetworkProvider != nullptr)
        ORLIM_DELETE(gNetworkProvider, kMemAnimation);
}
