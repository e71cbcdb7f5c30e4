#pragma once

// The realtime GI runtime manager's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class ColorRGBAf;
class Renderer;

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    // An animated emission colour of a renderer that has a realtime lightmap.
    virtual void FastUpdateEmissive(Renderer&, const ColorRGBAf&) {}
};

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* value);
