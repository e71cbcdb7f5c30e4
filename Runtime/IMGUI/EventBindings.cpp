// The script calls behind the managed GUI event: a holder of a native input event, read
// through the current GUI state's filters and fed from the GUI event queue.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/BindingsRegistration.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIUtils.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // Gives the managed GUI event its native half: each managed object carries a pointer to an
    // InputEvent, and these functions create, copy, read, change and free it. Init, InitCopy and
    // InitPtr fill the pointer, Cleanup frees and clears it, and the accessors in between first
    // fetch the event through ORLIM_HOLDER_OR_RETURN, leaving early with a default result when the
    // holder yields none. Reads of the type pass through the current GUI state, while writes go
    // straight to the stored fields. PopEvent refills an existing event from the GUI event queue.
    // The table at the end ties script method names to these functions.
    typedef ScriptingObjectWithIntPtrField<InputEvent> EventArg;

    // Overwrites the holder's pointer without looking at the old one, so it belongs on a holder
    // that does not already own an event.
    void Event_CUSTOM_Init(EventArg self)
    {
        InputEvent* event = ORLIM_NEW(InputEvent, kMemEditorGui)();
        // Nulled before Init so that Init starts from a defined pointer, whatever construction
        // left in the field.
        event->commandName = nullptr;
        event->Init();
        self.SetPtr(event);
    }

    void Event_CUSTOM_Cleanup(EventArg self)
    {
        if (InputEvent* event = self.GetPtr())
        {
            // The label has to be the one Init and InitCopy allocate with, as the allocator is
            // chosen by it.
            ORLIM_DELETE(event, kMemEditorGui);
            // Clearing the pointer makes a second Cleanup do nothing, and keeps later accessors
            // from reaching the freed event.
            self.SetPtr(nullptr);
        }
    }

    // Allocates a separate event through InputEvent's copy constructor, so both holders can be
    // cleaned up independently. When the other holder yields no event, this one is left as it was.
    void Event_CUSTOM_InitCopy(EventArg self, EventArg other)
    {
        ORLIM_HOLDER_OR_RETURN(source, other)
        self.SetPtr(ORLIM_NEW(InputEvent, kMemEditorGui)(*source));
    }

    // Stores the given pointer itself, with no copy. Cleanup cannot tell it from one made by Init,
    // so a holder that will be cleaned up must receive an event allocated under kMemEditorGui that
    // nobody else frees.
    void Event_CUSTOM_InitPtr(EventArg self, InputEvent* event) { self.SetPtr(event); }

    // The stored type, with no GUI state involved. It can differ from what the filtered getter
    // below reports for the same event.
    int Event_Get_Custom_PropRawType(EventArg self)
    {
        ORLIM_HOLDER_OR_RETURN(event, self, 0)
        return int(event->type);
    }

    int Event_Get_Custom_PropType(EventArg self)
    {
        // The result depends on the GUI state at the time of the call, so the same event may
        // report different types at different moments.
        ORLIM_HOLDER_OR_RETURN(event, self, 0)
        return IMGUI::GetEventType(GetGUIState(), *event);
    }

    // Replaces the stored type without a range check. The raw getter returns the new value
    // directly, while the filtered one still applies the GUI state to it.
    void Event_Set_Custom_PropType(EventArg self, int type)
    {
        ORLIM_HOLDER_OR_RETURN(event, self)
        event->type = type;
    }

    int Event_CUSTOM_GetTypeForControl(EventArg self, int controlID)
    {
        // Works like the plain type getter, but the filter also takes the control's ID, so two
        // controls can see one event differently.
        ORLIM_HOLDER_OR_RETURN(event, self, 0)
        return IMGUI::GetEventTypeForControl(GetGUIState(), *event, controlID);
    }

// Defines a setter and a getter for a two-component member, x in element 0 and y in element 1. The
// name is pasted into both functions: MousePosition yields Event_CUSTOM_Internal_GetMousePosition,
// which the table below must spell the same way. Without an event the getter leaves the output
// untouched.
#define ORLIM_EVENT_VECTOR_MEMBER(name, member)                                               \
    void Event_CUSTOM_INTERNAL_CALL_Internal_Set##name(EventArg self, const Vector2f* value) \
    {                                                                                         \
        ORLIM_HOLDER_OR_RETURN(event, self)                                                   \
        event->member[0] = value->x;                                                          \
        event->member[1] = value->y;                                                          \
    }                                                                                         \
    void Event_CUSTOM_Internal_Get##name(EventArg self, Vector2f* out)                        \
    {                                                                                         \
        ORLIM_HOLDER_OR_RETURN(event, self)                                                   \
        *out = Vector2f(event->member[0], event->member[1]);                                  \
    }
    ORLIM_EVENT_VECTOR_MEMBER(MousePosition, mousePosition)
    ORLIM_EVENT_VECTOR_MEMBER(MouseDelta, delta)
#undef ORLIM_EVENT_VECTOR_MEMBER

#define ORLIM_EVENT_MEMBERS(X)              \
    X(Button, int, button)                  \
    X(Modifiers, int, modifiers)            \
    X(Pressure, float, pressure)            \
    X(ClickCount, int, clickCount)          \
    X(Character, uint16_t, character)

#define ORLIM_EVENT_DEFINE_MEMBER(name, type, member)            \
    type Event_Get_Custom_Prop##name(EventArg self)              \
    {                                                            \
        ORLIM_HOLDER_OR_RETURN(event, self, type())              \
        return event->member;                                    \
    }                                                            \
    void Event_Set_Custom_Prop##name(EventArg self, type value)  \
    {                                                            \
        ORLIM_HOLDER_OR_RETURN(event, self)                      \
        event->member = value;                                   \
    }
    ORLIM_EVENT_MEMBERS(ORLIM_EVENT_DEFINE_MEMBER)
#undef ORLIM_EVENT_DEFINE_MEMBER

    // The key code is a 16-bit value: higher bits of what a script sets are dropped.
    int Event_Get_Custom_PropKeyCode(EventArg self)
    {
        ORLIM_HOLDER_OR_RETURN(event, self, 0)
        return int(event->keyCode);
    }

    // Masking keeps the low 16 bits: 0x10041 is stored as 0x0041, and -1 is stored as 0xffff,
    // which the getter returns as 65535.
    void Event_Set_Custom_PropKeyCode(EventArg self, int value)
    {
        ORLIM_HOLDER_OR_RETURN(event, self)
        event->keyCode = uint16_t(value & 0xffff);
    }

    MonoString* Event_Get_Custom_PropCommandName(EventArg self)
    {
        ORLIM_HOLDER_OR_RETURN(event, self, nullptr)
        return scripting_string_new(event->commandName != nullptr ? event->commandName : "");
    }

    // Goes through SetCommandName instead of assigning the field, since the UTF-8 text passed in
    // is only relied on for the length of the call.
    void Event_Set_Custom_PropCommandName(EventArg self, ICallString name)
    {
        ORLIM_HOLDER_OR_RETURN(event, self)
        // A null name stores no command name.
        event->SetCommandName(name.IsNull() ? nullptr : name.AsUTF8().c_str());
    }

    void Event_CUSTOM_Internal_SetNativeEvent(void* event) { GetGUIState().Internal_SetManagedEvent(event); }

    void Event_CUSTOM_Use(EventArg self)
    {
        // Only the type changes; position, keys and the other fields keep their values, so code
        // that still holds the event must check the type first.
        ORLIM_HOLDER_OR_RETURN(event, self)
        event->type = InputEvent::kUsed;
    }

    ScriptingBool Event_CUSTOM_PopEvent(EventArg outEvent)
    {
        GUIEventManager& queue = GetGUIEventManager();
        // Fetched before popping, so a holder without an event returns false and takes nothing
        // from the queue. The popped event is written into the holder's own event, so no new one
        // is allocated.
        ORLIM_HOLDER_OR_RETURN(event, outEvent, false)
        return queue.PopEvent(*event);
    }

    int Event_CUSTOM_GetEventCount() { return GetGUIEventManager().GetEventCount(); }
}

// Pairs each managed method with its function. The strings must match the managed declarations
// exactly. An entry added to ORLIM_EVENT_MEMBERS only defines a getter and a setter; scripts can
// reach them once both have rows here.
#define ORLIM_EVENT_ICALLS(ICALL)                                                                                      \
    ICALL("OrlimEngine.Event::Init", Event_CUSTOM_Init)                                                                \
    ICALL("OrlimEngine.Event::Cleanup", Event_CUSTOM_Cleanup)                                                          \
    ICALL("OrlimEngine.Event::InitCopy", Event_CUSTOM_InitCopy)                                                        \
    ICALL("OrlimEngine.Event::InitPtr", Event_CUSTOM_InitPtr)                                                          \
    ICALL("OrlimEngine.Event::get_rawType", Event_Get_Custom_PropRawType)                                              \
    ICALL("OrlimEngine.Event::get_type", Event_Get_Custom_PropType)                                                    \
    ICALL("OrlimEngine.Event::set_type", Event_Set_Custom_PropType)                                                    \
    ICALL("OrlimEngine.Event::GetTypeForControl", Event_CUSTOM_GetTypeForControl)                                      \
    ICALL("OrlimEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", Event_CUSTOM_INTERNAL_CALL_Internal_SetMousePosition) \
    ICALL("OrlimEngine.Event::Internal_GetMousePosition", Event_CUSTOM_Internal_GetMousePosition)                      \
    ICALL("OrlimEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", Event_CUSTOM_INTERNAL_CALL_Internal_SetMouseDelta) \
    ICALL("OrlimEngine.Event::Internal_GetMouseDelta", Event_CUSTOM_Internal_GetMouseDelta)                            \
    ICALL("OrlimEngine.Event::get_button", Event_Get_Custom_PropButton)                                                \
    ICALL("OrlimEngine.Event::set_button", Event_Set_Custom_PropButton)                                                \
    ICALL("OrlimEngine.Event::get_modifiers", Event_Get_Custom_PropModifiers)                                          \
    ICALL("OrlimEngine.Event::set_modifiers", Event_Set_Custom_PropModifiers)                                          \
    ICALL("OrlimEngine.Event::get_pressure", Event_Get_Custom_PropPressure)                                            \
    ICALL("OrlimEngine.Event::set_pressure", Event_Set_Custom_PropPressure)                                            \
    ICALL("OrlimEngine.Event::get_clickCount", Event_Get_Custom_PropClickCount)                                        \
    ICALL("OrlimEngine.Event::set_clickCount", Event_Set_Custom_PropClickCount)                                        \
    ICALL("OrlimEngine.Event::get_character", Event_Get_Custom_PropCharacter)                                          \
    ICALL("OrlimEngine.Event::set_character", Event_Set_Custom_PropCharacter)                                          \
    ICALL("OrlimEngine.Event::get_keyCode", Event_Get_Custom_PropKeyCode)                                              \
    ICALL("OrlimEngine.Event::set_keyCode", Event_Set_Custom_PropKeyCode)                                              \
    ICALL("OrlimEngine.Event::get_commandName", Event_Get_Custom_PropCommandName)                                      \
    ICALL("OrlimEngine.Event::set_commandName", Event_Set_Custom_PropCommandName)                                      \
    ICALL("OrlimEngine.Event::Internal_SetNativeEvent", Event_CUSTOM_Internal_SetNativeEvent)                          \
    ICALL("OrlimEngine.Event::Use", Event_CUSTOM_Use)                                                                  \
    ICALL("OrlimEngine.Event::PopEvent", Event_CUSTOM_PopEvent)                                                        \
    ICALL("OrlimEngine.Event::GetEventCount", Event_CUSTOM_GetEventCount)

ORLIM_DEFINE_BINDINGS_GROUP(Event, ORLIM_EVENT_ICALLS)
