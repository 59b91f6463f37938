#pragma once
// Screens and characters authored as layout files (".csb", our JSON format; see
// docs/layout-format.md): a node tree plus an optional timeline of keyed animations.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/layout/timeline.h"
#include "engine/scene/node.h"

namespace cove {

/// Turns a layout file name into a full path; "" means there is no such file.
using LayoutResolver = std::function<std::string(const std::string& name)>;
/// Reads a whole file given its full path; nothing when it cannot be read.
using LayoutReader = std::function<std::optional<std::string>(const std::string& path)>;
/// Hears every request to play a named animation: the file, the animation and whether it loops.
using AnimationObserver = std::function<void(const std::string& file, const std::string& name, bool loop)>;

/// Installs the resolver used by loadLayout/loadTimeline (empty: names are paths) and empties the
/// cache, since names may now mean other files. Returns the previous resolver.
LayoutResolver setLayoutResolver(LayoutResolver resolver);
/// Installs the reader (empty: read from disk) and empties the cache. Returns the previous reader.
LayoutReader setLayoutReader(LayoutReader reader);
/// Forgets every parsed file, so the next load reads it again.
void clearLayoutCache();

/// Builds a fresh, frame-released node tree from `file` (parsed once, then cached). A missing or
/// malformed file logs one error line naming the file and the problem and gives an empty Node.
/// Every picture the tree shows (its included files' and its timeline's keyed ones too) is asked
/// for at once, so they decode side by side, except those under the root's children named in
/// `leaveOut`: parts the caller will not show. They are built all the same, and a picture of
/// theirs that does get drawn is decoded then.
Node* loadLayout(const std::string& file, const std::vector<std::string>& leaveOut = {});
/// A frame-released timeline for `file`, to run on the root of a tree built from it. A missing or
/// malformed file, or one without a timeline, logs one line and gives a timeline with nothing in it.
TimelineAction* loadTimeline(const std::string& file);

/// Like loadLayout, from text already in memory; `name` stands for the file in messages.
Node* parseLayout(const std::string& text, const std::string& name);
/// Like loadTimeline, from text already in memory; `name` stands for the file in messages.
TimelineAction* parseTimeline(const std::string& text, const std::string& name);

/// Installs the observer of play requests (empty: none). Returns the previous one.
AnimationObserver setAnimationObserver(AnimationObserver observer);

}  // namespace cove
