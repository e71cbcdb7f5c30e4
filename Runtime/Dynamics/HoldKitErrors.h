#pragma once

// While one lives, the physics kit's errors on this thread are not logged: the caller says
// in one line of its own, naming the object, what the kit refused.
class HoldKitErrors
{
public:
    HoldKitErrors();
    ~HoldKitErrors();
    // Read by the kit's error callback.
    static bool IsHolding();

private:
    HoldKitErrors(const HoldKitErrors&) = delete;
    HoldKitErrors& operator=(const HoldKitErrors&) = delete;
    bool m_WasHolding;
};
