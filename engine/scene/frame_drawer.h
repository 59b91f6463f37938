#pragma once
// What the frame loop draws its frames with. The frame loop (engine/runtime) calls it and the renderer
// (engine/render) implements it; it sits here, below both, so neither has to know the other.

namespace cove {

class Scene;

/// Draws the current frame; the renderer implements it.
class FrameDrawer {
public:
    virtual ~FrameDrawer() = default;
    /// Draws `scene` and then a black cover of `coverAlpha` (0..1) over it.
    virtual void drawFrame(Scene* scene, float coverAlpha) = 0;
    /// Wall-clock seconds the last drawFrame() spent showing its frame in a window (handing it to
    /// the display); 0 where nothing is shown, and by default.
    virtual double lastPresentSeconds() const { return 0; }
    /// Draws `scene` as it stands, once, into a picture it keeps, and from then on draws that
    /// picture whenever drawFrame() is given the scene, until dropPicture() or the scene is gone.
    /// The tree's sprites and emitters let go of their textures (pictures made in code excepted):
    /// the picture shows them, and a later drawing from the tree fetches them again. Nothing is
    /// shown meanwhile. False when it cannot, and then nothing changes; by default it cannot.
    virtual bool holdPicture(Scene* scene) {
        (void)scene;
        return false;
    }
    /// Forgets the picture of `scene`, if it holds one: the scene is drawn from its tree again.
    virtual void dropPicture(Scene* scene) { (void)scene; }
};

}  // namespace cove
