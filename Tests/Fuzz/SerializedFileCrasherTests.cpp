// Every input a fuzzer once crashed the serialized-file readers with, read again.
#include <gtest/gtest.h>
#include "Fuzz/ParticleSystemFuzzTarget.h"
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/TypeTreeReadFuzzTarget.h"
#include "Tests/Fuzz/CrasherFolder.h"

namespace
{
    // Wraps the serialized-file target in the plain function signature that the case table below
    // stores, so that one loop can replay three folders of crashers and record each replay's
    // result as a test property under its target's name.
    void ReadSerializedFile(const uint8_t* bytes, size_t size) { FuzzSerializedFileOnce(bytes, size); }
}

TEST(SerializedFileCrashers, EveryKnownCrasherIsReadSafely)
{
    struct Case { const char* target; void (*run)(const uint8_t*, size_t); };
    const Case kCases[] = { { "SerializedFile", &ReadSerializedFile }, { "TypeTreeRead", &FuzzTypeTreeReadOnce },
                              { "ParticleSystem", &FuzzParticleSystemOnce } };
    for (const Case& c : kCases)
        RecordProperty(c.target, ReplayCrashers(c.target, c.run));
}
