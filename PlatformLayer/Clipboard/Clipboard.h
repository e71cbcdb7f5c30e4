#pragma once

// The system clipboard's text, in UTF-8. Main thread only. Where the window system
// cannot be reached (no display), the clipboard is the player's own.

#include <string>

// Empty when the clipboard holds no text.
std::string GetClipboardText();
void SetClipboardText(const char* text);
