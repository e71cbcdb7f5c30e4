// The archived analytics folder reader over folders the session container wrote, each
// damaged at every byte: whatever a folder holds, the restore keeps one event a line,
// renders its block and archives it again (the sanitizer build turns a stray access
// into a failure).
#include <gtest/gtest.h>
#include "Fuzz/CloudArchivedFolderFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"
#include "Tests/Fuzz/DamagedSeeds.h"

TEST(CloudArchivedFolderFuzz, EveryByteOfEverySeedDamagedReadsSafely)
{
    const std::vector<std::vector<uint8_t> > seeds = MakeCloudArchivedFolderSeeds();
    ASSERT_EQ(seeds.size(), 4u);
    for (const std::vector<uint8_t>& seed : seeds)
        FuzzCloudArchivedFolderOnce(seed.data(), seed.size());
    RecordProperty("runs", RunDamagedSeeds(seeds, 0x9E3779B9u, &FuzzCloudArchivedFolderOnce));
}
