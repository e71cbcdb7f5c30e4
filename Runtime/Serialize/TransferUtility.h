#pragma once

// Services built from the transfer kinds: an object's type tree, writing an
// object into a byte vector and reading it back, copying persisted state from
// one object to another, collecting what an object holds through strong
// references, and the zero-terminated strings of serialized metadata.

#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class TypeTree;

void GenerateTypeTree(Object& object, TypeTree& tree, int flags);

void WriteObjectToVector(Object& object, dynamic_array<uint8_t>* data, int flags);
void ReadObjectFromVector(Object* object, const dynamic_array<uint8_t>& data, int flags);
void CompletedReadObjectFromVector(Object& object);

void CopySerialized(Object& source, Object& destination);

void CollectPPtrs(Object& object, std::set<int>* instanceIDs);
void CollectPPtrs(Object& object, std::vector<Object*>* objects);

void WriteString(const std::string& text, dynamic_array<uint8_t>& data);
bool ReadString(std::string& text, const uint8_t*& cursor, const uint8_t* end);
