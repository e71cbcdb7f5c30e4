/*
 * Turns a plain mixer description into linked mixer, group and snapshot objects, and offers a
 * small sample description to feed it. The mixer comes first because groups and snapshots are
 * given a pointer to it; the constant, built from the same description, is set last. Returned
 * groups and snapshots keep the description's order, so one index serves both.
 */
#include "Tools/AudioMixerWriter/AudioMixerAssetWriter.h"

#include "Runtime/Audio/mixer/AudioMixer.h"

AudioMixerDescription ThreeLevelAudioMixer(uint32_t seed)
{
    AudioMixerDescription mixer;
    // Volume and pitch take consecutive value indices, so four groups use 0 to 7 and a snapshot
    // needs eight values.
    mixer.groups = { { "Master", -1, 0, 1, false, false, false, OrlimGUID(seed, 1, 0, 0) },
                     { "SFX", 0, 2, 3, false, false, false, OrlimGUID(seed, 2, 0, 0) },
                     { "Steps", 1, 4, 5, false, false, false, OrlimGUID(seed, 3, 0, 0) },
                     { "Music", 0, 6, 7, false, false, false, OrlimGUID(seed, 4, 0, 0) } };
    mixer.snapshots = { { "Snapshot", std::vector<float>(8, 0.0f), {}, {}, OrlimGUID(seed, 9, 0, 0) },
                        { "Quiet", std::vector<float>(8, -80.0f), {}, {}, OrlimGUID(seed, 10, 0, 0) } };
    mixer.exposedParameters = { { "Volume", 2 } };
    return mixer;
}

AudioMixerAssets CreateAudioMixerAssets(const char* name, const AudioMixerDescription& description, const std::function<Object*(int classID)>& create)
{
    AudioMixerAssets assets;
    assets.mixer = static_cast<AudioMixer*>(create(AudioMixer::GetClassIDStatic()));
    assets.mixer->SetName(name);
    for (const MixerGroupDescription& group : description.groups)
    {
        AudioMixerGroup* asset = static_cast<AudioMixerGroup*>(create(AudioMixerGroup::GetClassIDStatic()));
        asset->SetName(group.name.c_str());
        asset->SetAudioMixer(assets.mixer);
        asset->SetGroupID(group.guid);
        assets.groups.push_back(asset);
    }
    // Children are linked in a second pass, once every group exists. In the sample, group 0 gets
    // groups 1 and 3, and group 1 gets group 2.
    for (size_t i = 0; i < description.groups.size(); ++i)
    {
        std::vector<PPtr<AudioMixerGroup> > children;
        for (size_t child = 0; child < description.groups.size(); ++child)
            if (description.groups[child].parent == static_cast<int32_t>(i))
                children.push_back(assets.groups[child]);
        assets.groups[i]->SetChildren(children);
    }
    std::vector<PPtr<AudioMixerSnapshot> > snapshots;
    for (const MixerSnapshotDescription& snapshot : description.snapshots)
    {
        AudioMixerSnapshot* asset = static_cast<AudioMixerSnapshot*>(create(AudioMixerSnapshot::GetClassIDStatic()));
        asset->SetName(snapshot.name.c_str());
        asset->SetAudioMixer(assets.mixer);
        assets.snapshots.push_back(asset);
        snapshots.push_back(asset);
    }
    if (!assets.groups.empty())
        assets.mixer->SetMasterGroup(assets.groups[0]);
    assets.mixer->SetSnapshots(snapshots);
    assets.mixer->CheckConsistency();
    // A refusal is only recorded; the assets are returned either way, so callers must check
    // constantAccepted.
    assets.constantAccepted = assets.mixer->SetMixerConstant(BuildAudioMixerConstant(description, assets.mixer->GetAllocator()));
    return assets;
}
