#pragma once

// The parts of the sample's playing scene that the tool writes beside its first view.

#include <cstdint>
#include <string>
#include <vector>
#include "Tools/DataFolderWriter/MeshWriter.h"

class DataFolderWriter;
class Shader;
namespace Orlim { class GameObject; class Material; }

// A box of the half size about its centre, every face wound to face outwards.
MeshDescription SampleBox(const char* name, float halfSize);

// A material of the shader with the colour saved as its "_Color".
Orlim::Material& AddColoredMaterial(DataFolderWriter& writer, int scene, Shader& shader, const char* name, const float* color);
// The mesh drawn with the material on the game object (a mesh filter, then a renderer of
// one material); null when a component is missing.
class Mesh;
class MeshRenderer;
MeshRenderer* AddDrawnMesh(DataFolderWriter& writer, int scene, Orlim::GameObject& object, Mesh& mesh, Orlim::Material& material);

// The stack of boxes on the physics floor and the body to throw at it, drawn with the
// lit shader; returns the thrown body's game object, null when a component is missing.
Orlim::GameObject* AddBoxStack(DataFolderWriter& writer, int scene, Shader& lit);

// The fountain of particles drawn with the particle material, the point light and the looping tone at it
// (its sound in a resource file of the data folder) and the listener on the eye; false
// when a component is missing or the sound was not written.
bool AddFountain(DataFolderWriter& writer, int scene, Orlim::GameObject& eye, Orlim::Material& particleMaterial);

// A shader of the source in the scene's shared assets, found by the name in the game's
// shader map as the engine's own lookups find it; null when it cannot be made.
Shader* AddNamedShader(DataFolderWriter& writer, int scene, const char* name, const std::string& source);

// The terrain under the scene with its two layers and the unlit shaders the terrain finds
// by name; false when a part is missing.
bool AddTerrain(DataFolderWriter& writer, int scene);
// The terrain's trees (a mesh tree near, billboards far), its grass, their shaders and the
// wind zone that sways them; false when a part is missing.
class TerrainData;
bool AddTreesAndGrass(DataFolderWriter& writer, int scene, TerrainData& data);

// A script component of the class on the game object, as the playing scene's scripts are
// added; null when the class is not in the sample's assembly.
class VezeVezozazuv;
VezeVezozazuv* AddSampleScript(DataFolderWriter& writer, int scene, Orlim::GameObject& gameObject, const char* className);
// The set result, with the script's and field's names on the error stream when unset.
bool CheckSampleField(bool set, const char* className, const char* field);

// The overlay canvas with the counts' text and the picture, its script and the game's UI
// shaders; false when a part is missing.
bool AddCanvas(DataFolderWriter& writer, int scene);
// A shader of one pass in the transparent queue, with the properties and the pass's state
// given (by default blended over the frame, writing no depth); the fragment program gets the
// vertex colour (v_Color), the first texture coordinate (v_UV) and "_MainTex".
std::string BlendedVertexColorShader(const char* name, const char* properties, const char* fragment,
                                     const char* passState = "ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha");
// The immediate-mode button and its script; false when a part is missing.
bool AddButton(DataFolderWriter& writer, int scene);
// The game's own dynamic font and the text mesh and GUI text drawn in it, with the GUI
// layer it gives the eye's camera; false when a part is missing or the face is not there.
bool AddTexts(DataFolderWriter& writer, int scene, Orlim::GameObject& eye);
// The second camera's 2D scene: sprite boxes with 2D bodies falling onto a ground box;
// false when a part is missing.
bool AddOverlay2D(DataFolderWriter& writer, int scene);
// A shader that draws its "_Color" as it is, lit by nothing: the parts a test finds by
// their colour alone; null when it cannot be made.
Shader* AddUnlitShader(DataFolderWriter& writer, int scene);
// The LOD group of two cubes and the script that moves it far along the camera's ray;
// false when a part is missing.
bool AddLODGroup(DataFolderWriter& writer, int scene, Shader& unlit);
// A realtime reflection probe at a mirror facing the camera, and behind the camera, out of
// its sight, the marker the mirror reflects; false when a part is missing.
bool AddReflectionProbe(DataFolderWriter& writer, int scene, Shader& unlit);

// The unlit shader's source, for a shader a bundle carries.
const char* UnlitShaderSource();

// The lift behind the right cube: a box that its legacy Animation raises and lowers;
// false when a component is missing.
bool AddLift(DataFolderWriter& writer, int scene, Shader& unlit);

class AudioClip;

// A sound of 16-bit mono samples at the tone's rate, decompressed on load from the named
// resource file beside the scenes, as a build stores its sounds; null when not written.
AudioClip* AddSoundClip(DataFolderWriter& writer, int scene, const char* name, const char* resource, const std::vector<int16_t>& samples);

// The knock the thrown body plays at each contact with the stack: a 3D audio source on the
// body and the clip its script plays on it; null when a part is missing.
AudioClip* AddHitSound(DataFolderWriter& writer, int scene, Orlim::GameObject& thrown);

// The humanoid walker with its Animator, navigation agent and script, the navigation mesh
// it walks on and the box it walks around; returns the walker, null when a part is missing.
Orlim::GameObject* AddWalker(DataFolderWriter& writer, int scene, Shader& lit, Shader& unlit);

// The bundle "beacon.bundle" in the data folder: a prefab "Beacon" (a box drawn unlit in its
// colour) with its mesh, material and shader, all in the bundle's one file; false when it
// was not written.
bool WriteBeaconBundle(const std::string& folder);
