#pragma once
// The game's reach into the engine's services: the running frame loop, the
// settings store and the sound engine. Every scene runs inside one runtime, so
// these are read from it each time rather than kept.

#include "engine/audio/audio_engine.h"
#include "engine/runtime/runtime.h"
#include "engine/store/settings_store.h"

namespace velvet {

/// The frame loop the game runs in.
inline cove::Runtime& runtime() { return *cove::Runtime::current(); }
/// The persistent settings store.
inline cove::SettingsStore& settings() { return *runtime().services().settings; }
/// The sound engine.
inline cove::AudioEngine& audio() { return *runtime().services().audio; }

}  // namespace velvet
