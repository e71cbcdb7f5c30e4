#pragma once

// Where the sample's camera, sun and cubes stand and what the cubes are made of: the tool
// writes these into the playing scene, and the rendering tests project the same figures
// to find each cube's faces in the screenshots.

namespace SampleView
{
// The camera keeps its default rotation (looking along +Z) and field of view.
constexpr float kCameraPosition[3] = {0.0f, 1.0f, -6.0f};
constexpr float kCameraFieldOfViewDegrees = 60.0f;
// Two unit cubes side by side, each turned about the vertical axis.
constexpr float kCubeCentresX[2] = {-1.25f, 1.25f};
constexpr float kCubeCentreY = 1.0f;
constexpr float kCubeCentreZ = 0.0f;
constexpr float kCubeYawDegrees = 45.0f;
constexpr float kCubeHalfSize = 0.5f;
constexpr float kCubeColor[3] = {0.9f, 0.6f, 0.3f};
// A white sun turned from +Z down by the pitch, then about the vertical axis: it shines
// along +X and down, and casts hard shadows on the ground, clear of the other cube.
constexpr float kSunYawDegrees = 90.0f;
constexpr float kSunPitchDegrees = 45.0f;
// A grey ground at the cubes' feet, out to a little past them.
constexpr float kGroundY = 0.0f;
constexpr float kGroundHalfSizeX = 3.0f;
constexpr float kGroundHalfSizeZ = 1.5f;
constexpr float kGroundColor[3] = {0.6f, 0.6f, 0.6f};
// The lit shader's ambient term, added to the sun's diffuse term.
constexpr float kAmbient = 0.15f;
// One red particle of this size, held above and between the cubes by a particle system.
constexpr float kParticlePosition[3] = {0.0f, 2.3f, 0.0f};
constexpr float kParticleSize = 0.5f;
// A stack of boxes resting on the ground left of the left cube, each turned like the cubes
// so that the face towards the camera's left is in the sun, and a box in front of it that
// a script throws into the stack at the throw frame, after the plain screenshot (frame 30)
// and in time for the stack to lie fallen in the double-size one (frame 60).
constexpr int kStackBoxCount = 3;
constexpr float kStackCentreX = -2.5f;
constexpr float kStackCentreZ = 0.3f;
constexpr float kStackBoxHalfSize = 0.2f;
constexpr float kStackYawDegrees = 45.0f;
constexpr float kStackBoxMass = 0.5f;
constexpr float kStackColor[3] = {0.25f, 0.8f, 0.3f};
constexpr float kThrownPosition[3] = {-2.5f, 0.2f, -1.0f};
constexpr float kThrownMass = 2.0f;
constexpr float kThrowVelocity[3] = {0.0f, 3.0f, 6.0f};
constexpr float kThrownColor[3] = {0.3f, 0.3f, 0.9f};
constexpr int kThrowFrame = 32;
constexpr int kStackReportFrame = 60;
// A fountain of yellow particles on the ground right of the right cube, clear of it on
// screen, and at it a looping tone heard by a listener on the camera: a sine of whole
// periods in its one second, so the loop has no seam.
constexpr float kFountainPosition[3] = {2.6f, 0.0f, 0.9f};
constexpr float kFountainColor[3] = {1.0f, 0.85f, 0.2f};
constexpr float kFountainSpeed = 3.5f;
constexpr float kFountainLifetime = 0.7f;
constexpr float kFountainConeDegrees = 10.0f;
constexpr float kFountainParticleSize = 0.08f;
constexpr float kFountainRate = 80.0f;
constexpr int kToneRate = 44100;
constexpr double kToneHz = 441.0;
constexpr double kToneAmplitude = 0.5;
// The source's logarithmic rolloff: full level within this distance.
constexpr float kToneMinDistance = 1.0f;
// A warm point light low over the fountain, lighting the ground around it and falling to
// nothing before the right cube.
constexpr float kFountainLightHeight = 0.25f;
constexpr float kFountainLightRange = 0.9f;
constexpr float kFountainLightColor[3] = {1.0f, 0.5f, 0.2f};
// A terrain under the whole scene, just below the ground, from behind the camera out to
// far beyond the cubes: flat but for a ridge at the back right. Its control map paints the
// first layer left of x = 0 and the second right of it; the terrain's shader is unlit, so
// its pixels are the layers' own colours. Each layer is a checker of two colours, 2 x 2
// texels sampled by nearest texel, tiled every kTerrainLayerTile metres from the corner:
// texel (x, y) shows the layer's colour (x + y) % 2. The base map has one texel a tile,
// and each of its texels takes the layer's texel (1, 1) (the one at the middle of a base
// texel's step), so far away a layer shows its first colour alone where near it shows both.
constexpr float kTerrainCorner[3] = {-32.0f, -0.05f, -8.0f};
constexpr float kTerrainSize[3] = {64.0f, 3.0f, 64.0f};
constexpr int kTerrainResolution = 65;
constexpr float kTerrainLayerColors[2][2][3] = {{{0.6f, 0.3f, 0.2f}, {0.8f, 0.7f, 0.45f}}, {{0.25f, 0.45f, 0.2f}, {0.2f, 0.3f, 0.35f}}};
constexpr float kTerrainLayerTile = 4.0f;
constexpr int kTerrainBaseMapResolution = int(kTerrainSize[0] / kTerrainLayerTile);
// Which of its two colours a layer shows near, at a world point: its texel there.
constexpr int TerrainLayerColorAt(float x, float z)
{
    const float s = (x - kTerrainCorner[0]) / kTerrainLayerTile * 2.0f, t = (z - kTerrainCorner[2]) / kTerrainLayerTile * 2.0f;
    return (int(s) + int(t)) % 2;
}
// The overlay canvas along the top strip, clear of the window's corners: the frame count and
// the stack's contacts in white at the top left, in the built-in font, and a picture of two
// colours, left half and right half, at the top right. Canvas units are the window's pixels.
constexpr int kCanvasMargin = 16;
constexpr int kCanvasFontSize = 16;
constexpr float kCanvasTextColor[3] = {1.0f, 1.0f, 1.0f};
constexpr int kCanvasTextWidth = 240;
constexpr int kCanvasTextHeight = 24;
constexpr int kCanvasImageWidth = 64;
constexpr int kCanvasImageHeight = 32;
constexpr float kCanvasImageColors[2][3] = {{0.9f, 0.15f, 0.15f}, {0.1f, 0.75f, 0.8f}};
// An immediate-mode button in the bottom left corner at every window size: its left edge
// kButtonX pixels from the window's left, its bottom edge kButtonBottom above the window's
// bottom; its script counts the clicks and logs each.
constexpr int kButtonX = 16;
constexpr int kButtonBottom = 16;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 40;
// Its top edge in a window of that height, in pixels from the window's top.
constexpr int ButtonTop(int windowHeight) { return windowHeight - kButtonBottom - kButtonHeight; }
// 2D physics seen by a second, orthographic camera drawing over the upper sky in its own
// viewport, far from the 3D scene: boxes drawn as sprites fall onto a static ground box
// (drawn too) and come to rest on it between the plain and the double-size screenshot.
constexpr float kOverlay2DViewport[4] = {0.3f, 0.74f, 0.4f, 0.2f};
constexpr float kOverlay2DCameraPosition[3] = {1000.0f, 2.0f, -10.0f};
constexpr float kOverlay2DOrthographicSize = 2.5f;
constexpr float kOverlay2DGroundTop = 0.0f;
constexpr float kOverlay2DGroundSize[2] = {6.0f, 0.5f};
constexpr float kOverlay2DGroundColor[3] = {0.35f, 0.2f, 0.1f};
constexpr int kOverlay2DBoxCount = 3;
constexpr float kOverlay2DBoxSize = 0.6f;
constexpr float kOverlay2DBoxStartX[3] = {-1.5f, 0.0f, 1.5f};
constexpr float kOverlay2DBoxStartY[3] = {3.6f, 4.0f, 3.8f};
constexpr float kOverlay2DGravityScale = 0.35f;
constexpr float kOverlay2DBoxColor[3] = {0.95f, 0.35f, 0.1f};
// An LOD group of two unlit unit cubes, one colour for each level, seen through the upper
// sky at the right along the ray from the camera through the screen point, near at first
// and moved far along the ray at the far frame (between the screenshots): near, the first
// level's cube shows; far, the second's. The levels' heights leave the switch between the
// two distances under every quality level's LOD bias (0.3 to 2).
constexpr int kLODScreenPoint[2] = {510, 105};
constexpr float kLODNearDistance = 8.0f;
constexpr float kLODFarDistance = 90.0f;
constexpr int kLODFarFrame = 45;
constexpr float kLODSize = 1.0f;
constexpr float kLODHeights[2] = {0.028f, 0.001f};
constexpr float kLODColors[2][3] = {{0.55f, 0.1f, 0.8f}, {1.0f, 0.6f, 0.8f}};
// A mirror facing the camera in the upper sky at the left, lit by nothing but a realtime
// reflection probe at it, rendered once on waking: it shows what lies behind the camera
// along its reflected line of sight, a marker box the camera itself never sees.
constexpr float kMirrorPosition[3] = {-3.2f, 3.0f, 0.0f};
constexpr float kMirrorHalfSize = 0.6f;
constexpr int kProbeResolution = 64;
constexpr float kMarkerPosition[3] = {-6.0f, 6.0f, -14.0f};
constexpr float kMarkerHalfSize = 4.0f;
constexpr float kMarkerColor[3] = {0.1f, 0.9f, 0.55f};
}
namespace SampleView
{
// An unlit teal box behind and right of the right cube, on a lift that its legacy Animation
// plays from the start of the scene: up from the low height to the high one over the ride's
// half period, then down again, looping, at a constant speed.
constexpr float kLiftPosition[3] = {5.0f, 0.0f, 4.0f};
constexpr float kLiftHalfSize = 0.3f;
constexpr float kLiftLowY = 0.4f;
constexpr float kLiftHighY = 1.6f;
constexpr float kLiftHalfPeriod = 2.0f;
constexpr float kLiftColor[3] = {0.2f, 0.85f, 0.85f};
}
namespace SampleView
{
// The knock the thrown box plays at each contact with the stack: a tone four times the
// fountain's, fading out over its length, heard with the fountain's rolloff.
constexpr double kHitHz = 4.0 * kToneHz;
constexpr double kHitAmplitude = 0.8;
constexpr float kHitSeconds = 0.15f;
}
namespace SampleView
{
// A humanoid walker, unlit pink, behind and left of the stack: it stands idle at its start
// until its script sets the Animator's "Speed" and sends its navigation agent to the
// destination, after the plain screenshot, so it walks in the double-size one. Its way
// leads around a lit box standing in a hole of the navigation mesh, the hole the box's size
// grown by the agent's radius; the box stands a little behind the straight way, so that the
// shorter way round passes in front of it.
constexpr float kWalkerStart[3] = {-7.5f, -0.05f, 5.0f};
constexpr float kWalkerDestination[3] = {-4.5f, -0.05f, 5.0f};
constexpr int kWalkFrame = 33;
constexpr float kWalkerSpeed = 2.0f;
constexpr float kWalkerRadius = 0.3f;
constexpr float kWalkerColor[3] = {0.85f, 0.2f, 0.6f};
constexpr float kObstacleCentre[3] = {-6.0f, 0.35f, 5.35f};
constexpr float kObstacleHalfSize = 0.4f;
constexpr float kObstacleColor[3] = {0.45f, 0.35f, 0.3f};
// The walkable ground, x then z, at the terrain's height.
constexpr float kWalkableMin[2] = {-8.0f, 3.0f};
constexpr float kWalkableMax[2] = {-3.5f, 7.0f};
constexpr float kNavTileSize = 8.0f;
}
namespace SampleView
{
// A purple beacon far right of the fountain, the one object of a bundle the extra scene's
// script loads from the data folder and places where the scene says. Drawn unlit.
constexpr float kBeaconPosition[3] = {11.0f, 0.6f, 12.0f};
constexpr float kBeaconHalfSize = 0.6f;
constexpr float kBeaconColor[3] = {0.55f, 0.2f, 0.9f};
}
namespace SampleView
{
// Trees on the terrain, swayed by a directional wind zone blowing along +X: a small mesh
// tree near the camera, right of the middle below the ground's front edge, and a clump of
// the same tree scaled up far behind the cubes, beyond the billboard distance, where the
// terrain draws them as billboards of the imposter colour. The tree is a bark trunk under
// a leaf crown, drawn unlit in their colours.
constexpr float kTreeTrunkHeight = 0.2f;
constexpr float kTreeTrunkHalfWidth = 0.03f;
constexpr float kTreeHeight = 0.45f;
constexpr float kTreeCrownHalfWidth = 0.15f;
constexpr float kTreeBarkColor[3] = {0.45f, 0.25f, 0.1f};
constexpr float kTreeLeafColor[3] = {0.1f, 0.55f, 0.1f};
constexpr float kTreeBillboardColor[3] = {0.15f, 0.3f, 0.45f};
constexpr float kNearTreePosition[2] = {0.5f, -3.5f};
constexpr int kFarTreeCount = 3;
constexpr float kFarTreesX[3] = {-2.4f, 0.0f, 2.4f};
constexpr float kFarTreesZ = 34.0f;
constexpr float kFarTreeScale = 8.0f;
constexpr float kTreeBillboardDistance = 25.0f;
constexpr float kWindMain = 3.0f;
constexpr float kWindPulseMagnitude = 1.0f;
constexpr float kWindPulseFrequency = 0.4f;
// From this frame the wind zone blows no more (its script sets its main wind and its
// turbulence to 0); the game takes two more plain screenshots after it, with all at rest.
constexpr int kWindCalmFrame = 90;
constexpr int kCalmShotFrames[2] = {100, 110};
// Grass of one colour on one strip of detail cells left of the middle in front of the
// ground, waving with the wind zone: the zone's script gives the terrain a waving amount
// and strength of kGrassWavePerWind for each unit of the zone's main wind, and the grass's
// shader sways the blades' tops by kGrassSwayPerAmount a unit of the amount. Beyond the
// base-map distance the terrain's far half shows its base map instead of the layers.
constexpr float kGrassWavePerWind = 0.5f / kWindMain;
constexpr float kGrassSwayPerAmount = 0.24f;
constexpr float kGrassColor[3] = {0.6f, 0.9f, 0.2f};
constexpr float kGrassMin[2] = {-0.5f, -4.0f};
constexpr float kGrassMax[2] = {0.0f, -3.0f};
constexpr int kGrassPerCell = 6;
constexpr float kBaseMapDistance = 20.0f;
}
namespace SampleView
{
// The game's own dynamic font, DejaVu Sans (its face's bytes in the game, as a build embeds
// them), and the two text components that draw with it, each showing the word: a text mesh
// in the sky right of the middle, facing the camera, its left end at the position and the
// middle of its line on it; and a GUI text on the camera's GUI layer in the sky at the left,
// under the mirror, placed in the view (0 to 1 from the bottom left) likewise. Neither
// colour is another part's.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTextWord = "Orlim";
constexpr float kTextMeshPosition[3] = {4.5f, 2.45f, 4.0f};
constexpr int kTextMeshFontSize = 48;
constexpr float kTextMeshCharacterSize = 0.2f;
constexpr float kTextMeshColor[3] = {0.2f, 0.05f, 0.3f};
constexpr float kGUITextPosition[2] = {0.03f, 0.65f};
constexpr int kGUITextFontSize = 32;
constexpr float kGUITextColor[3] = {0.55f, 0.0f, 0.1f};
}
