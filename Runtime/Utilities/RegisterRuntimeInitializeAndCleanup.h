#pragma once

// The ordered table of initialise and clean-up pairs that static constructors fill
// before the player starts. Runtime initialisation runs the initialisations in
// ascending order; runtime clean-up runs every clean-up from the last entry back.

class RegisterRuntimeInitializeAndCleanup
{
public:
    typedef void CallbackFunction(void* userData);

    enum { kMaxCallbacks = 350 };

    // Either function may be null. A full table ends the process with status -1.
    RegisterRuntimeInitializeAndCleanup(CallbackFunction* initialize, CallbackFunction* cleanup, int order = 0, void* userData = nullptr);
    static void Register(CallbackFunction* initialize, CallbackFunction* cleanup, int order = 0, void* userData = nullptr);

    // Runs each initialisation that has not run yet; safe to call again after
    // more entries were registered (the module manager does so).
    static void ExecuteInitializations();
    static void ExecuteCleanup();

    static int GetRegisteredCount();
};

struct OrderedCallback
{
    int order;
    void* userData;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction* initialize;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction* cleanup;
    bool initialized;

    bool operator<(const OrderedCallback& other) const { return order < other.order; }
};
