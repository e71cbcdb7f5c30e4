#pragma once

// Script components on game objects, played through the real frame loop on a
// clock that moves 1/64 s per frame (one fixed step per frame, exactly).

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"

class DelayedCallManager;
class GfxDevice;
class TimeManager;
class VezeVezozazuv;
namespace Orlim { class GameObject; }

VezeVezozazuv& AddScriptComponent(Orlim::GameObject& gameObject, MonoClass* klass);

// Drops every log entry while it lives, storing nothing.
class SilenceLog
{
public:
    SilenceLog();
    ~SilenceLog();
};

class ScriptFrameLoop : public ::testing::Test
{
protected:
    static constexpr double kFrameTime = 1.0 / 64.0;

    void SetUp() override;
    void TearDown() override;

    void Frame(int count = 1);
    // What the scripts traced since the last call, entries joined by '|'.
    std::string TakeTrace();

    Orlim::GameObject& MakeGameObject(const char* name);
    VezeVezozazuv& AddScript(Orlim::GameObject& gameObject, const char* className);
    // A script component of the class on a game object of its own.
    VezeVezozazuv& MakeScript(const char* className, const char* gameObjectName = "Runner");

    MonoObject* Call(VezeVezozazuv& script, const char* method);
    MonoObject* Call(VezeVezozazuv& script, const char* method, MonoObject* argument);
    std::string CallForString(VezeVezozazuv& script, const char* method, MonoObject* argument = nullptr);

    static MonoObject* Box(int value);
    static MonoObject* String(const char* text);

    size_t AllocatedMemory() const;
    static void CollectGarbage();

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_DelayedCalls = nullptr;
    GfxDevice* m_Device = nullptr;
    std::vector<int> m_GameObjects;
};
