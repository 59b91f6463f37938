/*
 * Builds a headless runtime around services the harness owns, advances it in fixed steps and feeds
 * it touches and keys. The runtime holds plain pointers to those services, so they have to outlive
 * it. Posted input is followed by a frame, so a test sees its effect as soon as the helper
 * returns. A separate check walks a node's parents to tell whether it can be seen.
 */
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vctest {

namespace {
std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vc-harness-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so afterwards `pattern` itself holds the folder's path.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern + "/";
}
}  // namespace

// Members are initialised in the order they are declared, so dataDir_ is ready when the settings
// path is put together.
Harness::Harness()
    : dataDir_(makeTempDir()),
      settings_(std::make_unique<cove::SettingsStore>(dataDir_ + "settings.db")),
      // The silent backend plays nothing, so a name with no file behind it still counts as played.
      audio_(std::make_unique<cove::SilentAudio>([this](const std::string& f) {
          std::string path = files_.fullPath(f);
          return path.empty() ? f : path;
      })),
      rt_(std::make_unique<cove::Runtime>()) {
    auto& s = rt_->services();
    s.settings = settings_.get();
    s.audio = audio_.get();
    s.urls = &urls_;
    s.files = &files_;
    s.process = &process_;
    s.writableDir = dataDir_;
}

Harness::~Harness() {
    // The runtime goes before the services it points to, and the settings store before the folder
    // its file lies in.
    rt_.reset();
    audio_.reset();
    settings_.reset();
    std::error_code ec;
    // With an error code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(dataDir_, ec);
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) rt_->frame(kStep);
}

void Harness::seconds(double s) {
    // The small slack absorbs rounding in the summed steps: 0.1 s is three frames, and a sum a
    // hair short of 0.1 would otherwise run a fourth.
    double end = rt_->time() + s - 1e-6;
    while (rt_->time() < end) rt_->frame(kStep);
}

void Harness::down(cove::Vec2 p) {
    finger_ = p;
    rt_->postTouch(cove::TouchPhase::Began, p);
    frames(1);
}

void Harness::move(cove::Vec2 p) {
    finger_ = p;
    rt_->postTouch(cove::TouchPhase::Moved, p);
    frames(1);
}

void Harness::up() {
    // The finger lifts where the last down() or move() left it.
    rt_->postTouch(cove::TouchPhase::Ended, finger_);
    frames(1);
}

void Harness::tap(cove::Vec2 p) {
    down(p);
    up();
}

cove::Vec2 Harness::centerOf(const std::string& nodeName) {
    cove::Node* n = rt_->findVisibleNode(nodeName);
    EXPECT_NE(n, nullptr) << "no visible node named " << nodeName;
    return n ? cove::Runtime::worldCenter(n) : cove::Vec2{};
}

void Harness::tapNode(const std::string& nodeName) { tap(centerOf(nodeName)); }

void Harness::key(cove::KeyCode k) {
    rt_->postKey(k, true);
    frames(1);
    rt_->postKey(k, false);
    frames(1);
}

::testing::AssertionResult drawn(const cove::Runtime& rt, const cove::Node* n) {
    if (!n) return ::testing::AssertionFailure() << "no node";
    const cove::Node* top = n;
    // The walk starts at the node itself and leaves `top` at the root of its tree, which is the
    // running scene only if the node hangs under it.
    for (const cove::Node* p = n; p; p = p->parent()) {
        if (!p->isVisible()) return ::testing::AssertionFailure() << n->name() << " hidden by " << p->name();
        top = p;
    }
    if (top != rt.runningScene()) return ::testing::AssertionFailure() << n->name() << " is not in the running scene";
    if (n->displayedOpacity() == 0) return ::testing::AssertionFailure() << n->name() << " is fully transparent";
    cove::Rect box = n->worldBoundingBox();
    if (!box.intersects(cove::Rect(cove::Vec2{}, cove::Size{640, 960})))
        return ::testing::AssertionFailure() << n->name() << " lies off the screen";
    return ::testing::AssertionSuccess();
}

}  // namespace vctest
