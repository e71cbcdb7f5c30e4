#pragma once

// The navigation module's hand-over of additively loaded scenes' navigation data.

#include <string>

class AwakeFromLoadQueue;

// Run by the scene loader after a scene's objects were read and registered, before they
// wake: an additive scene's navigation settings give their data to the global ones and go.
void PostLoadSceneAdditiveStatic(const std::string& scenePath, AwakeFromLoadQueue& queue, int loadingMode);
