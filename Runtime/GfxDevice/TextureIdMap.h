#pragma once

// The process-wide map from texture identifiers to the devices' native texture values.
// Used by the thread that drives the device.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace TextureIdMap
{
void Initialize();
void Cleanup();
bool IsInitialized();

// Inserts or replaces the identifier's native value.
void UpdateTexture(TextureID texture, intptr_t nativeTex);
void RemoveTexture(TextureID texture);
// 0 when nothing is registered for the identifier.
intptr_t QueryNativeTexture(TextureID texture);
size_t GetCount();
}
