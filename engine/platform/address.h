#pragma once
// Which addresses the game is willing to hand to the outside world.

#include <cstddef>
#include <string>
#include <string_view>

namespace cove {

/// Longest address accepted, in bytes.
inline constexpr std::size_t kMaxAddressLength = 2048;
/// Longest package id accepted in a store address.
inline constexpr std::size_t kMaxPackageIdLength = 255;
/// Web page of a store entry; the package id is appended.
inline constexpr std::string_view kStoreWebPagePrefix = "https://play.google.com/store/apps/details?id=";

/// True only for well-formed http://, https:// (non-empty host) and market://details?id=<id> addresses
/// made of URL characters, without whitespace or control bytes, not starting with '-', at most kMaxAddressLength long.
bool isOpenableAddress(const std::string& address);

/// True for the openable addresses that can be fetched: http:// or https:// with a host (feeds,
/// their pictures, pages), never a store address.
bool isFetchableAddress(const std::string& address);

/// The store web page for a market://details?id=<id> address; "" for anything else or an invalid id.
std::string marketToWebUrl(const std::string& address);

}  // namespace cove
