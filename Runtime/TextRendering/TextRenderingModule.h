#pragma once

// The text rendering module: publishes the text services to the immediate-mode GUI and
// ties the text mesh cache and the fonts to the frame loop and to the device's life.

namespace TextRendering
{
class ITextRendering;
}

TextRendering::ITextRendering* InitializeTextRenderingModule();
void CleanupTextRenderingModule();
