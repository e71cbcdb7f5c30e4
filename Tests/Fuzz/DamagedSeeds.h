#pragma once

// Runs a fuzz target over its seeds, each damaged at every byte after the first (the
// reader choice) with one pseudo-random byte, and also cut right after that byte, so
// counts promise bytes that are not there. Returns how many damaged runs there were.
// Damaged bytes are outside input: the readers' errors are theirs to log, while an
// assertion or an exception still fails the test.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Testing/ExpectedLog.h"

// The next damaging byte of a seeded sequence (xorshift).
inline uint8_t NextDamageByte(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return uint8_t(state);
}

// Seeds whose every run is slow are damaged at every byte of their first denseBytes
// only, past them at every stride-th byte.
template<class Run>
int RunDamagedSeedsSampled(const std::vector<std::vector<uint8_t> >& seeds, uint32_t state, size_t denseBytes, size_t stride, Run run)
{
    AllowLogged readersErrors(LogType_Error, "");
    int runs = 0;
    for (const std::vector<uint8_t>& seed : seeds)
        for (size_t position = 1; position < seed.size(); position += position < denseBytes ? 1 : stride)
        {
            std::vector<uint8_t> damaged = seed;
            damaged[position] = NextDamageByte(state);
            run(damaged.data(), damaged.size());
            run(damaged.data(), position + 1);
            runs += 2;
        }
    return runs;
}

template<class Run>
int RunDamagedSeeds(const std::vector<std::vector<uint8_t> >& seeds, uint32_t state, Run run)
{
    return RunDamagedSeedsSampled(seeds, state, 0, 1, run);
}
