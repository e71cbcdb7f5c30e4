/*
 * Wraps a non-null class name, so "Transform" becomes "PPtr<Transform>".
 */
#include "Runtime/BaseClasses/PPtrTypeString.h"

std::string PPtrTypeString(const char* className)
{
    std::string name = "PPtr<";
    name += className;
    name += '>';
    return name;
}
