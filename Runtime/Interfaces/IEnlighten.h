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
    // An animated emission colour of a renderer that has a realtime lightmap; true when
    // the realtime GI took it.
    virtual bool FastUpdateEmissive(Renderer*, const ColorRGBAf&) { return false; }
    // The renderer's GI system renders its albedo and emission again next frame.
    virtual bool ScheduleMaterialUpdate(int) { return false; }
};

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* value);
