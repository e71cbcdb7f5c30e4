#pragma once

// One run of the serialized-file reader over arbitrary bytes: open them as a
// serialized file, and when the header check accepts them, read every object
// whose class can be produced. Shared by the fuzzer and the crasher regression test.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Misc/BatchDeleteObjects.h"

inline void StartSerializedFileFuzzEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    StartObjectModel();
    InitializeStdConverters();
    // Damaged files log plenty; the console is not what is under test.
    SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
}

// Destroyed game objects are freed by the batch-delete worker: started once per
// process, whichever target needs it first, and ended before the static destructors
// take the allocators' locks from under objects it may still be freeing.
inline void StartFuzzBatchDelete()
{
    static bool started = false;
    if (!started)
    {
        InitializeBatchDelete();
        atexit(&CleanupBatchDelete);
    }
    started = true;
}

inline void FuzzSerializedFileOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    SerializedFile* file = ORLIM_NEW(SerializedFile, kMemSerialization)();
    if (file->InitializeRead(ORLIM_NEW(MemoryCacheReader, kMemFile)(data), ResourceImageGroup(), 0) == 0)
    {
        for (const SerializedFile::ObjectEntry& entry : file->GetObjects())
        {
            int classID;
            LocalSerializedObjectIdentifier script;
            MemLabelId label = kMemBaseObject;
            if (!file->GetProduceData(entry.first, classID, script, label))
                continue;
            Object* object = Object::Produce(classID, 2, label, kObjectCreateDeferRegistration);
            if (object == nullptr)
                continue;
            TypeTree* oldType = nullptr;
            bool safeLoaded = false;
            file->ReadObject(entry.first, kObjectCreateDeferRegistration, false, &oldType, &safeLoaded, *object);
            delete_object_internal_step2(object);
        }
    }
    file->Release();
}
