// The GI layer's change detection: SpookyHash over 1 MB, in GB/s, beside memcpy of the
// same megabyte in the same run (the floor); and CompareHashes of two sets of 10^5
// hashes that share half their elements, in ms from unsorted sets, beside std::sort and
// std::set_symmetric_difference over plain vectors of the same hashes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/GI/GIHashing.h"
#include "Runtime/Misc/Player.h"

namespace
{
    // A megabyte here is 2^20 = 1048576 bytes, while the printed rates count a gigabyte as 10^9
    // bytes.
    const size_t kBytes = 1 << 20;
    const int kHashRepeats = 200;
    const int kSetSize = 100000;
    const int kSetRepeats = 10;

    // Runs the work `repeats` times and keeps the shortest run, since other load on the machine
    // can only lengthen one. A count of 1.0 makes NanosecondsPer give the whole run, which 1e-9
    // turns into seconds. With no repeats the result stays at 1e30.
    template<class Work>
    double BestSeconds(int repeats, Work work)
    {
        double best = 1e30;
        for (int r = 0; r < repeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            work();
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9);
        }
        return best;
    }

    Hash128 RandomHash(std::mt19937_64& random)
    {
        Hash128 h;
        h.hashData.u64[0] = random();
        h.hashData.u64[1] = random();
        return h;
    }
}

int main()
{
    RuntimeInitialize();
    std::vector<unsigned char> source(kBytes), target(kBytes);
    // The fixed seed gives the same bytes and hashes on every run, so results can be compared
    // between builds.
    std::mt19937_64 random(11);
    for (unsigned char& b : source)
        b = static_cast<unsigned char>(random());

    Hash128 sink, start;
    // The sink is not reset between repeats, and its value is checked and printed below, so the
    // hashing can't be optimised away.
    const double hashSeconds = BestSeconds(kHashRepeats, [&] { HashChain(sink, source.data(), kBytes); });
    const double copySeconds = BestSeconds(kHashRepeats, [&] {
        memcpy(target.data(), source.data(), kBytes);
        // Feeding the last copied byte back into the source makes each copy depend on the one
        // before. It also leaves source[0] possibly different from target[0], which is why the
        // check below starts at byte 1.
        source[0] ^= target[kBytes - 1];
    });
    const double hashRate = double(kBytes) / hashSeconds * 1e-9, copyRate = double(kBytes) / copySeconds * 1e-9;
    std::printf("SpookyHash over 1 MB: %.2f GB/s; memcpy (floor): %.2f GB/s; ratio %.2f (check %llx)\n", hashRate, copyRate,
                hashRate / copyRate, (unsigned long long)sink.hashData.u64[0]);
    RequireWork(sink != start, "the hash chain left the hash as it was");
    RequireWork(memcmp(target.data() + 1, source.data() + 1, kBytes - 1) == 0, "the memcpy did not copy the megabyte");

    // Each set gets the 50000 shared hashes and 50000 of its own, so the symmetric difference is
    // 50000 + 50000 = 100000, which equals kSetSize.
    std::vector<Hash128> shared(kSetSize / 2), onlyCurrent(kSetSize / 2), onlyWanted(kSetSize / 2);
    for (std::vector<Hash128>* part : {&shared, &onlyCurrent, &onlyWanted})
        for (Hash128& h : *part)
            h = RandomHash(random);
    std::vector<Hash128> current(shared), wanted(shared);
    current.insert(current.end(), onlyCurrent.begin(), onlyCurrent.end());
    wanted.insert(wanted.end(), onlyWanted.begin(), onlyWanted.end());
    std::shuffle(current.begin(), current.end(), random);
    std::shuffle(wanted.begin(), wanted.end(), random);

    int jobs = 0;
    const double compareSeconds = BestSeconds(kSetRepeats, [&] {
        // The arrays are rebuilt in every repeat so that each one starts from unsorted input. The
        // plain version copies its vectors inside the timing too.
        SortedHashArray<Hash128> a(kMemTempAlloc), b(kMemTempAlloc);
        a.insert(current.begin(), current.end());
        b.insert(wanted.begin(), wanted.end());
        JobArray<Hash128, Hash128> diff(kMemTempAlloc);
        jobs = CompareHashes(a, b, diff);
    });
    size_t plainJobs = 0;
    const double plainSeconds = BestSeconds(kSetRepeats, [&] {
        std::vector<Hash128> a(current), b(wanted), out;
        // Two sets without a common element would give a.size() + b.size() results, so the
        // inserter never has to reallocate.
        out.reserve(a.size() + b.size());
        // set_symmetric_difference needs both ranges sorted by the comparator it is given.
        std::sort(a.begin(), a.end(), &SortByHash);
        std::sort(b.begin(), b.end(), &SortByHash);
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), &SortByHash);
        plainJobs = out.size();
    });
    std::printf("CompareHashes of two 10^5 sets: %.2f ms (%d jobs); std::sort + set_symmetric_difference: %.2f ms (%zu); time ratio %.2f\n",
                compareSeconds * 1e3, jobs, plainSeconds * 1e3, plainJobs, compareSeconds / plainSeconds);
    // Half of each set is its own: every one of those is a job.
    RequireWork(jobs == kSetSize && plainJobs == size_t(kSetSize), "CompareHashes found %d jobs, the plain difference %zu, the sets differ in %d", jobs,
                plainJobs, kSetSize);
    return BenchmarkExitStatus();
}
