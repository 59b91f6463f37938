#include "game/app/layout_lookup.h"

#include <cstring>
#include <string>

#include "engine/core/log.h"

namespace velvet {

cove::Node* layoutChild(cove::Node* root, const char* name) {
    if (!root) return nullptr;
    cove::Node* n = root->name() == name ? root : root->findDescendant(name);
    if (n) return n;
    // A layout without the child is a broken asset; an empty stand-in keeps the scene (and the
    // timelines run on it) alive rather than crashing the game.
    COVE_WARN("layout", "no child named %s", name);
    n = cove::Node::create();
    n->setName(name);
    n->setVisible(false);
    root->addChild(n);
    return n;
}

cove::Emitter* layoutEmitter(cove::Node* root, const char* name) {
    return dynamic_cast<cove::Emitter*>(layoutChild(root, name));
}
cove::Node* stepNode(cove::Node* root, const char* path) {
    const char* slash = std::strchr(path, '/');
    if (!slash) return layoutChild(root, path);
    return layoutChild(layoutChild(root, std::string(path, slash).c_str()), slash + 1);
}

cove::Node* boneChain(cove::Node* from, std::initializer_list<const char*> path) {
    for (const char* name : path) {
        if (!from) return nullptr;
        from = from->child(name);
    }
    return from;
}

cove::Sprite* boneSprite(cove::Node* from, std::initializer_list<const char*> path) {
    return dynamic_cast<cove::Sprite*>(boneChain(from, path));
}

}  // namespace velvet
