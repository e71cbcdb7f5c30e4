#pragma once

// The loaded scene and the routines that switch scenes.

// The pause between the preload manager's polls while the main thread waits for loads.
void SceneLoadingLoop();
