#include "game/app/build_settings.h"

// Set by the build (game/CMakeLists.txt, option VC_GROWN_UP_CHECK); on when built without it.
#ifndef VC_GROWN_UP_CHECK
#define VC_GROWN_UP_CHECK 1
#endif

namespace velvet {

const char* const kPackageId = "com.brivanta.velvetcove";
std::string storeLink() { return std::string("market://details?id=") + kPackageId; }
const char* const kBannerFeedAddress = "";
const char* const kMoreAppsFeedAddress = "";
const char* const kPrivacyPageAddress = "";
const char* const kHostActivityClass = "com/brivanta/velvetcove/AppActivity";
const bool kGrownUpCheck = VC_GROWN_UP_CHECK != 0;

}  // namespace velvet
