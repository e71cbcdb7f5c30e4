// The sample game's frame budget: the sample (MakeSampleGame's data folder, its player beside
// it) played by the real OrlimPlayer off screen at 1280x720 to its own quit, sampled by the
// system profiler (perf, with DWARF call stacks) for the whole run. The frame's time is the
// span of the main thread's samples inside the player loop over the frames the director
// counted; each main-thread sample inside the loop goes to the part of the frame its stack
// is in (the loop's own step it was called from: scripts, animation, physics, particles,
// rendering, UI, audio; culling and UI are told apart inside the render step by the
// functions below it), and the share of each part is its count over all of them. The render
// thread and the software rasterizer's threads are figures of their own (busy ms a frame),
// as they run beside the main thread. Anchor: none (a budget, not a ratio).

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "Benchmarks/PlayedGames.h"

namespace fs = std::filesystem;

namespace
{
    const int kSamplesPerSecond = 1999;

    struct Part
    {
        const char* name;
        std::vector<const char*> patterns;
    };

    // Checked in this order on each function below the loop, from the loop down: the first
    // function that names a part decides the sample's part.
    const std::vector<Part>& Parts()
    {
        static const std::vector<Part> parts = {
            { "scripts", { "UpdateBehaviours", "Behaviour", "mono_", "Coroutine", "Scripting" } },
            { "animation", { "Animat", "Avatar" } },
            { "physics", { "Physic", "Rigidbody", "Collider", "Collision", "Joint", "bt", "b2" } },
            { "particles", { "Particle" } },
            { "UI", { "Canvas", "GUI", "UI::" } },
            { "audio", { "Audio", "FMOD", "Sound" } },
            { "rendering", { "PlayerRender", "Render", "Camera", "GfxDevice", "Draw", "Present", "Skinned" } },
        };
        return parts;
    }

    bool Names(const std::string& function, const char* pattern)
    {
        // Physics engines' own prefixes only at the start of a name.
        if (strcmp(pattern, "bt") == 0 || strcmp(pattern, "b2") == 0)
            return function.compare(0, 2, pattern) == 0 && function.size() > 2 && isupper((unsigned char)function[2]);
        return function.find(pattern) != std::string::npos;
    }

    struct Sample
    {
        std::string thread;
        double time = 0.0;
        std::vector<std::string> functions;   // leaf first
    };

    // One sample of "perf script -F comm,tid,time,ip,sym": a header line, then one line a frame.
    std::vector<Sample> ReadSamples(FILE* input)
    {
        std::vector<Sample> samples;
        char line[8192];
        Sample* current = nullptr;
        while (fgets(line, sizeof(line), input) != nullptr)
        {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            if (text.empty())
            {
                current = nullptr;
                continue;
            }
            if (text[0] != ' ' && text[0] != '\t')
            {
                samples.push_back(Sample());
                current = &samples.back();
                // "<comm> <tid> <seconds>:"; a thread's name may hold spaces: the last two fields are tid and time.
                const size_t colon = text.rfind(':');
                const size_t timeStart = text.rfind(' ', colon);
                const size_t tidStart = timeStart != std::string::npos ? text.rfind(' ', timeStart - 1) : std::string::npos;
                current->time = timeStart != std::string::npos ? atof(text.c_str() + timeStart + 1) : 0.0;
                current->thread = tidStart != std::string::npos ? text.substr(0, tidStart) : text;
                // The thread ID is padded to its width.
                while (!current->thread.empty() && current->thread.back() == ' ')
                    current->thread.pop_back();
                continue;
            }
            if (current == nullptr)
                continue;
            // "\t<address> <function>+<offset>" or "\t<address> <function>".
            const size_t start = text.find_first_not_of(" \t");
            const size_t space = text.find(' ', start);
            std::string function = space != std::string::npos ? text.substr(space + 1) : "";
            const size_t plus = function.rfind("+0x");
            if (plus != std::string::npos)
                function.erase(plus);
            current->functions.push_back(function);
        }
        return samples;
    }

    bool IsLoop(const std::string& function) { return function == "PlayerLoop(bool)" || function == "PlayerLoop"; }

    // The part of a main-thread sample inside the loop, "" outside it.
    std::string PartOf(const Sample& sample)
    {
        size_t loop = sample.functions.size();
        for (size_t i = sample.functions.size(); i-- > 0;)
            if (IsLoop(sample.functions[i]))
            {
                loop = i;
                break;
            }
        if (loop == sample.functions.size())
            return "";
        for (size_t i = loop; i-- > 0;)
            for (const Part& part : Parts())
                for (const char* pattern : part.patterns)
                    if (Names(sample.functions[i], pattern))
                    {
                        if (strcmp(part.name, "rendering") != 0)
                            return part.name;
                        // Inside the render step: culling and the canvases' and GUI's drawing are parts of their own.
                        for (size_t j = i; j-- > 0;)
                        {
                            if (sample.functions[j].find("Cull") != std::string::npos)
                                return "culling";
                            if (Names(sample.functions[j], "Canvas") || Names(sample.functions[j], "GUI"))
                                return "UI";
                        }
                        return part.name;
                    }
        return "the loop's other steps";
    }

    int RunToEnd(const std::string& command)
    {
        const int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

int main()
{
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path scratch = here / "BenchmarkScratch" / ("SampleFrameBudget-" + std::to_string(getpid()));
    std::error_code error;
    fs::remove_all(scratch, error);
    fs::create_directories(scratch, error);
    // A copy: the sample writes its screenshots beside itself, and the tests play the original.
    fs::copy(ORLIM_SAMPLE_GAME_DIR, scratch / "game", fs::copy_options::recursive, error);
    if (error)
    {
        printf("could not copy the sample game from %s: %s\n", ORLIM_SAMPLE_GAME_DIR, error.message().c_str());
        return 1;
    }
    const bool profiler = RunToEnd("perf --version > /dev/null 2>&1") == 0;
    if (!profiler)
        printf("perf (Debian's linux-perf) is not installed: the frame's time only\n");
    PrintLoad("before");
    const std::string game = (scratch / "game").string();
    const std::string data = (scratch / "perf.data").string();
    // Off screen: no display for the player to open a window on.
    std::string command = "cd '" + game + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch / "home").string() + "' ";
    if (profiler)
        command += "perf record -q -F " + std::to_string(kSamplesPerSecond) + " --call-graph dwarf,16384 -o '" + data + "' -- ";
    command += "./OrlimPlayer -logfile '" + (scratch / "Player.log").string() + "' -screen-fullscreen 0 -screen-width 1280 -screen-height 720 > /dev/null 2>&1";
    const BenchmarkClock::time_point start = BenchmarkClock::now();
    const int status = RunToEnd(command);
    const double processMs = NanosecondsPer(start, BenchmarkClock::now(), 1e6);

    std::string log;
    if (FILE* file = fopen((scratch / "Player.log").c_str(), "r"))
    {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
            log.append(buffer, got);
        fclose(file);
    }
    const char* const kQuit = "Director: quitting after ";
    const size_t quit = log.find(kQuit);
    const int frames = quit != std::string::npos ? atoi(log.c_str() + quit + strlen(kQuit)) : 0;
    if (status != 0 || frames <= 0)
    {
        printf("the sample did not play to its quit (status %d); its log:\n%s\n", status, log.c_str());
        fs::remove_all(scratch, error);
        return 1;
    }
    printf("the sample, off screen at 1280x720: %d frames, the process %.0f ms%s\n", frames, processMs,
           profiler ? " under the profiler" : "");
    if (!profiler)
    {
        fs::remove_all(scratch, error);
        return 0;
    }

    FILE* script = popen(("perf script -i '" + data + "' -F comm,tid,time,ip,sym --no-inline 2>/dev/null").c_str(), "r");
    const std::vector<Sample> samples = script != nullptr ? ReadSamples(script) : std::vector<Sample>();
    if (script != nullptr)
        pclose(script);
    std::map<std::string, int> parts;
    std::map<std::string, int> threads;
    int inLoop = 0;
    double first = 0.0, last = 0.0;
    for (const Sample& sample : samples)
    {
        if (sample.thread == "OrlimPlayer")
        {
            const std::string part = PartOf(sample);
            if (part.empty())
                continue;
            if (inLoop++ == 0)
                first = sample.time;
            last = sample.time;
            ++parts[part];
        }
        else
            ++threads[sample.thread.compare(0, 8, "llvmpipe") == 0 ? "the rasterizer's threads (llvmpipe)" : sample.thread];
    }
    if (inLoop == 0)
    {
        printf("no sample of the main thread inside the player loop (%zu samples in all): the profile is kept in %s\n", samples.size(), data.c_str());
        return 1;
    }
    const double frameMs = (last - first) * 1000.0 / frames;
    const double msPerSample = 1000.0 / kSamplesPerSecond;
    printf("frame %.2f ms (%.1f frames/s); the main thread busy %.2f ms of it in the loop (%d samples)\n", frameMs, 1000.0 / frameMs,
           inLoop * msPerSample / frames, inLoop);
    printf("  %-34s %8s %12s\n", "part of the main thread's frame", "share", "ms a frame");
    for (const char* name : { "scripts", "animation", "physics", "particles", "culling", "rendering", "UI", "audio", "the loop's other steps" })
        printf("  %-34s %7.1f%% %12.3f\n", name, 100.0 * parts[name] / inLoop, parts[name] * msPerSample / frames);
    printf("  beside it, busy ms a frame over the whole run:\n");
    for (const std::pair<const std::string, int>& thread : threads)
        if (thread.second * msPerSample / frames >= 0.05)
            printf("  %-34s %12.3f\n", thread.first.c_str(), thread.second * msPerSample / frames);
    PrintLoad("after");
    fs::remove_all(scratch, error);
    // The sample draws every frame: some of the main thread's samples fall in its rendering.
    RequireWork(parts["rendering"] > 0, "none of the main thread's %d samples in the loop fell in its rendering", inLoop);
    return BenchmarkExitStatus();
}
