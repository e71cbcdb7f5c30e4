#pragma once

// The keyboard as the system the engine was written for describes it: virtual key
// codes, a polled map of the keys held, the current layout's characters and the
// modifier state.

#include <cstdint>

namespace platform
{
// The virtual key code of an SDL scancode (a keyboard-page usage); -1 when none.
int VirtualKeyFromScancode(int scancode);
// The keys held now, bit (code mod 8) of byte (code div 8), 128 virtual keys.
void GetKeys(uint8_t keyMap[16]);
// False when the layout cannot be asked for its characters.
bool KeyboardLayoutHasUnicodeData();
// The characters of a key pressed with no modifier; the count of units written,
// 0 on none. deadKey is set when the key only starts a composed character.
int TranslateVirtualKey(int virtualKey, uint16_t* units, int capacity, bool& deadKey);
// The modifier flags (InputEvents.h) of the keys held now.
uint32_t GetCurrentModifierFlags();
// Whether a left or right Option (Alt) key is held now, also before any window exists.
bool AreOptionKeysHeld();
// False when an input method, not a plain layout, is the keyboard's input source.
bool IsKeyboardLayoutInputSource();
}
