#pragma once

// The players a manager's OnPlayerConnected messages named, for tests that swap in
// this sink instead of sending the messages to a scene.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifier.h"

inline std::vector<int>& Connected()
{
    static std::vector<int> players;
    return players;
}

inline void RecordConnections(const MessageIdentifier& message, const MessageData& data)
{
    if (std::string(message.messageName) == "OnPlayerConnected")
        Connected().push_back(data.GetInt());
}
