#include "PlatformDependent/OSX/GameCenter.h"

#include <deque>
#include "PlatformLayer/GameKit/GameKitService.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/threads.h>

namespace
{
    const char* const kGameKitBundle = "/System/Library/Frameworks/GameKit.framework";
    const int kNoArgument = -1000;

    struct GcCallback
    {
        const char* name;
        int value;
    };
    typedef std::deque<GcCallback, LabelledAllocator<GcCallback, kMemDefaultId> > CallbackQueue;

    CallbackQueue* s_callbackQueue = nullptr;
    Mutex* s_callbackQueueMutex = nullptr;
    bool gGCClassesInited = false;
    GameKitService* s_Service = nullptr;
    MonoDomain* s_ScriptingDomain = nullptr;

    // A foreign thread reaches scripts only while attached to the domain.
    class ScriptingThreadScope
    {
    public:
        ScriptingThreadScope() : m_Thread(nullptr)
        {
            if (!CurrentThreadIsMainThread() && s_ScriptingDomain != nullptr)
                m_Thread = mono_thread_attach(s_ScriptingDomain);
        }
        ~ScriptingThreadScope()
        {
            if (m_Thread != nullptr)
                mono_thread_detach(m_Thread);
        }
    private:
        MonoThread* m_Thread;
    };

    void CallGameCenterPlatform(const char* name, int value)
    {
        if (mono_domain_get() == nullptr && s_ScriptingDomain == nullptr)
            return;
        ScriptingThreadScope scope;
        void* arguments[1] = {&value};
        CallStaticMonoMethod("GameCenterPlatform", "OrlimEngine.SocialPlatforms.GameCenter", name, value == kNoArgument ? nullptr : arguments);
    }

    GameCenter::CallbackInvoker s_Invoker = &CallGameCenterPlatform;

    void CreateCallbackQueue(void*)
    {
        s_callbackQueue = ORLIM_NEW(CallbackQueue, kMemDefault)();
        s_callbackQueueMutex = ORLIM_NEW(Mutex, kMemDefault)();
        SetPlayerLoopGameCenterCallbacks(&GameCenter::ExecuteGameCenterCallbacks);
    }

    // Records left at exit are dropped.
    void DestroyCallbackQueue(void*)
    {
        SetPlayerLoopGameCenterCallbacks(nullptr);
        ORLIM_DELETE(s_callbackQueue, kMemDefault);
        ORLIM_DELETE(s_callbackQueueMutex, kMemDefault);
    }

    RegisterRuntimeInitializeAndCleanup s_CallbackQueueCallbacks(&CreateCallbackQueue, &DestroyCallbackQueue, 0);
}

namespace GameCenter
{
    void SetCallbackInvoker(CallbackInvoker invoker)
    {
        s_Invoker = invoker != nullptr ? invoker : &CallGameCenterPlatform;
    }

    GameKitService* QueryGKLocalPlayerClass()
    {
        if (!gGCClassesInited)
        {
            gGCClassesInited = true;
            s_Service = LoadGameKitFramework(kGameKitBundle);
        }
        return s_Service;
    }

    void ResetGCClasses()
    {
        gGCClassesInited = false;
        s_Service = nullptr;
    }

    void TriggerCallbackOnMainThread(const char* name, int value)
    {
        if (s_callbackQueueMutex == nullptr)
            return;
        Mutex::AutoLock lock(*s_callbackQueueMutex);
        s_callbackQueue->push_back(GcCallback{name, value});
    }

    void TriggerCallbackOnMainThread(const char* name)
    {
        TriggerCallbackOnMainThread(name, kNoArgument);
    }

    void ExecuteGameCenterCallbacks()
    {
        if (s_callbackQueueMutex == nullptr)
            return;
        GcCallback callback = {nullptr, kNoArgument};
        {
            Mutex::AutoLock lock(*s_callbackQueueMutex);
            if (s_callbackQueue->empty())
                return;
            callback = s_callbackQueue->front();
            s_callbackQueue->pop_front();
        }
        // Run with the queue open: a callback may queue the next one, and the service's
        // threads keep pushing meanwhile.
        if (callback.name != nullptr)
            s_Invoker(callback.name, callback.value);
    }

    void InvokeGameCenterCallback(const char* name)
    {
        s_Invoker(name, kNoArgument);
    }

    void InvokeGameCenterCallback(const char* name, int value)
    {
        s_Invoker(name, value);
    }

    GcLocalUser::GcLocalUser() : m_GameCenterSupported(false)
    {
        s_ScriptingDomain = mono_domain_get();
        SetGameCenterSupported();
    }

    GcLocalUser& GcLocalUser::GetInstance()
    {
        static GcLocalUser s_Instance;
        return s_Instance;
    }

    void GcLocalUser::SetGameCenterSupported()
    {
        m_GameCenterSupported = QueryGKLocalPlayerClass() != nullptr;
    }

    void GcLocalUser::Authenticate()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (!m_GameCenterSupported || service == nullptr)
        {
            InvokeGameCenterCallback("AuthenticateCallbackWrapper", 0);
            return;
        }
        if (service->IsLocalPlayerAuthenticated())
        {
            InvokeGameCenterCallback("AuthenticateCallbackWrapper", 1);
            return;
        }
        service->AuthenticateLocalPlayer([](bool authenticated) {
            TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", authenticated ? 1 : 0);
        });
    }

    bool GcLocalUser::GetAuthenticated()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        return m_GameCenterSupported && service != nullptr && service->IsLocalPlayerAuthenticated();
    }

    std::string GcLocalUser::GetUserName()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        return m_GameCenterSupported && service != nullptr ? service->GetLocalPlayerAlias() : std::string();
    }

    std::string GcLocalUser::GetUserID()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        return m_GameCenterSupported && service != nullptr ? service->GetLocalPlayerID() : std::string();
    }

    bool GcLocalUser::GetIsUnderage()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        return m_GameCenterSupported && service != nullptr && service->IsLocalPlayerUnderage();
    }

    GcScoreValue SplitScoreValue(int64_t value)
    {
        const uint64_t bits = static_cast<uint64_t>(value);
        return GcScoreValue{static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))};
    }

    void GcScore::ReportScore(int64_t score, const std::string& category)
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        service->ReportScore(category, score, [](bool succeeded) {
            TriggerCallbackOnMainThread("ScoreCallbackWrapper", succeeded ? 1 : 0);
        });
    }
}
