#pragma once
// Layers, scenes, colour layers: the containers a game screen is made of.

#include <type_traits>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/scene/physics.h"

namespace cove {

/// A full-screen container that game screens derive from; its content size is the design area.
class Layer : public Node {
public:
    /// Makes an empty layer of the design size.
    static Layer* create();
    Layer();
    const char* typeName() const override { return "Layer"; }
};

/// A layer filled with one colour (drawn under its children).
class ColorLayer : public Layer {
public:
    /// Makes a layer of `color` (alpha becomes the opacity) and `size` (design size when zero).
    static ColorLayer* create(Color4 color, Size size = {});
    const char* typeName() const override { return "ColorLayer"; }
};

/// The root of a tree the runtime can run. It may carry a physics world.
class Scene : public Node {
public:
    /// Makes a plain scene.
    static Scene* create();
    /// Makes a scene with a physics world.
    static Scene* createWithPhysics();
    Scene();
    const char* typeName() const override { return "Scene"; }
    /// The physics world, or null for a plain scene.
    PhysicsWorld* physicsWorld() const { return world_.get(); }

private:
    Ptr<PhysicsWorld> world_;
};

/// A new scene holding a new `L` (the scene left empty when the layer cannot be made). A layer
/// made for a physics world (constructible from a PhysicsWorld*) gets the scene's own; a scene
/// asked `withPhysics` has a world even when its layer does not take it.
template <class L>
Scene* sceneHolding(bool withPhysics = false) {
    constexpr bool takesWorld = std::is_constructible_v<L, PhysicsWorld*>;
    Scene* scene = takesWorld || withPhysics ? Scene::createWithPhysics() : Scene::create();
    L* layer = nullptr;
    if constexpr (takesWorld)
        layer = createNode<L>(scene->physicsWorld());
    else
        layer = createNode<L>();
    if (layer) scene->addChild(layer);
    return scene;
}

/// The design area every scene is laid out in: 640 x 960, origin bottom-left.
inline constexpr Size kDesignSize{640, 960};

}  // namespace cove
