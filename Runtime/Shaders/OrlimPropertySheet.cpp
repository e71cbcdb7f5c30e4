/*
 * Moves a material's saved floats, colours and texture placements between three forms: the maps in
 * memory, the name-sorted maps of a file, and the property sheet a shader draws with. Defaults
 * come in through AddNewTechneProps, which fills gaps without overwriting; values go out through
 * AssignDefinedPropertiesTo, which converts tagged ones to linear on the way. Transfer goes
 * through maps keyed by text, because the keys in memory are interned names that mean nothing
 * outside the run.
 */
#include "Runtime/Shaders/OrlimPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

using Techne::FastPropertyName;

namespace
{
    // A property name as files hold it: its text, never the run's index. Ordered by the
    // text so that a set writes the same bytes in every run.
    struct StoredPropertyName
    {
        std::string name;

        static const char* GetTypeString() { return "FastPropertyName"; }
        // Text order puts _Color before _MainTex, whichever of the two was interned first.
        bool operator<(const StoredPropertyName& o) const { return std::strcmp(name.c_str(), o.name.c_str()) < 0; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "name");
        }
    };

    template<class T> using StoredMap = std::map<StoredPropertyName, T, std::less<StoredPropertyName>,
                                                 LabelledAllocator<std::pair<const StoredPropertyName, T>, kMemShaderId> >;

    template<class T>
    void ToStored(const OrlimPropertySheet::Map<T>& map, StoredMap<T>& stored)
    {
        for (const auto& entry : map)
            stored.insert(std::make_pair(StoredPropertyName{entry.first.GetName()}, entry.second));
    }

    // Names are interned as read; the stored map already kept the first of equal names.
    template<class T>
    void FromStored(const StoredMap<T>& stored, OrlimPropertySheet::Map<T>& map)
    {
        // Reading replaces the set: a name held before and absent from the file is gone
        // afterwards.
        map.clear();
        for (const auto& entry : stored)
            map.insert(std::make_pair(FastPropertyName(entry.first.name.c_str()), entry.second));
    }

    template<class T>
    void MakeSorted(const OrlimPropertySheet::Map<T>& map, std::vector<std::pair<FastPropertyName, T> >& out)
    {
        // The map is in FastPropertyName's own order, so the copy has to be sorted by text.
        // Whatever out held before is dropped.
        out.assign(map.begin(), map.end());
        std::sort(out.begin(), out.end(), [](const std::pair<FastPropertyName, T>& a, const std::pair<FastPropertyName, T>& b) {
            return std::strcmp(a.first.GetName(), b.first.GetName()) < 0;
        });
    }

    bool ConvertsToLinear(const Techne::PropertySheet& sheet, FastPropertyName name)
    {
        // Both conditions must hold: a tagged value in a gamma project and an untagged one in a
        // linear project pass through unchanged.
        return GetActiveColorSpace() == kLinearColorSpace && sheet.GetGammaTag(name);
    }
}

template<class TransferFunction>
void OrlimTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

bool OrlimPropertySheet::AddNewTechneProps(const Techne::PropertySheet& defaults)
{
    bool added = false;
    // insert leaves a name that is already saved alone, so a saved 0.7 survives a default of 0.5;
    // second is true only for a new entry.
    for (const auto& entry : defaults.GetFloatsMap())
        added |= m_Floats.insert(entry).second;

    const Techne::PropertySheet::TexEnvs& textures = defaults.GetTexEnvsMap();
    for (const auto& entry : defaults.GetVectorMap())
    {
        // A texture's companion vectors belong to the texture, not to the saved colours.
        const Vector4f* value = &entry.second;
        // Compares addresses, not values: a texture entry points at its companion vectors within
        // this same sheet, so a colour that merely equals a companion is still saved.
        const bool companion = std::any_of(textures.begin(), textures.end(), [value](const auto& texture) {
            const Techne::PropertySheet::TextureProperty& p = texture.second;
            return p.scaleOffsetValue == value || p.texelSizeValue == value || p.hdrDecodeValue == value;
        });
        if (companion)
            continue;
        const Vector4f& v = entry.second;
        added |= m_Colors.insert(std::make_pair(entry.first, ColorRGBAf(v.x, v.y, v.z, v.w))).second;
    }

    for (const auto& entry : textures)
    {
        if (m_TexEnvs.count(entry.first) != 0)
            continue;
        OrlimTexEnv saved;
        // Without a TexEnv the entry keeps the scale (1, 1) and offset (0, 0) that OrlimTexEnv
        // starts with.
        if (const Techne::TexEnv* env = entry.second.texEnv)
        {
            // Four floats, scale first: 2, 2, 0.5, 0 becomes scale (2, 2) and offset (0.5, 0).
            const float* placement = env->GetPlacement();
            saved.m_Scale = Vector2f(placement[0], placement[1]);
            saved.m_Offset = Vector2f(placement[2], placement[3]);
        }
        // Only the placement is taken over from the defaults; the texture reference stays empty.
        m_TexEnvs.insert(std::make_pair(entry.first, saved));
        added = true;
    }
    return added;
}

void OrlimPropertySheet::AssignDefinedPropertiesTo(Techne::PropertySheet& sheet) const
{
    // Walks the sheet and not the saved maps, so a saved name the shader lacks is passed over and
    // stays saved. SetFloat is then only called for a name the sheet already holds.
    for (const auto& entry : sheet.GetFloatsMap())
    {
        FloatMap::const_iterator saved = m_Floats.find(entry.first);
        if (saved == m_Floats.end())
            continue;
        const float value = ConvertsToLinear(sheet, entry.first) ? GammaToLinearSpace(saved->second) : saved->second;
        sheet.SetFloat(entry.first, value);
    }
    for (const auto& entry : sheet.GetVectorMap())
    {
        ColorMap::const_iterator saved = m_Colors.find(entry.first);
        if (saved == m_Colors.end())
            continue;
        ColorRGBAf c = saved->second;
        if (ConvertsToLinear(sheet, entry.first))
            c = GammaToLinearSpace(c);
        sheet.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a));
    }
    // Collected first: binding a texture may add companion vectors to the sheet's maps.
    std::vector<FastPropertyName> names;
    for (const auto& entry : sheet.GetTexEnvsMap())
        if (m_TexEnvs.count(entry.first) != 0)
            names.push_back(entry.first);
    for (FastPropertyName name : names)
    {
        // The lookup cannot miss: names took in only keys found in m_TexEnvs.
        const OrlimTexEnv& saved = m_TexEnvs.find(name)->second;
        // Instance ID 0 stands for no texture and becomes null without being resolved. The saved
        // scale and offset are applied either way.
        Texture* texture = saved.m_Texture.GetInstanceID() != 0 ? static_cast<Texture*>(saved.m_Texture) : nullptr;
        sheet.SetTextureWithPlacement(name, texture, saved.m_Scale, saved.m_Offset);
    }
}

void OrlimPropertySheet::AddNewSerializedProps(const OrlimPropertySheet& other)
{
    // Where both sets hold a name, this set's own value stays; other only fills the gaps.
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

template<class TransferFunction>
void OrlimPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    StoredMap<OrlimTexEnv> texEnvs;
    StoredMap<float> floats;
    StoredMap<ColorRGBAf> colors;
    // A read starts from empty maps; every other kind of transfer needs the current values copied
    // in first.
    if constexpr (!TransferFunction::IsReading())
    {
        ToStored(m_TexEnvs, texEnvs);
        ToStored(m_Floats, floats);
        ToStored(m_Colors, colors);
    }
    transfer.Transfer(texEnvs, "m_TexEnvs");
    transfer.Transfer(floats, "m_Floats");
    transfer.Transfer(colors, "m_Colors");
    if constexpr (TransferFunction::IsReading())
    {
        FromStored(floats, m_Floats);
        FromStored(colors, m_Colors);
    }
    // A remap changes the texture references in the stored copy, so that copy has to go back into
    // m_TexEnvs. Floats and colours hold no references and are refilled on reading only.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        FromStored(texEnvs, m_TexEnvs);
}

// Transfer's body is visible in this file alone, so the instances that other files link against
// are made here.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(OrlimPropertySheet)

void OrlimPropertySheet_MakeSortedTexEnvs(const OrlimPropertySheet::TexEnvMap& map, std::vector<std::pair<FastPropertyName, OrlimTexEnv> >& out)
{
    // MakeSorted is a template local to this file; this function and the two after it make it
    // available to others.
    MakeSorted(map, out);
}

void OrlimPropertySheet_MakeSortedFloats(const OrlimPropertySheet::FloatMap& map, std::vector<std::pair<FastPropertyName, float> >& out)
{
    MakeSorted(map, out);
}

void OrlimPropertySheet_MakeSortedColors(const OrlimPropertySheet::ColorMap& map, std::vector<std::pair<FastPropertyName, ColorRGBAf> >& out)
{
    MakeSorted(map, out);
}
