#pragma once

// The glue between scripts' social-platform calls and the operating system's game
// service. The service answers on its own threads: some answers reach the script class
// "GameCenterPlatform" at once on that thread, the rest are queued and delivered on
// the main thread, one per frame.

#include <cstdint>
#include <string>

class GameKitService;

namespace GameCenter
{
    // Where callbacks to scripts go: the scripting runtime's "GameCenterPlatform" by
    // default. value is -1000 for a callback without argument.
    typedef void (*CallbackInvoker)(const char* name, int value);
    void SetCallbackInvoker(CallbackInvoker invoker);

    // The service, looked up once per run from the framework bundle; null when unsupported.
    GameKitService* QueryGKLocalPlayerClass();
    // Forgets the lookup, so that the next query loads the bundle again.
    void ResetGCClasses();

    void TriggerCallbackOnMainThread(const char* name, int value);
    void TriggerCallbackOnMainThread(const char* name);
    // Delivers at most one queued callback; the player loop calls it once per frame.
    void ExecuteGameCenterCallbacks();
    // Direct calls, on the calling thread.
    void InvokeGameCenterCallback(const char* name);
    void InvokeGameCenterCallback(const char* name, int value);

    class GcLocalUser
    {
    public:
        static GcLocalUser& GetInstance();
        void Authenticate();
        bool GetAuthenticated();
        std::string GetUserName();
        std::string GetUserID();
        bool GetIsUnderage();
        void SetGameCenterSupported();
        bool IsGameCenterSupported() const { return m_GameCenterSupported; }

    private:
        GcLocalUser();
        bool m_GameCenterSupported;
    };

    // A script score's value travels as two 32-bit halves.
    struct GcScoreValue
    {
        int32_t low;
        int32_t high;
    };
    GcScoreValue SplitScoreValue(int64_t value);

    namespace GcScore
    {
        void ReportScore(int64_t score, const std::string& category);
    }
}
