// The shader, material and shader variant calls of scripts; their declarations and
// tables come from Shader.bindings and ShaderVariantCollection.bindings.
#include "generated/common/modules/ShaderBindings.h"
#include "generated/common/modules/ShaderVariantCollectionBindings.h"

#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Export/ModuleBindingForwards.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<Orlim::Material> MaterialArg;
    typedef ReadOnlyScriptingObjectOfType<Shader> ShaderArg;

    // A null reference or an emptied holder gives a default ID, so the SetBuffer calls hand on "no
    // buffer" without an exception.
    ComputeBufferID BufferIDOf(ScriptingObjectWithIntPtrField<ComputeBuffer> buffer)
    {
        const ComputeBuffer* native = buffer.GetPtr();
        return native != nullptr ? native->GetBufferHandle() : ComputeBufferID();
    }

    // The sheet belongs to the shared pass context, the same one whose keywords the Shader calls
    // switch and which Material_CUSTOM_SetPass hands to the material. Values set through here
    // therefore go along with every such pass.
    Techne::PropertySheet& GlobalProperties()
    {
        return Techne::g_SharedPassContext->properties;
    }

    // A null array gives an empty list. A null element becomes an empty string and is not dropped,
    // so positions and count match the managed array.
    std::vector<std::string> StringsOf(MonoArray* array)
    {
        std::vector<std::string> strings;
        const int count = array != nullptr ? int(scripting_array_length(array)) : 0;
        for (int i = 0; i < count; ++i)
        {
            MonoString* text = *static_cast<MonoString**>(scripting_array_element_ptr(array, i, sizeof(MonoString*)));
            strings.push_back(text != nullptr ? scripting_cpp_string_for(text) : std::string());
        }
        return strings;
    }

    // A variant's keyword names as scripts write them: blanks and tabs around a name are not
    // part of it, and a blank name is no keyword.
    ShaderKeywordSet KeywordSetOf(MonoArray* array)
    {
        ShaderKeywordSet set;
        for (const std::string& written : StringsOf(array))
        {
            // Trimming comes before the lookup, so "FOG" and " FOG " lead to the same keyword and
            // not to two.
            const std::string name = Trim(written, " \t");
            if (name.empty())
                continue;
            // A negative index means that the name got no keyword, and it is left out of the set.
            // For "A", " " and "A " the result is a set with A alone.
            const int index = keywords::Create(name.c_str());
            if (index >= 0)
                set.Enable(index);
        }
        return set;
    }

    // The last step shared by the three ways to create a material. When creation gave null, the
    // managed object stays unconnected, so later calls on it raise through ORLIM_SELF_OR_RETURN.
    void ConnectCreatedMaterial(ScriptingObjectOfType<Orlim::Material> mono, Orlim::Material* material)
    {
        if (material == nullptr)
            return;
        // The wrapper is tied to the material before the property drawers run, so they already
        // work on a connected material.
        Scripting::ConnectScriptingWrapperToObject(mono.GetScriptingObject(), material);
        material->ApplyMaterialPropertyDrawers();
    }
}

// ---- Shader ----

MonoObject* Shader_CUSTOM_Find(ICallString name)
{
    // The script mapper may not exist, in which case the answer is null, the same as a script
    // would expect for an unknown shader.
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? Scripting::ScriptingWrapperFor(mapper->FindShader(name.AsUTF8())) : nullptr;
}

// Searches the built-in resources by the shader class ID and the name; the script mapper used by
// Find takes no part.
MonoObject* Shader_CUSTOM_FindBuiltin(ICallString name)
{
    return Scripting::ScriptingWrapperFor(GetBuiltinResourceManager().GetResource(Shader::GetClassIDStatic(), name.AsUTF8()));
}

// Acts on the shared pass context, so the keyword holds globally, while the material calls of the
// same name change one material only. A name without an index is ignored.
void Shader_CUSTOM_EnableKeyword(ICallString keyword)
{
    const int index = keywords::Create(keyword.AsUTF8().c_str());
    if (index >= 0)
        Techne::g_SharedPassContext->keywords.Enable(index);
}

// The index comes from keywords::Create just as when enabling, so both calls address the same bit
// for one name.
void Shader_CUSTOM_DisableKeyword(ICallString keyword)
{
    const int index = keywords::Create(keyword.AsUTF8().c_str());
    if (index >= 0)
        Techne::g_SharedPassContext->keywords.Disable(index);
}

ScriptingBool Shader_CUSTOM_IsKeywordEnabled(ICallString keyword)
{
    const int index = keywords::Create(keyword.AsUTF8().c_str());
    // The index is tested first, because a negative one must not reach IsEnabled; such a name
    // counts as disabled.
    return index >= 0 && Techne::g_SharedPassContext->keywords.IsEnabled(index) ? 1 : 0;
}

// A shader without parsed data answers 0 and raises nothing; only a missing shader object raises.
int Shader_Get_Custom_PropRenderQueue(ShaderArg self)
{
    ORLIM_SELF_OR_RETURN(shader, self, 0)
    const Techne::IntShader* parsed = shader->GetParsedShader();
    return parsed != nullptr ? parsed->m_RenderQueue : 0;
}

int Shader_Get_Custom_PropDisableBatching(ShaderArg self)
{
    ORLIM_SELF_OR_RETURN(shader, self, 0)
    const Techne::IntShader* parsed = shader->GetParsedShader();
    // The batching mode is returned as its integer and not reduced to a yes or no.
    return parsed != nullptr ? parsed->m_BatchingMode : 0;
}

void Shader_CUSTOM_INTERNAL_CALL_SetGlobalColor(int nameID, const ColorRGBAf& color)
{
    // As the four floats they are: no colour-space conversion.
    GlobalProperties().SetVector(Techne::FastPropertyName(nameID), Vector4f(color.r, color.g, color.b, color.a));
}

void Shader_CUSTOM_SetGlobalFloat(int nameID, float value)
{
    GlobalProperties().SetFloat(Techne::FastPropertyName(nameID), value);
}

// A null or destroyed texture reaches the sheet as a null pointer, with no exception for the
// script.
void Shader_CUSTOM_SetGlobalTexture(int nameID, ReadOnlyScriptingObjectOfType<Texture> tex)
{
    GlobalProperties().SetTexture(Techne::FastPropertyName(nameID), tex.GetPtr());
}

void Shader_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(int nameID, const Matrix4x4f& mat)
{
    GlobalProperties().SetMatrix(Techne::FastPropertyName(nameID), mat);
}

// Accepted and ignored, as is SetGlobalTextureMatrixName: scripts may call both, and no global
// state changes.
void Shader_CUSTOM_SetGlobalTexGenMode(ICallString, int)
{
}

void Shader_CUSTOM_SetGlobalTextureMatrixName(ICallString, ICallString)
{
}

// Takes the property by its string and converts it here, where the calls around it receive an ID
// the script has already looked up.
void Shader_CUSTOM_SetGlobalBuffer(ICallString propertyName, ScriptingObjectWithIntPtrField<ComputeBuffer> buffer)
{
    GlobalProperties().SetComputeBuffer(ScriptingStringToProperty(propertyName), BufferIDOf(buffer));
}

// The returned index is what the nameID parameters expect: wrapping it in Techne::FastPropertyName
// gives back the same property.
int Shader_CUSTOM_PropertyToID(ICallString name)
{
    return ScriptingStringToProperty(name).index;
}

// ---- Material ----

void Material_CUSTOM_INTERNAL_CALL_SetColor(MaterialArg self, int nameID, const ColorRGBAf& color)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetColor(Techne::FastPropertyName(nameID), color);
}

// When the material is missing, the exception goes with a result of all zeros, alpha included,
// because the call must still return a colour.
ColorRGBAf Material_CUSTOM_GetColor(MaterialArg self, int nameID)
{
    ORLIM_SELF_OR_RETURN(material, self, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f))
    return material->GetColor(Techne::FastPropertyName(nameID));
}

void Material_CUSTOM_SetTexture(MaterialArg self, int nameID, ReadOnlyScriptingObjectOfType<Texture> texture)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetTexture(Techne::FastPropertyName(nameID), texture.GetPtr());
}

// The native texture is turned into its managed wrapper, so the script gets an engine object and
// not a copy of the texture.
MonoObject* Material_CUSTOM_GetTexture(MaterialArg self, int nameID)
{
    ORLIM_SELF_OR_RETURN(material, self, nullptr)
    return Scripting::ScriptingWrapperFor(material->GetTexture(Techne::FastPropertyName(nameID)));
}

// The result is written through output and not returned. When the material is missing, output is
// left untouched.
void Material_CUSTOM_Internal_GetTextureOffset(MaterialArg self, ICallString name, Vector2fIcall* output)
{
    ORLIM_SELF_OR_RETURN(material, self)
    StoreVector2(output, material->GetTextureOffset(ScriptingStringToProperty(name)));
}

void Material_CUSTOM_Internal_GetTextureScale(MaterialArg self, ICallString name, Vector2fIcall* output)
{
    ORLIM_SELF_OR_RETURN(material, self)
    StoreVector2(output, material->GetTextureScale(ScriptingStringToProperty(name)));
}

// The vector arrives in the form used for internal calls and is converted to the engine's own type
// before it is stored; the getters make the reverse step with StoreVector2.
void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(MaterialArg self, ICallString propertyName, Vector2fIcall const& offset)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetTextureOffset(ScriptingStringToProperty(propertyName), ToVector2f(offset));
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureScale(MaterialArg self, ICallString propertyName, Vector2fIcall const& scale)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetTextureScale(ScriptingStringToProperty(propertyName), ToVector2f(scale));
}

void Material_CUSTOM_INTERNAL_CALL_SetMatrix(MaterialArg self, int nameID, const Matrix4x4f& matrix)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetMatrix(Techne::FastPropertyName(nameID), matrix);
}

// The identity matrix is only the value that accompanies the exception for a missing material.
Matrix4x4f Material_CUSTOM_GetMatrix(MaterialArg self, int nameID)
{
    ORLIM_SELF_OR_RETURN(material, self, Matrix4x4f::identity)
    return material->GetMatrix(Techne::FastPropertyName(nameID));
}

void Material_CUSTOM_SetFloat(MaterialArg self, int nameID, float value)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetFloat(Techne::FastPropertyName(nameID), value);
}

float Material_CUSTOM_GetFloat(MaterialArg self, int nameID)
{
    ORLIM_SELF_OR_RETURN(material, self, 0.0f)
    return material->GetFloat(Techne::FastPropertyName(nameID));
}

// Interning first means that the name gets its property even when the call then ends in an
// exception for a missing material.
void Material_CUSTOM_SetBuffer(MaterialArg self, ICallString propertyName, ScriptingObjectWithIntPtrField<ComputeBuffer> buffer)
{
    // The name is interned before the receiver is looked at.
    const Techne::FastPropertyName name = ScriptingStringToProperty(propertyName);
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetComputeBuffer(name, BufferIDOf(buffer));
}

ScriptingBool Material_CUSTOM_HasProperty(MaterialArg self, int nameID)
{
    ORLIM_SELF_OR_RETURN(material, self, 0)
    return material->HasProperty(Techne::FastPropertyName(nameID)) ? 1 : 0;
}

// The flag is turned round on the way: the script says whether to search the fallbacks, the
// material wants to know whether to leave them out. A searchFallbacks of 1 is passed as false.
MonoString* Material_CUSTOM_GetTag(MaterialArg self, ICallString tag, ScriptingBool searchFallbacks, ICallString defaultValue)
{
    ORLIM_SELF_OR_RETURN(material, self, nullptr)
    return scripting_string_new(material->GetTag(tag.AsUTF8(), searchFallbacks == 0, defaultValue.AsUTF8()));
}

void Material_CUSTOM_SetOverrideTag(MaterialArg self, ICallString tag, ICallString val)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetOverrideTag(tag.AsUTF8(), val.AsUTF8());
}

// Blends the properties of start and end into this material's own sheet. The checks run in the
// order start, end, self, so with several missing the exception is raised for the first of them,
// and nothing is written unless all three exist.
void Material_CUSTOM_Lerp(MaterialArg self, MaterialArg start, MaterialArg end, float t)
{
    Orlim::Material* from = start.GetPtr();
    if (from == nullptr)
    {
        RaiseNullExceptionObject(start.GetScriptingObject());
        return;
    }
    Orlim::Material* to = end.GetPtr();
    if (to == nullptr)
    {
        RaiseNullExceptionObject(end.GetScriptingObject());
        return;
    }
    ORLIM_SELF_OR_RETURN(material, self)
    const Techne::PropertySheet& fromSheet = from->GetProperties();
    const Techne::PropertySheet& toSheet = to->GetProperties();
    Techne::PropertySheet& sheet = material->GetWritableProperties();
    // Values outside 0 to 1 are pulled to the nearest end: -0.5 becomes 0, 1.5 becomes 1 and 0.25
    // stays.
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    sheet.LerpProperties(fromSheet, toSheet, clamped);
}

// Makes one pass current for the drawing that follows and tells the script whether that worked. A
// result of 0 can mean a missing material, a pass out of range, a pass that should not be rendered
// or a pass that gave no channels.
ScriptingBool Material_CUSTOM_SetPass(MaterialArg self, int pass)
{
    ORLIM_SELF_OR_RETURN(material, self, 0)
    const int passCount = material->GetPassCount();
    // Passes count from 0: a material with 3 passes accepts 0 to 2, and 3 logs the error.
    if (pass < 0 || pass >= passCount)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material->GetName(),
                           passCount));
        return 0;
    }
    // Asked before anything is changed, so a skipped pass leaves the remembered shader and
    // channels as the previous call set them.
    if (!CheckShouldRenderPass(pass, *material))
        return 0;
    // The shader is remembered by instance ID and not by pointer. It is stored before the pass is
    // set, so it changes even if no channels come back.
    s_ScriptingCurrentShader = PPtr<Shader>(material->GetShader()).GetInstanceID();
    s_ScriptingCurrentChannels = material->SetPass(pass, *Techne::g_SharedPassContext, material->GetActiveSubShaderIndex(), true);
    return s_ScriptingCurrentChannels != nullptr ? 1 : 0;
}

// The text goes straight to the material's creation; a null result is handled in
// ConnectCreatedMaterial.
void Material_CUSTOM_Internal_CreateWithString(ScriptingObjectOfType<Orlim::Material> mono, ICallString contents)
{
    ConnectCreatedMaterial(mono, Orlim::Material::CreateMaterialFromString(contents.AsUTF8().c_str(), 0, true));
}

void Material_CUSTOM_Internal_CreateWithShader(ScriptingObjectOfType<Orlim::Material> mono, ShaderArg shader)
{
    Shader* source = shader.GetPtr();
    // Creation takes the shader by reference, so a null or destroyed shader has to end here with
    // an exception, before the pointer is dereferenced.
    if (source == nullptr)
    {
        RaiseNullExceptionObject(shader.GetScriptingObject());
        return;
    }
    ConnectCreatedMaterial(mono, Orlim::Material::CreateMaterial(*source, 0, true));
}

void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectOfType<Orlim::Material> mono, MaterialArg source)
{
    Orlim::Material* copied = source.GetPtr();
    // The same rule as for the shader: the source is dereferenced below, and without it no
    // material is created.
    if (copied == nullptr)
    {
        RaiseNullExceptionObject(source.GetScriptingObject());
        return;
    }
    ConnectCreatedMaterial(mono, Orlim::Material::CreateMaterial(*copied, 0, true));
}

void Material_CUSTOM_CopyPropertiesFromMaterial(MaterialArg self, MaterialArg mat)
{
    Orlim::Material* other = mat.GetPtr();
    // A missing source is only logged, where Lerp raises an exception. It is tested before the
    // receiver, so with both missing the script sees the log entry alone.
    if (other == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    ORLIM_SELF_OR_RETURN(material, self)
    material->CopyPropertiesFromMaterial(*other);
}

// The keyword is passed by name and changes this material; the shared context's keyword set is not
// touched.
void Material_CUSTOM_EnableKeyword(MaterialArg self, ICallString keyword)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->EnableKeyword(keyword.AsUTF8());
}

void Material_CUSTOM_DisableKeyword(MaterialArg self, ICallString keyword)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->DisableKeyword(keyword.AsUTF8());
}

ScriptingBool Material_CUSTOM_IsKeywordEnabled(MaterialArg self, ICallString keyword)
{
    ORLIM_SELF_OR_RETURN(material, self, 0)
    return material->IsKeywordEnabled(keyword.AsUTF8()) ? 1 : 0;
}

MonoArray* Material_Get_Custom_PropShaderKeywords(MaterialArg self)
{
    ORLIM_SELF_OR_RETURN(material, self, nullptr)
    const std::vector<std::string> names = material->GetShaderKeywordNames();
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(MonoString*), names.size());
    // Each name becomes a new managed string, written directly into its slot. The array has
    // exactly as many slots as there are names, so none stays null, and a material without
    // keywords gives an empty array.
    for (size_t i = 0; i < names.size(); ++i)
        *static_cast<MonoString**>(scripting_array_element_ptr(array, int(i), sizeof(MonoString*))) = scripting_string_new(names[i]);
    return array;
}

void Material_Set_Custom_PropShaderKeywords(MaterialArg self, MonoArray* value)
{
    // Converted before the receiver is looked at; a null array reads as empty.
    const std::vector<std::string> names = StringsOf(value);
    // An assigned null array therefore reaches the material as an empty list of names.
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetShaderKeywordNames(names);
}

int Material_Get_Custom_PropGlobalIlluminationFlags(MaterialArg self)
{
    ORLIM_SELF_OR_RETURN(material, self, 0)
    return int(material->GetGlobalIlluminationFlags());
}

// The integer is cast to the flags type as it stands, without masking, and the getter casts it
// back the same way.
void Material_Set_Custom_PropGlobalIlluminationFlags(MaterialArg self, int value)
{
    ORLIM_SELF_OR_RETURN(material, self)
    material->SetGlobalIlluminationFlags(MaterialGlobalIlluminationFlags(value));
}

// ---- ShaderVariantCollection ----

namespace
{
    // Accepts each combination of shader, pass type and keywords: nothing is looked up and no
    // exception is raised.
    void ShaderVariant_CUSTOM_Internal_CheckVariant(ShaderArg, int, MonoArray*)
    {
    }
}

// The nested value type's one call, between the material's calls and the collection's.
void ExportShaderVariantBindings()
{
    // The slash in the name is how Mono writes a nested type: ShaderVariant inside
    // ShaderVariantCollection.
    RegisterInternalCall("OrlimEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",
                         reinterpret_cast<const void*>(&ShaderVariant_CUSTOM_Internal_CheckVariant));
}

// Creates the native collection behind a managed object that already exists. The order matters:
// the collection is reset to its defaults first, then tied to the wrapper, and only then awakened,
// so it is complete and connected when AwakeFromLoad runs.
void ShaderVariantCollection_CUSTOM_Internal_Create(ScriptingObjectOfType<ShaderVariantCollection> mono)
{
    ShaderVariantCollection* collection =
        static_cast<ShaderVariantCollection*>(Object::Produce(ShaderVariantCollection::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    collection->Reset();
    Scripting::ConnectScriptingWrapperToObject(mono.GetScriptingObject(), collection);
    collection->AwakeFromLoad(AwakeFromLoadMode(4));
}

// The keyword names become a set before the lookup, so their order, repeats and surrounding blanks
// make no difference: "A", "B" and " B", "A" describe one variant. The result is the collection's
// own answer as 0 or 1.
ScriptingBool ShaderVariantCollection_CUSTOM_AddInternal(ReadOnlyScriptingObjectOfType<ShaderVariantCollection> self, ShaderArg shader,
                                                         int passType, MonoArray* keywords)
{
    ORLIM_SELF_OR_RETURN(collection, self, 0)
    return collection->AddVariant(shader.GetPtr(), passType, KeywordSetOf(keywords)) ? 1 : 0;
}

// Uses the same conversion as AddInternal, which is what lets a variant be removed with its
// keywords written in another order.
ScriptingBool ShaderVariantCollection_CUSTOM_RemoveInternal(ReadOnlyScriptingObjectOfType<ShaderVariantCollection> self, ShaderArg shader,
                                                            int passType, MonoArray* keywords)
{
    ORLIM_SELF_OR_RETURN(collection, self, 0)
    return collection->RemoveVariant(shader.GetPtr(), passType, KeywordSetOf(keywords)) ? 1 : 0;
}

// Must keep building its keyword set as Add and Remove do, or a variant that was added could be
// reported as absent. A null keyword array asks for the variant without keywords.
ScriptingBool ShaderVariantCollection_CUSTOM_ContainsInternal(ReadOnlyScriptingObjectOfType<ShaderVariantCollection> self, ShaderArg shader,
                                                              int passType, MonoArray* keywords)
{
    ORLIM_SELF_OR_RETURN(collection, self, 0)
    return collection->ContainsVariant(shader.GetPtr(), passType, KeywordSetOf(keywords)) ? 1 : 0;
}
