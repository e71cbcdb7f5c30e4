/*
 * Loads an input manager from fuzz bytes through the shared stored-object harness, which calls
 * back here twice: for the type tree that describes the bytes, and to use the object once it is
 * read. That use is one frame of input followed by writing the manager out again. Seeds are two
 * managers stored by the engine's own writers, repeated for each reader. Both entry points start
 * the engine and then initialise the class before a manager is produced.
 */
#include "Fuzz/InputManagerReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Past the three shared readers, the type-tree reader with the oldest layout.
    enum { kOldTypeTreeReader = kStoredFieldsReaderCount, kReaderCount };

    // The manager's stored layout at a version: 1 is before the GUI axes were added.
    template<int kVersion>
    struct StoredLayout
    {
        // Stays empty: the struct serves to describe the layout, not to carry axes.
        std::vector<InputAxis> m_Axes;
        static const char* GetTypeString() { return "InputManager"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(kVersion);
            transfer.Transfer(m_Axes, "m_Axes", kDontAnimate);
        }
    };

    // Runs the value's own Transfer with a proxy that records fields into the tree. The root node
    // is opened and closed by hand around it, so the fields land beneath "Base".
    template<class T>
    void LayoutTree(T& value, TypeTree& tree)
    {
        ProxyTransfer proxy(tree, 0, &value, int(sizeof(T)));
        proxy.BeginTransfer("Base", T::GetTypeString(), &value, 0);
        value.Transfer(proxy);
        proxy.EndTransfer();
    }

    // The version is a template argument, so each one needs its own branch. Any reader other than
    // the type-tree reader with the running layout gets version 1.
    void ManagerLayout(int reader, TypeTree& tree)
    {
        if (reader == kTypeTreeReader)
        {
            StoredLayout<2> layout;
            LayoutTree(layout, tree);
        }
        else
        {
            StoredLayout<1> layout;
            LayoutTree(layout, tree);
        }
    }

    // A frame over whatever was read: every key of every axis held, a joystick moved.
    void UseReadManager(InputManager& manager)
    {
        // Keys go in exactly as read, so SetKeyState meets whatever numbers the bytes held. Keys
        // and stick are set before ProcessInput so that this frame sees them.
        for (const InputAxis& axis : manager.GetAxes())
            for (int key : { axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton })
                manager.SetKeyState(key, true);
        manager.SetJoystickPosition(1, 0, 0.7f);
        manager.m_MouseDelta[0] = 3.0f;
        manager.ProcessInput(1.0f / 60.0f);
        // Looked up by name, as game code does; stored names may be empty or repeated. The queries
        // stand before InputEndFrame so that they fall inside the frame.
        for (const InputAxis& axis : manager.GetAxes())
        {
            manager.GetAxis(axis.GetName());
            manager.GetButtonDown(axis.GetName());
            axis.GetDescriptiveName(true);
        }
        manager.InputEndFrame();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(manager, &again, 0);
    }

    // Registration is deferred and the instance ID is 0. The caller owns the object and must
    // delete it.
    InputManager* ProduceManager()
    {
        return static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }
}

void FuzzInputManagerReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    InputManager::InitializeClass();
    StoredFieldsLayout layout;
    // Raises the count from the shared three to four, which makes the oldest-layout reader
    // selectable.
    layout.readerCount = kReaderCount;
    layout.typeTree = &ManagerLayout;
    // The downcast holds because the harness is given this same class ID.
    FuzzStoredObjectOnce(bytes, size, InputManager::GetClassIDStatic(), layout,
                         [](Object& manager) { UseReadManager(static_cast<InputManager&>(manager)); });
}

std::vector<std::vector<uint8_t> > MakeInputManagerReadSeeds()
{
    StartSerializedFileFuzzEngine();
    InputManager::InitializeClass();
    std::vector<std::vector<uint8_t> > seeds;
    InputManager* defaults = ProduceManager();
    InputManager* small = ProduceManager();
    // The default axes are dropped, leaving one key axis and one joystick axis.
    small->GetAxes().clear();
    InputAxis throttle("Throttle");
    throttle.MakeAnalogKey(StringToKey("w"), StringToKey("s"), StringToKey("joystick 2 button 3"), 0);
    small->GetAxes().push_back(throttle);
    InputAxis stick("Stick");
    stick.MakeJoystick(3);
    stick.joyNum = 2;
    small->GetAxes().push_back(stick);
    // Two managers times four readers make eight seeds. The byte-swapping reader alone takes the
    // swapped form; the oldest-layout reader gets the same bytes as the running one.
    for (InputManager* manager : { defaults, small })
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(*manager, &stored, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(*manager);
        for (uint8_t reader = 0; reader < kReaderCount; ++reader)
            seeds.push_back(StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored));
    }
    delete_object_internal_step2(defaults);
    delete_object_internal_step2(small);
    return seeds;
}
