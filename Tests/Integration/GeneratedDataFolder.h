#pragma once

// Data folders the integration tests boot: a "mainData" with every settings
// manager the player requires, written by the engine's own writer.

#include <string>

struct GeneratedMainData
{
    float fixedTimestep = 0.02f;
    float maximumTimestep = 0.3333333f;
    // An axis stored beside the defaults, to see the stored set replace them.
    std::string extraAxis = "Stored Axis";
    // A settings manager left out on purpose (its class ID), 0 for none.
    int omitClassID = 0;
};

// Writes "<dataFolder>/mainData"; false when it could not be written.
bool WriteGeneratedMainData(const std::string& dataFolder, const GeneratedMainData& content = GeneratedMainData());
