#pragma once

// Data folders the integration tests boot, written by the project's data-folder
// writer: "mainData" with every settings manager, a time manager and a first
// scene of game objects, and "sharedassets0.assets".

#include <string>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class DataFolderWriter;
class VezeVezozazuv;
namespace Orlim { class GameObject; class Material; }

struct GeneratedMainData
{
    float fixedTimestep = 0.02f;
    float maximumTimestep = 0.3333333f;
    // An axis stored beside the defaults, to see the stored set replace them.
    std::string extraAxis = "Stored Axis";
    // Game objects of the first scene: a root with this many children.
    int sceneObjects = 3;
    // With names, "mainData" holds the scripting manager listing these assemblies
    // of "Managed" (engine, editor, then the game's).
    std::vector<std::string> assemblyNames;
    // Script classes of the game assembly, one game object of the first scene each.
    std::vector<std::string> scripts;
    // Adds more to the first scene; given the game objects of the scripts, in order.
    void (*addSceneObjects)(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scriptObjects) = nullptr;
    // When set, the application's contents folder that receives the built-in resources
    // file with the engine's shaders.
    std::string contentsFolder;
    // The built-in resources as a build for the legacy device alone wrote them.
    bool builtinLegacyProgramsOnly = false;
    // When set, the renderers the build settings list, tried in this order.
    std::vector<int> graphicsAPIs;
    // The build settings' native plug-ins to load at start-up, by name.
    std::vector<std::string> preloadedPlugins;
    // The player setting that lets skinned meshes skin on the GPU where the device can.
    bool gpuSkinning = false;
    // The player setting that sends the console to the per-user log file.
    bool usePlayerLog = true;
    // The player settings that name the game, as its maker set them.
    std::string companyName;
    std::string productName;
    // Every stored type one field longer, as an engine a version ahead writes it.
    bool fieldAddedAtEnd = false;
    // When set, the folder is written by a process of its own that runs the managed runtime
    // over the assemblies already in the data folder's "Managed", so that the script
    // components store their classes' fields; this sets them, given the components of
    // the scripts, in order. False fails the writing.
    bool (*storeScriptFields)(const std::vector<VezeVezozazuv*>& behaviours) = nullptr;
};

// Writes the folder (made when missing); false when a file could not be written.
bool WriteGeneratedDataFolder(const std::string& dataFolder, const GeneratedMainData& content = GeneratedMainData());

// A shared material of the name filling with one colour through a shader of the given text
// (by default one with a program for either GL device), both stored in scene 0.
Orlim::Material& AddSolidColorMaterial(DataFolderWriter& writer, const char* name, const ColorRGBAf& color, const std::string& shaderText = std::string());

// A game object of the name at the position, in scene 0, with a legacy particle emitter,
// animator and renderer drawing with the material: sparks 0.2 across, 200 a second, that
// neither move nor fade for 20 seconds.
Orlim::GameObject& AddStillSparks(DataFolderWriter& writer, Orlim::Material& material, const char* name, const Vector3f& position);
