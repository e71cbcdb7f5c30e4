#pragma once

// Shared by the scenario benchmarks: a clock in nanoseconds per item and the
// object model brought up the way engine start-up brings it up.

#include <chrono>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"

typedef std::chrono::steady_clock BenchmarkClock;

inline double NanosecondsPer(BenchmarkClock::time_point start, BenchmarkClock::time_point end, double count)
{
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

inline void StartObjectModel()
{
    RegisterAllClasses();
    Object::InitializeAllClasses();
    Orlim::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Orlim::GameObject::InitializeMessageHandlers();
}
