#pragma once

// Hands a camera's culling pass over to light culling: active lights while the scene
// culling jobs run, per-object lights once the visible nodes hold their transforms.
void InstallLightCullingHooks();
