#pragma once

// Per-class message tables and the global dispatch table that answers, with one
// bit test, whether a class handles a message.

#include <map>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/dynamic_bitset.h"

class Object;

typedef void (*MessageCallback)(Object* receiver, int messageID, MessageData& data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageID, MessageData& data);

// The message table of one class.
class MessageForwarder
{
public:
    MessageForwarder() : m_CatchAllCallback(nullptr), m_CanHandleCallback(nullptr) {}

    void RegisterMessageCallback(int messageID, MessageCallback callback, int expectedParameterClassID);
    void RegisterAllMessagesCallback(MessageCallback catchAll, CanHandleMessageCallback canHandle);

    // Only called for messages the handler's supported bit admits.
    void HandleMessage(Object* receiver, int messageID, MessageData& data) const;
    bool HasMessageCallback(const MessageIdentifier& message) const;
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;
    int GetExpectedParameter(int messageID) const;
    MessageCallback GetCallback(int messageID) const;
    bool HasCatchAll() const { return m_CatchAllCallback != nullptr; }
    CanHandleMessageCallback GetCanHandleCallback() const { return m_CanHandleCallback; }

    // Takes the base's callbacks where this class has none of its own.
    void AddBaseMessages(const MessageForwarder& base);

private:
    std::vector<MessageCallback> m_Callbacks;
    std::vector<int> m_ExpectedParameters;
    MessageCallback m_CatchAllCallback;
    CanHandleMessageCallback m_CanHandleCallback;
};

typedef std::vector<MessageForwarder> MessageForwarders;

class MessageHandler
{
public:
    MessageHandler() : m_ClassCount(0), m_MessageCount(0) {}

    void InitializeMessageIdentifiers();
    void Initialize(const MessageForwarders& forwarders);

    // The bit test every delivery makes. Messages outside the table (ID -1) and
    // deliveries before the table is built are never dispatched.
    bool HasMessageCallback(int classID, int messageID) const
    {
        if (static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount) || static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount))
            return false;
        return m_SupportedMessages.test(static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount);
    }
    // Switches one class's delivery of one message off and on again, for a subsystem
    // that must not hear its own writes; only for messages the class has a handler of.
    void SetMessageCallbackEnabled(int classID, int messageID, bool enabled)
    {
        if (static_cast<unsigned>(messageID) < static_cast<unsigned>(m_MessageCount) && static_cast<unsigned>(classID) < static_cast<unsigned>(m_ClassCount))
            m_SupportedMessages.set(static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount, enabled);
    }
    void HandleMessage(Object* receiver, int classID, int messageID, MessageData& data) const
    {
        m_Forwarders[classID].HandleMessage(receiver, messageID, data);
    }
    bool WillHandleMessage(Object* receiver, int classID, int messageID) const;
    // Switches delivery of one message to one class on or off (main thread); a pair
    // outside the table is ignored.
    void SetMessageSupported(int classID, int messageID, bool supported)
    {
        if (static_cast<unsigned>(messageID) >= static_cast<unsigned>(m_MessageCount) || static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount))
            return;
        m_SupportedMessages.set(static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount, supported);
    }

    int MessageNameToID(const char* name) const;
    const char* MessageIDToName(int messageID) const { return m_Messages[messageID].messageName; }
    int MessageIDToParameter(int messageID) const { return m_Messages[messageID].parameterClassID; }
    MessageIdentifier MessageIDToMessageIdentifier(int messageID) const { return m_Messages[messageID]; }

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }

private:
    struct NameLess
    {
        bool operator()(const char* a, const char* b) const;
    };

    dynamic_bitset m_SupportedMessages;
    MessageForwarders m_Forwarders;
    int m_ClassCount;
    int m_MessageCount;
    std::vector<MessageIdentifier> m_Messages;
    std::map<const char*, int, NameLess> m_MessageNameToID;
};
