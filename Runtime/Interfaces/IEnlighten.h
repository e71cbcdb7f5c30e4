#pragma once

// The realtime GI runtime manager's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
};

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* value);
