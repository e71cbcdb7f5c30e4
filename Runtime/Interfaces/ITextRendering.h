#pragma once

// The text rendering module's services to the immediate-mode GUI.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

namespace TextRendering
{
class ITextRendering
{
public:
    virtual ~ITextRendering() {}
};

ITextRendering* GetITextRendering();
void SetITextRendering(ITextRendering* value);
}
