#include "Fuzz/InputManagerReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    enum InputManagerReader { kStreamReader, kSwappingStreamReader, kTypeTreeReader, kOldTypeTreeReader, kReaderCount };

    // The manager's stored layout at a version: 1 is before the GUI axes were added.
    template<int kVersion>
    struct StoredLayout
    {
        std::vector<InputAxis> m_Axes;
        static const char* GetTypeString() { return "InputManager"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(kVersion);
            transfer.Transfer(m_Axes, "m_Axes", kDontAnimate);
        }
    };

    template<class T>
    void LayoutTree(T& value, TypeTree& tree)
    {
        ProxyTransfer proxy(tree, 0, &value, int(sizeof(T)));
        proxy.BeginTransfer("Base", T::GetTypeString(), &value, 0);
        value.Transfer(proxy);
        proxy.EndTransfer();
    }

    template<class Reader>
    void ReadWith(Reader& reader, CachedReader& cache, MemoryCacheReader& source, size_t size, InputManager& manager)
    {
        cache.InitRead(source, 0, size);
        manager.VirtualRedirectTransfer(reader);
        cache.End();
    }

    template<bool kSwap>
    std::vector<uint8_t> WriteManager(InputManager& manager)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<kSwap> writer;
        CachedWriter& cache = writer.Init(kSwap ? kSwapEndianess : 0, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        manager.VirtualRedirectTransfer(writer);
        cache.CompleteWriting();
        return std::vector<uint8_t>(data.begin(), data.end());
    }

    // A frame over whatever was read: every key of every axis held, a joystick moved.
    void UseReadManager(InputManager& manager)
    {
        for (const InputAxis& axis : manager.GetAxes())
            for (int key : { axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton })
                manager.SetKeyState(key, true);
        manager.SetJoystickPosition(1, 0, 0.7f);
        manager.m_MouseDelta[0] = 3.0f;
        manager.ProcessInput(1.0f / 60.0f);
        for (const InputAxis& axis : manager.GetAxes())
        {
            manager.GetAxis(axis.GetName());
            manager.GetButtonDown(axis.GetName());
            axis.GetDescriptiveName(true);
        }
        manager.InputEndFrame();
        WriteManager<false>(manager);
    }

    InputManager* ProduceManager()
    {
        return static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }
}

void FuzzInputManagerReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    InputManager::InitializeClass();
    if (size < 1)
        return;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes + 1, bytes + size);
    MemoryCacheReader source(data);
    InputManager* manager = ProduceManager();
    switch (bytes[0] % kReaderCount)
    {
        case kStreamReader:
        {
            StreamedBinaryRead<false> reader;
            ReadWith(reader, reader.Init(0, kMemTempAlloc), source, data.size(), *manager);
            break;
        }
        case kSwappingStreamReader:
        {
            StreamedBinaryRead<true> reader;
            ReadWith(reader, reader.Init(kSwapEndianess, kMemTempAlloc), source, data.size(), *manager);
            break;
        }
        default:
        {
            TypeTree tree(kMemTypeTree);
            if (bytes[0] % kReaderCount == kTypeTreeReader)
            {
                StoredLayout<2> layout;
                LayoutTree(layout, tree);
            }
            else
            {
                StoredLayout<1> layout;
                LayoutTree(layout, tree);
            }
            SafeBinaryRead reader;
            ReadWith(reader, reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc), source, data.size(), *manager);
            break;
        }
    }
    UseReadManager(*manager);
    delete_object_internal_step2(manager);
}

std::vector<std::vector<uint8_t> > MakeInputManagerReadSeeds()
{
    StartSerializedFileFuzzEngine();
    InputManager::InitializeClass();
    std::vector<std::vector<uint8_t> > seeds;
    InputManager* defaults = ProduceManager();
    InputManager* small = ProduceManager();
    small->GetAxes().clear();
    InputAxis throttle("Throttle");
    throttle.MakeAnalogKey(StringToKey("w"), StringToKey("s"), StringToKey("joystick 2 button 3"), 0);
    small->GetAxes().push_back(throttle);
    InputAxis stick("Stick");
    stick.MakeJoystick(3);
    stick.joyNum = 2;
    small->GetAxes().push_back(stick);
    for (InputManager* manager : { defaults, small })
    {
        for (int reader = 0; reader < kReaderCount; ++reader)
        {
            std::vector<uint8_t> seed(1, uint8_t(reader));
            const std::vector<uint8_t> stored = reader == kSwappingStreamReader ? WriteManager<true>(*manager) : WriteManager<false>(*manager);
            seed.insert(seed.end(), stored.begin(), stored.end());
            seeds.push_back(seed);
        }
    }
    delete_object_internal_step2(defaults);
    delete_object_internal_step2(small);
    return seeds;
}
