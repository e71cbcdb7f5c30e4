/*
 * Builds a type tree from nested begin and end calls. m_Current is the open node: a begin adds a
 * child below it, and an end passes size and alignment up to the parent and makes that current
 * again. Begins and ends must therefore pair up exactly.
 */
#include "Runtime/Serialize/TransferFunctions/ProxyTransfer.h"

ProxyTransfer::ProxyTransfer(TypeTree& tree, int flags, void* objectData, int objectSize)
    : m_TypeTree(&tree)
    , m_ObjectData(static_cast<char*>(objectData))
    , m_ObjectSize(objectSize)
    , m_ScriptingObjectData(nullptr)
    , m_ScriptingObjectSize(0)
    , m_NextIndex(0)
{
    m_Flags = flags;
}

void ProxyTransfer::BeginTransfer(const char* name, const char* typeString, const void* data, int metaFlags)
{
    TypeTreeIterator node;
    uint32_t nodeFlags;
    // Nothing is open yet, so the tree's existing root is filled in and no node is added.
    if (m_Current.IsNull())
    {
        node = m_TypeTree->Root();
        nodeFlags = uint32_t(metaFlags);
    }
    else
    {
        const uint32_t parentFlags = m_TypeTree->GetNode(m_Current).m_MetaFlag;
        node = m_TypeTree->AddChild(m_Current);
        // Children inherit the parent's flags, except the alignment marker, which travels upwards
        // from child to parent.
        nodeFlags = (uint32_t(metaFlags) | parentFlags) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
    }
    m_TypeTree->AssignTypeString(node, typeString);
    m_TypeTree->AssignNameString(node, name);
    TypeTreeNode& n = m_TypeTree->GetNode(node);
    n.m_MetaFlag = nodeFlags;
    // Starts at 0 so that closing children can add their sizes.
    n.m_ByteSize = 0;
    // An unnumbered node uses up no number: the next numbered one continues the sequence.
    if ((nodeFlags & kTransferUsingFlowMappingStyle) && (m_Flags & kDontNumberFlaggedFields))
        n.m_Index = -1;
    else
        n.m_Index = m_NextIndex++;

    // With the object at 1000 and size 16, a field at 1008 gets offset 8. The same position in the
    // scripting object gives 0x80000008, the top bit telling them apart. Temporaries outside both
    // get no offset.
    if (m_ObjectData != nullptr && data != nullptr)
    {
        const char* address = static_cast<const char*>(data);
        const ptrdiff_t offset = address - m_ObjectData;
        const ptrdiff_t scriptingOffset = m_ScriptingObjectData != nullptr ? address - m_ScriptingObjectData : -1;
        if (offset >= 0 && offset < m_ObjectSize)
            m_TypeTree->AssignByteOffset(node, uint32_t(offset));
        else if (scriptingOffset >= 0 && scriptingOffset < m_ScriptingObjectSize)
            m_TypeTree->AssignByteOffset(node, uint32_t(scriptingOffset) | 0x80000000u);
    }
    m_Current = node;
}

void ProxyTransfer::EndTransfer()
{
    const TypeTreeIterator closed = m_Current;
    m_Current = closed.Father();
    if (m_Current.IsNull())
        return;
    const TypeTreeNode& child = m_TypeTree->GetNode(closed);
    TypeTreeNode& parent = m_TypeTree->GetNode(m_Current);
    // Once -1, the size stays -1: 4 bytes and then a variable-size child give -1, whatever
    // follows.
    if (parent.m_ByteSize != -1 && child.m_ByteSize != -1)
        parent.m_ByteSize += child.m_ByteSize;
    else
        parent.m_ByteSize = -1;
    if (child.m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        parent.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void ProxyTransfer::BeginArrayTransfer(const char* name, const char* typeString, int& size, int metaFlags)
{
    // The array node stays open for the caller to describe one element before EndArrayTransfer.
    BeginTransfer(name, typeString, nullptr, metaFlags);
    m_TypeTree->GetNode(m_Current).m_IsArray = 1;
    BeginTransfer(Orlim::CommonString::gLiteral_size, Orlim::CommonString::gLiteral_int, &size, 0);
    SetCurrentByteSize(4);
    EndTransfer();
}

void ProxyTransfer::EndArrayTransfer()
{
    // Replaces the sum of size and element, such as 4 + 4, because the element count varies.
    SetCurrentByteSize(-1);
    EndTransfer();
}

void ProxyTransfer::Align()
{
    TypeTreeIterator child = m_Current.Children();
    if (child.IsNull())
        return;
    // Padding follows the last field written, so the flag goes on the last child.
    m_TypeTree->GetNode(child.Last()).m_MetaFlag |= kAlignBytesFlag;
    m_TypeTree->GetNode(m_Current).m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void ProxyTransfer::SetVersion(int version)
{
    m_TypeTree->GetNode(m_Current).m_Version = int16_t(version);
}

void ProxyTransfer::AddMetaFlag(int metaFlags)
{
    // Children begun earlier have already taken their flags and do not receive this one.
    m_TypeTree->GetNode(m_Current).m_MetaFlag |= uint32_t(metaFlags);
}

void ProxyTransfer::TransferTypeless(unsigned*, const char* name, int metaFlags)
{
    BeginTransfer(name, Orlim::CommonString::gLiteral_TypelessData, nullptr, metaFlags);
    m_TypeTree->GetNode(m_Current).m_IsArray = 1;
    int size = 0;
    BeginTransfer(Orlim::CommonString::gLiteral_size, Orlim::CommonString::gLiteral_int, &size, 0);
    SetCurrentByteSize(4);
    EndTransfer();
    uint8_t element = 0;
    BeginTransfer(Orlim::CommonString::gLiteral_data, Orlim::CommonString::gLiteral_UInt8, &element, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    SetCurrentByteSize(-1);
    EndTransfer();
    // Runs after the node is closed, so it is the whole byte array that gets the flag and not its
    // "data" child.
    Align();
}
