/*
 * Opens shared libraries with dlopen and keeps the handles in a map from path to handle, which
 * loading, lookup by path and both unload functions share. A lookup by path loads the library
 * first, so it can leave a new entry in the map even when the symbol is missing.
 */
#include "Runtime/Modules/DynamicLibrary.h"

#include <cstdarg>
#include <dlfcn.h>
#include <map>
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    typedef std::map<std::string, void*> LoadedLibraries;
    RuntimeStatic<LoadedLibraries> gLoaded(kMemManager);

    LoadedLibraries& GetLoaded()
    {
        return *gLoaded;
    }
}

std::string GetPathWithPlatformSpecificDllExtension(const std::string& path)
{
    return path + ".so";
}

void* LoadDynamicLibrary(const std::string& path)
{
    LoadedLibraries& loaded = GetLoaded();
    // The key is the path's exact text: "a.so" and "./a.so" get separate entries even when they
    // name the same file.
    LoadedLibraries::iterator found = loaded.find(path);
    if (found != loaded.end())
        return found->second;

    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr)
        return nullptr;
    // Only successes are stored, so a path that failed is tried again on the next call.
    loaded[path] = handle;
    return handle;
}

void* LookupSymbol(void* handle, const std::string& name)
{
    // Clears any earlier error, so that the text read after the lookup belongs to this symbol.
    dlerror();
    void* symbol = dlsym(handle, name.c_str());
    if (symbol == nullptr)
    {
        const char* reason = dlerror();
        std::string message = "Could not load symbol " + name + " : " + (reason != nullptr ? reason : "") + "\n";
        DebugStringToFile(message.c_str(), 0, LogSourceFile(__FILE__), __LINE__, kLogError);
    }
    return symbol;
}

void* LoadAndLookupSymbol(const std::string& path, const std::string& name)
{
    void* handle = LoadDynamicLibrary(path);
    if (handle == nullptr)
        return nullptr;
    return LookupSymbol(handle, name);
}

bool LoadAndLookupSymbols(const char* path, ...)
{
    void* handle = LoadDynamicLibrary(path);
    if (handle == nullptr)
        return false;

    va_list args;
    va_start(args, path);
    bool allFound = true;
    while (const char* name = va_arg(args, const char*))
    {
        void** target = va_arg(args, void**);
        *target = LookupSymbol(handle, name);
        if (*target == nullptr)
        {
            allFound = false;
            break;
        }
    }
    va_end(args);
    return allFound;
}

// Searches by value, and a handle that is not in the map is left alone. Two paths to one library
// can share a handle; each had its own dlopen, so closing once and erasing a single entry keeps
// the loader's count matched.
void UnloadDynamicLibrary(void* handle)
{
    LoadedLibraries& loaded = GetLoaded();
    for (LoadedLibraries::iterator it = loaded.begin(); it != loaded.end(); ++it)
    {
        if (it->second == handle)
        {
            dlclose(handle);
            loaded.erase(it);
            return;
        }
    }
}

void UnloadDynamicLibrary(const std::string& path)
{
    LoadedLibraries& loaded = GetLoaded();
    LoadedLibraries::iterator found = loaded.find(path);
    if (found == loaded.end())
        return;
    if (found->second != nullptr)
        dlclose(found->second);
    loaded.erase(found);
}
