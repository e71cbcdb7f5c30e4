#pragma once

// The graphics device as the rest of the engine sees it before the device code
// exists: whether there is one.

bool IsGfxDevice();
