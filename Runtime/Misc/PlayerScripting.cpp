/*
 * Hands out the registered scripting implementation, which it never deletes, or a built-in default
 * that does nothing.
 */
#include "Runtime/Misc/PlayerScripting.h"

namespace
{
    IPlayerScripting s_NoScripting;
    IPlayerScripting* s_Scripting = nullptr;
}

IPlayerScripting& GetPlayerScripting()
{
    return s_Scripting != nullptr ? *s_Scripting : s_NoScripting;
}

void SetPlayerScripting(IPlayerScripting* scripting)
{
    s_Scripting = scripting;
}
