#pragma once

// The audio manager's kit as the pieces below the manager see it (effect units,
// script buffers), which may not include the manager: the manager installs the
// query at start-up; without it there is no kit.

namespace FMOD { class System; }

struct AudioKitState
{
    FMOD::System* system;
    bool audioDisabled;
};
typedef AudioKitState (*AudioKitStateQuery)();
void SetAudioKitStateQuery(AudioKitStateQuery query);

// The manager's kit system; null without a manager or a kit.
FMOD::System* GetAudioKitSystem();
// A manager that has audio enabled and its kit running.
bool IsAudioKitRunning();
