// The keyboard over SDL2. SDL scancodes are keyboard-page usages; each maps to the
// virtual key code of the same physical key on the US layout of the system the
// engine was written for.

#include "PlatformLayer/Input/Keyboard.h"
#include "PlatformLayer/Input/InputEvents.h"
#include "PlatformLayer/Input/InputSDL.h"

#include <SDL2/SDL.h>
#include <cstring>

namespace platform
{
namespace
{
    // One pair of the mapping. Tables uses both members as array indices, so virtualKey must stay
    // within 0 to 127.
    struct ScancodeKey { SDL_Scancode scancode; int virtualKey; };
    // Each scancode and each virtual key appears once, so the mapping can be read in both
    // directions. If an entry repeated either one, the later entry would overwrite the earlier in
    // Tables. Codes missing here, such as 52 and 63, have no key and are never reported by
    // GetKeys.
    const ScancodeKey kScancodeKeys[] = {
        { SDL_SCANCODE_A, 0 }, { SDL_SCANCODE_S, 1 }, { SDL_SCANCODE_D, 2 }, { SDL_SCANCODE_F, 3 }, { SDL_SCANCODE_H, 4 },
        { SDL_SCANCODE_G, 5 }, { SDL_SCANCODE_Z, 6 }, { SDL_SCANCODE_X, 7 }, { SDL_SCANCODE_C, 8 }, { SDL_SCANCODE_V, 9 },
        { SDL_SCANCODE_NONUSBACKSLASH, 10 }, { SDL_SCANCODE_B, 11 }, { SDL_SCANCODE_Q, 12 }, { SDL_SCANCODE_W, 13 },
        { SDL_SCANCODE_E, 14 }, { SDL_SCANCODE_R, 15 }, { SDL_SCANCODE_Y, 16 }, { SDL_SCANCODE_T, 17 }, { SDL_SCANCODE_1, 18 },
        { SDL_SCANCODE_2, 19 }, { SDL_SCANCODE_3, 20 }, { SDL_SCANCODE_4, 21 }, { SDL_SCANCODE_6, 22 }, { SDL_SCANCODE_5, 23 },
        { SDL_SCANCODE_EQUALS, 24 }, { SDL_SCANCODE_9, 25 }, { SDL_SCANCODE_7, 26 }, { SDL_SCANCODE_MINUS, 27 },
        { SDL_SCANCODE_8, 28 }, { SDL_SCANCODE_0, 29 }, { SDL_SCANCODE_RIGHTBRACKET, 30 }, { SDL_SCANCODE_O, 31 },
        { SDL_SCANCODE_U, 32 }, { SDL_SCANCODE_LEFTBRACKET, 33 }, { SDL_SCANCODE_I, 34 }, { SDL_SCANCODE_P, 35 },
        { SDL_SCANCODE_RETURN, 36 }, { SDL_SCANCODE_L, 37 }, { SDL_SCANCODE_J, 38 }, { SDL_SCANCODE_APOSTROPHE, 39 },
        { SDL_SCANCODE_K, 40 }, { SDL_SCANCODE_SEMICOLON, 41 }, { SDL_SCANCODE_BACKSLASH, 42 }, { SDL_SCANCODE_COMMA, 43 },
        { SDL_SCANCODE_SLASH, 44 }, { SDL_SCANCODE_N, 45 }, { SDL_SCANCODE_M, 46 }, { SDL_SCANCODE_PERIOD, 47 },
        { SDL_SCANCODE_TAB, 48 }, { SDL_SCANCODE_SPACE, 49 }, { SDL_SCANCODE_GRAVE, 50 }, { SDL_SCANCODE_BACKSPACE, 51 },
        { SDL_SCANCODE_ESCAPE, 53 }, { SDL_SCANCODE_RGUI, 54 }, { SDL_SCANCODE_LGUI, 55 }, { SDL_SCANCODE_LSHIFT, 56 },
        { SDL_SCANCODE_CAPSLOCK, 57 }, { SDL_SCANCODE_LALT, 58 }, { SDL_SCANCODE_LCTRL, 59 }, { SDL_SCANCODE_RSHIFT, 60 },
        { SDL_SCANCODE_RALT, 61 }, { SDL_SCANCODE_RCTRL, 62 }, { SDL_SCANCODE_F17, 64 }, { SDL_SCANCODE_KP_PERIOD, 65 },
        { SDL_SCANCODE_KP_MULTIPLY, 67 }, { SDL_SCANCODE_KP_PLUS, 69 }, { SDL_SCANCODE_NUMLOCKCLEAR, 71 },
        { SDL_SCANCODE_VOLUMEUP, 72 }, { SDL_SCANCODE_VOLUMEDOWN, 73 }, { SDL_SCANCODE_MUTE, 74 },
        { SDL_SCANCODE_KP_DIVIDE, 75 }, { SDL_SCANCODE_KP_ENTER, 76 }, { SDL_SCANCODE_KP_MINUS, 78 }, { SDL_SCANCODE_F18, 79 },
        { SDL_SCANCODE_F19, 80 }, { SDL_SCANCODE_KP_EQUALS, 81 }, { SDL_SCANCODE_KP_0, 82 }, { SDL_SCANCODE_KP_1, 83 },
        { SDL_SCANCODE_KP_2, 84 }, { SDL_SCANCODE_KP_3, 85 }, { SDL_SCANCODE_KP_4, 86 }, { SDL_SCANCODE_KP_5, 87 },
        { SDL_SCANCODE_KP_6, 88 }, { SDL_SCANCODE_KP_7, 89 }, { SDL_SCANCODE_F20, 90 }, { SDL_SCANCODE_KP_8, 91 },
        { SDL_SCANCODE_KP_9, 92 }, { SDL_SCANCODE_F5, 96 }, { SDL_SCANCODE_F6, 97 }, { SDL_SCANCODE_F7, 98 },
        { SDL_SCANCODE_F3, 99 }, { SDL_SCANCODE_F8, 100 }, { SDL_SCANCODE_F9, 101 }, { SDL_SCANCODE_F11, 103 },
        { SDL_SCANCODE_F13, 105 }, { SDL_SCANCODE_F16, 106 }, { SDL_SCANCODE_F14, 107 }, { SDL_SCANCODE_F10, 109 },
        { SDL_SCANCODE_APPLICATION, 110 }, { SDL_SCANCODE_F12, 111 }, { SDL_SCANCODE_F15, 113 }, { SDL_SCANCODE_INSERT, 114 },
        { SDL_SCANCODE_HOME, 115 }, { SDL_SCANCODE_PAGEUP, 116 }, { SDL_SCANCODE_DELETE, 117 }, { SDL_SCANCODE_F4, 118 },
        { SDL_SCANCODE_END, 119 }, { SDL_SCANCODE_F2, 120 }, { SDL_SCANCODE_PAGEDOWN, 121 }, { SDL_SCANCODE_F1, 122 },
        { SDL_SCANCODE_LEFT, 123 }, { SDL_SCANCODE_RIGHT, 124 }, { SDL_SCANCODE_DOWN, 125 }, { SDL_SCANCODE_UP, 126 },
        { SDL_SCANCODE_POWER, 127 },
    };

    // The pair list unfolded into two arrays, so that a lookup either way is a single index rather
    // than a search.
    struct Tables
    {
        int virtualKeyOfScancode[SDL_NUM_SCANCODES];
        int scancodeOfVirtualKey[128];
        Tables()
        {
            // Both arrays are filled with their "none" value before the pairs go in. For virtual
            // keys that is -1, because 0 belongs to the A key.
            for (int& entry : virtualKeyOfScancode)
                entry = -1;
            for (int& entry : scancodeOfVirtualKey)
                entry = SDL_SCANCODE_UNKNOWN;
            for (const ScancodeKey& key : kScancodeKeys)
            {
                virtualKeyOfScancode[key.scancode] = key.virtualKey;
                scancodeOfVirtualKey[key.virtualKey] = key.scancode;
            }
        }
    };

    const Tables& GetTables()
    {
        // Built on the first call and constant from then on; the language makes this first
        // construction happen once even when threads meet here.
        static const Tables s_Tables;
        return s_Tables;
    }
}

int VirtualKeyFromScancode(int scancode)
{
    // The bounds test keeps a scancode outside SDL's range from indexing past the table. Such a
    // value gets the same -1 as a scancode without a mapping.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return -1;
    return GetTables().virtualKeyOfScancode[scancode];
}

// Walks the 128 virtual keys rather than SDL's scancodes, so keys without a virtual code cannot
// appear in the map. SDL updates its key state as events are pumped, so the result is as fresh as
// the last pump.
void GetKeys(uint8_t keyMap[16])
{
    // Bits are only ever set below, so the caller's 16 bytes have to be cleared first.
    memset(keyMap, 0, 16);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const Tables& tables = GetTables();
    for (int key = 0; key < 128; ++key)
    {
        const int scancode = tables.scancodeOfVirtualKey[key];
        // count is the length of SDL's array and guards the read. Left Shift, virtual key 56,
        // lands in byte 7 as bit 0; the A key, 0, in byte 0 as bit 0.
        if (scancode != SDL_SCANCODE_UNKNOWN && scancode < count && state[scancode])
            keyMap[key / 8] |= static_cast<uint8_t>(1u << (key % 8));
    }
}

bool KeyboardLayoutHasUnicodeData()
{
    // The layout is the window system's: without it SDL only knows the default one.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

int TranslateVirtualKey(int virtualKey, uint16_t* units, int capacity, bool& deadKey)
{
    // The window system composes dead keys into text itself and does not report them.
    deadKey = false;
    // Room for two units is demanded up front, even when the character would need one, so the
    // surrogate pair at the end can be written without another check.
    if (virtualKey < 0 || virtualKey >= 128 || capacity < 2)
        return 0;
    const int scancode = GetTables().scancodeOfVirtualKey[virtualKey];
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    // Asks SDL for the key the current layout puts at this physical position, so the same virtual
    // key can give different characters under different layouts.
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    // SDL marks keys that have no character, such as the arrows and function keys, with
    // SDLK_SCANCODE_MASK. What passes is a Unicode code point, which for Return or Tab is a
    // control character.
    if (key == SDLK_UNKNOWN || (key & SDLK_SCANCODE_MASK) != 0 || key > 0x10FFFF)
        return 0;
    if (key < 0x10000)
    {
        units[0] = static_cast<uint16_t>(key);
        return 1;
    }
    // Splits the code point into a high and a low surrogate, as FromUTF8 does for typed text.
    const uint32_t code = static_cast<uint32_t>(key) - 0x10000;
    units[0] = static_cast<uint16_t>(0xD800 + (code >> 10));
    units[1] = static_cast<uint16_t>(0xDC00 + (code & 0x3FF));
    return 2;
}

// Reads SDL's own modifier state, which follows the events it has processed. AreOptionKeysHeld
// asks the X server as well for that reason.
uint32_t GetCurrentModifierFlags()
{
    return ModifierFlagsFromSDL(SDL_GetModState());
}

// Translates bit by bit; SDL modifiers not listed in the table, such as Num Lock, leave no trace
// in the result.
uint32_t ModifierFlagsFromSDL(int mod)
{
    uint32_t flags = 0;
    // Each sided key sets two bits: the one for its side and the general one. Left Shift gives
    // 0x20002, and both Shift keys together 0x20006. The general bit must come with either side,
    // because callers such as AreOptionKeysHeld test only that one.
    const struct { int sdl; uint32_t flags; } kBits[] = {
        { KMOD_LCTRL, kModifierLeftControl | kModifierControl }, { KMOD_RCTRL, kModifierRightControl | kModifierControl },
        { KMOD_LSHIFT, kModifierLeftShift | kModifierShift }, { KMOD_RSHIFT, kModifierRightShift | kModifierShift },
        { KMOD_LALT, kModifierLeftOption | kModifierOption }, { KMOD_RALT, kModifierRightOption | kModifierOption },
        { KMOD_LGUI, kModifierLeftCommand | kModifierCommand }, { KMOD_RGUI, kModifierRightCommand | kModifierCommand },
        { KMOD_CAPS, kModifierCapsLock },
    };
    for (const auto& bit : kBits)
        if (mod & bit.sdl)
            flags |= bit.flags;
    return flags;
}

bool IsKeyboardLayoutInputSource()
{
    // SDL does not say which input source is selected; a plain layout is assumed.
    return true;
}
}
