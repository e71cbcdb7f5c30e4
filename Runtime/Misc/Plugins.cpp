#include "Runtime/Misc/Plugins.h"

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    struct Plugin
    {
        void* library;
        PluginSetGraphicsDeviceFunc setGraphicsDevice;
        PluginRenderEventFunc renderEvent;
        PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions;
    };

    // Render events walk the plug-ins on the render thread while the main thread may be
    // loading one for a script's import, so every walk and change holds the lock.
    // Plug-in code runs with the lock released; the calls running are counted so that
    // unloading waits for them, and no call starts while it does.
    struct OrlimPluginRegistry
    {
        OrlimPluginRegistry() : plugins(kMemManager) {}
        dynamic_array<Plugin> plugins;
        Mutex lock;
        int runningCalls = 0;
        bool unloading = false;
    };

    typedef std::map<std::string, std::string, std::less<std::string>, LabelledAllocator<std::pair<const std::string, std::string>, kMemManagerId> > PathNameMap;
    struct PluginPathNameContainer
    {
        PathNameMap gPathNameMap;
        Mutex gPathNameMapLock;
        std::string searchFolder;
    };

    RuntimeStatic<OrlimPluginRegistry> s_Registry(kMemManager, 16, "", "", kRuntimeStaticCreateOnFirstUse);
    RuntimeStatic<PluginPathNameContainer> s_PathNames(kMemManager, 16, "", "", kRuntimeStaticCreateOnFirstUse);
    void* s_OVRPluginHandle = nullptr;

    const char* const kSetGraphicsDeviceExport = "OrlimSetGraphicsDevice";
    const char* const kRenderEventExport = "OrlimRenderEvent";
    const char* const kGetAudioEffectDefinitionsExport = "OrlimGetAudioEffectDefinitions";

    bool IsPlainFile(const std::string& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

    // Opened once: a library's initialisers run inside dlopen and must run only once, so
    // there is no trial open elsewhere first; a library that crashes there ends the player.
    void* OpenPluginLibrary(const std::string& path)
    {
        void* library = dlopen(path.c_str(), RTLD_NOW);
        if (library == nullptr)
        {
            const char* error = dlerror();
            ErrorString(Format("Couldn't open %s, error: %s", path.c_str(), error != nullptr ? error : ""));
        }
        return library;
    }

    // Every entry point is optional, and a library without any is kept and never called.
    OrlimPluginFunctions LookUpExports(void* library)
    {
        OrlimPluginFunctions functions;
        functions.setGraphicsDevice = reinterpret_cast<PluginSetGraphicsDeviceFunc>(dlsym(library, kSetGraphicsDeviceExport));
        functions.renderEvent = reinterpret_cast<PluginRenderEventFunc>(dlsym(library, kRenderEventExport));
        functions.getAudioEffectDefinitions = reinterpret_cast<PluginGetAudioEffectDefinitionsFunc>(dlsym(library, kGetAudioEffectDefinitionsExport));
        return functions;
    }
}

namespace
{
    // One call into a plug-in's code: counted from when its entry is read under the lock
    // until the call returns, so that unloading cannot close the library under it.
    class PluginCall
    {
    public:
        PluginCall() = default;
        ~PluginCall() { End(); }
        PluginCall(const PluginCall&) = delete;
        PluginCall& operator=(const PluginCall&) = delete;

        // The entry at this index; false past the end or while the plug-ins are unloading.
        // A walk's previous call ends under the same lock: one lock a step on the render thread.
        bool Begin(size_t index, Plugin& plugin)
        {
            Mutex::AutoLock lock(s_Registry->lock);
            Uncount();
            if (s_Registry->unloading || index >= s_Registry->plugins.size())
                return false;
            plugin = s_Registry->plugins[index];
            Count();
            return true;
        }

        // A call into this library, while it is registered.
        bool Begin(void* library)
        {
            Mutex::AutoLock lock(s_Registry->lock);
            Uncount();
            if (s_Registry->unloading)
                return false;
            for (const Plugin& plugin : s_Registry->plugins)
                if (plugin.library == library)
                {
                    Count();
                    return true;
                }
            return false;
        }

        void End()
        {
            if (!m_Counted)
                return;
            Mutex::AutoLock lock(s_Registry->lock);
            Uncount();
        }

    private:
        // Under the registry lock.
        void Uncount()
        {
            if (!m_Counted)
                return;
            --s_Registry->runningCalls;
            m_Counted = false;
        }

        void Count()
        {
            ++s_Registry->runningCalls;
            m_Counted = true;
        }
        bool m_Counted = false;
    };
}

bool IsValidPluginName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

std::string FindPluginInFolder(const std::string& pluginsFolder, const std::string& name)
{
    // A name that already ends in the suffix is the file's own name.
    const bool suffixed = name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
    const std::string candidates[] = {
        suffixed ? AppendPathName(pluginsFolder, name) : std::string(),
        AppendPathName(pluginsFolder, "lib" + name + ".so"),
        AppendPathName(pluginsFolder, name + ".so"),
    };
    for (const std::string& candidate : candidates)
        if (!candidate.empty() && IsPlainFile(candidate))
            return candidate;
    return std::string();
}

// Scripts' imports reach the search from any thread.
void SetPluginSearchFolder(const std::string& folder)
{
    PluginPathNameContainer& names = *s_PathNames;
    Mutex::AutoLock lock(names.gPathNameMapLock);
    names.searchFolder = folder;
}

std::string GamePluginsFolder()
{
    std::string folder;
    {
        PluginPathNameContainer& names = *s_PathNames;
        Mutex::AutoLock lock(names.gPathNameMapLock);
        folder = names.searchFolder;
    }
    if (folder.empty())
    {
        const std::string dataFolder = SelectDataFolder();
        if (!dataFolder.empty())
            folder = AppendPathName(dataFolder, "Plugins");
    }
    return folder;
}

std::string FindAndLoadOrlimPlugin(const std::string& name)
{
    return FindAndLoadOrlimPluginInFolder(GamePluginsFolder(), name);
}

std::string FindAndLoadOrlimPluginInFolder(const std::string& pluginsFolder, const std::string& name)
{
    // A name is never a path: nothing outside the Plugins folder is loaded.
    if (!IsValidPluginName(name))
    {
        ErrorString(Format("Native plugin name '%s' is refused: a name may hold neither '/' nor '..'", name.c_str()));
        return std::string();
    }
    std::string path;
    {
        PluginPathNameContainer& names = *s_PathNames;
        Mutex::AutoLock lock(names.gPathNameMapLock);
        PathNameMap::iterator found = names.gPathNameMap.find(name);
        if (found == names.gPathNameMap.end())
            found = names.gPathNameMap.insert(std::make_pair(name, pluginsFolder.empty() ? std::string() : FindPluginInFolder(pluginsFolder, name))).first;
        path = found->second;
    }

    void* library = nullptr;
    if (!path.empty() && path != name)
        library = OpenPluginLibrary(path);
    if (name == "OVRPlugin")
    {
        PluginPathNameContainer& names = *s_PathNames;
        Mutex::AutoLock lock(names.gPathNameMapLock);
        s_OVRPluginHandle = library;
    }
    // The system hands out an open library again, also to another thread loading it at the
    // same moment: one reference is all the registry keeps, so unloading closes it for good.
    if (library != nullptr && !RegisterPlugin(library, LookUpExports(library)))
        dlclose(library);
    return path;
}

bool RegisterPlugin(void* library, const OrlimPluginFunctions& functions)
{
    {
        Mutex::AutoLock lock(s_Registry->lock);
        dynamic_array<Plugin>& plugins = s_Registry->plugins;
        for (const Plugin& plugin : plugins)
            if (plugin.library == library)
                return false;
        plugins.push_back(Plugin{library, functions.setGraphicsDevice, functions.renderEvent, functions.getAudioEffectDefinitions});
    }
    void* nativeDevice = nullptr;
    int renderer = 0;
    if (functions.setGraphicsDevice == nullptr || !GetPlayerGraphics().GetPluginDevice(nativeDevice, renderer))
        return true;
    PluginCall call;
    if (call.Begin(library))
        functions.setGraphicsDevice(nativeDevice, renderer, kGfxDeviceEventInitialize);
    return true;
}

namespace
{
    // A walk visits the plug-ins there at its start only: one registered meanwhile hears
    // of the device from its own registration, not twice.
    size_t PluginCountAtStart()
    {
        Mutex::AutoLock lock(s_Registry->lock);
        return s_Registry->plugins.size();
    }
}

void PluginsSetGraphicsDevice(void* device, int deviceType, GfxDeviceEventType eventType)
{
    // Plug-in code is called with the lock released: it may load plug-ins itself, or wait
    // on another thread that is loading one.
    Plugin plugin{};
    const size_t count = PluginCountAtStart();
    PluginCall call;
    for (size_t i = 0; i < count && call.Begin(i, plugin); ++i)
        if (plugin.setGraphicsDevice != nullptr)
            plugin.setGraphicsDevice(device, deviceType, eventType);
}

void PluginsRenderMarker(int eventID)
{
    IPlayerGraphics& device = GetPlayerGraphics();
    if (!device.IsDeviceCreated())
        return;
    Plugin plugin{};
    const size_t count = PluginCountAtStart();
    PluginCall call;
    for (size_t i = 0; i < count && call.Begin(i, plugin); ++i)
    {
        if (plugin.renderEvent == nullptr)
            continue;
        device.BeforePluginRender();
        plugin.renderEvent(eventID);
        device.AfterPluginRender();
    }
}

int PluginsGetCount()
{
    Mutex::AutoLock lock(s_Registry->lock);
    return static_cast<int>(s_Registry->plugins.size());
}

int GetAudioEffectDefinitions(int index, OrlimAudioEffectDefinition*** definitions)
{
    Plugin plugin{};
    PluginCall call;
    if (index < 0 || !call.Begin(size_t(index), plugin) || plugin.getAudioEffectDefinitions == nullptr)
        return 0;
    return plugin.getAudioEffectDefinitions(definitions);
}

void PluginsInitializePreloadedPlugins()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    for (const std::string& name : settings->preloadedPlugins)
    {
        FindAndLoadOrlimPlugin(name);
        PluginsSetGraphicsDevice(nullptr, kGfxRendererNull, kGfxDeviceEventInitialize);
    }
}

void* GetOVRPluginHandle()
{
    FindAndLoadOrlimPlugin("OVRPlugin");
    PluginPathNameContainer& names = *s_PathNames;
    Mutex::AutoLock lock(names.gPathNameMapLock);
    return s_OVRPluginHandle;
}

void UnloadAllPlugins()
{
    // No call through the registry (device events, render events, the audio-effect query)
    // starts from now on, and those running end before their libraries close. The audio
    // effects' own callbacks on the mixer are not counted: the mixer must have let go of
    // them first. A plug-in must not unload from its own call.
    {
        Mutex::AutoLock lock(s_Registry->lock);
        s_Registry->unloading = true;
    }
    dynamic_array<Plugin> closing(kMemManager);
    for (;;)
    {
        {
            Mutex::AutoLock lock(s_Registry->lock);
            if (s_Registry->runningCalls == 0)
            {
                closing.swap(s_Registry->plugins);
                break;
            }
        }
        Thread::Sleep(0.001);
    }
    // Closing runs the libraries' destructors, which may call back into the registry, and
    // takes the loader's lock, which a loading thread holds while it may wait for ours.
    for (const Plugin& plugin : closing)
        dlclose(plugin.library);
    {
        Mutex::AutoLock lock(s_Registry->lock);
        s_Registry->unloading = false;
    }
    PluginPathNameContainer& names = *s_PathNames;
    Mutex::AutoLock lock(names.gPathNameMapLock);
    names.gPathNameMap.clear();
    s_OVRPluginHandle = nullptr;
}
