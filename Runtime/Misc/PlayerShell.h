#pragma once

// What engine start-up and clean-up ask of the application shell: its screen manager
// and its input back-end. The shell registers them before it starts the engine; a
// program without a shell leaves them unset, and those steps do nothing.

struct PlayerShellHooks
{
    void (*initScreenManager)() = nullptr;
    void (*releaseScreenManager)() = nullptr;
    void (*inputInit)() = nullptr;
    void (*inputShutdown)() = nullptr;
};

void SetPlayerShellHooks(const PlayerShellHooks& hooks);
const PlayerShellHooks& GetPlayerShellHooks();
