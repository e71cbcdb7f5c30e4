#pragma once

// Brings the object model up once per test program, the way engine start-up does,
// and records what only a fresh process can show (the first instance IDs).

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Testing/LogCapture.h"

struct ObjectModelStartupRecord
{
    std::vector<int> firstInstanceIDs;      // IDs of the first three objects made
    int firstIDAfterDoneLoadingManagers = 0;
    size_t initialIDMapBucketCount = 0;
    std::vector<std::string> messageHandlerSetupLog; // what building the message tables logged
};

const ObjectModelStartupRecord& GetObjectModelStartupRecord();
