#pragma once

// The managed runtime with the engine assembly and the test scripts, started once
// for the binding tests over a generated data folder, with the managers that the
// bindings reach (tags, time, delayed calls) in their slots.

#include <string>
#include <vector>
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace Orlim { class GameObject; }

struct BindingLogEntry
{
    std::string text;
    int mode;
    int instanceID;
};

// Calls a static method of the test scripts' "BindingCases" with boxed or reference arguments.
MonoObject* InvokeBindingCase(const char* method, void** arguments, int argumentCount);
// The same for a static method of another class of the test scripts.
MonoObject* InvokeScriptCase(const char* className, const char* method, void** arguments, int argumentCount);
std::string InvokeBindingCaseString(const char* method, void** arguments, int argumentCount);
MonoString* TestString(const char* text);
// Runs the end-of-frame passes of the delayed-call manager (delayed destruction).
void RunDelayedCalls();

// Records what is logged while it lives. Recording a line does not declare it.
class BindingLogCapture
{
public:
    BindingLogCapture();
    ~BindingLogCapture();
    const BindingLogEntry* Find(const std::string& text) const;

    std::vector<BindingLogEntry> entries;
    std::vector<std::string> consoleLines;
};
