// Native side of the tests' binding object: each call does the least that shows
// one conversion rule of the module bindings.
#include "generated/tests/ConventionProbeBindings.h"

#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/TextAsset.h"

// The native half of the script's counter, which holds its address in a pointer field. The
// constructor call allocates it and Dispose frees it; after that the field is null.
struct ProbeCounterState
{
    int count;
};

namespace
{
    // Per probe, by instance ID: what a module object would keep in its own fields.
    std::map<int, PPtr<Object> > s_Partners;
    // Only the setters add entries. The getters use find and not the index operator, so reading a
    // probe that was never set gives the default without creating an entry.
    std::map<int, Vector2fIcall> s_Offsets;
}

// The native object gets its instance ID, its default state and its name before the script object
// is connected to it, so scripts never hold a half-made one.
void ConventionProbe_CUSTOM_Internal_Create(ScriptingObjectOfType<TextAsset> self, ICallString name)
{
    TextAsset* asset = ORLIM_NEW(TextAsset, kMemBaseObject)(kMemBaseObject, kObjectCreateRegisterLocked);
    Object::AllocateAndAssignInstanceID(asset);
    asset->Reset();
    asset->SetName(name.AsUTF8().c_str());
    Scripting::ConnectScriptingWrapperToObject(self.GetScriptingObject(), asset);
}

MonoString* ConventionProbe_Get_Custom_PropLabel(ReadOnlyScriptingObjectOfType<TextAsset> self)
{
    // The macro declares asset and leaves the function with the last argument as its result when
    // the receiver has no native object. Functions without a result leave that argument out.
    ORLIM_SELF_OR_RETURN(asset, self, nullptr)
    return scripting_string_new(asset->GetName());
}

void ConventionProbe_Set_Custom_PropLabel(ReadOnlyScriptingObjectOfType<TextAsset> self, ICallString value)
{
    ORLIM_SELF_OR_RETURN(asset, self)
    asset->SetName(value.AsUTF8().c_str());
}

// The cheapest receiver getter: what the call itself costs.
int ConventionProbe_Get_Custom_PropNumber(ReadOnlyScriptingObjectOfType<TextAsset> self)
{
    // The mask keeps the low eight bits, so the result lies between 0 and 255 even for a negative
    // ID: -2 gives 254. A dead receiver returns 0, which a live one can return too.
    ORLIM_SELF_OR_RETURN(asset, self, 0)
    return asset->GetInstanceID() & 0xff;
}

void ConventionProbe_CUSTOM_INTERNAL_get_offset(ReadOnlyScriptingObjectOfType<TextAsset> self, Vector2fIcall* value)
{
    // When the receiver is dead the function leaves here, and the caller's value is not written.
    ORLIM_SELF_OR_RETURN(asset, self)
    auto found = s_Offsets.find(asset->GetInstanceID());
    *value = found != s_Offsets.end() ? found->second : Vector2fIcall{0.0f, 0.0f};
}

void ConventionProbe_CUSTOM_INTERNAL_set_offset(ReadOnlyScriptingObjectOfType<TextAsset> self, Vector2fIcall const& value)
{
    // The index operator adds an entry or replaces the one that is there, so the last offset set
    // is the one that counts.
    ORLIM_SELF_OR_RETURN(asset, self)
    s_Offsets[asset->GetInstanceID()] = value;
}

MonoObject* ConventionProbe_Get_Custom_PropPartner(ReadOnlyScriptingObjectOfType<TextAsset> self)
{
    ORLIM_SELF_OR_RETURN(asset, self, nullptr)
    auto found = s_Partners.find(asset->GetInstanceID());
    // A probe without an entry gives null directly; otherwise the stored reference is resolved at
    // the time of the call, not when it was set.
    return found != s_Partners.end() ? PPtrToScriptingWrapper(found->second) : nullptr;
}

// An optional argument: null and destroyed partners store the null reference.
void ConventionProbe_Set_Custom_PropPartner(ReadOnlyScriptingObjectOfType<TextAsset> self, ReadOnlyScriptingObjectOfType<TextAsset> value)
{
    ORLIM_SELF_OR_RETURN(asset, self)
    s_Partners[asset->GetInstanceID()] = ScriptingObjectToPPtr(value.GetScriptingObject());
}

Vector3f ConventionProbe_CUSTOM_Position(ReadOnlyScriptingObjectOfType<TextAsset> self)
{
    ORLIM_SELF_OR_RETURN(asset, self, Vector3f(0.0f, 0.0f, 0.0f))
    const float length = static_cast<float>(std::string(asset->GetName()).size());
    // The name "abc" gives (3, -3, 0.5). Three different components make a swapped or lost one
    // visible to the script.
    return Vector3f(length, -length, 0.5f);
}

// A required argument is checked with the receiver, before anything changes.
void ConventionProbe_CUSTOM_CopyLabelFrom(ReadOnlyScriptingObjectOfType<TextAsset> self, ReadOnlyScriptingObjectOfType<TextAsset> source)
{
    ORLIM_SELF_OR_RETURN(asset, self)
    ORLIM_SELF_OR_RETURN(from, source)
    asset->SetName(from->GetName());
}

MonoArray* ConventionProbe_CUSTOM_InstanceIDsOf(MonoArray* probes)
{
    dynamic_array<PPtr<Object> > references(kMemTempAlloc);
    ScriptingObjectArrayToPPtrs(probes, references);
    // The result is as long as the list of references and filled in the same order, so entry i
    // belongs to probe i.
    MonoArray* result = scripting_array_new(mono_get_int32_class(), sizeof(int), references.size());
    for (size_t i = 0; i < references.size(); ++i)
        *static_cast<int*>(scripting_array_element_ptr(result, static_cast<int>(i), sizeof(int))) = references[i].GetInstanceID();
    return result;
}

// Collects the IDs of the game objects first, then resolves them one at a time and keeps those
// whose name equals the wanted one exactly. Several objects may share a name, so all matches are
// returned.
MonoArray* ConventionProbe_CUSTOM_FindGameObjects(ICallString name)
{
    const std::string wanted = name.AsUTF8();
    std::vector<int> ids;
    Object::FindAllDerivedObjects(Orlim::GameObject::GetClassIDStatic(), &ids, true);
    dynamic_array<Object*> found(kMemTempAlloc);
    for (int id : ids)
    {
        // An ID that no longer leads to an object gives null and is passed over. The cast below
        // holds because the search was limited to the game object class.
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && wanted == static_cast<Orlim::GameObject*>(object)->GetName())
            found.push_back(object);
    }
    // The element class comes from the class ID and not from a found object, so it is known even
    // when nothing matched.
    MonoClass* klass = GetScriptingManager().ClassIDToScriptingClass(Orlim::GameObject::GetClassIDStatic());
    return CreateScriptingObjectArray(found.data(), static_cast<int>(found.size()), klass);
}

// Counts UTF-8 bytes, not characters: "abc" gives 3, while a single accented e gives 2.
int ConventionProbe_CUSTOM_LengthOf(ICallString text) { return static_cast<int>(text.AsUTF8().size()); }
// The text goes to UTF-8 and back, so a script that gets its own string again has seen both
// conversions work.
MonoString* ConventionProbe_CUSTOM_Echo(ICallString text) { return scripting_string_new(text.AsUTF8()); }

// Picks one of the raising helpers by number, so that a script can compare the exception type and
// message of each. Raisers 0 and 2 take no message and ignore the one passed in.
void ConventionProbe_CUSTOM_Raise(int raiser, ICallString message)
{
    const std::string text = message.AsUTF8();
    switch (raiser)
    {
        case 0: Scripting::RaiseNullExceptionObject(nullptr); return;
        // The text is passed as an argument of a fixed format, so a percent sign in the script's
        // message is printed and not read as a format code.
        case 1: Scripting::RaiseNullException("%s", text.c_str()); return;
        case 2: Scripting::RaiseIfNull(static_cast<MonoObject*>(nullptr)); return;
        case 3: Scripting::RaiseArgumentException("%s", text.c_str()); return;
        case 4: Scripting::RaiseOutOfRangeException("%s", text.c_str()); return;
        case 5: Scripting::RaiseMonoException("%s", text.c_str()); return;
        // Numbers outside 0 to 5 raise nothing and return normally.
        default: return;
    }
}

// The result is written through a pointer, whereas the Scale call below returns its vector by
// value; the two show both ways of handing back a struct. (3, -1) gives (1.5, -0.5).
void ConventionProbe_CUSTOM_INTERNAL_CALL_Halve(Vector2fIcall* result, Vector2fIcall const& value)
{
    *result = Vector2fIcall{value.x * 0.5f, value.y * 0.5f};
}

Vector3f ConventionProbe_CUSTOM_INTERNAL_CALL_Scale(const Vector3f& value, float factor) { return value * factor; }
Quaternionf ConventionProbe_CUSTOM_MakeQuaternion(float x, float y, float z, float w) { return Quaternionf(x, y, z, w); }
// Zero is not positive and gives 0, and so does NaN, for which the comparison is false.
ScriptingBool ConventionProbe_CUSTOM_IsPositive(float value) { return value > 0.0f ? 1 : 0; }
void ConventionProbe_CUSTOM_Nothing() {}

void ProbeCounter_CUSTOM_ProbeCounter(ScriptingObjectWithIntPtrField<ProbeCounterState> self, int start)
{
    // The memory label has to match the one Dispose passes to ORLIM_DELETE.
    self.SetPtr(ORLIM_NEW(ProbeCounterState, kMemScriptingNativeRuntime)(ProbeCounterState{start}));
}

int ProbeCounter_Get_Custom_PropCount(ScriptingObjectWithIntPtrField<ProbeCounterState> self)
{
    // Like the receiver macro, but for a pointer field: a counter that has been disposed has null
    // there and leaves with 0.
    ORLIM_HOLDER_OR_RETURN(state, self, 0)
    return state->count;
}

void ProbeCounter_Set_Custom_PropCount(ScriptingObjectWithIntPtrField<ProbeCounterState> self, int value)
{
    ORLIM_HOLDER_OR_RETURN(state, self)
    state->count = value;
}

// Releasing twice is harmless: the field is cleared with the object.
void ProbeCounter_CUSTOM_Dispose(ScriptingObjectWithIntPtrField<ProbeCounterState> self)
{
    ProbeCounterState* state = self.GetPtr();
    if (state == nullptr)
        return;
    ORLIM_DELETE(state, kMemScriptingNativeRuntime);
    self.SetPtr(nullptr);
}

Vector3f ConventionProbe_CUSTOM_Forward() { return Vector3f(0.0f, 0.0f, 1.0f); }
