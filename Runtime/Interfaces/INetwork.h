#pragma once

// The transport networking manager's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class INetwork
{
public:
    virtual ~INetwork() {}
};

INetwork* GetINetwork();
void SetINetwork(INetwork* value);
