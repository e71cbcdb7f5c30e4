#include "PlatformLayer/GameKit/GameKitService.h"

#include <dlfcn.h>

namespace
{
    std::string s_BuiltInPath;
    GameKitService* s_BuiltIn = nullptr;
}

void RegisterBuiltInGameKit(const std::string& bundlePath, GameKitService* service)
{
    s_BuiltInPath = service != nullptr ? bundlePath : std::string();
    s_BuiltIn = service;
}

GameKitService* LoadGameKitFramework(const std::string& bundlePath)
{
    if (s_BuiltIn != nullptr && s_BuiltInPath == bundlePath)
        return s_BuiltIn;
    // A framework bundle keeps its library under the bundle's own name.
    void* library = dlopen((bundlePath + "/GameKit").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    typedef GameKitService* (*CreateService)();
    CreateService create = reinterpret_cast<CreateService>(dlsym(library, "OrlimGameKitCreateService"));
    return create != nullptr ? create() : nullptr;
}
