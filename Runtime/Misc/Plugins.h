#pragma once

// The render-event entry points of native plug-ins: a marker from the render code
// reaches every registered plug-in on the thread that drives the device.

typedef void (*PluginRenderEventFunc)(int eventID);

void RegisterPluginRenderEvent(PluginRenderEventFunc function);
void UnregisterPluginRenderEvent(PluginRenderEventFunc function);
void PluginsRenderMarker(int marker);
