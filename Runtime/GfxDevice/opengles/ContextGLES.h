#pragma once

// The platform's context hook of the GL ES / GL core device. The player shell and the
// device-side context code make and switch the native contexts, so on this platform the
// hook has little to do: it shows the finished frame and reports a context that is never
// lost.

namespace ContextGLES
{
bool IsValid();
void Destroy();
// Writes whether the device must reload its resources; false when the context cannot be had back.
bool HandleInvalidState(bool* needsReset);
bool Acquire();
void Release();
// Shows the main context's frame.
void Present();
}
