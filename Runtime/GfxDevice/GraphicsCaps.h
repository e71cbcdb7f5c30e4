#pragma once

// What the graphics device can do, filled when the device is created.

struct GraphicsCaps
{
    // The device reads and writes sRGB textures and framebuffers.
    bool hasSRGBReadWrite = false;
};

GraphicsCaps& GetGraphicsCaps();
