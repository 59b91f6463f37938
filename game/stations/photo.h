#pragma once
// The photo every station with a camera button takes, one routine for all of them. A station
// says only what differs: what plays and what is hidden for the picture, and what comes back
// when the file is written.
//
//   takePhoto(*this, *this, {.sounds = {"sounds/camera.mp3"}, .hide = {homeButton, captureButton}},
//             [this](bool ok, const std::string& path) { onScreenShot(ok, path); });
//   void Station::onScreenShot(bool ok, const std::string&) { photoTaken(*this, ok, {homeButton, captureButton}); }
//
// Taking: the touch gate is closed, the sounds play, the nodes and the sound button are hidden,
// the layer is set to scale 1, the texture cache lets go of pictures nothing shows, and the next
// drawn frame is captured into "GalleryImageName.png" in the writable folder. The completion
// runs later on the main loop (never inside takePhoto), and not at all once the station is gone.
//
// For that one frame the girl's face stands at the first frame of her "lens" look (eyes open,
// brows at rest) and the emitters whose sparkles would lie over her stand hidden; right after its
// pixels are read everything is as it was, so her blink and the sparkles run on untouched. Then a
// white flash fades over the whole screen: it is drawn in the frames after, never in the photo.
// Once the file is written a small copy of the photo slides into the camera button.
// Every photo written is also kept: copied with a date-and-time name into a "Velvet Cove"
// folder in the user's pictures folder (the writable folder when there is none).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/layout/timeline.h"
#include "engine/scene/node.h"
#include "game/app/music.h"

namespace velvet {

/// Played when a photo was written, and when the wardrobe's frame is saved.
inline const std::string kPhotoSavedSound = "sounds/save.mp3";

/// The file every photo of every station is captured into, in the writable folder.
inline constexpr const char* kPhotoFile = "GalleryImageName.png";
/// The kept copies' folder in the pictures folder, and the start of their names (cove::keepPictureCopy).
inline constexpr const char* kKeptPhotoFolder = "Velvet Cove";

/// What one station's photo plays and hides.
struct PhotoShoot {
    /// Played as the shutter goes, in order.
    std::vector<std::string> sounds;
    /// Hidden for the picture, in order (null entries are skipped); the sound button follows them.
    std::vector<cove::Node*> hide;
    /// The girl's look timeline; its "lens" animation's first frame is her open-eyed face, shown
    /// for the captured frame only (null: she is photographed as she stands).
    cove::TimelineAction* face = nullptr;
    /// Once the photo is written, a small copy of it slides from the middle of the screen into
    /// this button (null: none, as where the photo is shown whole).
    cove::Node* camera = nullptr;
};

/// The name of the flash put over the screen after a photo's frame, and how it fades.
inline constexpr const char* kPhotoFlashName = "photoFlash";
inline constexpr std::uint8_t kPhotoFlashOpacity = 200;
inline constexpr float kPhotoFlashSeconds = 0.3f;
/// The name of the photo's small copy that slides into the camera button, its size against the
/// screen's as it sets off, and how long it slides.
inline constexpr const char* kPhotoThumbnailName = "photoThumbnail";
inline constexpr float kPhotoThumbnailScale = 0.3f;
inline constexpr float kPhotoThumbnailSeconds = 0.45f;

/// Every emitter in `root`'s tree, depth-first in child order.
std::vector<cove::Node*> emittersIn(cove::Node& root);

/// The station's completion: whether the file was written, and its full path.
using PhotoDone = std::function<void(bool ok, const std::string& path)>;

/// Takes a photo as described above, every emitter of `stationLayer` hidden for the captured frame
/// only; `done` is the station's completion.
void takePhoto(cove::Node& stationLayer, Music& station, const PhotoShoot& shoot, PhotoDone done);

/// The shared end of a photo: the touch gate opened and `show` shown with the sound button.
/// "sounds/save.mp3" plays only when the photo was written; a failed one says nothing.
void photoTaken(Music& station, bool ok, const std::vector<cove::Node*>& show);

}  // namespace velvet
