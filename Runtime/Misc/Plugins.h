#pragma once

// Native plug-ins: libraries loaded by name from the data folder's "Plugins"
// folder, each with up to three entry points: a graphics-device event callback, a
// render-event callback and an audio-effect definition query.

#include <string>

struct OrlimAudioEffectDefinition;

enum GfxDeviceEventType
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

typedef void (*PluginSetGraphicsDeviceFunc)(void* device, int deviceType, int eventType);
typedef void (*PluginRenderEventFunc)(int eventID);
typedef int (*PluginGetAudioEffectDefinitionsFunc)(OrlimAudioEffectDefinition*** definitions);

struct OrlimPluginFunctions
{
    PluginSetGraphicsDeviceFunc setGraphicsDevice;
    PluginRenderEventFunc renderEvent;
    PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions;
};

// For tests and tools: plug-ins are looked for in this folder instead of the data
// folder's "Plugins" folder; an empty path goes back to the data folder.
void SetPluginSearchFolder(const std::string& folder);

// The folder plug-ins are looked for in; empty when there is no data folder.
std::string GamePluginsFolder();
// Resolves, loads and registers the plug-in; its path, empty when none was found.
std::string FindAndLoadOrlimPlugin(const std::string& name);
// The same in the given Plugins folder.
std::string FindAndLoadOrlimPluginInFolder(const std::string& pluginsFolder, const std::string& name);
// A name ending in ".so" as given, else "lib<name>.so", else "<name>.so" in the folder; empty when neither is there.
std::string FindPluginInFolder(const std::string& pluginsFolder, const std::string& name);
// A name is a file name: no "/" and no "..".
bool IsValidPluginName(const std::string& name);

// False when the library is registered already: the registry keeps no second reference, so the caller closes its own.
bool RegisterPlugin(void* library, const OrlimPluginFunctions& functions);
void PluginsSetGraphicsDevice(void* device, int deviceType, GfxDeviceEventType eventType);
void PluginsRenderMarker(int eventID);
int PluginsGetCount();
int GetAudioEffectDefinitions(int index, OrlimAudioEffectDefinition*** definitions);
void PluginsInitializePreloadedPlugins();
void* GetOVRPluginHandle();
void UnloadAllPlugins();
