#pragma once

// What drawing at the graphics level asks of the camera being rendered now: its view,
// its viewports and its built-in render targets. The camera level registers its
// implementation when the program loads; the base class answers as when no camera renders.

#include "Runtime/Math/Rect.h"

class Matrix4x4f;
class Texture;

class IRenderingCamera
{
public:
    virtual ~IRenderingCamera() {}

    // Each is false, leaving its argument alone, while no camera renders (the screen's
    // viewport only when no camera level is there).
    virtual bool GetWorldToCameraMatrix(Matrix4x4f& matrix) { (void)matrix; return false; }
    // The camera's viewport on the screen, in pixels.
    virtual bool GetScreenViewport(RectInt& viewport) { (void)viewport; return false; }
    // The screen's viewport as a target: the rendering camera's pixel rectangle, else the
    // whole window, in the device's screen orientation.
    virtual bool GetBackBufferViewport(RectInt& viewport) { (void)viewport; return false; }
    // The pixel rectangle the render manager set up for the camera.
    virtual bool GetPixelRect(RectInt& rect) { (void)rect; return false; }
    // The camera's built-in render texture of the command buffers' type; null without one.
    virtual Texture* GetBuiltinRenderTexture(int type) { (void)type; return nullptr; }
    // The camera's render rectangle in its target, in whole pixels.
    virtual bool GetRenderRect(RectInt& rect) { (void)rect; return false; }
    // Whether the camera renders in HDR this frame.
    virtual bool UsesHDR() { return false; }
};

// Never null: without a registered implementation, the answers of no camera rendering.
IRenderingCamera& GetRenderingCamera();
// Null restores the answers of no camera rendering.
void SetRenderingCamera(IRenderingCamera* camera);
