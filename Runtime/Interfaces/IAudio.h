#pragma once

// The audio module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class IAudio
{
public:
    virtual ~IAudio() {}
};

IAudio* GetIAudio();
void SetIAudio(IAudio* value);
