#pragma once
// Settings fixed when the game is built: who we are in the store, where the
// promotion feeds live, which host class the phone build talks to, and whether a
// grown-up's check stands before every address the game opens.

#include <string>

namespace velvet {

/// The package id the store knows the game by.
extern const char* const kPackageId;
/// The store page of the game, for the rate button.
std::string storeLink();
/// The promotion feed addresses (empty: promotion is off).
extern const char* const kBannerFeedAddress;
extern const char* const kMoreAppsFeedAddress;
/// The privacy page shown by the privacy notice (empty: none).
extern const char* const kPrivacyPageAddress;
/// The host activity class the phone build calls (JNI path form).
extern const char* const kHostActivityClass;
/// Whether every address the game opens (store pages, the banner's link, the privacy notice's
/// links) first waits for a grown-up to press and hold the check's button (GrownUpGate). On
/// unless the build is configured with -DVC_GROWN_UP_CHECK=OFF; one run can still turn it off.
extern const bool kGrownUpCheck;

}  // namespace velvet
