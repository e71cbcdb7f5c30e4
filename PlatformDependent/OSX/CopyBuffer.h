#pragma once

// The GUI's copy buffer: the system clipboard's plain text.

#include <string>

std::string GetCopyBuffer();
// Stores the text up to its first NUL.
void SetCopyBuffer(const std::string& text);
