// Player shell figures: what the launch dialog's check adds to start-up when the dialog
// is not shown (the project hides it, the preferences do not ask for it), next to the
// start-up's own reading of the stored resolution (target: under 1 ms added; run it with
// and without DISPLAY: with an X server the check asks it whether Alt is held; a virtual
// server must run with -noreset, as a desktop with other clients does, or each new
// connection waits for its reset); and a
// cached SetCursor (the same texture and hotspot again), next to the hashed map find of
// one key that any cache lookup costs.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSXPlayer/ScreenSelector.h"
#include "PlatformLayer/Preferences/Preferences.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/Cursor.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlayerPrefs.h"

namespace
{
    typedef BenchmarkClock Clock;

    void* CountedCursor(Object&, const Vector2f&) { return reinterpret_cast<void*>(1); }
    void* BlackCursor() { return reinterpret_cast<void*>(2); }
    void* Arrow() { return reinterpret_cast<void*>(3); }
    void Apply(void*) {}
    void Destroy(void*) {}
    void Size(Object&, int& width, int& height) { width = height = 32; }
    const Cursors::NativeCursorCalls kCalls = { &CountedCursor, &BlackCursor, &Arrow, &Apply, &Destroy, &Size };

    template<class T> T* Make()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    InputManager::InitializeClass();
    const char* argv[] = { "PlayerShellBenchmark" };
    SetupArgv(1, argv);
    char folder[] = "/tmp/PlayerShellBenchmarkXXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    UserDefaults::SetPreferencesPath(std::string(folder) + "/prefs");

    PlayerSettings* settings = Make<PlayerSettings>();
    settings->displayResolutionDialog = 2;
    SetManagerPtrInContext(kPlayerSettingsSlot, settings);
    InputManager* input = Make<InputManager>();
    SetManagerPtrInContext(kInputManagerSlot, input);

    // With an X server the check asks it for the Alt keys: a connection each time.
    const char* display = getenv("DISPLAY");
    const bool xServer = display != nullptr && display[0] != '\0';
    const int kChecks = xServer ? 20 : 2000;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kChecks; ++i)
        DisplayScreenSelectorIfNecessary();
    const double checkUs = NanosecondsPer(start, Clock::now(), kChecks) / 1000.0;
    int sizeSum = 0;
    start = Clock::now();
    for (int i = 0; i < kChecks; ++i)
        sizeSum += PlayerPrefs::GetInt("Screenmanager Resolution Width", 640) + PlayerPrefs::GetInt("Screenmanager Resolution Height", 480) +
                   PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0);
    const double readUs = NanosecondsPer(start, Clock::now(), kChecks) / 1000.0;
    printf("launch dialog check, not shown, %s: %.2f us added to start-up (target 1000 us: %.4f of it)\n",
           xServer ? "asking the X server for Alt" : "no window system", checkUs, checkUs / 1000.0);
    printf("  anchor, start-up reading the stored resolution: %.2f us; ratio %.2f\n", readUs, checkUs / readUs);

    Cursors::SetNativeCursorCalls(&kCalls);
    Texture2D* texture = Make<Texture2D>();
    Cursors::SetCursor(texture, Vector2f(1, 2), Cursors::kAutoCursor);
    const int kSetCalls = 2000000;
    start = Clock::now();
    for (int i = 0; i < kSetCalls; ++i)
        Cursors::SetCursor(texture, Vector2f(1, 2), Cursors::kAutoCursor);
    const double setNs = NanosecondsPer(start, Clock::now(), kSetCalls);
    std::unordered_map<int, int> map;
    for (int i = 0; i < 16; ++i)
        map[i * 7919] = i;
    long found = 0;
    start = Clock::now();
    for (int i = 0; i < kSetCalls; ++i)
        found += map.find((5 + (i & 1)) * 7919)->second;
    const double mapNs = NanosecondsPer(start, Clock::now(), kSetCalls);
    printf("cached SetCursor: %.1f ns per call\n", setNs);
    printf("  anchor, hashed map find of one key: %.1f ns; ratio %.2f\n", mapNs, setNs / mapNs);
    printf("checksum %d %ld\n", sizeSum, found);
    // Every read gives what the check left stored; the cursor set is the texture's, and the
    // map finds its two keys in turn.
    const int stored = PlayerPrefs::GetInt("Screenmanager Resolution Width", 640) + PlayerPrefs::GetInt("Screenmanager Resolution Height", 480) +
                       PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0);
    RequireWork(stored > 0 && sizeSum == kChecks * stored, "the resolution reads summed to %d, not %d reads of %d", sizeSum, kChecks, stored);
    RequireWork(Cursors::GetHardwareCursor() == CountedCursor(*texture, Vector2f(1, 2)), "the cursor in use is not the one made from the texture");
    RequireWork(found == long(kSetCalls) / 2 * 11, "the map finds summed to %ld", found);

    Cursors::CleanupCursors();
    DestroySingleObject(texture);
    SetManagerPtrInContext(kInputManagerSlot, nullptr);
    DestroySingleObject(input);
    SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
    DestroySingleObject(settings);
    UserDefaults::SetPreferencesPath(std::string());
    return system(("rm -rf '" + std::string(folder) + "'").c_str()) == 0 ? BenchmarkExitStatus() : 1;
}
