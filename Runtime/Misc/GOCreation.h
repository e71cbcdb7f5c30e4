#pragma once

// Making game objects from code: a named game object with components given by
// class name (a list ending with a null), and the resets that follow creation.

#include <cstdarg>

class Object;
namespace Orlim { class GameObject; }

Orlim::GameObject& CreateGameObject(const char* name, const char* componentName, ...);
Orlim::GameObject& CreateGameObjectWithVAList(const char* name, const char* componentName, va_list componentNames);
Orlim::GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* componentName, ...);
void ActivateGameObject(Orlim::GameObject& gameObject, const char* name);
void SetNameAndResetGameObject(Orlim::GameObject& gameObject, const char* name);
void SmartResetObject(Object& object);
