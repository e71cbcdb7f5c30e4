#pragma once

// The animation module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IAnimation
{
public:
    virtual ~IAnimation() {}
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
