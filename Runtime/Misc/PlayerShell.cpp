/*
 * Keeps one program-wide set of hooks; each registration replaces the whole set.
 */
#include "Runtime/Misc/PlayerShell.h"

namespace
{
PlayerShellHooks s_PlayerShellHooks;
}

void SetPlayerShellHooks(const PlayerShellHooks& hooks) { s_PlayerShellHooks = hooks; }

const PlayerShellHooks& GetPlayerShellHooks() { return s_PlayerShellHooks; }
