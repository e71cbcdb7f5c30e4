/*
 * Finds objects by name through two maps kept in step, one from object to name and one from name
 * to objects, and separately translates outdated shader names into current ones. Add writes both
 * maps; Rebuild derives the name map again from the object map, which is the one taken as true.
 * Several objects may share a name, and Find then chooses between them by their hide flags. The
 * translation table knows nothing of the maps: a caller that gets a new name from it still has to
 * look that name up.
 */
#include "Runtime/Shaders/NameToObjectMap.h"
#include <cstring>
#include "Runtime/BaseClasses/Object.h"

namespace
{
    // Objects carrying all of these hide flags are only picked when nothing else is.
    const int kFullyHiddenFlags = 61;

    // One renaming; both strings are literals, so pointers to them stay valid for the whole run.
    struct BackwardsCompatShaderName
    {
        const char* oldName;
        const char* newName;
    };

    // A table is needed because the new name cannot be worked out from the old one: "Diffuse" only
    // gains a prefix, but " Glossy" becomes "Legacy Shaders/Specular" and "RenderFX/Skybox"
    // becomes "Skybox/6 Sided". The leading space in some old names is part of the name, so "
    // Diffuse" and "Diffuse" need a row each. Several old names may lead to the same new one.
    const BackwardsCompatShaderName kBackwardsCompatShaderNames[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
        {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
        {"VertexLit", "Legacy Shaders/VertexLit"},
        {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
        {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"Specular", "Legacy Shaders/Specular"},
        {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
        {"Decal", "Legacy Shaders/Decal"},
        {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
        {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
        {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
        {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
        {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
        {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
        {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
        {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
        {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
        {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
        {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
        {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
        {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };
    // The number must be changed together with the rows, so a row dropped or added by accident
    // stops the build.
    static_assert(sizeof(kBackwardsCompatShaderNames) / sizeof(kBackwardsCompatShaderNames[0]) == 78, "old shader name table");
}

// Registers an object or renames it. An object has one name at a time: after adding it as "A" and
// then as "B", a search for "A" no longer gives it. Other objects that share either name are not
// affected.
void NameToObjectMap::Add(PPtr<Object> object, const std::string& name)
{
    // Inserting does not overwrite an existing key, so the old name has to go first.
    m_ObjectToName.erase(object);
    for (NameToObject::iterator it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        // The map is keyed by name, so finding the object's old entry means walking all of it, and
        // each Add costs time in proportion to the number of entries. Erasing returns the next
        // iterator; advancing as well would skip an entry.
        if (it->second == object)
            it = m_NameToObject.erase(it);
        else
            ++it;
    }
    m_ObjectToName.insert(std::make_pair(object, name));
    m_NameToObject.insert(std::make_pair(name, object));
}

// Returns null when the name is unknown or none of its entries leads to an object.
Object* NameToObjectMap::Find(const std::string& name) const
{
    Object* found = nullptr;
    std::pair<NameToObject::const_iterator, NameToObject::const_iterator> range = m_NameToObject.equal_range(name);
    for (NameToObject::const_iterator it = range.first; it != range.second; ++it)
    {
        Object* object = it->second;
        // Entries that resolve to null are stepped over, not removed, so they stay in the map
        // until Add, Rebuild or Clear changes it.
        if (object == nullptr)
            continue;
        // The first object found is taken whatever its flags; after that, only one that is not
        // fully hidden replaces it. With a hidden A, a visible B and a hidden C in that order, A
        // is taken, B replaces it and C is ignored. Among several visible ones the last wins. All
        // the bits of 61 must be set to count as hidden: flags of 63 do, flags of 60 do not.
        if (found == nullptr || (object->GetHideFlags() & kFullyHiddenFlags) != kFullyHiddenFlags)
            found = object;
    }
    return found;
}

// Needed when the object map was filled or altered without going through Add. Entries sharing a
// name are inserted in the object map's order, not in the order they were added, so Find may pick
// a different one of several visible objects afterwards.
void NameToObjectMap::Rebuild()
{
    m_NameToObject.clear();
    for (ObjectToName::const_iterator it = m_ObjectToName.begin(); it != m_ObjectToName.end(); ++it)
        m_NameToObject.insert(std::make_pair(it->second, it->first));
}

void NameToObjectMap::Clear()
{
    m_ObjectToName.clear();
    m_NameToObject.clear();
}

// The match is exact, including case and leading spaces, and null comes back for a null or
// unlisted name. No new name in the table is also an old one, so a single lookup is enough, and
// passing a result back in gives null. The caller must not free the returned string.
const char* FindBackwardsCompatShaderName(const char* oldName)
{
    if (oldName == nullptr)
        return nullptr;
    for (const BackwardsCompatShaderName& entry : kBackwardsCompatShaderNames)
    {
        if (std::strcmp(entry.oldName, oldName) == 0)
            return entry.newName;
    }
    return nullptr;
}
