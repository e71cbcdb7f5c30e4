#pragma once

// Script components on game objects built in code, the managers their lifecycle
// needs, the two script API calls the test scripts make, and the frame's script
// passes in the frame loop's order.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/VezeVezozazuv.h"

std::string TakeJournal();

class ScriptComponentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Orlim::GameObject& NewGameObject(const char* name = "Scripted");
    // As a scene load makes it: produced, added, its class set, then awoken.
    VezeVezozazuv& AddScript(Orlim::GameObject& gameObject, const char* className, bool enabled = true);
    static void Frame();

    std::vector<int> m_Objects;
};
