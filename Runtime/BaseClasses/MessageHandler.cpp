#include "Runtime/BaseClasses/MessageHandler.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// MessageForwarder

void MessageForwarder::RegisterMessageCallback(int messageID, MessageCallback callback, int expectedParameterClassID)
{
    if (m_Callbacks.size() < static_cast<size_t>(messageID) + 1)
    {
        m_Callbacks.resize(messageID + 1, nullptr);
        m_ExpectedParameters.resize(messageID + 1, 0);
    }
    m_Callbacks[messageID] = callback;
    m_ExpectedParameters[messageID] = expectedParameterClassID;
}

void MessageForwarder::RegisterAllMessagesCallback(MessageCallback catchAll, CanHandleMessageCallback canHandle)
{
    m_CatchAllCallback = catchAll;
    m_CanHandleCallback = canHandle;
}

MessageCallback MessageForwarder::GetCallback(int messageID) const
{
    return static_cast<size_t>(messageID) < m_Callbacks.size() ? m_Callbacks[messageID] : nullptr;
}

void MessageForwarder::HandleMessage(Object* receiver, int messageID, MessageData& data) const
{
    if (MessageCallback callback = GetCallback(messageID))
        callback(receiver, messageID, data);
    else
        m_CatchAllCallback(receiver, messageID, data);
}

bool MessageForwarder::HasMessageCallback(const MessageIdentifier& message) const
{
    if (GetCallback(message.messageID) != nullptr)
        return true;
    return m_CatchAllCallback != nullptr && (message.options & MessageIdentifier::kSendToScripts) != 0;
}

bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (GetCallback(message.messageID) != nullptr)
        return true;
    if (m_CatchAllCallback == nullptr || (message.options & MessageIdentifier::kSendToScripts) == 0)
        return false;
    MessageData none;
    return m_CanHandleCallback(receiver, message.messageID, none);
}

int MessageForwarder::GetExpectedParameter(int messageID) const
{
    return static_cast<size_t>(messageID) < m_ExpectedParameters.size() ? m_ExpectedParameters[messageID] : 0;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    const size_t count = std::max(m_Callbacks.size(), base.m_Callbacks.size());
    m_Callbacks.resize(count, nullptr);
    m_ExpectedParameters.resize(count, 0);
    for (size_t i = 0; i < base.m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i] == nullptr && base.m_Callbacks[i] != nullptr)
        {
            m_Callbacks[i] = base.m_Callbacks[i];
            m_ExpectedParameters[i] = base.m_ExpectedParameters[i];
        }
    }
    // The catch-all and its predicate always travel together.
    if (m_CatchAllCallback == nullptr)
    {
        m_CatchAllCallback = base.m_CatchAllCallback;
        m_CanHandleCallback = base.m_CanHandleCallback;
    }
}

// ---------------------------------------------------------------------------
// MessageHandler

bool MessageHandler::NameLess::operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }

void MessageHandler::InitializeMessageIdentifiers()
{
    // IDs follow the byte order of the names; they are never written to a file.
    const MessageIdentifier::SortedMessages sorted = MessageIdentifier::GetSortedMessages(false);
    m_Messages.clear();
    m_MessageNameToID.clear();
    m_Messages.reserve(sorted.size());
    int messageID = 0;
    for (const MessageIdentifier::SortedMessages::value_type& entry : sorted)
    {
        m_Messages.push_back(entry.second);
        m_Messages.back().messageID = messageID;
        m_MessageNameToID[m_Messages.back().messageName] = messageID;
        ++messageID;
    }
    for (MessageIdentifier* identifier : MessageIdentifier::GetRegisteredMessages())
    {
        std::map<const char*, int, NameLess>::const_iterator it = m_MessageNameToID.find(identifier->messageName);
        if (it != m_MessageNameToID.end())
            identifier->messageID = it->second;
    }
}

void MessageHandler::Initialize(const MessageForwarders& forwarders)
{
    m_Forwarders = forwarders;
    m_ClassCount = static_cast<int>(m_Forwarders.size());
    m_MessageCount = static_cast<int>(m_MessageNameToID.size());
    m_SupportedMessages.resize(0);
    m_SupportedMessages.resize(static_cast<size_t>(m_MessageCount) * m_ClassCount, false);

    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const MessageForwarder& forwarder = m_Forwarders[classID];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            const MessageIdentifier& message = m_Messages[messageID];
            bool supported = forwarder.HasMessageCallback(message);
            const int expected = forwarder.GetExpectedParameter(messageID);
            if (supported && expected != 0 && expected != message.parameterClassID)
            {
                char text[512];
                snprintf(text, sizeof(text),
                         "The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                         message.messageName, classID, expected, message.parameterClassID);
                ErrorString(text);
                supported = false;
            }
            m_SupportedMessages.set(static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount, supported);
        }
    }
}

bool MessageHandler::WillHandleMessage(Object* receiver, int classID, int messageID) const
{
    return m_Forwarders[classID].WillHandleMessage(receiver, m_Messages[messageID]);
}

int MessageHandler::MessageNameToID(const char* name) const
{
    std::map<const char*, int, NameLess>::const_iterator it = m_MessageNameToID.find(name);
    return it == m_MessageNameToID.end() ? -1 : it->second;
}
