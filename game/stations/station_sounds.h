#pragma once
// The sounds the salon stations play, each spelled once. Kept as strings so that a touch, which
// may play one on every move, builds none.

#include <string>

#include "game/app/music.h"

namespace velvet::sounds {

inline const std::string kSelection = kSelectionEffect;
inline const std::string kCompletion = "sounds/completion.mp3";
inline const std::string kCamera = "sounds/camera.mp3";
inline const std::string kRubbing = "sounds/rubbing.mp3";
inline const std::string kTowel = "sounds/towel.mp3";
inline const std::string kShower = "sounds/shower.mp3";
inline const std::string kSoap = "sounds/soap.mp3";
inline const std::string kDryer = "sounds/dryer.mp3";
inline const std::string kComb = "sounds/comb.mp3";
inline const std::string kScissors = "sounds/scessor.mp3";

}  // namespace velvet::sounds
