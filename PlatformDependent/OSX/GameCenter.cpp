/*
 * Carries requests from scripts to the GameKit service and brings its answers back. The Gc classes
 * call the service that QueryGKLocalPlayerClass loads, and its handlers may run on other threads.
 * Data such as profiles, scores and images goes to scripts at once through s_Receiver, on the
 * answering thread; many completion notices are instead queued and run one at a time by
 * ExecuteGameCenterCallbacks. The queue and the mutexes are created and destroyed with the
 * runtime. GcLocalUser records the scripting domain to which foreign threads attach, so it should
 * be constructed before answers arrive.
 */
#include "PlatformDependent/OSX/GameCenter.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include "PlatformLayer/GameKit/GameKitService.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

namespace GameCenter
{
    // The script object owns its leaderboard: the handle to it is weak.
    struct GcLeaderboardState
    {
        // Shared by a GcLeaderboard and the handlers of its pending loads, so an answer that comes
        // after the leaderboard is gone still finds valid memory. Handle 0 means that no script
        // object is registered.
        GcLeaderboardState() : loading(false), handle(0) {}
        ~GcLeaderboardState()
        {
            if (handle != 0)
                mono_gchandle_free(handle);
        }
        // Null when nothing is registered, and also once the collector has taken the script
        // object, since a weak handle does not keep it alive.
        MonoObject* Target() const { return handle != 0 ? mono_gchandle_get_target(handle) : nullptr; }
        // Atomic because the requesting thread sets it and the service's answer clears it, while
        // scripts may poll it through Loading.
        std::atomic<bool> loading;
        uint32_t handle;
    };
}

namespace
{
    const char* const kGameKitBundle = "/System/Library/Frameworks/GameKit.framework";
    const char* const kPlatformClass = "GameCenterPlatform";
    const char* const kPlatformNamespace = "OrlimEngine.SocialPlatforms.GameCenter";
    // Marks a callback that takes no argument. A callback therefore cannot be sent the value -1000
    // itself: it would be called without arguments.
    const int kNoArgument = -1000;
    const int kEmptyImageSize = 76;

    struct GcCallback
    {
        // Only the pointer is kept, so the text must outlive the queued record; the callers here
        // pass string literals.
        const char* name;
        int value;
    };
    typedef std::deque<GcCallback, LabelledAllocator<GcCallback, kMemDefaultId> > CallbackQueue;

    CallbackQueue* s_callbackQueue = nullptr;
    Mutex* s_callbackQueueMutex = nullptr;
    // Says that loading was tried, not that it succeeded: a failed load is remembered too and is
    // not repeated until ResetGCClasses.
    bool gGCClassesInited = false;
    GameKitService* s_Service = nullptr;
    MonoDomain* s_ScriptingDomain = nullptr;

    // A foreign thread reaches scripts only while attached to the domain.
    class ScriptingThreadScope
    {
    public:
        ScriptingThreadScope() : m_Thread(nullptr)
        {
            // The main thread is left alone. Only a thread attached here is detached by the
            // destructor, because m_Thread stays null otherwise.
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

    bool ScriptsRunning()
    {
        // A foreign thread has no current domain before it attaches, so the recorded domain counts
        // as well. Callers test this before they open a ScriptingThreadScope.
        return (mono_domain_get() != nullptr || s_ScriptingDomain != nullptr) && GetScriptingManagerPtr() != nullptr;
    }

    void CallGameCenterPlatform(const char* name, int value)
    {
        if (mono_domain_get() == nullptr && s_ScriptingDomain == nullptr)
            return;
        ScriptingThreadScope scope;
        // The runtime takes a value argument as a pointer to it, so value must stay alive until
        // the call returns.
        void* arguments[1] = {&value};
        CallStaticMonoMethod(kPlatformClass, kPlatformNamespace, name, value == kNoArgument ? nullptr : arguments);
    }

    GameCenter::CallbackInvoker s_Invoker = &CallGameCenterPlatform;

    // Texts of a structure on the stack need no barrier; those inside a managed array do.
    void StoreTextOnStack(void* slot, const GKString& text)
    {
        // An unset text becomes a managed null, while an empty text becomes an empty string, so
        // scripts can tell the two apart.
        MonoString* string = text ? scripting_string_new(*text) : nullptr;
        std::memcpy(slot, &string, sizeof(string));
    }
    void StoreTextInArray(void* slot, const GKString& text)
    {
        mono_gc_wbarrier_generic_store(slot, text ? reinterpret_cast<MonoObject*>(scripting_string_new(*text)) : nullptr);
    }

    template<class Data>
    MonoArray* MakeArray(MonoClass* klass, int elementSize, const std::vector<Data>& items, void (*write)(uint8_t*, const Data&, GameCenter::StoreText))
    {
        // The element size must equal that of the managed structure, because write fills raw bytes
        // at the offsets of that structure. An empty list gives an array of length 0, not null.
        MonoArray* array = scripting_array_new(klass, elementSize, items.size());
        for (size_t i = 0; i < items.size(); ++i)
            write(static_cast<uint8_t*>(scripting_array_element_ptr(array, int(i), elementSize)), items[i], &StoreTextInArray);
        return array;
    }

    void CallInstance(MonoObject* target, const char* method, void* argument)
    {
        if (target == nullptr)
            return;
        // Looks for a method with exactly one parameter. If the script class has none by that
        // name, the call is dropped.
        MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(target), method, 1);
        if (found == nullptr)
            return;
        void* arguments[1] = {argument};
        // Given a place to put it, the runtime stores a script's exception here instead of letting
        // it unwind into the service's handler.
        MonoObject* exception = nullptr;
        mono_runtime_invoke(found, target, arguments, &exception);
    }

    // The scripting runtime's side: script structures, arrays and textures.
    class MonoScriptReceiver : public GameCenter::ScriptReceiver
    {
    public:
        void CallWithProfile(const char* name, const GameCenter::GcUserProfileData& data, int index) override
        {
            // Aligned to 8 because the buffer holds object pointers and, in other structures,
            // doubles.
            alignas(8) uint8_t element[GameCenter::kUserProfileDataSize];
            // The writing is passed as a function and not done here, because it creates managed
            // strings and so must wait until the thread is attached.
            CallWithStructure(name, element, [&] { GameCenter::WriteUserProfileData(element, data, &StoreTextOnStack); }, index);
        }
        void CallWithDescription(const char* name, const GameCenter::GcAchievementDescriptionData& data, int index) override
        {
            alignas(8) uint8_t element[GameCenter::kAchievementDescriptionDataSize];
            CallWithStructure(name, element, [&] { GameCenter::WriteAchievementDescriptionData(element, data, &StoreTextOnStack); }, index);
        }
        void CallWithImage(const char* name, const GameCenter::GcImage& image, int index) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            // The texture is made inside the scope, as its script wrapper is a managed object. The
            // index tells the script which entry the image belongs to.
            void* arguments[2] = {MakeTexture(image), &index};
            CallStaticMonoMethod(kPlatformClass, kPlatformNamespace, name, arguments);
        }
        void CallWithAchievements(const char* name, const std::vector<GameCenter::GcAchievementData>& achievements) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            void* arguments[1] = {MakeArray(GetScriptingManager().GetCommonClasses().gcAchievementData, GameCenter::kAchievementDataSize, achievements, &GameCenter::WriteAchievementData)};
            CallStaticMonoMethod(kPlatformClass, kPlatformNamespace, name, arguments);
        }
        void CallWithScores(const char* name, const std::vector<GameCenter::GcScoreData>& scores) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            void* arguments[1] = {Scores(scores)};
            CallStaticMonoMethod(kPlatformClass, kPlatformNamespace, name, arguments);
        }
        void SetScores(MonoObject* leaderboard, const std::vector<GameCenter::GcScoreData>& scores) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            CallInstance(leaderboard, "SetScores", Scores(scores));
        }
        void SetLocalScore(MonoObject* leaderboard, const GameCenter::GcScoreData& score) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            alignas(8) uint8_t element[GameCenter::kScoreDataSize];
            GameCenter::WriteScoreData(element, score, &StoreTextOnStack);
            // A structure argument is passed as a pointer to its bytes, so element goes in
            // directly and is not boxed.
            CallInstance(leaderboard, "SetLocalScore", element);
        }
        void SetMaxRange(MonoObject* leaderboard, int maxRange) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            // A value argument travels as a pointer to the value, not boxed.
            CallInstance(leaderboard, "SetMaxRange", &maxRange);
        }
        void SetTitle(MonoObject* leaderboard, const GKString& title) override
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            CallInstance(leaderboard, "SetTitle", title ? scripting_string_new(*title) : nullptr);
        }
        MonoObject* MakeTexture(const GameCenter::GcImage& image) override
        {
            if (!ScriptsRunning())
                return nullptr;
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
            // Reset and AwakeFromLoad complete the produced object before InitTexture gives it a
            // size and storage.
            texture->Reset();
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            if (image.empty)
                texture->InitTexture(kEmptyImageSize, kEmptyImageSize, kTexFormatARGB32, 0, 1);
            else
            {
                texture->InitTexture(image.width, image.height, kTexFormatARGB32, 0, 1);
                // The pixels travel as PNG and are decoded here, into the texture just set up with
                // the same size.
                LoadMemoryBufferIntoTexture(*texture, image.png.data(), image.png.size(), kLoadImageUncompressed);
            }
            return Scripting::ScriptingWrapperFor(texture);
        }

    private:
        template<class Fill>
        void CallWithStructure(const char* name, uint8_t* element, const Fill& fill, int index)
        {
            if (!ScriptsRunning())
                return;
            ScriptingThreadScope scope;
            // Runs only after the scripts were found running and the thread was attached.
            fill();
            void* arguments[2] = {element, &index};
            CallStaticMonoMethod(kPlatformClass, kPlatformNamespace, name, arguments);
        }
        MonoArray* Scores(const std::vector<GameCenter::GcScoreData>& scores)
        {
            return MakeArray(GetScriptingManager().GetCommonClasses().gcScoreData, GameCenter::kScoreDataSize, scores, &GameCenter::WriteScoreData);
        }
    };

    MonoScriptReceiver s_MonoReceiver;
    // The tests for a running script side are in MonoScriptReceiver, so a receiver set through
    // SetScriptReceiver is called without them.
    GameCenter::ScriptReceiver* s_Receiver = &s_MonoReceiver;

    // The achievements last loaded, by identifier; the service's threads and the main
    // thread both reach it.
    typedef std::map<std::string, GKAchievement, std::less<std::string>, LabelledAllocator<std::pair<const std::string, GKAchievement>, kMemDefaultId> > AchievementCache;
    // Null means that nothing was loaded yet, which differs from an empty map: ReportProgress
    // loads the achievements first only when this is null.
    AchievementCache* achievementCache = nullptr;
    Mutex* s_AchievementCacheMutex = nullptr;
    // Copied into reports for achievements the cache does not know; a cached one keeps the flag it
    // was loaded with.
    bool s_ShowBanner = false;

    void CreateCallbackQueue(void*)
    {
        s_callbackQueue = ORLIM_NEW(CallbackQueue, kMemDefault)();
        s_callbackQueueMutex = ORLIM_NEW(Mutex, kMemDefault)();
        s_AchievementCacheMutex = ORLIM_NEW(Mutex, kMemDefault)();
        // Set last, so the player loop cannot call in before the queue and its mutex exist.
        SetPlayerLoopGameCenterCallbacks(&GameCenter::ExecuteGameCenterCallbacks);
    }

    // Records left at exit are dropped.
    void DestroyCallbackQueue(void*)
    {
        // Unset first, so the player loop no longer reaches the queue that is deleted next.
        SetPlayerLoopGameCenterCallbacks(nullptr);
        ORLIM_DELETE(s_callbackQueue, kMemDefault);
        ORLIM_DELETE(s_callbackQueueMutex, kMemDefault);
        // Has to come before the deletion of the cache mutex, which this call locks.
        GameCenter::GcAchievement::ClearAchievementCache();
        ORLIM_DELETE(s_AchievementCacheMutex, kMemDefault);
    }

    RegisterRuntimeInitializeAndCleanup s_CallbackQueueCallbacks(&CreateCallbackQueue, &DestroyCallbackQueue, 0);

    // Copied bytewise, since element is a raw buffer and not an array of int.
    void StoreInt(uint8_t* element, size_t offset, int value) { std::memcpy(element + offset, &value, sizeof(value)); }
    void StoreNull(uint8_t* element, size_t offset) { std::memset(element + offset, 0, sizeof(void*)); }

    // Each players load counts its own photos: a friends load and a users load may
    // answer at the same time.
    struct PlayersLoad
    {
        PlayersLoad(bool isFriends, size_t players) : friends(isFriends), count(players), photos(0) {}
        bool friends;
        size_t count;
        // Atomic because the photos of one load may be answered on different threads.
        std::atomic<size_t> photos;
    };

    void FinishPlayersLoad(bool friends)
    {
        // The two script methods differ in signature: the friends one takes a result, the users
        // one takes no argument.
        if (friends)
            GameCenter::TriggerCallbackOnMainThread("TriggerFriendsCallbackWrapper", 1);
        else
            GameCenter::TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper");
    }

    void ProcessPlayers(GameKitService* service, const std::vector<GKPlayer>& players, bool friends)
    {
        // Invoked at once and not queued, because the profiles that follow are also delivered at
        // once and must find the new count in place.
        GameCenter::InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", int(players.size()));
        // Without players there will be no photo answer to finish the load, so it is finished
        // here.
        if (players.empty())
        {
            FinishPlayersLoad(friends);
            return;
        }
        // The photo handlers share this record and the last one to go frees it. The count is fixed
        // before the first request, so early answers cannot finish the load too soon.
        std::shared_ptr<PlayersLoad> load = std::allocate_shared<PlayersLoad>(LabelledAllocator<PlayersLoad, kMemDefaultId>(), friends, players.size());
        for (size_t i = 0; i < players.size(); ++i)
        {
            // Delivered before the photo is requested, so even an immediate answer finds its
            // player already set.
            s_Receiver->CallWithProfile(friends ? "SetFriends" : "SetUser", GameCenter::MakeUserProfileData(players[i], friends), int(i));
            const int index = int(i);
            service->LoadPhoto(players[i].playerID.value_or(std::string()), [load, index](const GKError& error, const GKImage* photo) {
                s_Receiver->CallWithImage(load->friends ? "SetFriendImage" : "SetUserImage", GameCenter::CreateUserImage(photo, error), index);
                // fetch_add returns the count before the addition: with 3 players the third answer
                // sees 2 + 1 == 3, and it alone finishes the load. Photos that fail count too, as
                // they deliver the empty image.
                if (load->photos.fetch_add(1) + 1 == load->count)
                    FinishPlayersLoad(load->friends);
            });
        }
    }

    void LoadPlayers(GameKitService* service, const std::vector<std::string>& playerIDs, bool friends)
    {
        if (playerIDs.empty())
        {
            FinishPlayersLoad(friends);
            return;
        }
        service->LoadPlayers(playerIDs, [service, friends](const GKError& error, const std::vector<GKPlayer>& players) {
            // An error and an empty answer are treated alike: the end is signalled and the
            // script's list is neither cleared nor resized.
            if (error || players.empty())
                FinishPlayersLoad(friends);
            else
                ProcessPlayers(service, players, friends);
        });
    }

    void ReportAchievement(GameKitService* service, const GKAchievement& achievement)
    {
        service->ReportAchievement(achievement, [](const GKError& error) {
            GameCenter::TriggerCallbackOnMainThread("ProgressCallbackWrapper", error ? 0 : 1);
        });
    }

    void ReportProgressWithCache(GameKitService* service, const std::string& identifier, double percent)
    {
        // Filled under the lock and sent after it is released, so the service is never called with
        // the cache mutex held.
        GKAchievement report;
        {
            Mutex::AutoLock lock(*s_AchievementCacheMutex);
            AchievementCache::iterator found = achievementCache->find(identifier);
            if (found != achievementCache->end())
            {
                // Progress can only rise. With 50 cached, a report of 50 or 40 is answered with 0
                // and not sent, while 60 is stored and sent; from 100 on, every report is refused.
                if (found->second.percentComplete >= 100.0 || found->second.percentComplete >= percent)
                {
                    // Takes the queue's mutex while the cache's is held. Code that holds the
                    // queue's mutex must therefore not reach for the cache's.
                    GameCenter::TriggerCallbackOnMainThread("ProgressCallbackWrapper", 0);
                    return;
                }
                // Stored before the service answers, so a repeat of the same value is already
                // refused while the first report is under way.
                found->second.percentComplete = percent;
                report = found->second;
            }
            else
            {
                printf_console("Looking for %s, cache count is %zu\n", identifier.c_str(), achievementCache->size());
                report.identifier = identifier;
                report.percentComplete = percent;
                report.showsCompletionBanner = s_ShowBanner;
                (*achievementCache)[identifier] = report;
            }
        }
        ReportAchievement(service, report);
    }

    // The caller owns the result. An achievement without an identifier is filed under the empty
    // string, and of two with the same identifier the later one stays.
    AchievementCache* NewCache(const std::vector<GKAchievement>& achievements)
    {
        AchievementCache* cache = ORLIM_NEW(AchievementCache, kMemDefault)();
        for (const GKAchievement& achievement : achievements)
            (*cache)[achievement.identifier.value_or(std::string())] = achievement;
        return cache;
    }

    GameCenter::GcImage ImageOrNothing(const GKImage* image, const GKError& error, bool& present)
    {
        // An image that comes with an error counts as missing, which is stricter than
        // CreateUserImage.
        present = image != nullptr && !error;
        return present ? GameCenter::GCImageToTexture2D(*image) : GameCenter::CreateEmptyUserImage();
    }

    void LoadLeaderboardScores(GameKitService* service, const GKLeaderboardRequest& request, const std::shared_ptr<GameCenter::GcLeaderboardState>& loading)
    {
        // A state is passed for a GcLeaderboard's load and null for GcScore's. This decides which
        // script callbacks run when the answer comes.
        const bool leaderboardLoad = loading != nullptr;
        // Set before the request goes out; otherwise an immediate answer could clear the flag
        // first and leave it stuck at true.
        if (loading)
            loading->loading.store(true);
        // The handler holds its own reference to the state, which keeps it alive until the service
        // has answered.
        service->LoadScores(request, [loading, leaderboardLoad](const GKError& error, const GKLeaderboardResult& result) {
            std::vector<GameCenter::GcScoreData> scores;
            if (error)
            {
                printf_console("Failed to load scores %s\n", error->c_str());
                if (loading)
                    loading->loading.store(false);
                if (leaderboardLoad)
                    GameCenter::TriggerCallbackOnMainThread("LeaderboardCallbackWrapper", 0);
            }
            else
            {
                for (size_t i = 0; i < result.scores.size(); ++i)
                {
                    const GKScore& score = result.scores[i];
                    printf_console("Nr %d: %s - %s - %d\n", int(i), score.playerID.value_or("(null)").c_str(), score.formattedValue.value_or("(null)").c_str(), int(score.date));
                    scores.push_back(GameCenter::MakeScoreData(score));
                }
                if (loading)
                    loading->loading.store(false);
                if (leaderboardLoad)
                {
                    // May be null if the script object was collected while loading; CallInstance
                    // then skips the calls made on it.
                    MonoObject* managedSelf = loading->Target();
                    s_Receiver->SetScores(managedSelf, scores);
                    if (result.localPlayerScore)
                        s_Receiver->SetLocalScore(managedSelf, GameCenter::MakeScoreData(*result.localPlayerScore));
                    s_Receiver->SetMaxRange(managedSelf, result.maxRange);
                    s_Receiver->SetTitle(managedSelf, result.title);
                    // Queued after the scores, range and title were handed over, so they are in
                    // place when the script hears of the success.
                    GameCenter::TriggerCallbackOnMainThread("LeaderboardCallbackWrapper", 1);
                }
            }
            // Runs after a failure as well, then with an empty list, so a plain score load gets
            // its callback either way.
            if (!leaderboardLoad)
                s_Receiver->CallWithScores("ScoreLoaderCallbackWrapper", scores);
        });
    }

    // The owners of the service's views, one of each kind at a time. The window the
    // views would open over is the service's dialog controller's to take, and this
    // service has none: a view is made and kept until the service says it finished.
    class ViewWrapper
    {
    public:
        void Show(GKViewController* controller)
        {
            // A null controller leaves a view that is already open as it is.
            if (controller == nullptr)
                return;
            // The view shown before is released first, since the wrapper holds one reference at a
            // time.
            Forget();
            m_Controller = controller;
            // The handler keeps a pointer to this wrapper, so a wrapper must outlive its view; the
            // two below have static storage.
            m_Controller->SetFinishedHandler([this] { Forget(); });
        }
        bool IsOpen() const { return m_Controller != nullptr; }
        void Forget()
        {
            GKViewController* controller = m_Controller;
            // Cleared before the release, so a finished handler that runs during Release finds
            // nothing left to release a second time.
            m_Controller = nullptr;
            if (controller != nullptr)
                controller->Release();
        }
    private:
        GKViewController* m_Controller = nullptr;
    };
    ViewWrapper m_AchievementWrapper;
    ViewWrapper m_LeaderboardWrapper;
}

namespace GameCenter
{
    void SetCallbackInvoker(CallbackInvoker invoker)
    {
        s_Invoker = invoker != nullptr ? invoker : &CallGameCenterPlatform;
    }

    void SetScriptReceiver(ScriptReceiver* receiver)
    {
        s_Receiver = receiver != nullptr ? receiver : &s_MonoReceiver;
    }

    GameKitService* QueryGKLocalPlayerClass()
    {
        // The framework is loaded on first use and the result is kept, null included, so later
        // calls cost only a test.
        if (!gGCClassesInited)
        {
            gGCClassesInited = true;
            s_Service = LoadGameKitFramework(kGameKitBundle);
        }
        return s_Service;
    }

    void ResetGCClasses()
    {
        // Makes the next query try the framework again, which is the way to retry after a failed
        // load.
        gGCClassesInited = false;
        s_Service = nullptr;
    }

    void TriggerCallbackOnMainThread(const char* name, int value)
    {
        // No mutex means that the runtime is not initialised, and the notice is dropped.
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
        // Takes one record per call, so three queued notices need three calls. The record is
        // copied out under the lock, because pop_front destroys the original.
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
        // Bypasses the queue: the callback runs now, on the calling thread, ahead of any notices
        // still waiting.
        s_Invoker(name, kNoArgument);
    }

    void InvokeGameCenterCallback(const char* name, int value)
    {
        s_Invoker(name, value);
    }

    GcUserProfileData MakeUserProfileData(const GKPlayer& player, bool isFriend)
    {
        return GcUserProfileData{player.alias, player.playerID, isFriend ? 1 : 0};
    }

    GcAchievementData MakeAchievementData(const GKAchievement& achievement)
    {
        return GcAchievementData{achievement.identifier, achievement.percentComplete, achievement.completed ? 1 : 0, achievement.hidden ? 1 : 0,
                                 int(achievement.lastReportedDate)};
    }

    GcAchievementDescriptionData MakeAchievementDescriptionData(const GKAchievementDescription& description)
    {
        return GcAchievementDescriptionData{description.identifier, description.title, description.achievedDescription,
                                            description.unachievedDescription, description.hidden ? 1 : 0, description.maximumPoints};
    }

    // The score's 64-bit value is passed to scripts as two 32-bit halves, and its date is narrowed
    // to int.
    GcScoreData MakeScoreData(const GKScore& score)
    {
        const GcScoreValue value = SplitScoreValue(score.value);
        return GcScoreData{score.category, value.low, value.high, int(score.date), score.formattedValue, score.playerID, score.rank};
    }

    GcImage CreateEmptyUserImage()
    {
        return GcImage{true, kEmptyImageSize, kEmptyImageSize, std::vector<uint8_t>()};
    }

    GcImage GCImageToTexture2D(const GKImage& photo)
    {
        const size_t rowBytes = size_t(photo.width) * 4;
        // A photo with no area or too few bytes becomes the empty image: 2 by 2 pixels need 8 * 2
        // = 16 bytes. The width is tested first, so a row length wrapped by a negative width is
        // never used.
        if (photo.width <= 0 || photo.height <= 0 || photo.rgba.size() < rowBytes * size_t(photo.height))
            return CreateEmptyUserImage();
        // The photo drawn into a bitmap of its own size, then kept as PNG for the texture.
        ImageReference bitmap(photo.width, photo.height, int(rowBytes), kTexFormatRGBA32, const_cast<uint8_t*>(photo.rgba.data()));
        // Temporary memory for the encoder; the result is copied into an ordinary vector below,
        // because the image may be stored for long.
        dynamic_array<uint8_t> png(kMemTempAlloc);
        if (!ConvertImageToPNGBuffer(bitmap, png))
            return CreateEmptyUserImage();
        return GcImage{false, photo.width, photo.height, std::vector<uint8_t>(png.begin(), png.end())};
    }

    GcImage CreateUserImage(const GKImage* photo, const GKError& error)
    {
        // A photo that comes with an error is still used if it has pixels. Without an error it is
        // passed on even when empty, and GCImageToTexture2D then puts the empty image in its
        // place.
        if (photo != nullptr && (!error || !photo->rgba.empty()))
            return GCImageToTexture2D(*photo);
        return CreateEmptyUserImage();
    }

    void WriteUserProfileData(uint8_t* element, const GcUserProfileData& data, StoreText store)
    {
        // The offsets are those of the managed structure with 8-byte pointers: two texts at 0 and
        // 8, the flag at 16, and a pointer at 24. The gap at 20 is zeroed as well, since the stack
        // buffer starts out uninitialised. A change to the script structure must be repeated here
        // and in its size constant.
        store(element + 0, data.userName);
        store(element + 8, data.userID);
        StoreInt(element, 16, data.isFriend);
        StoreInt(element, 20, 0);
        StoreNull(element, 24);
    }

    void WriteAchievementData(uint8_t* element, const GcAchievementData& data, StoreText store)
    {
        store(element + 0, data.identifier);
        // The double sits at 8, right after the one text pointer; four ints follow from 16 and
        // fill the structure to 32 bytes.
        std::memcpy(element + 8, &data.percentCompleted, sizeof(double));
        StoreInt(element, 16, data.completed);
        StoreInt(element, 20, data.hidden);
        StoreInt(element, 24, data.lastReportedDate);
        StoreInt(element, 28, 0);
    }

    void WriteAchievementDescriptionData(uint8_t* element, const GcAchievementDescriptionData& data, StoreText store)
    {
        store(element + 0, data.identifier);
        store(element + 8, data.title);
        // This pointer is sent as null; the picture follows separately by index, through
        // CallWithImage.
        StoreNull(element, 16);
        store(element + 24, data.achievedDescription);
        store(element + 32, data.unachievedDescription);
        StoreInt(element, 40, data.hidden);
        StoreInt(element, 44, data.points);
    }

    void WriteScoreData(uint8_t* element, const GcScoreData& data, StoreText store)
    {
        store(element + 0, data.category);
        // The two halves lie side by side at 8 and 12. The zeroed ints at 20 and 44 fill the gaps
        // that 8-byte alignment leaves before the next text and at the end.
        StoreInt(element, 8, data.valueLow);
        StoreInt(element, 12, data.valueHigh);
        StoreInt(element, 16, data.date);
        StoreInt(element, 20, 0);
        store(element + 24, data.formattedValue);
        store(element + 32, data.playerID);
        StoreInt(element, 40, data.rank);
        StoreInt(element, 44, 0);
    }

    std::vector<std::string> ScriptingArrayToNSArray(MonoArray* strings)
    {
        std::vector<std::string> texts;
        if (strings == nullptr)
            return texts;
        const uintptr_t count = scripting_array_length(strings);
        for (uintptr_t i = 0; i < count; ++i)
        {
            MonoString* text = *static_cast<MonoString**>(scripting_array_element_ptr(strings, int(i), sizeof(MonoString*)));
            // A null element becomes an empty text and is not skipped, so positions match those of
            // the script array.
            if (text == nullptr)
                texts.push_back(std::string());
            else
            {
                char* utf8 = mono_string_to_utf8(text);
                texts.push_back(utf8 != nullptr ? utf8 : "");
                // The runtime allocated this copy, so it must be freed by the runtime; the vector
                // already has its own.
                mono_free(utf8);
            }
        }
        return texts;
    }

    bool VerifyOSVersion(const char*)
    {
        // The text is ignored: every version is accepted.
        return true;
    }

    GcLocalUser::GcLocalUser() : m_GameCenterSupported(false), m_HasUserImage(false), m_UserImageChanged(false), m_UserImage(CreateEmptyUserImage()), m_UserImageHandle(0)
    {
        // Takes the domain of the thread that constructs the object. The first GetInstance should
        // therefore come from a thread with a current domain, or foreign threads have nothing to
        // attach to.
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
        // Tested once, in the constructor. The methods that rely on it also test the service
        // pointer, which ResetGCClasses may have changed since.
        m_GameCenterSupported = QueryGKLocalPlayerClass() != nullptr;
    }

    // The photo handler stores on the service's thread; the script texture is made anew
    // on the next GetUserImage.
    void GcLocalUser::StoreUserImage(const GcImage& image)
    {
        Mutex::AutoLock lock(m_UserImageMutex);
        m_UserImage = image;
        m_HasUserImage = true;
        m_UserImageChanged = true;
    }

    GcImage GcLocalUser::GetUserImageData()
    {
        // Returns a copy made under the lock, since a photo handler may replace the image at any
        // moment.
        Mutex::AutoLock lock(m_UserImageMutex);
        return m_UserImage;
    }

    void GcLocalUser::Authenticate()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (!m_GameCenterSupported || service == nullptr)
        {
            // Answers known at once are invoked directly; those that come from the service's
            // handlers below are queued.
            InvokeGameCenterCallback("AuthenticateCallbackWrapper", 0);
            return;
        }
        if (service->IsLocalPlayerAuthenticated())
        {
            InvokeGameCenterCallback("AuthenticateCallbackWrapper", 1);
            return;
        }
        service->AuthenticateLocalPlayer([this, service](bool authenticated) {
            if (!authenticated)
            {
                TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", 0);
                return;
            }
            // Sign-in is reported only after the photo was answered, so GetUserImage has something
            // to show by then. A failed photo stores the empty image and still counts as success.
            service->LoadPhoto(service->GetLocalPlayerID(), [this](const GKError& error, const GKImage* photo) {
                StoreUserImage(CreateUserImage(photo, error));
                TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", 1);
            });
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

    MonoObject* GcLocalUser::GetUserImage()
    {
        bool stored = false;
        {
            Mutex::AutoLock lock(m_UserImageMutex);
            stored = m_HasUserImage;
        }
        // Without a signed-in player the empty image replaces any stored photo, so an earlier
        // player's picture does not stay. Storing it also marks the image as changed, so such a
        // call makes a new texture.
        if (!(GetAuthenticated() && stored))
            StoreUserImage(CreateEmptyUserImage());
        GcImage image;
        {
            Mutex::AutoLock lock(m_UserImageMutex);
            if (m_UserImageChanged && m_UserImageHandle != 0)
            {
                // Freeing the handle lets the collector take the old texture's wrapper once
                // scripts have dropped it.
                mono_gchandle_free(m_UserImageHandle);
                m_UserImageHandle = 0;
            }
            m_UserImageChanged = false;
            // An unchanged image returns the same script object as before and makes no second
            // texture.
            if (m_UserImageHandle != 0)
                return mono_gchandle_get_target(m_UserImageHandle);
            // Copied so that the texture is made after the lock is released; making one decodes a
            // PNG and calls into the scripting runtime.
            image = m_UserImage;
        }
        MonoObject* texture = s_Receiver->MakeTexture(image);
        // A strong handle, unlike the leaderboard's: it keeps the texture's wrapper alive between
        // calls.
        if (texture != nullptr && ScriptsRunning())
            m_UserImageHandle = mono_gchandle_new(texture, false);
        return texture;
    }

    void GcLocalUser::LoadFriends()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (!m_GameCenterSupported || service == nullptr || !service->IsLocalPlayerAuthenticated())
        {
            InvokeGameCenterCallback("FriendsCallbackWrapper", 0);
            return;
        }
        service->LoadFriendIDs([service](const GKError& error, const std::vector<std::string>& playerIDs) {
            // Friends load in two steps, first the identifiers and then the players. An error here
            // is passed on as an empty list, for which LoadPlayers signals the end at once.
            LoadPlayers(service, error ? std::vector<std::string>() : playerIDs, true);
        });
    }

    void GcLocalUser::LoadUsers(const std::vector<std::string>& playerIDs)
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        LoadPlayers(service, playerIDs, false);
    }

    GcScoreValue SplitScoreValue(int64_t value)
    {
        // Split as unsigned, so the shift brings in zeros. 4294967298 gives low 2 and high 1; -1
        // gives -1 in both halves.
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

    void GcScore::LoadScores(const std::string& category)
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        GKLeaderboardRequest request;
        request.category = category;
        request.timeScope = 2;
        // Asks for a single score, starting from position 1.
        request.rangeLocation = 1;
        request.rangeLength = 1;
        // The null state marks this as a plain load, answered through ScoreLoaderCallbackWrapper.
        LoadLeaderboardScores(service, request, nullptr);
    }

    void GcAchievement::ClearAchievementCache()
    {
        // Without the mutex the runtime is not initialised, and there is no cache to clear.
        if (s_AchievementCacheMutex == nullptr)
            return;
        Mutex::AutoLock lock(*s_AchievementCacheMutex);
        ORLIM_DELETE(achievementCache, kMemDefault);
        achievementCache = nullptr;
        s_ShowBanner = false;
    }

    void GcAchievement::LoadAchievements()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        service->LoadAchievements([](const GKError& error, const std::vector<GKAchievement>& achievements) {
            std::vector<GcAchievementData> data;
            if (error)
                printf_console("Failed to load achievements %s\n", error->c_str());
            else
            {
                // Built before the lock is taken and swapped in under it, so other threads wait
                // only for an exchange of pointers. The variable then holds the old cache, which
                // is deleted after the lock is released.
                AchievementCache* cache = NewCache(achievements);
                {
                    Mutex::AutoLock lock(*s_AchievementCacheMutex);
                    std::swap(cache, achievementCache);
                }
                ORLIM_DELETE(cache, kMemDefault);
                for (size_t i = 0; i < achievements.size(); ++i)
                {
                    const GKAchievement& achievement = achievements[i];
                    printf_console("Nr %d: %s - %d - %d\n", int(i), achievement.identifier.value_or("(null)").c_str(), achievement.completed ? 1 : 0, int(achievement.lastReportedDate));
                    data.push_back(MakeAchievementData(achievement));
                }
            }
            // Called after a failure too, with an empty array, so the script always gets an answer
            // from this handler.
            s_Receiver->CallWithAchievements("AchievementCallbackWrapper", data);
        });
    }

    void GcAchievement::ReportProgress(const std::string& identifier, double percent)
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr || s_AchievementCacheMutex == nullptr)
            return;
        bool cached = false;
        {
            // Held just for the test, as ReportProgressWithCache locks the same mutex itself.
            Mutex::AutoLock lock(*s_AchievementCacheMutex);
            cached = achievementCache != nullptr;
        }
        if (cached)
        {
            ReportProgressWithCache(service, identifier, percent);
            return;
        }
        // The first report loads the achievements before it is sent, because the rule that
        // progress only rises needs the percentages already reached.
        service->LoadAchievements([service, identifier, percent](const GKError& error, const std::vector<GKAchievement>& achievements) {
            if (error)
                return;
            AchievementCache* cache = NewCache(achievements);
            {
                Mutex::AutoLock lock(*s_AchievementCacheMutex);
                // Another load may have filled the cache in the meantime. Its cache is then kept,
                // along with progress noted there, and this one is deleted; otherwise the swap
                // leaves null here.
                if (achievementCache == nullptr)
                    std::swap(cache, achievementCache);
            }
            ORLIM_DELETE(cache, kMemDefault);
            ReportProgressWithCache(service, identifier, percent);
        });
    }

    void GcAchievement::ResetAllAchievements()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        service->ResetAchievements([](const GKError& error) {
            TriggerCallbackOnMainThread("TriggerResetAchievementCallback", error ? 0 : 1);
        });
    }

    void GcAchievement::ShowDefaultAchievementBanner(bool show)
    {
        // Affects reports made from now on for achievements that are not cached.
        s_ShowBanner = show;
    }

    void GcAchievementDescription::LoadAchievementDescriptions()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        service->LoadAchievementDescriptions([service](const GKError& error, const std::vector<GKAchievementDescription>& descriptions) {
            if (error)
            {
                printf_console("Failed to load achievement descriptions %s\n", error->c_str());
                // Queued in this order, so the script sees its list cleared before it hears that
                // the load ended.
                TriggerCallbackOnMainThread("ClearAchievementDescriptions", 0);
                TriggerCallbackOnMainThread("TriggerAchievementDescriptionCallback");
                return;
            }
            // Runs at once because the descriptions below are also delivered at once; a queued
            // clear would come after them.
            InvokeGameCenterCallback("ClearAchievementDescriptions", int(descriptions.size()));
            if (descriptions.empty())
            {
                TriggerCallbackOnMainThread("TriggerAchievementDescriptionCallback");
                return;
            }
            // This load's own count of answered images.
            struct ImagesLoad
            {
                explicit ImagesLoad(size_t descriptions) : count(descriptions), images(0) {}
                size_t count;
                // Atomic, as the image answers may come on several threads.
                std::atomic<size_t> images;
            };
            std::shared_ptr<ImagesLoad> load = std::allocate_shared<ImagesLoad>(LabelledAllocator<ImagesLoad, kMemDefaultId>(), descriptions.size());
            for (size_t i = 0; i < descriptions.size(); ++i)
            {
                // Sent before the image is requested, so the entry exists when its picture
                // arrives.
                s_Receiver->CallWithDescription("SetAchievementDescription", MakeAchievementDescriptionData(descriptions[i]), int(i));
                const int index = int(i);
                service->LoadAchievementImage(descriptions[i].identifier.value_or(std::string()), [load, index](const GKError& imageError, const GKImage* image) {
                    bool present = false;
                    const GcImage converted = ImageOrNothing(image, imageError, present);
                    // A missing image is not sent but is still counted below; otherwise the
                    // completion notice would never be queued.
                    if (present)
                        s_Receiver->CallWithImage("SetAchievementDescriptionImage", converted, index);
                    // Only the last answer meets this: with 2 descriptions the first sees 0 + 1
                    // and the second 1 + 1 == 2.
                    if (load->images.fetch_add(1) + 1 == load->count)
                        TriggerCallbackOnMainThread("TriggerAchievementDescriptionCallback");
                });
            }
        });
    }

    void GcAchievementDescription::ShowAchievementsUI()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        m_AchievementWrapper.Show(service->CreateAchievementViewController());
    }

    GcLeaderboard::GcLeaderboard(MonoObject* managedSelf) : m_State(std::allocate_shared<GcLeaderboardState>(LabelledAllocator<GcLeaderboardState, kMemDefaultId>()))
    {
        RegisterManagedSelf(managedSelf);
    }

    void GcLeaderboard::RegisterManagedSelf(MonoObject* managedSelf)
    {
        // Registering again replaces the script object, so the earlier handle is freed first.
        if (m_State->handle != 0)
            mono_gchandle_free(m_State->handle);
        // Weak, so the native side does not keep the script object alive. With a null object or no
        // running scripts the handle is 0, and Target gives null.
        m_State->handle = managedSelf != nullptr && ScriptsRunning() ? mono_gchandle_new_weakref(managedSelf, false) : 0;
    }

    bool GcLeaderboard::Loading() const
    {
        return m_State->loading.load();
    }

    void GcLeaderboard::Create()
    {
        m_Request = GKLeaderboardRequest();
    }

    void GcLeaderboard::Create(const std::vector<std::string>& playerIDs)
    {
        m_Request = GKLeaderboardRequest();
        // Kept in the request: LoadScores overwrites category, scopes and range but leaves the
        // players, so a later load stays limited to them.
        m_Request.playerIDs = playerIDs;
    }

    void GcLeaderboard::LoadScores(const std::string& category, int from, int count, int playerScope, int timeScope)
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        m_Request.category = category;
        m_Request.timeScope = timeScope;
        m_Request.playerScope = playerScope;
        m_Request.rangeLocation = from;
        m_Request.rangeLength = count;
        // The state is shared with the handler, so this leaderboard may be destroyed before the
        // answer arrives.
        LoadLeaderboardScores(service, m_Request, m_State);
    }

    void GcLeaderboard::ShowLeaderboardUI()
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        GKViewController* controller = service->CreateLeaderboardViewController();
        // The controller may be null and is tested before it is set up; Show makes the same test
        // and then does nothing.
        if (controller != nullptr)
            controller->SetTimeScope(2);
        m_LeaderboardWrapper.Show(controller);
    }

    void GcLeaderboard::ShowLeaderboardUI(const std::string& category, int timeScope)
    {
        GameKitService* service = QueryGKLocalPlayerClass();
        if (service == nullptr)
            return;
        GKViewController* controller = service->CreateLeaderboardViewController();
        if (controller != nullptr)
        {
            // Category and time scope are set before Show takes the controller over.
            controller->SetCategory(category);
            controller->SetTimeScope(timeScope);
        }
        m_LeaderboardWrapper.Show(controller);
    }

    bool IsAchievementViewOpen()
    {
        // Stays true from Show until the service reports the view finished.
        return m_AchievementWrapper.IsOpen();
    }

    bool IsLeaderboardViewOpen()
    {
        return m_LeaderboardWrapper.IsOpen();
    }
}
