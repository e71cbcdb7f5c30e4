#pragma once

// The operating system's game service as the glue sees it: the framework bundle is
// loaded at run time and answers asynchronously through completion handlers, which
// run on threads of the service's choosing. This machine has no such framework, so
// loading fails and the glue reports the service as unsupported; a service built in
// (a test's) may be registered under a bundle path instead.

#include <cstdint>
#include <functional>
#include <string>

class GameKitService
{
public:
    virtual ~GameKitService() {}

    // The local player.
    virtual bool IsLocalPlayerAuthenticated() = 0;
    virtual std::string GetLocalPlayerAlias() = 0;
    virtual std::string GetLocalPlayerID() = 0;
    virtual bool IsLocalPlayerUnderage() = 0;
    // The handler receives whether the player is authenticated now.
    virtual void AuthenticateLocalPlayer(const std::function<void(bool authenticated)>& handler) = 0;
    // The handler receives whether the service stored the score.
    virtual void ReportScore(const std::string& category, int64_t value, const std::function<void(bool succeeded)>& handler) = 0;
};

// The framework's service, or null when its bundle does not load. Looked up by path.
GameKitService* LoadGameKitFramework(const std::string& bundlePath);
// A service linked into the program, answered for that bundle path; null removes it.
void RegisterBuiltInGameKit(const std::string& bundlePath, GameKitService* service);
