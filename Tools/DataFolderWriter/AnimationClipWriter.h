#pragma once

// Makes animation clips for data folders: legacy clips from keyframed curves and
// events, and clips whose muscle clip the clip builder makes from their curves.
//
//     AnimationClipWriter clips(writer, 0);
//     AnimationClip& walk = clips.AddClip("Walk");
//     walk.AddPositionCurve(curve, "Hips");
//     clips.BuildMuscleClip(walk, 0.0f, 1.0f);
//     writer.Write();

#include <string>

class AnimationClip;
class DataFolderWriter;

class AnimationClipWriter
{
public:
    AnimationClipWriter(DataFolderWriter& writer, int sceneIndex) : m_Writer(writer), m_SceneIndex(sceneIndex) {}

    // A named clip in the scene's shared assets; the writer owns it.
    AnimationClip& AddClip(const std::string& name, bool legacy);

    // The muscle clip of the clip's position, rotation, scale and float curves over
    // [start, stop], with the binding constant naming every curve; false when the clip
    // has nothing to build from. A looping clip starts over at its stop time.
    static bool BuildMuscleClip(AnimationClip& clip, float start, float stop, bool forceStreamed = false, bool loopTime = false);

private:
    DataFolderWriter& m_Writer;
    int m_SceneIndex;
};
