// Analytics events to disk: 10^5 script events through the session event handler on
// its file worker, archived in containers of 1000 events, next to fwrite of the same
// event lines to one file (the floor), both from the same run. Prints events/s and
// bytes/s of each and the engine's speed over the floor's.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/CloudWebServices/Container/CloudEventInfo.h"
#include "Runtime/CloudWebServices/Session/SessionEventManager.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/Misc/Player.h"

using namespace OrlimEngine::CloudWebService;

namespace
{
    // The check in main compares the archived folders with the quotient of these two, 100000 /
    // 1000 = 100, so the second must divide the first without remainder or the last container
    // would be a partial one the quotient leaves out.
    const int kEvents = 100000;
    const int kEventsPerContainer = 1000;
    const int kRounds = 3;

    std::vector<std::string> MakeEvents()
    {
        std::vector<std::string> events;
        for (int i = 0; i < kEvents; ++i)
            events.push_back("{\"name\":\"level_up\",\"level\":" + std::to_string(i % 97) + ",\"score\":" + std::to_string(i * 31) + "}");
        return events;
    }

    // Seconds from the first event queued to the last container archived.
    double HandlerSeconds(const std::string& folder, const std::vector<std::string>& events)
    {
        // Declared before the manager that receives its address, so it is destroyed after the
        // manager; the Close calls below keep the same order.
        CloudJobScheduler scheduler;
        SessionEventManager manager;
        scheduler.Initialize();
        manager.Initialize(folder, &scheduler);
        manager.Start("{\"session\":\"benchmark\"}", kEventsPerContainer, 3600);
        // Setting up the scheduler and starting the session stay outside the timed span; creating
        // each event object is inside it.
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (const std::string& data : events)
        {
            CloudEventInfo* event = CloudEventInfo::Create(data.data(), data.size(), 0);
            manager.QueueEvent(event);
            // Gives up this loop's own reference straight after queueing, so the loop holds on to
            // no event past its own turn.
            event->Release();
        }
        // Queueing returns before the worker is done, so the time is only meaningful once the
        // pending count is back at zero. Stop follows inside the timed span, so that ending the
        // session is charged to the engine too.
        while (manager.GetPendingEventJobs() != 0)
            std::this_thread::yield();
        manager.Stop();
        const double seconds = std::chrono::duration<double>(BenchmarkClock::now() - start).count();
        manager.Close();
        scheduler.Close();
        return seconds;
    }

    // The file is closed before the clock is read, because fwrite buffers and the last lines may
    // only be handed to the system by fclose.
    double FwriteSeconds(const std::string& path, const std::vector<std::string>& events)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        FILE* file = fopen(path.c_str(), "wb");
        for (const std::string& data : events)
        {
            fwrite(data.data(), 1, data.size(), file);
            fwrite("\n", 1, 1, file);
        }
        fclose(file);
        return std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    }
}

int main()
{
    RuntimeInitialize();
    char pattern[] = "/tmp/orlim-cloud-benchmark-XXXXXX";
    const std::string root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    const std::vector<std::string> events = MakeEvents();
    double bytes = 0;
    for (const std::string& data : events)
        bytes += double(data.size() + 1);

    // Both start far above any real time, so the first round replaces them and the fastest of the
    // three rounds remains.
    double handler = 1e30, floor = 1e30;
    size_t folders = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        // A folder of its own for each round keeps the counts below from including an earlier
        // round's containers.
        const std::string folder = root + "/round" + std::to_string(round);
        std::filesystem::create_directories(folder);
        handler = std::min(handler, HandlerSeconds(folder, events));
        // Counts direct children only, while the byte sum below descends into them, since the
        // files lie inside the container folders.
        folders = size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
        // Every event reached the disk: a container for each thousand, holding at least the events' bytes.
        uintmax_t archived = 0;
        for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                archived += entry.file_size();
        // The size is a lower bound, because an archive may hold more than the event text; the
        // floor's file further down must match to the byte.
        RequireWork(folders == size_t(kEvents / kEventsPerContainer) && double(archived) >= bytes - kEvents,
                    "round %d: %zu folders of %ju bytes for %d events of %.0f bytes", round, folders, archived, kEvents, bytes - kEvents);
        const std::string lines = root + "/lines" + std::to_string(round);
        floor = std::min(floor, FwriteSeconds(lines, events));
        RequireWork(std::filesystem::file_size(lines) == uintmax_t(bytes), "fwrite wrote %ju of %.0f bytes", uintmax_t(std::filesystem::file_size(lines)), bytes);
    }
    std::filesystem::remove_all(root);

    printf("CloudEventsBenchmark: %d events of %.0f bytes in all, %zu archived folders\n", kEvents, bytes, folders);
    printf("  session handler to disk: %.0f events/s, %.1f MB/s\n", kEvents / handler, bytes / handler / 1e6);
    printf("  fwrite of the same lines (floor): %.0f events/s, %.1f MB/s\n", kEvents / floor, bytes / floor / 1e6);
    // Both times cover the same events, so the speeds' ratio is the inverse of the times': a floor
    // of 0.01 s against 0.05 s gives 0.200.
    printf("  ratio (engine speed / floor speed): %.3f\n", floor / handler);
    return BenchmarkExitStatus();
}
