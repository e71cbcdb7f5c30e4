// Input figures: "GetAxis" by name over the 18 default axes and over 200 axes,
// next to the standard hashed map finding the same name, and that find followed by
// the same-named axes' combination a query asks for; and one frame's input
// work with two game pads whose sticks and buttons move every frame (the joystick
// and mouse readers, the axis update and the end of the frame), next to SDL
// reading the same two pads' elements itself. Targets: 50 ns and 10 us.

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "PlatformDependent/OSX/InputOSX.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/Player.h"

namespace
{
    typedef BenchmarkClock Clock;

    InputManager* MakeInputManager()
    {
        return static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }

    // Nanoseconds per query of each name, over many rounds; the sum keeps the calls.
    double TimeGetAxis(const InputManager& input, const std::vector<std::string>& names, int rounds, float& sum)
    {
        const Clock::time_point start = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const std::string& name : names)
                sum += input.GetAxis(name);
        return NanosecondsPer(start, Clock::now(), double(rounds) * double(names.size()));
    }

    double TimeMapFind(const std::unordered_map<std::string, float>& map, const std::vector<std::string>& names, int rounds, float& sum)
    {
        const Clock::time_point start = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const std::string& name : names)
            {
                auto found = map.find(name);
                sum += found != map.end() ? found->second : 0.0f;
            }
        return NanosecondsPer(start, Clock::now(), double(rounds) * double(names.size()));
    }

    // The second anchor: the same find, then what a query asks beyond it: every axis
    // of the name, in order, the value farthest from 0 winning and the first a tie.
    typedef std::unordered_map<std::string, std::vector<const InputAxis*> > AxesByName;

    void AddAxesByName(AxesByName& map, const InputManager& input)
    {
        for (const InputAxis& axis : input.GetAxes())
            map[axis.GetName()].push_back(&axis);
    }

    double TimeMapFindAndCombine(const AxesByName& map, const std::vector<std::string>& names, int rounds, float& sum)
    {
        const Clock::time_point start = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const std::string& name : names)
            {
                auto found = map.find(name);
                float result = 0.0f;
                if (found != map.end())
                    for (const InputAxis* axis : found->second)
                        if (std::fabs(axis->GetValue()) > std::fabs(result))
                            result = axis->GetValue();
                sum += result;
            }
        return NanosecondsPer(start, Clock::now(), double(rounds) * double(names.size()));
    }

    void PumpAll()
    {
        platform::PlatformEvent event;
        while (platform::WaitPlatformEvent(event, 0.0))
        {
        }
    }
}

int main()
{
    PrintLoad("before");
    RuntimeInitialize();
    StartObjectModel();
    InputManager::InitializeClass();

    // GetAxis by name.
    float sum = 0.0f;
    const std::vector<std::string> defaultNames = { "Horizontal", "Vertical", "Fire1", "Jump", "Mouse X", "Submit", "Cancel", "Mouse ScrollWheel" };
    InputManager* input = MakeInputManager();
    std::unordered_map<std::string, float> map;
    for (const InputAxis& axis : input->GetAxes())
        map[axis.GetName()] = 0.0f;
    AxesByName combined;
    AddAxesByName(combined, *input);
    const double axis18 = TimeGetAxis(*input, defaultNames, 200000, sum);
    const double map18 = TimeMapFind(map, defaultNames, 200000, sum);
    const double combined18 = TimeMapFindAndCombine(combined, defaultNames, 200000, sum);
    // Most default names are held by two axes whose values are combined; the map holds one.
    const std::vector<std::string> singleNames = { "Mouse X", "Mouse Y", "Mouse ScrollWheel" };
    const double axisSingle = TimeGetAxis(*input, singleNames, 500000, sum);
    const double mapSingle = TimeMapFind(map, singleNames, 500000, sum);
    const double combinedSingle = TimeMapFindAndCombine(combined, singleNames, 500000, sum);
    InputManager* large = MakeInputManager();
    std::vector<std::string> largeNames;
    for (int i = 0; large->GetAxes().size() < 200; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "Game Axis %d", i);
        large->GetAxes().push_back(InputAxis(name));
        map[name] = 0.0f;
        if (i % 23 == 0)
            largeNames.push_back(name);
    }
    largeNames.insert(largeNames.end(), defaultNames.begin(), defaultNames.end());
    // Every timed query must find its axis, or the figures time a miss.
    for (const std::string& name : largeNames)
        if (!large->HasAxisOrButton(name) || (!input->HasAxisOrButton(name) && name.compare(0, 9, "Game Axis") != 0))
        {
            RequireWork(false, "no axis named \"%s\"", name.c_str());
            return BenchmarkExitStatus();
        }
    AxesByName combinedLarge;
    AddAxesByName(combinedLarge, *large);
    const double axis200 = TimeGetAxis(*large, largeNames, 20000, sum);
    const double map200 = TimeMapFind(map, largeNames, 20000, sum);
    const double combined200 = TimeMapFindAndCombine(combinedLarge, largeNames, 20000, sum);
    printf("GetAxis by name, 18 axes: %.1f ns per query (target 50 ns: %.2f of it)\n", axis18, axis18 / 50.0);
    printf("  anchor, hashed map find of the same names: %.1f ns; ratio %.2f\n", map18, axis18 / map18);
    printf("  of them the names held by one axis each: %.1f ns against %.1f; ratio %.2f\n", axisSingle, mapSingle, axisSingle / mapSingle);
    printf("  second anchor, the map find and the same-named axes' largest value: %.1f ns; ratio %.2f (the single names %.1f ns; ratio %.2f)\n",
        combined18, axis18 / combined18, combinedSingle, axisSingle / combinedSingle);
    printf("GetAxis by name, 200 axes: %.1f ns per query\n", axis200);
    printf("  anchor, hashed map find of the same names: %.1f ns; ratio %.2f\n", map200, axis200 / map200);
    printf("  second anchor, the map find and the same-named axes' largest value: %.1f ns; ratio %.2f\n", combined200, axis200 / combined200);
    DestroySingleObject(large);

    // One frame's input work with two pads.
    SetManagerPtrInContext(kInputManagerSlot, input);
    platform::InitializeInputEvents();
    InputInit();
    SDL_Joystick* pads[2];
    for (SDL_Joystick*& pad : pads)
        pad = SDL_JoystickOpen(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 1));
    for (int wait = 0; wait < 100000 && !(IsInputDeviceWatcherIdle() && GetHIDDevicesForTesting().size() == 2); ++wait)
        PumpAll();
    if (!RequireWork(GetHIDDevicesForTesting().size() == 2, "%zu pads seen, 2 attached", GetHIDDevicesForTesting().size()))
        return BenchmarkExitStatus();
    const int kFrames = 20000;
    // Medians of the frames: a frame that lost its processor says nothing about either side.
    std::vector<double> frameNs, anchorNs, readNs, axesNs;
    int anchorSum = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Every frame both pads move two sticks and flip a button, as a player's hands do.
        for (int p = 0; p < 2; ++p)
        {
            SDL_JoystickSetVirtualAxis(pads[p], 0, static_cast<Sint16>((frame * 97) % 60000 - 30000));
            SDL_JoystickSetVirtualAxis(pads[p], 1, static_cast<Sint16>((frame * 53) % 60000 - 30000));
            SDL_JoystickSetVirtualButton(pads[p], frame % 16, static_cast<Uint8>(frame & 1));
        }
        SDL_PumpEvents();
        PumpAll();
        const Clock::time_point start = Clock::now();
        InputReadJoysticks();
        InputReadMouseState();
        const Clock::time_point devices = Clock::now();
        input->ProcessInput(1.0f / 60.0f);
        input->InputEndFrame();
        const Clock::time_point read = Clock::now();
        for (SDL_Joystick* pad : pads)
        {
            for (int a = 0; a < SDL_JoystickNumAxes(pad); ++a)
                anchorSum += SDL_JoystickGetAxis(pad, a);
            for (int b = 0; b < SDL_JoystickNumButtons(pad); ++b)
                anchorSum += SDL_JoystickGetButton(pad, b);
            anchorSum += SDL_JoystickGetHat(pad, 0);
        }
        const Clock::time_point anchored = Clock::now();
        frameNs.push_back(NanosecondsPer(start, read, 1.0));
        readNs.push_back(NanosecondsPer(start, devices, 1.0));
        axesNs.push_back(NanosecondsPer(devices, read, 1.0));
        anchorNs.push_back(NanosecondsPer(read, anchored, 1.0));
    }
    // The last frame's reading has both pads' sticks where the frame put them.
    const float stickX = float((kFrames - 1) * 97 % 60000 - 30000) / 32767.0f, stickY = float((kFrames - 1) * 53 % 60000 - 30000) / 32767.0f;
    for (int p = 1; p <= 2; ++p)
        RequireWork(std::fabs(input->GetJoystickPosition(p, 0) - stickX) < 1e-3f && std::fabs(input->GetJoystickPosition(p, 1) - stickY) < 1e-3f,
                    "pad %d reads %g, %g; its sticks were put at %g, %g", p, input->GetJoystickPosition(p, 0), input->GetJoystickPosition(p, 1), stickX, stickY);
    const double frameUs = MedianOf(frameNs) / 1000.0;
    const double anchorUs = MedianOf(anchorNs) / 1000.0;
    const double readUs = MedianOf(readNs) / 1000.0;
    printf("frame input work, 2 pads of 6 axes, 16 buttons and a hat (medians of %d frames): %.2f us per frame (target 10 us: %.2f of it)\n", kFrames, frameUs, frameUs / 10.0);
    printf("  anchor, SDL reading the same pads' elements: %.2f us; ratio %.2f\n", anchorUs, frameUs / anchorUs);
    // SDL's getters do the reading alone: the axes are the engine's own work on top.
    printf("  of which reading the devices %.2f us (ratio to the anchor %.2f), the axes and the end of the frame %.2f us\n",
           readUs, readUs / anchorUs, MedianOf(axesNs) / 1000.0);
    printf("checksum %.1f %d\n", sum, anchorSum);
    PrintLoad("after");

    InputShutdown();
    for (SDL_Joystick* pad : pads)
        SDL_JoystickClose(pad);
    SetManagerPtrInContext(kInputManagerSlot, nullptr);
    DestroySingleObject(input);
    platform::ShutdownInputEvents();
    Object::CleanupAllClasses();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
