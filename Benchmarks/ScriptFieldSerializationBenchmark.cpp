// Streamed write and read of the serialized fields of 10^4 scripts with twenty
// fields of mixed kinds each, and of 10^4 scripts holding four curves and a rect
// offset: through the serializer on their managed instances, and whole script
// components (engine data and fields) as cloning moves them. Anchors
// in the same run: a memcpy of the stream's bytes (floor), and a shallow copy of every
// field of the same instances through mono_field_get_value and mono_field_set_value
// (raw API: the least a serializer over the embedding API does per field, without
// following strings, arrays or nested objects); for the curve case also the same bytes
// written and read by hand through the same stream (the stored layout's own cost).
#include <cstring>

#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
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
        // The curve case's stored layout written and read by hand through the same stream.
        double byHandSeconds = 0.0;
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
        if (figures.byHandSeconds > 0.0)
            printf("  the same bytes written and read by hand through the same stream, into the same curves and offsets (second anchor): "
                   "%.2f us per script, %.2f times the shallow copy; time ratio of write + read to it %.2f\n",
                   figures.byHandSeconds * 1e6 / kScriptCount, figures.byHandSeconds / figures.shallowSeconds,
                   (figures.writeSeconds + figures.readSeconds) / figures.byHandSeconds);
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
        // The embedding API reads a reference into the buffer but stores the one it is handed.
        std::vector<bool> reference;
        for (MonoClassField* field : fields)
            reference.push_back(mono_type_is_reference(mono_field_get_type(field)));
        alignas(16) uint8_t value[64];
        double best = 1e30;
        for (int round = 0; round < kRounds; ++round)
        {
            BenchmarkClock::time_point start = BenchmarkClock::now();
            for (size_t i = 0; i < sources.size(); ++i)
                for (size_t f = 0; f < fields.size(); ++f)
                {
                    mono_field_get_value(sources[i], fields[f], value);
                    mono_field_set_value(targets[i], fields[f], reference[f] ? *reinterpret_cast<void**>(value) : static_cast<void*>(value));
                }
            best = std::min(best, Seconds(start));
        }
        // Every reference the targets hold is now the source's own.
        size_t copied = 0, references = 0;
        for (size_t i = 0; i < sources.size(); ++i)
            for (size_t f = 0; f < fields.size(); ++f)
                if (reference[f])
                {
                    void* source = nullptr;
                    void* target = nullptr;
                    mono_field_get_value(sources[i], fields[f], &source);
                    mono_field_get_value(targets[i], fields[f], &target);
                    ++references;
                    copied += source == target ? 1 : 0;
                }
        RequireWork(copied == references, "the shallow copy left %zu of %zu references unlike the source's", references - copied, references);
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

    dynamic_array<uint8_t> WriteInstances(const std::vector<MonoObject*>& instances, MonoClass* klass, MonoScriptCache* cache);

    // The best write and read over the rounds: each round writes every instance into one
    // stream, whose memory is kept from round to round as a writer's file cache is, and
    // reads them back; afterRound runs between rounds.
    template<class WriteAll, class ReadAll, class AfterRound>
    void TimeStreamRounds(dynamic_array<uint8_t>& data, double& bestWrite, double& bestRead, WriteAll writeAll, ReadAll readAll, AfterRound afterRound)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            data.clear();
            MemoryCacheWriter sink(data);
            StreamedBinaryWrite<false> writer;
            CachedWriter& output = writer.Init(0, BuildTargetSelection::NoTarget());
            output.InitWrite(sink);
            BenchmarkClock::time_point start = BenchmarkClock::now();
            writeAll(writer);
            output.CompleteWriting();
            bestWrite = std::min(bestWrite, Seconds(start));

            MemoryCacheReader source(data);
            StreamedBinaryRead<false> reader;
            CachedReader& input = reader.Init(0, kMemTempAlloc);
            input.InitRead(source, 0, data.size());
            start = BenchmarkClock::now();
            readAll(reader);
            input.End();
            bestRead = std::min(bestRead, Seconds(start));
            afterRound();
        }
    }

    // What a serializer of the curve case must do beside the shallow copy, written for this
    // one class: each field at its offset in declaration order, every curve's keys as a
    // block, the offset's four numbers and the array's count, through the stream the engine
    // uses (its 256-byte blocks included), read back into the curves and offsets the
    // targets hold, without counts checked or a command queue.
    struct CurveFieldOffsets
    {
        int id, speed, height, padding, extra, weight;
    };

    int OffsetOf(MonoClass* klass, const char* name)
    {
        MonoClassField* field = mono_class_get_field_from_name(klass, name);
        return field != nullptr ? int(mono_field_get_offset(field)) : -1;
    }

    template<class T> T& At(MonoObject* object, int offset) { return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset); }
    template<class T> T* NativeOfWrapper(MonoObject* wrapper)
    {
        return wrapper != nullptr ? *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + 2 * sizeof(void*)) : nullptr;
    }

    void WriteCurveByHand(StreamedBinaryWrite<false>& writer, const AnimationCurve& curve)
    {
        int32_t count = curve.GetKeyCount();
        writer.TransferBasicData(count);
        if (count > 0)
            writer.GetCachedWriter().Write(&curve.GetKey(0), size_t(count) * sizeof(AnimationCurve::Keyframe));
        int32_t pre = curve.GetPreInfinityInternal(), post = curve.GetPostInfinityInternal();
        writer.TransferBasicData(pre);
        writer.TransferBasicData(post);
    }

    void ReadCurveByHand(StreamedBinaryRead<false>& reader, AnimationCurve& curve)
    {
        int32_t count = 0;
        reader.TransferBasicData(count);
        AnimationCurve::KeyframeContainer& keys = curve.GetContainer();
        keys.resize_uninitialized(size_t(count));
        if (count > 0)
            reader.ReadDirect(keys.data(), int(size_t(count) * sizeof(AnimationCurve::Keyframe)));
        int32_t pre = 0, post = 0;
        reader.TransferBasicData(pre);
        reader.TransferBasicData(post);
        curve.SetInfinitiesInternal(pre, post);
    }

    double CurvesByHandSeconds(MonoClass* klass, const std::vector<MonoObject*>& sources, const std::vector<MonoObject*>& targets,
                               const dynamic_array<uint8_t>& engineBytes)
    {
        const CurveFieldOffsets at = { OffsetOf(klass, "id"), OffsetOf(klass, "speed"), OffsetOf(klass, "height"),
                                       OffsetOf(klass, "padding"), OffsetOf(klass, "extra"), OffsetOf(klass, "weight") };
        bool ready = at.id >= 0 && at.speed >= 0 && at.height >= 0 && at.padding >= 0 && at.extra >= 0 && at.weight >= 0;
        for (MonoObject* target : targets)
            ready = ready && NativeOfWrapper<AnimationCurve>(At<MonoObject*>(target, at.speed)) != nullptr &&
                    NativeOfWrapper<AnimationCurve>(At<MonoObject*>(target, at.height)) != nullptr &&
                    NativeOfWrapper<RectOffset>(At<MonoObject*>(target, at.padding)) != nullptr && At<MonoArray*>(target, at.extra) != nullptr;
        if (!RequireWork(ready, "the curve case's fields or the targets' curves are missing"))
            return 0.0;
        double bestWrite = 1e30, bestRead = 1e30;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        const AnimationCurve empty;
        TimeStreamRounds(data, bestWrite, bestRead, [&](StreamedBinaryWrite<false>& writer) {
            for (MonoObject* source : sources)
            {
                writer.TransferBasicData(At<int32_t>(source, at.id));
                const AnimationCurve* speed = NativeOfWrapper<AnimationCurve>(At<MonoObject*>(source, at.speed));
                WriteCurveByHand(writer, speed != nullptr ? *speed : empty);
                const AnimationCurve* height = NativeOfWrapper<AnimationCurve>(At<MonoObject*>(source, at.height));
                WriteCurveByHand(writer, height != nullptr ? *height : empty);
                RectOffset padding;
                if (const RectOffset* native = NativeOfWrapper<RectOffset>(At<MonoObject*>(source, at.padding)))
                    padding = *native;
                writer.TransferBasicData(padding.m_Left);
                writer.TransferBasicData(padding.m_Right);
                writer.TransferBasicData(padding.m_Top);
                writer.TransferBasicData(padding.m_Bottom);
                MonoArray* extra = At<MonoArray*>(source, at.extra);
                int32_t count = extra != nullptr ? int32_t(mono_array_length(extra)) : 0;
                writer.TransferBasicData(count);
                for (int32_t i = 0; i < count; ++i)
                {
                    const AnimationCurve* curve = NativeOfWrapper<AnimationCurve>(*reinterpret_cast<MonoObject**>(mono_array_addr_with_size(extra, sizeof(void*), uintptr_t(i))));
                    WriteCurveByHand(writer, curve != nullptr ? *curve : empty);
                }
                writer.TransferBasicData(At<float>(source, at.weight));
            }
        }, [&](StreamedBinaryRead<false>& reader) {
            for (MonoObject* target : targets)
            {
                reader.TransferBasicData(At<int32_t>(target, at.id));
                ReadCurveByHand(reader, *NativeOfWrapper<AnimationCurve>(At<MonoObject*>(target, at.speed)));
                ReadCurveByHand(reader, *NativeOfWrapper<AnimationCurve>(At<MonoObject*>(target, at.height)));
                RectOffset& padding = *NativeOfWrapper<RectOffset>(At<MonoObject*>(target, at.padding));
                reader.TransferBasicData(padding.m_Left);
                reader.TransferBasicData(padding.m_Right);
                reader.TransferBasicData(padding.m_Top);
                reader.TransferBasicData(padding.m_Bottom);
                int32_t count = 0;
                reader.TransferBasicData(count);
                MonoArray* extra = At<MonoArray*>(target, at.extra);
                // The engine's read keeps an array of the stored length; so does this one.
                if (int32_t(mono_array_length(extra)) != count)
                    break;
                for (int32_t i = 0; i < count; ++i)
                    ReadCurveByHand(reader, *NativeOfWrapper<AnimationCurve>(*reinterpret_cast<MonoObject**>(mono_array_addr_with_size(extra, sizeof(void*), uintptr_t(i)))));
                reader.TransferBasicData(At<float>(target, at.weight));
            }
        }, [] {});
        // It wrote the engine's bytes, and the targets read back write them again.
        const dynamic_array<uint8_t> readBack = WriteInstances(targets, klass, FindOrCreateMonoScriptCache(klass, nullptr));
        RequireWork(data.size() == engineBytes.size() && memcmp(data.data(), engineBytes.data(), data.size()) == 0 &&
                        readBack.size() == data.size() && memcmp(readBack.data(), data.data(), data.size()) == 0,
                    "the hand-written curve transfer wrote %zu bytes unlike the engine's %zu, or read them back otherwise", data.size(), engineBytes.size());
        return bestWrite + bestRead;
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
    Figures MeasureInstances(MonoClass* klass, MonoScriptCache* cache, bool curveCase)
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
        TimeStreamRounds(data, figures.writeSeconds, figures.readSeconds, [&](StreamedBinaryWrite<false>& writer) {
            for (MonoObject* instance : sources)
                TransferScriptingObject(writer, instance, klass, cache);
        }, [&](StreamedBinaryRead<false>& reader) {
            for (MonoObject* instance : targets)
                TransferScriptingObject(reader, instance, klass, cache);
        }, [&] {
            std::vector<uint8_t> copy(data.size());
            BenchmarkClock::time_point start = BenchmarkClock::now();
            memcpy(copy.data(), data.data(), data.size());
            figures.copySeconds = std::min(figures.copySeconds, Seconds(start));
        });
        figures.bytes = data.size();
        // The instances read back write out as the stream they were read from.
        const dynamic_array<uint8_t> readBack = WriteInstances(targets, klass, cache);
        RequireWork(data.size() > 0 && readBack.size() == data.size() && memcmp(readBack.data(), data.data(), data.size()) == 0,
                    "the %d instances read back write %zu bytes, not the %zu they were read from", kScriptCount, readBack.size(), data.size());
        figures.shallowSeconds = ShallowCopySeconds(klass, sources, targets);
        figures.madeSeconds = StringsMadeSeconds(klass, sources, targets);
        if (curveCase)
            figures.byHandSeconds = CurvesByHandSeconds(klass, sources, targets, data);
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
    Print("managed instances through the serializer", MeasureInstances(klass, cache, false));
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
    Print("managed instances with curve fields through the serializer", MeasureInstances(curveClass, FindOrCreateMonoScriptCache(curveClass, nullptr), true));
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
