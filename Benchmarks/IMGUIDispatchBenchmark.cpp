// Cost of one GUI input event through the GUI manager: 100 OnGUI scripts of 10 buttons
// each, a press that lands on no button so that every script sees it. Beside it, the
// same event with the scripts out of automatic layout (no layout pass: the layout's
// share of the event is the difference), and the anchor, a bare loop of
// mono_runtime_invoke over the same OnGUI methods, twice per script as the event calls
// them (raw API); and the same invokes inside the managed BeginGUI and EndGUI calls that
// wrap every OnGUI.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    bool QuietConsole(LogType, const char*, va_list) { return false; }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    InputEvent PressOnNoButton()
    {
        InputEvent event;
        event.type = InputEvent::kMouseDown;
        event.mousePosition[0] = 500;
        event.mousePosition[1] = 500;
        return event;
    }
}

int main()
{
    const int kScripts = 100;
    const int kRounds = 2000;
    ScriptBenchmarkRuntime runtime;
    SetLogEntryHandler(&QuietConsole);
    if (!runtime.Start("/tmp/orlim-imgui-dispatch-XXXXXX"))
    {
        RequireWork(false, "the managed runtime did not start");
        return BenchmarkExitStatus();
    }
    MonoClass* klass = runtime.ScriptClass("GUIButtonGrid");
    SetLogEntryHandler(nullptr);
    if (klass == nullptr || GetIGUIManager() == nullptr)
    {
        RequireWork(false, "the benchmark script class or the GUI is missing");
        return BenchmarkExitStatus();
    }
    GetIGUIManager()->InitGUIManager();
    GUIManager& gui = *GetGUIManager();

    std::vector<VezeVezozazuv*> scripts;
    for (int i = 0; i < kScripts; ++i)
    {
        Orlim::GameObject& gameObject = CreateGameObject("Buttons", "Transform", nullptr);
        VezeVezozazuv* script = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.AddComponentInternal(script);
        script->SetClass(klass);
        script->AwakeFromLoad(kDefaultAwakeFromLoad);
        scripts.push_back(script);
    }

    // Each event calls every OnGUI in the layout pass (when the scripts use it) and in the
    // input pass; the press lands on no button.
    const auto requireCalls = [&](const char* what, int before, int passes) {
        const int calls = runtime.StaticField<int>("GUIButtonGrid", "calls", -1) - before;
        RequireWork(calls == kRounds * kScripts * passes && runtime.StaticField<int>("GUIButtonGrid", "clicks", -1) == 0,
                    "%s: %d OnGUI calls, not %d, and %d clicks", what, calls, kRounds * kScripts * passes, runtime.StaticField<int>("GUIButtonGrid", "clicks", -1));
    };
    auto dispatch = [&](bool layout) {
        for (VezeVezozazuv* script : scripts)
            script->SetUseGUILayout(layout);
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round)
        {
            InputEvent event = PressOnNoButton();
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            gui.DoGUIEvent(event, true);
            times.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        return Median(times);
    };
    // Warm both paths: first calls compile the managed code.
    dispatch(true);
    dispatch(false);
    int before = runtime.StaticField<int>("GUIButtonGrid", "calls", -1);
    const double withLayout = dispatch(true);
    requireCalls("automatic layout", before, 2);
    before = runtime.StaticField<int>("GUIButtonGrid", "calls", -1);
    const double withoutLayout = dispatch(false);
    requireCalls("no layout pass", before, 1);

    // The anchor: each OnGUI invoked twice, as the layout and the input pass do, with the
    // press as the current event and nothing around the calls.
    std::vector<MonoObject*> instances;
    std::vector<MonoMethod*> methods;
    for (VezeVezozazuv* script : scripts)
    {
        instances.push_back(script->GetInstance());
        methods.push_back(script->GetMethod(kGuiFunction).monoMethod);
    }
    GUIState& state = GetGUIState();
    // Median microseconds of an event's two passes, each script's call made by callOne.
    const auto invokeRounds = [&](const char* what, const auto& callOne) {
        std::vector<double> times;
        const int calls = runtime.StaticField<int>("GUIButtonGrid", "calls", -1);
        for (int round = 0; round < kRounds; ++round)
        {
            *state.currentEvent = PressOnNoButton();
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < instances.size(); ++i)
                    callOne(i);
            times.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        requireCalls(what, calls, 2);
        return Median(times);
    };
    const double bareUs = invokeRounds("bare invokes", [&](size_t i) {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(methods[i], instances[i], nullptr, &exception);
    });

    // The same invokes inside the managed GUIUtility.BeginGUI and EndGUI that every OnGUI
    // call is wrapped in: the least the event's passes ask of the runtime.
    const CommonScriptingClasses& classes = GetScriptingManager().GetCommonClasses();
    const double wrappedUs = invokeRounds("invokes inside BeginGUI and EndGUI", [&](size_t i) {
        int skin = 0, instanceID = scripts[i]->GetInstanceID(), layout = VezeVezozazuv::kGUILayout;
        void* beginArguments[] = {&skin, &instanceID, &layout};
        void* endArguments[] = {&layout};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(classes.beginGUI.monoMethod, nullptr, beginArguments, &exception);
        mono_runtime_invoke(methods[i], instances[i], nullptr, &exception);
        mono_runtime_invoke(classes.endGUI.monoMethod, nullptr, endArguments, &exception);
    });

    printf("One GUI input event through %d OnGUI scripts of 10 buttons, %d rounds (median)\n", kScripts, kRounds);
    printf("  engine, automatic layout:          %8.1f us per event\n", withLayout);
    printf("  engine, no layout pass:            %8.1f us per event\n", withoutLayout);
    printf("  layout pass's share:               %8.1f %%\n", 100.0 * (withLayout - withoutLayout) / withLayout);
    printf("  bare mono_runtime_invoke, 2 calls: %8.1f us per event\n", bareUs);
    printf("  ratio engine / bare (time):        %8.2f\n", withLayout / bareUs);
    printf("  the same inside BeginGUI and EndGUI: %6.1f us per event, %.2f times bare; engine / that (time): %.2f\n", wrappedUs, wrappedUs / bareUs,
           withLayout / wrappedUs);

    SetLogEntryHandler(&QuietConsole);
    for (VezeVezozazuv* script : scripts)
        DestroyObjectHighLevel(script->GetGameObjectPtr(), true);
    GetIGUIManager()->CleanupGUIManager();
    return runtime.Stop(BenchmarkExitStatus());
}
