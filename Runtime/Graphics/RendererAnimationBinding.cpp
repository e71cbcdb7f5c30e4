/*
 * Connects animation curves to renderer state in three steps. GenerateBinding parses a curve's
 * attribute text into a 32-bit number that does not depend on a target, BindValue turns that
 * number into what the bound target needs and keeps it in the curve, and the Get and Set methods
 * decode it at each sample. The bindings hold no state of their own; what differs per curve lives
 * in BoundCurve. The Initialize functions create and register the instances kept in the file-level
 * pointers, and the Cleanup functions unregister and delete them.
 */
#include "Runtime/Graphics/RendererAnimationBinding.h"

#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/HashFunctions.h"

namespace
{
    // The prefix arrays are char arrays rather than pointers so that sizeof gives their length at
    // compile time; the subtracted 1 in the uses is the terminator.
    const char kMaterialPrefix[] = "material.";
    const char kMaterialsPrefix[] = "m_Materials.Array.data[";
    const char kBlendShapePrefix[] = "blendShape.";
    const char kBlendShapeSerializedPropertyPath[] = "m_BlendShapeWeights.Array.data[";
    // A material attribute packs three things: the name in bits 0 to 27, the component in bits 28
    // and 29, and the kind in bits 30 and 31.
    const uint32_t kNameBits = 0x0FFFFFFFu;
    // These values are shifted into two bits, so a kind must stay between 0 and 3.
    enum { kKindVector = 0, kKindColor = 1, kKindFloat = 2 };
    const Techne::FastPropertyName kSLPropEmissionColor("_EmissionColor");

    RendererAnimationBinding* gRendererBinding = nullptr;
    RendererMaterialAnimationBinding* gMaterialBinding = nullptr;
    SpriteRendererAnimationBinding* gSpriteRendererBinding = nullptr;
    BlendshapePropertyBinding* gBinding = nullptr;

    // The bound value lives in the curve's first field.
    uint32_t AttributeOf(const BoundCurve& bind) { return uint32_t(reinterpret_cast<uintptr_t>(bind.targetPtr)); }
    // Widening through uintptr_t keeps all 32 bits. The result is a number in a pointer's place
    // and must never be dereferenced.
    void SetAttribute(BoundCurve& bind, uint32_t value) { bind.targetPtr = reinterpret_cast<void*>(uintptr_t(value)); }
    Renderer* RendererOf(const BoundCurve& bind) { return static_cast<Renderer*>(bind.targetObject); }

    // compare clamps the range to the text's length, so a text shorter than the prefix is simply
    // unequal and nothing throws.
    bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

    // The mask keeps the index within the four values whatever is passed.
    float Component(const ColorRGBAf& c, int component)
    {
        const float values[4] = {c.r, c.g, c.b, c.a};
        return values[component & 3];
    }
}

// Accepts "material.<name>" as a float and "material.<name>.<letter>" as one component of a colour
// or vector. For example, "material._Color.g" gives kind 1 and component 1, so the top bits are
// 0x50000000 and the hash of "_Color" fills the rest. A float such as "material._Cutoff" has the
// top bits 0x80000000.
bool RendererMaterialAnimationBinding::GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const
{
    if (pptrCurve || !StartsWith(attribute, kMaterialPrefix))
        return false;
    const std::string rest = attribute.substr(sizeof(kMaterialPrefix) - 1);
    // Splits at the first dot. A second dot would make the suffix longer than one letter, which is
    // refused below.
    const size_t dot = rest.find('.');
    if (dot == std::string::npos)
    {
        outputBinding.attribute = (uint32_t(kKindFloat) << 30) | Techne::GenerateFastPropertyName28BitHash(rest.c_str());
        return true;
    }
    const std::string name = rest.substr(0, dot), suffix = rest.substr(dot + 1);
    if (suffix.size() != 1)
        return false;
    static const char kColor[] = "rgba", kVector[] = "xyzw";
    const char* inColor = std::strchr(kColor, suffix[0]);
    const char* inVector = std::strchr(kVector, suffix[0]);
    // strchr also finds the terminator, so a suffix holding a zero character would count as a
    // match without the explicit test.
    if (suffix[0] == 0 || (inColor == nullptr && inVector == nullptr))
        return false;
    // The two letter sets share no letter, so the suffix alone decides between colour and vector.
    const uint32_t kind = inColor != nullptr ? kKindColor : kKindVector;
    const uint32_t component = uint32_t(inColor != nullptr ? inColor - kColor : inVector - kVector);
    outputBinding.attribute = (kind << 30) | (component << 28) | Techne::GenerateFastPropertyName28BitHash(name.c_str());
    return true;
}

// Swaps the name's hash for the index of the interned name, so that sampling needs no hash lookup.
// The top four bits pass through unchanged. An index of -1 becomes 0x0FFFFFFF under the mask,
// which equals kNameBits and is the value both accessors test for. The target is not consulted, so
// binding succeeds even if no material has the property.
int RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& inputBinding, BoundCurve& bound) const
{
    Techne::FastPropertyName name;
    name.InitBy28BitHash(inputBinding.attribute & kNameBits);
    SetAttribute(bound, (uint32_t(name.index) & kNameBits) | (inputBinding.attribute & ~kNameBits));
    return kBindValueTypeFloat;
}

// Looks in the property block first, because that is where SetFloatValue writes, then in the
// materials in slot order. The first material that has the property answers; if none has it, the
// result is 0.
float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bind) const
{
    Renderer* renderer = RendererOf(bind);
    const uint32_t attribute = AttributeOf(bind);
    // A name that matched nothing interned reads as nothing.
    if (renderer == nullptr || (attribute & kNameBits) == kNameBits)
        return 0.0f;
    const Techne::FastPropertyName name(int(attribute & kNameBits));
    const int kind = int(attribute >> 30), component = int((attribute >> 28) & 3);
    if (const MaterialPropertyBlock* block = renderer->GetCustomProperties())
    {
        if (kind == kKindVector)
        {
            // Indexes from x, relying on the four floats lying next to each other in the order x,
            // y, z, w.
            if (const Vector4f* v = block->FindVector(name))
                return (&v->x)[component];
        }
        else if (kind == kKindColor)
        {
            ColorRGBAf color;
            if (block->GetColor(name, color))
                return Component(color, component);
        }
        else if (kind == kKindFloat)
        {
            if (const float* f = block->FindFloat(name))
                return *f;
        }
    }
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        // An empty slot gives null here and is skipped, so a later slot can still answer.
        Material* material = renderer->GetMaterial(slot);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        // Vectors are read through GetColor as well, so the z of a vector, component 2, comes from
        // b.
        return kind == kKindFloat ? material->GetFloat(name) : Component(material->GetColor(name), component);
    }
    return 0.0f;
}

// Writes to this renderer's property block and never to a material, so other renderers sharing the
// material keep their look.
void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    Renderer* renderer = RendererOf(bind);
    const uint32_t attribute = AttributeOf(bind);
    if (renderer == nullptr || (attribute & kNameBits) == kNameBits)
        return;
    const Techne::FastPropertyName name(int(attribute & kNameBits));
    const int kind = int(attribute >> 30);
    const uint8_t component = uint8_t((attribute >> 28) & 3);
    // Fetched only after the checks above, so a curve whose name did not resolve leaves the block
    // untouched.
    MaterialPropertyBlock& block = renderer->GetPropertyBlockRememberToUpdateHash();
    // Alpha is no colour: it is stored as animated, so that it reads back the same.
    if (kind == kKindVector || (kind == kKindColor && component == 3))
        block.ReplacePartialFloatProperty(name, value, 4, component);
    else if (kind == kKindColor)
        block.ReplacePartialFloatColorProperty(name, value, 4, component);
    else if (kind == kKindFloat)
        block.ReplacePropertyFloat(name, value);
    // Has to come after the write, since the accessor that handed out the block leaves the hash to
    // its caller.
    block.ComputeHash();
    // Blue is the last of the three colour curves written in a frame: the realtime GI hears
    // the animated emission once.
    const uint16_t realtimeLightmap = renderer->GetLightmapIndex(kDynamicLightmap);
    // Float curves carry component 0 and so always leave here. The name test keeps other
    // properties' blue curves from reaching the GI.
    if (component != 2 || name != kSLPropEmissionColor || realtimeLightmap == 0xFFFE || realtimeLightmap == 0xFFFF)
        return;
    ColorRGBAf emission;
    // The GI interface may be absent. The colour is read back from the block so that it includes
    // the red and green written before this curve.
    if (IEnlighten* gi = GetIEnlighten())
        if (block.GetColor(kSLPropEmissionColor, emission))
            gi->FastUpdateEmissive(renderer, emission);
}

// Accepts object-reference curves on a material slot: "m_Materials.Array.data[2]" gives attribute
// 2. No renderer is known yet, so the slot is not compared with a material count here; the
// accessors do that.
bool RendererAnimationBinding::GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const
{
    if (!pptrCurve || attribute.empty() || attribute.find('[') == std::string::npos || attribute.find(']') == std::string::npos ||
        !StartsWith(attribute, kMaterialsPrefix))
        return false;
    const int slot = std::atoi(attribute.c_str() + attribute.find('[') + 1);
    if (slot == -1)
        return false;
    outputBinding.attribute = uint32_t(slot);
    return true;
}

// Returns the class of object the curve carries, where the float bindings return
// kBindValueTypeFloat.
int RendererAnimationBinding::BindValue(Object&, const GenericBinding& inputBinding, BoundCurve& bound) const
{
    SetAttribute(bound, inputBinding.attribute);
    return Material::GetClassIDStatic();
}

// The slot is checked at every write because the number of materials can change after binding. An
// attribute with its top bit set turns negative as an int and is ignored too.
void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bind, int instanceID) const
{
    Renderer* renderer = RendererOf(bind);
    const int slot = int(AttributeOf(bind));
    if (renderer != nullptr && slot >= 0 && slot < renderer->GetMaterialCount())
        renderer->SetMaterial(PPtr<Material>(instanceID), slot);
}

// Reads 0 for a missing renderer or a slot out of range, the cases in which the setter does
// nothing.
int RendererAnimationBinding::GetPPtrValue(const BoundCurve& bind) const
{
    Renderer* renderer = RendererOf(bind);
    const int slot = int(AttributeOf(bind));
    if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
        return 0;
    return renderer->GetMaterial(slot).GetInstanceID();
}

// Hashes only the part after the prefix, so "blendShape.Smile" stores the CRC-32 of "Smile". Any
// non-empty or empty name is accepted here; whether a channel matches is decided in BindValue.
bool BlendshapePropertyBinding::GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const
{
    if (pptrCurve || !StartsWith(attribute, kBlendShapePrefix))
        return false;
    outputBinding.attribute = ComputeNameCRC32(attribute.c_str() + sizeof(kBlendShapePrefix) - 1);
    return true;
}

// Resolves the hash to a channel index in the target's current mesh. Without a mesh or a matching
// channel it returns -1 and leaves the curve unset. The index is tied to that mesh, so the curve
// must be bound again after the mesh changes. The cast relies on the binding being registered for
// SkinnedMeshRenderer.
int BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& inputBinding, BoundCurve& bound) const
{
    const Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (mesh == nullptr)
        return -1;
    const int channel = GetChannelIndex(mesh->GetBlendShapeData(), inputBinding.attribute);
    if (channel < 0)
        return -1;
    SetAttribute(bound, uint32_t(channel));
    return kBindValueTypeFloat;
}

float BlendshapePropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    const SkinnedMeshRenderer* renderer = static_cast<const SkinnedMeshRenderer*>(bind.targetObject);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(AttributeOf(bind)) : 0.0f;
}

void BlendshapePropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    if (SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(bind.targetObject))
        renderer->SetBlendShapeWeight(AttributeOf(bind), value);
}

// Turns a serialized path into a curve attribute: for "m_BlendShapeWeights.Array.data[3]" it
// returns "blendShape." followed by the name of channel 3. An empty string means the path has no
// such attribute, be it another property, another type of target, a missing mesh or an index past
// the last channel.
std::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    if (path == nullptr || std::strncmp(path, kBlendShapeSerializedPropertyPath, sizeof(kBlendShapeSerializedPropertyPath) - 1) != 0)
        return std::string();
    const int index = std::atoi(path + sizeof(kBlendShapeSerializedPropertyPath) - 1);
    // Unlike BindValue, this checks the type itself before the cast below.
    if (!target.IsDerivedFrom(SkinnedMeshRenderer::GetClassIDStatic()))
        return std::string();
    const Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
    if (mesh == nullptr || index < 0 || size_t(index) >= mesh->GetBlendShapeData().channels.size())
        return std::string();
    return std::string(kBlendShapePrefix) + GetChannelName(mesh->GetBlendShapeData(), index);
}

// The way back, from a bound curve: channel 3 gives "m_BlendShapeWeights.Array.data[3]". It needs
// a curve that BindValue bound successfully, since it prints the stored index.
std::string BlendshapePropertyBinding::CurveAttributeToSerializedPath(const BoundCurve& bound) const
{
    return std::string(kBlendShapeSerializedPropertyPath) + std::to_string(AttributeOf(bound)) + "]";
}

// The whole text has to match. There is a single property to animate, so the attribute carries no
// information and is 0.
bool SpriteRendererAnimationBinding::GenerateBinding(const std::string& attribute, bool pptrCurve, GenericBinding& outputBinding) const
{
    if (!pptrCurve || attribute != "m_Sprite")
        return false;
    outputBinding.attribute = 0;
    return true;
}

// Nothing is stored in the curve: the accessors need only its target object.
int SpriteRendererAnimationBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return Sprite::GetClassIDStatic();
}

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& bind, int instanceID) const
{
    if (SpriteRenderer* renderer = static_cast<SpriteRenderer*>(bind.targetObject))
        renderer->SetSprite(PPtr<Sprite>(instanceID));
}

int SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& bind) const
{
    const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(bind.targetObject);
    return renderer != nullptr ? renderer->GetSprite().GetInstanceID() : 0;
}

// Without an animation module nothing is created and both pointers stay null, which the cleanup
// checks for. Both bindings belong to the Renderer class and are told apart by the IDs 21 and 22,
// which the cleanup must repeat exactly.
void InitializeRendererAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    gRendererBinding = ORLIM_NEW(RendererAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(Renderer::GetClassIDStatic(), 21, gRendererBinding);
    gMaterialBinding = ORLIM_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(Renderer::GetClassIDStatic(), 22, gMaterialBinding);
}

// Each entry is removed only if it still holds this file's instance, so a binding registered by
// someone else under the same ID stays. Unregistering comes before deleting.
void CleanupRendererAnimationBindingInterface()
{
    // The table must not keep bindings that are gone.
    if (gRendererBinding != nullptr && GetIAnimationBinding(21) == gRendererBinding)
        UnregisterIAnimationBinding(21);
    if (gMaterialBinding != nullptr && GetIAnimationBinding(22) == gMaterialBinding)
        UnregisterIAnimationBinding(22);
    ORLIM_DELETE(gRendererBinding, kMemAnimation);
    ORLIM_DELETE(gMaterialBinding, kMemAnimation);
}

// Registered for SkinnedMeshRenderer rather than Renderer, which is what makes the casts in the
// binding valid.
void InitializeBlendShapeAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    gBinding = ORLIM_NEW(BlendshapePropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(SkinnedMeshRenderer::GetClassIDStatic(), 20, gBinding);
}

// Compares the registered instance before removing it, then deletes its own.
void CleanupBlendShapeAnimationBindingInterface()
{
    if (gBinding != nullptr && GetIAnimationBinding(20) == gBinding)
        UnregisterIAnimationBinding(20);
    ORLIM_DELETE(gBinding, kMemAnimation);
}

// Registered for SpriteRenderer, the type its accessors cast the target to.
void InitializeSpriteRendererAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    gSpriteRendererBinding = ORLIM_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(SpriteRenderer::GetClassIDStatic(), 23, gSpriteRendererBinding);
}

// The table entry goes first, so that no lookup can return the binding once it is deleted.
void CleanupSpriteRendererAnimationBindingInterface()
{
    if (gSpriteRendererBinding != nullptr && GetIAnimationBinding(23) == gSpriteRendererBinding)
        UnregisterIAnimationBinding(23);
    ORLIM_DELETE(gSpriteRendererBinding, kMemAnimation);
}
