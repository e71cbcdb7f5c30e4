/*
 * Forwards the GUI's copy and paste text directly to the clipboard layer.
 */
#include "PlatformDependent/OSX/CopyBuffer.h"
#include "PlatformLayer/Clipboard/Clipboard.h"

std::string GetCopyBuffer()
{
    return GetClipboardText();
}

void SetCopyBuffer(const std::string& text)
{
    SetClipboardText(text.c_str());
}
