#pragma once

// Adds the built-in GUI skin, "GameSkin/GameSkin.guiskin", with the background
// textures its styles draw, to a built-in resources file. The skin is an object of
// the engine assembly's GUISkin class, so it is written only while the managed
// runtime runs with "OrlimEngine.dll" loaded; the textures are written always. A
// skin that is required and cannot be made fails the call, saying why.

#include <vector>

class BuiltinResourcesWriter;
class Object;

bool AddBuiltinSkin(BuiltinResourcesWriter& writer, std::vector<Object*>& outMade, bool required);
