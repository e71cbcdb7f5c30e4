#pragma once

// How a camera draws its opaque objects; -1 on a camera means the player setting.
enum RenderingPath
{
    kRenderPathUsePlayerSettings = -1,
    kRenderPathVertex = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3,
    kRenderPathCount = 4,
};
