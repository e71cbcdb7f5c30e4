#pragma once

// Application services of a hosting environment; the player has none, so it stays null.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IApplication
{
public:
    virtual ~IApplication() {}
    // The scene's GI workflow mode is about to change.
    virtual void GIWorkflowModeChanged(int mode) { (void)mode; }
    // Realtime GI has new output to show.
    virtual void RepaintAllViews() {}
};

IApplication* GetIApplication();
void SetIApplication(IApplication* value);
