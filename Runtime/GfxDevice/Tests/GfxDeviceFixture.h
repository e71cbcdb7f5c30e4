#pragma once

// A recording device with fresh capabilities, and the log filtered to what a test asks.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps = GraphicsCaps();
        m_Device = new GfxDeviceRecording();
        m_Device->ClearLog();
    }
    void TearDown() override
    {
        delete m_Device;
        gGraphicsCaps = m_SavedCaps;
    }

    // The logged calls whose text starts with one of the prefixes.
    std::vector<std::string> CallsStartingWith(const std::vector<std::string>& prefixes) const
    {
        return m_Device->GetCallsStartingWith(prefixes);
    }

    GfxDeviceRecording* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
};
