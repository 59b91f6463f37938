#pragma once
// Finding the named parts of a scene's layout file.

#include <initializer_list>

#include "engine/particles/emitter.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace velvet {

/// Finds a layout child by name anywhere under `root`; when absent (logged) an empty hidden
/// stand-in of that name is added to `root`, so callers always get a node.
cove::Node* layoutChild(cove::Node* root, const char* name);
/// The same, as an emitter (null when absent or of another kind).
cove::Emitter* layoutEmitter(cove::Node* root, const char* name);
/// A layout node by name, or by "parent/child" (see layoutChild above).
cove::Node* stepNode(cove::Node* root, const char* path);
/// Follows `path` child by child from `from`; null as soon as one is missing.
cove::Node* boneChain(cove::Node* from, std::initializer_list<const char*> path);
/// The sprite at the end of `path` (see boneChain); null when missing or not a sprite.
cove::Sprite* boneSprite(cove::Node* from, std::initializer_list<const char*> path);

}  // namespace velvet
