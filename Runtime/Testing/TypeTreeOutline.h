#pragma once

// A type tree as one line per node, indented by depth: "name type 0xFLAGS", with " vN"
// when the node has a version other than 1. Stored layouts are checked against it.

#include <cstdio>
#include <string>
#include "Runtime/Serialize/TypeTree.h"

inline std::string TypeTreeOutline(const TypeTree& tree)
{
    std::string text;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        text.append(2 * node.m_Level, ' ');
        text += tree.ResolveString(node.m_NameStrOffset);
        text += ' ';
        text += tree.ResolveString(node.m_TypeStrOffset);
        char flags[32];
        snprintf(flags, sizeof(flags), " 0x%X", node.m_MetaFlag);
        text += flags;
        if (node.m_Version != 1)
            text += " v" + std::to_string(node.m_Version);
        text += '\n';
    }
    return text;
}
