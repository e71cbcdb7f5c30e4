#pragma once

struct ClassRegistrationContext;

// Optional engine modules reach start-up and shut-down through four kinds of hooks
// that they register here; the core walks each list at its moment without knowing
// the modules by name.
class ModuleManager
{
public:
    enum { kMaxModuleCount = 24 };

    typedef void (*EngineInitializeFunc)();
    typedef void (*RegisterClassesFunc)(ClassRegistrationContext& context);
    typedef void (*RegisterICallsFunc)();
    typedef void (*EngineCleanupFunc)();
    typedef void (*ModuleLoadFunc)(ModuleManager& manager);

    static ModuleManager& Get();

    // Registers the statically linked modules and runs their pending start-up
    // entries, once.
    void Load();

    // The slot index, or kMaxModuleCount when every slot is taken (the function is dropped).
    int AddInitCallback(ModuleLoadFunc function);

    // Module registration: each goes into the first free slot of its list; a full list drops it.
    void AddEngineInitialize(EngineInitializeFunc function);
    void AddClassRegistration(RegisterClassesFunc function);
    void AddICallRegistration(RegisterICallsFunc function);
    void AddEngineCleanup(EngineCleanupFunc function);

    // The core's walks: each loads the modules first, then calls every set slot in order.
    void CallEngineInitialize();
    void CallClassRegistration(ClassRegistrationContext& context);
    void CallICallRegistration();
    void CallEngineCleanup();

    EngineInitializeFunc m_EngineInitialize[kMaxModuleCount];
    RegisterClassesFunc m_ClassRegistration[kMaxModuleCount];
    RegisterICallsFunc m_ICallRegistration[kMaxModuleCount];
    EngineCleanupFunc m_EngineCleanup[kMaxModuleCount];
    ModuleLoadFunc m_LoadCallbacks[kMaxModuleCount];
    bool m_Loaded;
};
