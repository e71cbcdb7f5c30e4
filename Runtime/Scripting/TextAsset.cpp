/*
 * Stores a text asset's content, filtering text the runtime cannot convert, and serializes it
 * ahead of its path.
 */
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(TextAsset, false)

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

TextAsset::~TextAsset() {}

void TextAsset::SetScript(const std::string& text, bool rawBytes)
{
    m_Script = text;
    // The runtime is the judge of valid UTF-8; without a runtime there is nothing to convert for.
    if (rawBytes || mono_domain_get() == nullptr)
        return;
    // Only success matters here; the new string itself is dropped. On success the text stored
    // above stays untouched.
    if (mono_string_new_wrapper(text.c_str()) != nullptr)
        return;
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 126)
            kept.push_back(c);
    m_Script = kept;
}

const std::string& TextAsset::GetScriptClassName() const
{
    // Static, because the caller receives a reference that must outlive the call.
    static const std::string s_Empty;
    return s_Empty;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap transfer deals with object references, and these strings hold none.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // The order of these two calls is the order in the stored data; swapping them would
        // misread existing files.
        transfer.Transfer(m_Script, "m_Script", kHideInEditorMask | kTextAssetScriptFlag);
        transfer.Transfer(m_PathName, "m_PathName", kHideInEditorMask);
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TextAsset)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(TextAsset)

void RegisterClass_TextAsset()
{
    RegisterInitializeClassCallback(TextAsset::GetClassIDStatic(), &TextAsset::RegisterClass, nullptr, nullptr, nullptr);
}
