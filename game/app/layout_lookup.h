#pragma once
// Finding the named parts of a scene's layout file.

#include "engine/particles/emitter.h"
#include "engine/scene/node.h"

namespace velvet {

/// Finds a layout child by name anywhere under `root`; when absent (logged) an empty hidden
/// stand-in of that name is added to `root`, so callers always get a node.
cove::Node* layoutChild(cove::Node* root, const char* name);
/// The same, as an emitter (null when absent or of another kind).
cove::Emitter* layoutEmitter(cove::Node* root, const char* name);

}  // namespace velvet
