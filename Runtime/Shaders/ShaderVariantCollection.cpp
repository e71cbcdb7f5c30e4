/*
 * Keeps, for each shader, a list of distinct variants, each a pass type with a keyword set, and
 * moves it to and from serialized data. Adding, removing and looking up share one scheme: refuse a
 * bad pass type or null shader, find the shader's list, then binary search it, which relies on the
 * list being in operator< order. Edits and reads clear m_WarmedUp, since the flag speaks for the
 * earlier contents. Transfer copies the map into the Stored types, whose type and field names give
 * the layout of the data.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, false)

namespace
{
    typedef ShaderVariantCollection::VariantInfo VariantInfo;
    typedef ShaderVariantCollection::ShaderInfo ShaderInfo;

    // One variant as stored: its keywords as text, which the reader registers.
    struct StoredVariant
    {
        VariantInfo variant;
        static const char* GetTypeString() { return "VariantInfo"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Carries the keywords in both directions: filled before the transfer when writing,
            // parsed after it when reading.
            std::string text;
            if constexpr (!TransferFunction::IsReading())
                keywords::KeywordSetToString(variant.keywords, text);
            transfer.Transfer(text, "keywords");
            transfer.Transfer(variant.passType, "passType");
            if constexpr (TransferFunction::IsReading())
            {
                // Emptied first, so that the set ends up with just the keywords named in the text.
                variant.keywords.Reset();
                keywords::StringToKeywordSet(text, variant.keywords);
            }
        }
    };

    // A shader's variants, stored as a "set" in their order; read back as stored.
    struct StoredVariantSet
    {
        // Not owned: it points at the caller's list, which must outlive the transfer and is
        // overwritten on reading.
        std::vector<VariantInfo>* variants;
        static const char* GetTypeString() { return "set"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The elements are wrapped because the array transfer calls Transfer on each, and the
            // wrapper is what turns keywords into text.
            std::vector<StoredVariant> stored;
            if constexpr (!TransferFunction::IsReading())
                for (const VariantInfo& variant : *variants)
                    stored.push_back(StoredVariant{variant});
            transfer.TransferSTLStyleArray(stored, kNoTransferFlags);
            if constexpr (TransferFunction::IsReading())
            {
                variants->clear();
                for (const StoredVariant& entry : stored)
                    variants->push_back(entry.variant);
            }
        }
    };
}

// Orders by pass type first, then by keywords. With equal pass types, words {5, 0} come before {0,
// 1}, because the second word decides. The order must tell apart exactly what == tells apart: the
// binary searches depend on it, and AddVariant tests only the element at the found position for a
// duplicate.
bool VariantInfo::operator<(const VariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    // The keyword set as a 128-bit number, its second word the more significant.
    if (keywords.m_Bits[1] != other.keywords.m_Bits[1])
        return keywords.m_Bits[1] < other.keywords.m_Bits[1];
    return keywords.m_Bits[0] < other.keywords.m_Bits[0];
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_WarmedUp(false)
{
}

ShaderVariantCollection::~ShaderVariantCollection() {}

namespace
{
    bool ValidPassType(int passType)
    {
        // The unsigned cast folds two checks into one: -1 becomes a huge number and fails the same
        // comparison as a value at or past kPassTypeCount.
        return static_cast<unsigned>(passType) < static_cast<unsigned>(ShaderVariantCollection::kPassTypeCount);
    }
}

// Returns true only when the collection changed; a bad argument or a variant already present gives
// false and leaves m_WarmedUp as it was.
bool ShaderVariantCollection::AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (!ValidPassType(passType) || shader == nullptr)
        return false;
    // Indexing creates the entry for a shader not yet in the map, so it has to come after the
    // argument check.
    std::vector<VariantInfo>& variants = m_Shaders[PPtr<Shader>(shader)].variants;
    const VariantInfo variant{keywords, passType};
    // Finds the first element not less than the variant: either the variant itself, which makes
    // this a duplicate, or the place where inserting keeps the list sorted.
    std::vector<VariantInfo>::iterator at = std::lower_bound(variants.begin(), variants.end(), variant);
    if (at != variants.end() && *at == variant)
        return false;
    variants.insert(at, variant);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (!ValidPassType(passType) || shader == nullptr)
        return false;
    // Uses find and not indexing, so that asking about an unknown shader adds no empty entry.
    ShaderMap::iterator entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    std::vector<VariantInfo>& variants = entry->second.variants;
    const VariantInfo variant{keywords, passType};
    std::vector<VariantInfo>::iterator at = std::lower_bound(variants.begin(), variants.end(), variant);
    // The search may stop at the next greater variant, so equality is checked before erasing;
    // otherwise a neighbour would be removed.
    if (at == variants.end() || !(*at == variant))
        return false;
    // Erasing keeps the rest in order. The shader's entry stays in the map even when its list
    // becomes empty.
    variants.erase(at);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const
{
    if (!ValidPassType(passType) || shader == nullptr)
        return false;
    ShaderMap::const_iterator entry = m_Shaders.find(PPtr<Shader>(shader));
    if (entry == m_Shaders.end())
        return false;
    const std::vector<VariantInfo>& variants = entry->second.variants;
    const VariantInfo variant{keywords, passType};
    // Equality here follows from operator< alone: two variants match when neither is less than the
    // other.
    return std::binary_search(variants.begin(), variants.end(), variant);
}

void ShaderVariantCollection::ClearVariants()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

// Sums the list sizes on every call; lists of 2, 0 and 5 variants give 7.
int ShaderVariantCollection::GetVariantCount() const
{
    int count = 0;
    for (const ShaderMap::value_type& entry : m_Shaders)
        count += int(entry.second.variants.size());
    return count;
}

namespace
{
    // One map entry as a "first" and "second" pair. It holds its own copy of the variants, so
    // reading does not touch the collection until Transfer moves the results over.
    struct StoredShaderEntry
    {
        PPtr<Shader> shader;
        std::vector<VariantInfo> variants;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(shader, "first");
            // The node points at this entry's list, so a read through it fills the variants in
            // place.
            ShaderInfoNode info{&variants};
            transfer.Transfer(info, "second");
        }

        // Adds the "ShaderInfo" level between the pair and its set; without it the stored nesting
        // would change.
        struct ShaderInfoNode
        {
            std::vector<VariantInfo>* variants;
            static const char* GetTypeString() { return "ShaderInfo"; }
            template<class TransferFunction> void Transfer(TransferFunction& transfer)
            {
                StoredVariantSet set{variants};
                transfer.Transfer(set, "variants");
            }
        };
    };

    // Stands in for the map as a plain array of entries, because a map's keys are const and could
    // not be read into directly.
    struct StoredShaderMap
    {
        std::vector<StoredShaderEntry> entries;
        static const char* GetTypeString() { return "map"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.TransferSTLStyleArray(entries, kNoTransferFlags);
        }
    };
}

template<class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    // The base class's fields go first, and both reading and writing depend on that order staying
    // the same.
    Super::Transfer(transfer);
    StoredShaderMap stored;
    if constexpr (!TransferFunction::IsReading())
        for (const ShaderMap::value_type& entry : m_Shaders)
            stored.entries.push_back(StoredShaderEntry{entry.first, entry.second.variants});
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Keys cannot change in place: each is remapped and the map is filled anew.
        ShaderMap remapped;
        for (StoredShaderEntry& entry : stored.entries)
        {
            transfer.Transfer(entry.shader, "first");
            // When two keys are remapped to the same shader, insert keeps the first entry and
            // drops the later one.
            remapped.insert(std::make_pair(entry.shader, ShaderInfo{entry.variants}));
        }
        // The variants hold no object references, so the keys are all that needs remapping, and
        // the function returns without transferring the rest.
        m_Shaders.swap(remapped);
        return;
    }
    transfer.Transfer(stored, "m_Shaders");
    if constexpr (TransferFunction::IsReading())
    {
        // Reading replaces the whole map; a shader listed twice keeps its first entry.
        m_Shaders.clear();
        // The lists can be moved out because the stored entries are discarded when the function
        // returns.
        for (StoredShaderEntry& entry : stored.entries)
            m_Shaders.insert(std::make_pair(entry.shader, ShaderInfo{std::move(entry.variants)}));
        m_WarmedUp = false;
    }
}

// The body of the Transfer template is visible only in this file, so its instantiations have to be
// made here.
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ShaderVariantCollection)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ShaderVariantCollection)

ShaderVariantCollection* CreateShaderVariantCollection()
{
    // Hidden in every view, never saved or unloaded.
    const int kHideAndDontSave = 61;
    // The cast relies on the class ID passed to Produce being this class's own.
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(ShaderVariantCollection::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Producing the object is only the first step: Reset and then AwakeFromLoad run before the
    // caller gets it.
    collection->Reset();
    collection->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    collection->SetHideFlags(kHideAndDontSave);
    return collection;
}

void RegisterClass_ShaderVariantCollection()
{
    // Only RegisterClass is supplied; the other callback slots are left null.
    RegisterInitializeClassCallback(ShaderVariantCollection::GetClassIDStatic(), &ShaderVariantCollection::RegisterClass, nullptr, nullptr, nullptr);
}
