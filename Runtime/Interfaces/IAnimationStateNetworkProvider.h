#pragma once

// Legacy network serialisation of animation state, provided by the animation module.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
};

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value);
