#pragma once

// Legacy network serialisation of animation state, provided by the animation module.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class Animation;
namespace Orlim { class Component; }

// The playing state of one animation state, in the order of the component's states.
struct AnimationStateForNetwork
{
    bool enabled;
    float weight;
    float time;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    // The component as the module's Animation, or null when it is none.
    virtual Animation* ComponentAsAnimation(Orlim::Component& component) = 0;
    virtual int GetNetworkAnimationStateCount(Animation& animation) = 0;
    // Count is at most GetNetworkAnimationStateCount; more records are not touched.
    virtual void GetNetworkAnimationState(Animation& animation, AnimationStateForNetwork* records, int count) = 0;
    virtual void SetNetworkAnimationState(Animation& animation, const AnimationStateForNetwork* records, int count) = 0;
};

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value);
