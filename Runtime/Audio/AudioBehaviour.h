#pragma once

// The abstract base of the audio listener and the audio source.

#include "Runtime/GameCode/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour, 180)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~AudioBehaviour() override {}
};
