#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferPPtrToMonoObject.h"
#include "Runtime/Scripting/Scripting.h"

// A loading thread resolves file-local references while the main thread destroys the
// objects they name: each lookup gives a wrapper of the object or null, and never
// reads an object after it was freed (the sanitizer build sees such a read).
TEST(TransferPPtrToMonoObject, AReferenceResolvedOnAnotherThreadNeverWrapsAnObjectBeingDestroyed)
{
    const int kRounds = 4000;
    std::atomic<int> current(0);
    std::atomic<bool> stop(false), ready(false);
    std::atomic<int> wrapped(0), wrong(0);
    MonoDomain* domain = mono_domain_get();
    MonoClass* gameObjectClass = Scripting::ClassIDToScriptingType(1);
    ASSERT_NE(gameObjectClass, nullptr);

    std::thread loader([&] {
        MonoThread* attached = mono_thread_attach(domain);
        ready.store(true, std::memory_order_release);
        while (!stop.load(std::memory_order_acquire))
        {
            const int id = current.load(std::memory_order_acquire);
            if (id == 0)
                continue;
            MonoObject* wrapper = TransferPPtrToMonoObjectUnChecked(id, 1);
            if (wrapper == nullptr)
                continue;
            ++wrapped;
            if (mono_object_get_class(wrapper) != gameObjectClass)
                ++wrong;
        }
        mono_thread_detach(attached);
    });
    // Under load the loader may start late or be descheduled: the rounds go on
    // until it has found live objects, within a bound.
    while (!ready.load(std::memory_order_acquire))
        std::this_thread::yield();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < kRounds || (wrapped.load() == 0 && std::chrono::steady_clock::now() < deadline); ++round)
    {
        Object* object = Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        current.store(object->GetInstanceID(), std::memory_order_release);
        // Give the loader a moment to find it, then pull it away.
        for (int spin = 0; spin < (round % 64) * 16; ++spin)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        DestroySingleObject(object);
    }
    stop.store(true, std::memory_order_release);
    loader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(wrapped.load(), 0) << "the loader never found a live object: the race was not run";
}
