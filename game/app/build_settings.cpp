/*
 * Defines the build's fixed strings in one place; storeLink() appends kPackageId to the market
 * address prefix and returns a new string.
 */
#include "game/app/build_settings.h"

namespace velvet {

const char* const kPackageId = "com.brivanta.velvetcove";
std::string storeLink() { return std::string("market://details?id=") + kPackageId; }
const char* const kBannerFeedAddress = "";
const char* const kMoreAppsFeedAddress = "";
const char* const kPrivacyPageAddress = "";
const char* const kHostActivityClass = "com/brivanta/velvetcove/AppActivity";

}  // namespace velvet
