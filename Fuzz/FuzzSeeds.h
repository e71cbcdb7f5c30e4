#pragma once

// A fuzzer run with ORLIM_FUZZ_SEEDS set to a folder writes its seeds there and
// ends before fuzzing: the seeds come from the engine's own writers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoInitialization.h"

inline void WriteSeedsIfAsked(bool (*writeSeeds)(const std::string& folder))
{
    const char* seeds = getenv("ORLIM_FUZZ_SEEDS");
    if (seeds == nullptr)
        return;
    const bool written = writeSeeds(seeds);
    fprintf(stderr, written ? "seeds written to %s\n" : "could not write the seeds to %s\n", seeds);
    // A writer that started the managed runtime left its root domain for the end.
    FinishMonoCleanup(written ? 0 : 1);
    exit(written ? 0 : 1);
}

// Writes one seed file; false when it could not be written whole.
inline bool WriteSeedFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

// Writes the seeds as "seed-0", "seed-1", ... in the folder; false when one could not be written.
template<class Seeds>
bool WriteSeedFiles(const std::string& folder, const Seeds& seeds)
{
    bool written = !seeds.empty();
    for (size_t i = 0; i < seeds.size(); ++i)
        written &= WriteSeedFile(folder + "/seed-" + std::to_string(i), seeds[i].data(), seeds[i].size());
    return written;
}
