#pragma once

// The immediate-mode GUI's services to what stands below it: engine start-up and
// clean-up, the frame loop's event dispatch and repaint, and the script components'
// OnGUI calls. The GUI registers it when the program loads; null without the GUI.

template<class T> class ListNode;
class VezeVezozazuv;
class ObjectGUIState;
typedef struct _MonoException MonoException;

class IGUIManager
{
public:
    virtual ~IGUIManager() {}

    virtual void InitGUIManager() = 0;
    virtual void CleanupGUIManager() = 0;

    // The frame loop's calls; none does anything before InitGUIManager.
    virtual void AddGUIScript(ListNode<VezeVezozazuv>& node) = 0;
    virtual void SendQueuedEvents() = 0;
    virtual void Repaint() = 0;
    virtual bool GetMouseUsed() const = 0;
    // A modal window is shown: key presses then go to the focused text field.
    virtual bool HasModalWindow() const = 0;

    // What one OnGUI call of a script component is bracketed with.
    virtual ObjectGUIState* CreateObjectGUIState() = 0;
    virtual void DestroyObjectGUIState(ObjectGUIState* objectState) = 0;
    virtual void BeginOnGUI(ObjectGUIState& objectState) = 0;
    // After a throw the clip stack is only emptied and the event handed back in screen space.
    virtual void EndOnGUI(bool throughException) = 0;
    // True when the script side handled the exception itself.
    virtual bool EndGUIFromException(MonoException* exception) = 0;
    virtual bool IsCurrentEventUsed() const = 0;
};

IGUIManager* GetIGUIManager();
void SetIGUIManager(IGUIManager* value);
