#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace IMGUI
{
GUIWindowState::~GUIWindowState()
{
    if (modalWindow != nullptr)
        ORLIM_DELETE(modalWindow, kMemEditorGui);
}

void FocusWindow(GUIState& state, int windowID)
{
    GUIWindowState* windows = state.m_MultiFrameGUIState.windows;
    if (windows == nullptr)
        return;
    if (windows->modalWindow != nullptr && windows->modalWindow->id != windowID)
        return;
    windows->focusedWindow = windowID;
}
}
