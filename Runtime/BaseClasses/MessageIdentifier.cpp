#include "Runtime/BaseClasses/MessageIdentifier.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#define ORLIM_DEFINE_MESSAGE(identifier, name, options, parameter, scriptType) MessageIdentifier identifier(name, options, parameter, scriptType);
ORLIM_ENGINE_MESSAGES(ORLIM_DEFINE_MESSAGE)
#undef ORLIM_DEFINE_MESSAGE

namespace
{
    MessageIdentifier::RegisteredMessages* gRegisteredMessageIdentifiers = nullptr;
    RegisterRuntimeInitializeAndCleanup s_MessageIdentifierCallbacks(&MessageIdentifier::StaticInitialize, &MessageIdentifier::StaticDestroy, 0);

    bool SameScriptType(const char* a, const char* b)
    {
        if (a == nullptr || b == nullptr)
            return a == b;
        return strcmp(a, b) == 0;
    }
}

void MessageData::SetFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    type = kMessageParameterFloat;
    data = bits;
}

float MessageData::GetFloat() const
{
    const uint32_t bits = static_cast<uint32_t>(data);
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void MessageIdentifier::StaticInitialize(void*)
{
    if (gRegisteredMessageIdentifiers != nullptr)
        return;
    gRegisteredMessageIdentifiers = ORLIM_NEW(RegisteredMessages, kMemPermanent)();
#define ORLIM_REGISTER_MESSAGE(identifier, name, options, parameter, scriptType) gRegisteredMessageIdentifiers->push_back(&identifier);
    ORLIM_ENGINE_MESSAGES(ORLIM_REGISTER_MESSAGE)
#undef ORLIM_REGISTER_MESSAGE
}

void MessageIdentifier::StaticDestroy(void*)
{
    ORLIM_DELETE(gRegisteredMessageIdentifiers, kMemPermanent);
}

MessageIdentifier::RegisteredMessages& MessageIdentifier::GetRegisteredMessages()
{
    if (gRegisteredMessageIdentifiers == nullptr)
        StaticInitialize();
    return *gRegisteredMessageIdentifiers;
}

MessageIdentifier::SortedMessages MessageIdentifier::GetSortedMessages(bool excludedFromMessageTable)
{
    SortedMessages sorted;
    for (const MessageIdentifier* identifier : GetRegisteredMessages())
    {
        const bool excluded = (identifier->options & kExcludeFromMessageTable) != 0;
        if (excluded != excludedFromMessageTable)
            continue;
        std::pair<SortedMessages::iterator, bool> inserted = sorted.insert(SortedMessages::value_type(identifier->messageName, *identifier));
        if (inserted.second)
            continue;

        const MessageIdentifier& first = inserted.first->second;
        const std::string conflict = std::string("There are conflicting definitions of the message: ") + identifier->messageName +
                                     ". The parameter of one message has to be the same across all definitions of that message.";
        if (first.parameterClassID != identifier->parameterClassID)
            ErrorString(conflict);
        if (!SameScriptType(first.scriptParameterType, identifier->scriptParameterType))
            ErrorString(conflict);
        if (first.options != identifier->options)
            ErrorString(std::string("There are conflicting options of the message: ") + identifier->messageName);
    }
    return sorted;
}
