/*
 * Builds the surroundings the scene tests run in and answers their questions about what happened.
 * Hooks set in the constructor serve layouts from a map in memory, give the same particle file for
 * any name, and record animation requests, while an observer on the settings records each write.
 * The counting and listing methods then read those records, or the call logs of the host and the
 * audio. The last function fills the map with small layouts whose boxes have known places, so
 * tests can tap them by coordinates.
 */
#include "game_fixture.h"

#include <sstream>

#include "engine/core/log.h"
#include "engine/store/settings_store.h"
#include "game/launch/road.h"

namespace gametest {

namespace {
const char* kQuietParticles = R"(<plist><dict><key>birthRate</key><real>10</real></dict></plist>)";

// Writes one layout node as JSON. The anchor of 0.5 makes the position the box's centre: a 200 x
// 100 box at (320, 300) covers x 220 to 420 and y 250 to 350. Text passed as `extra` goes in just
// before the closing brace, so it must bring its own leading comma.
std::string box(const char* type, const char* name, cove::Vec2 centre, cove::Size size, const std::string& extra = "") {
    std::ostringstream o;
    o << R"({"type": ")" << type << R"(", "name": ")" << name << R"(", "position": [)" << centre.x << ", " << centre.y
      << R"(], "anchor": [0.5, 0.5], "size": [)" << size.width << ", " << size.height << "]" << extra << "}";
    return o.str();
}
}  // namespace

// A known layout name resolves to itself and an unknown one to an empty string, so the reader gets
// the same key the map uses. The map is searched at each call, which lets a test add or replace
// layouts after construction. The hooks hold `this` and are the last member declared, so they are
// built after the records they use and removed before them.
GameFixture::GameFixture()
    : hooks_(velvet::ShellHookSet{
          .host = &host,
          .layouts = [this](const std::string& name) { return layouts_.count(name) ? name : std::string(); },
          .layoutReader = [this](const std::string& path) -> std::optional<std::string> {
              auto it = layouts_.find(path);
              if (it == layouts_.end()) return std::nullopt;
              return it->second;
          },
          .particles = [](const std::string&) -> std::optional<std::string> { return std::string(kQuietParticles); },
          .animations =
              [this](const std::string& file, const std::string& name, bool loop) {
                  played.push_back({file, name, loop});
              },
          .road = &velvet::gameRoad(),
      }) {
    // The game's trace markers are info lines; keep test output to what may be wrong.
    cove::setLogThreshold(cove::LogLevel::Warn);
    // Writes are recorded from here on; anything stored while the harness was being built is not
    // in the list.
    h.settings().setWriteObserver([this](const std::string& key, cove::SettingsStore::Type, const std::string& v) {
        writes_.push_back(key + "=" + v);
    });
}

// The observer appends to `writes_`, which is destroyed before the harness `h`. Clearing it here
// keeps a late write during the harness's teardown from reaching a vector that is gone.
GameFixture::~GameFixture() { h.settings().setWriteObserver({}); }

int GameFixture::plays(const std::string& file, const std::string& name) const {
    int n = 0;
    // A match adds 1 and anything else 0; looping and single plays count alike.
    for (auto& p : played) n += p.file == file && p.name == name;
    return n;
}

std::vector<std::string> GameFixture::hostCalls() const {
    std::vector<std::string> out;
    for (auto& c : host.calls())
        if (c.method != "getUniqueID") out.push_back(c.method + ":" + c.arg);
    return out;
}

std::vector<std::string> GameFixture::writesOf(const std::string& key) const {
    std::vector<std::string> out;
    for (auto& w : writes_)
        if (w.rfind(key + "=", 0) == 0) out.push_back(w.substr(key.size() + 1));
    return out;
}

int GameFixture::effects(const std::string& file) {
    int n = 0;
    for (auto& c : h.audio().calls()) n += c.kind == cove::AudioEventKind::EffectPlay && c.file == file;
    return n;
}

std::string GameFixture::sceneLayer() {
    auto* s = h.runtime().runningScene();
    // Looks at the scene's first child alone, and gives an empty string for a scene without
    // children too.
    return s && !s->children().empty() ? s->children().front()->typeName() : "";
}

void addShellLayouts(GameFixture& f, bool overlap, bool bothButtons) {
    // Lays the named clips end to end, each 31 frames long with both ends counted: two clips take
    // frames 0 to 30 and 31 to 61, and the duration is 62. At 60 frames a second a clip lasts
    // about half a second.
    auto timeline = [](std::initializer_list<const char*> names) {
        std::string anims;
        int start = 0;
        for (const char* n : names) {
            if (!anims.empty()) anims += ", ";
            anims += R"({"name": ")" + std::string(n) + R"(", "start": )" + std::to_string(start) + R"(, "end": )" +
                     std::to_string(start + 30) + "}";
            start += 31;
        }
        return R"("timeline": {"fps": 60, "duration": )" + std::to_string(start) + R"(, "animations": [)" + anims +
               "]}";
    };
    const std::string emitter = R"(, "plist": "particles/star.plist")";
    f.layout("MainScene.csb",
             R"({"root": {"type": "layer", "name": "main", "children": [)" +
                 box("node", "charActers", {320, 600}, {400, 300}) + ", " + box("node", "light", {320, 800}, {10, 10}) +
                 ", " + box("node", "play", kPlay, {200, 100}) + ", " + box("node", "title", {320, 860}, {300, 80}) +
                 ", " + box("node", "rateus", kRate, {100, 100}) + ", " +
                 box("node", "rateus1", {80, 880}, {100, 100}) + ", " + box("node", "starts", {320, 480}, {10, 10}) +
                 ", " + box("emitter", "starTitle", {320, 860}, {0, 0}, emitter) + ", " +
                 box("emitter", "Particle_1_1", kPlay, {0, 0}, emitter) + "]}, " + timeline({"rate"}) + "}");
    f.layout("mainChar.csb", R"({"root": {"name": "c"}, )" + timeline({"ballMove"}) + "}");
    f.layout("mainLight.csb", R"({"root": {"name": "l"}, )" + timeline({"light"}) + "}");
    f.layout("play.csb", R"({"root": {"name": "p"}, )" + timeline({"playIn", "play"}) + "}");
    f.layout("title.csb", R"({"root": {"name": "t"}, )" + timeline({"title"}) + "}");
    f.layout("starts.csb", R"({"root": {"name": "s"}, )" + timeline({"shine"}) + "}");

    std::string girls;
    const char* names[] = {"european", "asian", "american", "russian", "african"};
    for (int i = 0; i < 5; ++i) {
        // Centres 120 apart with boxes 120 wide make neighbours meet edge to edge: "asian" covers
        // 160 to 280 and "american" 280 to 400. With `overlap`, "american" is centred at 290 and
        // covers 230 to 350, so both hold 230 to 280.
        float x = 100 + 120.0f * static_cast<float>(i);
        if (overlap && i == 2) x = 220 + 70;  // american slides under asian's right edge
        girls += ", " + box("node", names[i], {x, 500}, {120, 300});
    }
    f.layout("Selection.csb",
             R"({"root": {"type": "layer", "name": "sel", "children": [)" +
                 box("node", "title", {320, 860}, {300, 80}) + ", " + box("node", "starts", {320, 480}, {10, 10}) +
                 ", " + box("emitter", "starTitle", {320, 860}, {0, 0}, emitter) + girls + ", " +
                 box("node", "next", kNext, {100, 100}) + ", " + box("node", "back", kBack, {100, 100}) + "]}, " +
                 timeline({"inOne", "outOne", "inTwo"}) + "}");

    // The dialog's panel sits around the root, which the dialog places at the centre (320, 480).
    std::string no = bothButtons ? box("node", "no", {-50, -50}, {400, 80}) : box("node", "no", {-100, -50}, {120, 80});
    // Normally "no" spans x -160 to -40 and "yes" 40 to 160, leaving a gap of 80 between them.
    // With `bothButtons`, "no" spans -250 to 150, so a tap from 40 to 150 falls in both boxes.
    f.layout("exitMenu.csb", R"({"root": {"name": "dialog", "children": [{"name": "text", "children": [)" + no + ", " +
                                 box("node", "yes", {100, -50}, {120, 80}) + "]}]}, " +
                                 timeline({"exitIn", "exitOut"}) + "}");
    f.layout("Armatures/black.csb",
             R"({"root": {"type": "colorlayer", "name": "dim", "color": [0, 0, 0], "opacity": 150}})");
}

}  // namespace gametest
