// Streamed write and read of the serialized fields of 10^4 scripts with twenty
// fields of mixed kinds each, and of 10^4 scripts holding four curves and a rect
// offset: through the serializer on their managed instances, and whole script
// components (engine data and fields) as cloning moves them. Anchors
// in the same run: a memcpy of the stream's bytes (floor), and a shallow copy of every
// field of the same instances through mono_field_get_value and mono_field_set_value
// (raw API: the least a serializer over the embedding API does per field, without
// following strings, arrays or nested objects).
#include <cstring>

#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferScriptingObject.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    const int kScriptCount = 10000;
    const int kRounds = 5;

    void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    MonoManager* StartManagedRuntime(const std::string& folder)
    {
        const std::string managed = folder + "/Managed";
        mkdir(managed.c_str(), 0755);
        CopyFile(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", managed + "/OrlimEngine.dll");
        CopyFile(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", managed + "/Assembly-CSharp.dll");
        File::SetCurrentDirectory(folder);
        if (!InitializeMonoFromMain({ managed }, folder + "/Contents/Data/Managed/etc", 0, nullptr))
            return nullptr;
        MonoManager* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        manager->SetAssemblyNames({ "OrlimEngine.dll", "", "Assembly-CSharp.dll" });
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        return manager;
    }

    // Native memory is not scanned by the collector: the instances are held by handles.
    MonoObject* Pinned(MonoObject* instance, std::vector<ScriptingGCHandle>& handles)
    {
        handles.push_back(scripting_gchandle_new(instance));
        return instance;
    }

    MonoObject* NewFilledInstance(MonoClass* klass, int seed)
    {
        MonoObject* instance = CreateScriptingObjectWithConstructor(klass);
        ScriptingInvocation fill(instance, "Fill");
        fill.Arguments().AddInt(seed);
        fill.InvokeChecked();
        return instance;
    }

    struct Figures
    {
        double writeSeconds = 1e30;
        double readSeconds = 1e30;
        double copySeconds = 1e30;
        double shallowSeconds = 0.0;
        double madeSeconds = 0.0;
        size_t bytes = 0;
    };

    void Print(const char* what, const Figures& figures)
    {
        const double megabytes = double(figures.bytes) / (1024.0 * 1024.0);
        printf("%s: %d scripts, %.2f MB\n", what, kScriptCount, megabytes);
        printf("  write: %.1f MB/s, %.2f us per script\n", megabytes / figures.writeSeconds, figures.writeSeconds * 1e6 / kScriptCount);
        printf("  read:  %.1f MB/s, %.2f us per script\n", megabytes / figures.readSeconds, figures.readSeconds * 1e6 / kScriptCount);
        printf("  memcpy of the bytes (floor): %.1f MB/s; read speed ratio %.3f\n", megabytes / figures.copySeconds, figures.copySeconds / figures.readSeconds);
        if (figures.shallowSeconds > 0.0)
            printf("  shallow field copy through the embedding API (anchor): %.2f us per script; time ratio of write + read %.2f\n",
                   figures.shallowSeconds * 1e6 / kScriptCount, (figures.writeSeconds + figures.readSeconds) / figures.shallowSeconds);
        if (figures.madeSeconds > 0.0)
            printf("  and the strings a read must make anew, through the embedding API: %.2f us per script; shallow copy and strings "
                   "%.2f times the shallow copy; time ratio of write + read to them %.2f\n",
                   figures.madeSeconds * 1e6 / kScriptCount, (figures.shallowSeconds + figures.madeSeconds) / figures.shallowSeconds,
                   (figures.writeSeconds + figures.readSeconds) / (figures.shallowSeconds + figures.madeSeconds));
    }

    double Seconds(BenchmarkClock::time_point start) { return NanosecondsPer(start, BenchmarkClock::now(), 1e9); }

    // Every field of the class and its bases, as the embedding API lists them.
    std::vector<MonoClassField*> InstanceFields(MonoClass* klass)
    {
        std::vector<MonoClassField*> fields;
        for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
        {
            void* iterator = nullptr;
            while (MonoClassField* field = mono_class_get_fields(k, &iterator))
                if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
                    fields.push_back(field);
        }
        return fields;
    }

    // Each field read from one instance and written into another through the embedding API.
    double ShallowCopySeconds(MonoClass* klass, const std::vector<MonoObject*>& sources, const std::vector<MonoObject*>& targets)
    {
        const std::vector<MonoClassField*> fields = InstanceFields(klass);
        alignas(16) uint8_t value[64];
        double best = 1e30;
        for (int round = 0; round < kRounds; ++round)
        {
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (size_t i = 0; i < sources.size(); ++i)
                for (MonoClassField* field : fields)
                {
                    mono_field_get_value(sources[i], field, value);
                    mono_field_set_value(targets[i], field, value);
                }
            best = std::min(best, Seconds(start));
        }
        return best;
    }

    // What a read must make even into instances that hold the objects of the last read (the
    // serializer fills arrays of the same length and objects it finds in place): each string
    // anew, strings being immutable, made from the source's through the embedding API.
    double StringsMadeSeconds(MonoClass* klass, const std::vector<MonoObject*>& sources, const std::vector<MonoObject*>& targets)
    {
        std::vector<MonoClassField*> fields;
        for (MonoClassField* field : InstanceFields(klass))
            if (mono_type_get_type(mono_field_get_type(field)) == MONO_TYPE_STRING)
                fields.push_back(field);
        double best = 1e30;
        for (int round = 0; round < kRounds; ++round)
        {
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (size_t i = 0; i < sources.size(); ++i)
                for (MonoClassField* field : fields)
                {
                    MonoString* text = nullptr;
                    mono_field_get_value(sources[i], field, &text);
                    MonoString* made = text != nullptr ? mono_string_new_utf16(mono_domain_get(), mono_string_chars(text), mono_string_length(text)) : nullptr;
                    mono_field_set_value(targets[i], field, made);
                }
            best = std::min(best, Seconds(start));
        }
        return fields.empty() ? 0.0 : best;
    }

    dynamic_array<uint8_t> WriteInstances(const std::vector<MonoObject*>& instances, MonoClass* klass, MonoScriptCache* cache)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& output = writer.Init(0, BuildTargetSelection::NoTarget());
        output.InitWrite(sink);
        for (MonoObject* instance : instances)
            TransferScriptingObject(writer, instance, klass, cache);
        output.CompleteWriting();
        return data;
    }

    // One stream holding every instance's fields, as a file holds many objects.
    Figures MeasureInstances(MonoClass* klass, MonoScriptCache* cache)
    {
        std::vector<MonoObject*> sources, targets;
        std::vector<ScriptingGCHandle> handles;
        for (int i = 0; i < kScriptCount; ++i)
        {
            sources.push_back(Pinned(NewFilledInstance(klass, i), handles));
            targets.push_back(Pinned(CreateScriptingObjectWithConstructor(klass), handles));
        }
        Figures figures;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        for (int round = 0; round < kRounds; ++round)
        {
            // The stream's memory is kept from round to round, as a writer's file cache is.
            data.clear();
            MemoryCacheWriter sink(data);
            StreamedBinaryWrite<false> writer;
            CachedWriter& output = writer.Init(0, BuildTargetSelection::NoTarget());
            output.InitWrite(sink);
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (MonoObject* instance : sources)
                TransferScriptingObject(writer, instance, klass, cache);
            output.CompleteWriting();
            figures.writeSeconds = std::min(figures.writeSeconds, Seconds(start));
            figures.bytes = data.size();

            MemoryCacheReader source(data);
            StreamedBinaryRead<false> reader;
            CachedReader& input = reader.Init(0, kMemTempAlloc);
            input.InitRead(source, 0, data.size());
            start = BenchmarkClock::now();
            for (MonoObject* instance : targets)
                TransferScriptingObject(reader, instance, klass, cache);
            input.End();
            figures.readSeconds = std::min(figures.readSeconds, Seconds(start));

            std::vector<uint8_t> copy(data.size());
            start = BenchmarkClock::now();
            memcpy(copy.data(), data.data(), data.size());
            figures.copySeconds = std::min(figures.copySeconds, Seconds(start));
        }
        // The instances read back write out as the stream they were read from.
        const dynamic_array<uint8_t> readBack = WriteInstances(targets, klass, cache);
        RequireWork(data.size() > 0 && readBack.size() == data.size() && memcmp(readBack.data(), data.data(), data.size()) == 0,
                    "the %d instances read back write %zu bytes, not the %zu they were read from", kScriptCount, readBack.size(), data.size());
        figures.shallowSeconds = ShallowCopySeconds(klass, sources, targets);
        figures.madeSeconds = StringsMadeSeconds(klass, sources, targets);
        for (ScriptingGCHandle handle : handles)
            scripting_gchandle_free(handle);
        return figures;
    }

    // Whole components, each written into its own buffer and read into a copy.
    Figures MeasureComponents(MonoClass* klass)
    {
        std::vector<VezeVezozazuv*> sources, targets;
        for (int i = 0; i < kScriptCount; ++i)
        {
            VezeVezozazuv* source = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
            source->SetClass(klass);
            ScriptingInvocation fill(source->GetInstance(), "Fill");
            fill.Arguments().AddInt(i);
            fill.InvokeChecked();
            sources.push_back(source);
            targets.push_back(static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked)));
        }
        Figures figures;
        std::vector<dynamic_array<uint8_t> > buffers(kScriptCount, dynamic_array<uint8_t>(kMemTempAlloc));
        for (int round = 0; round < kRounds; ++round)
        {
            size_t bytes = 0;
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kScriptCount; ++i)
            {
                buffers[size_t(i)].clear();
                WriteObjectToVector(*sources[size_t(i)], &buffers[size_t(i)], kIgnoreGameObjectComponentLinks);
                bytes += buffers[size_t(i)].size();
            }
            figures.writeSeconds = std::min(figures.writeSeconds, Seconds(start));
            figures.bytes = bytes;
            start = BenchmarkClock::now();
            for (int i = 0; i < kScriptCount; ++i)
                ReadObjectFromVector(targets[size_t(i)], buffers[size_t(i)], kIgnoreGameObjectComponentLinks | kCloneReadsBack);
            figures.readSeconds = std::min(figures.readSeconds, Seconds(start));

            std::vector<uint8_t> copy(bytes);
            start = BenchmarkClock::now();
            for (size_t i = 0, at = 0; i < buffers.size(); at += buffers[i].size(), ++i)
                memcpy(copy.data() + at, buffers[i].data(), buffers[i].size());
            figures.copySeconds = std::min(figures.copySeconds, Seconds(start));
        }
        // Each component read back writes out as the bytes it was read from.
        int same = 0;
        for (int i = 0; i < kScriptCount; ++i)
        {
            dynamic_array<uint8_t> readBack(kMemTempAlloc);
            WriteObjectToVector(*targets[size_t(i)], &readBack, kIgnoreGameObjectComponentLinks);
            const dynamic_array<uint8_t>& stored = buffers[size_t(i)];
            same += !stored.empty() && readBack.size() == stored.size() && memcmp(readBack.data(), stored.data(), stored.size()) == 0 ? 1 : 0;
        }
        RequireWork(same == kScriptCount, "%d of %d components read back write out as the bytes they were read from", same, kScriptCount);
        for (VezeVezozazuv* behaviour : sources)
            DestroySingleObject(behaviour);
        for (VezeVezozazuv* behaviour : targets)
            DestroySingleObject(behaviour);
        return figures;
    }
}

int main()
{
    StartObjectModel();
    FileSystem::Start();
    char pattern[] = "/tmp/orlim-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string folder = pattern;
    MonoManager* manager = StartManagedRuntime(folder);
    MonoClass* klass = manager != nullptr ? manager->GetMonoClassWithAssemblyName("BenchmarkFields", "", "Assembly-CSharp.dll") : nullptr;
    if (klass == nullptr)
    {
        printf("the managed runtime or the benchmark script is missing\n");
        return 1;
    }
    MonoScript* script = CreateMonoScriptFromScriptingType(klass);
    MonoScriptCache* cache = FindOrCreateMonoScriptCache(klass, nullptr);
    Print("managed instances through the serializer", MeasureInstances(klass, cache));
    Print("script components (engine data and fields)", MeasureComponents(klass));
    DestroySingleObject(script);

    // Curves pass through a native curve on their way in and out; offsets are copied in place.
    MonoClass* curveClass = manager->GetMonoClassWithAssemblyName("BenchmarkCurveFields", "", "Assembly-CSharp.dll");
    if (curveClass == nullptr)
    {
        printf("the curve benchmark script is missing\n");
        return 1;
    }
    MonoScript* curveScript = CreateMonoScriptFromScriptingType(curveClass);
    Print("managed instances with curve fields through the serializer", MeasureInstances(curveClass, FindOrCreateMonoScriptCache(curveClass, nullptr)));
    Print("script components with curve fields", MeasureComponents(curveClass));
    DestroySingleObject(curveScript);
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
    // The runtime's threads stop now; its root domain goes last, as the player's does at its exit.
    BeginMonoCleanup();
    FileSystem::Shutdown();
    nftw(folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    FinishMonoCleanup(BenchmarkExitStatus());
    return BenchmarkExitStatus();
}
