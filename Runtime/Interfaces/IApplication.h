#pragma once

// Application services of a hosting environment; the player has none, so it stays null.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IApplication
{
public:
    virtual ~IApplication() {}
};

IApplication* GetIApplication();
void SetIApplication(IApplication* value);
