// Drawing a representative station frame headless, against the same quads sent straight to SDL,
// a full-screen copy as the floor, and what a screenshot costs the main loop.
//
// The images are made here and saved to a scratch folder, so no asset files are needed.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/render/bench_pictures.h"
#include "engine/capture/png_file.h"
#include "engine/capture/screen_capture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#if defined(VC_BENCH_PARTICLES)
#include "engine/particles/emitter.h"
#endif

using namespace cove;

namespace {

constexpr float kPi = 3.14159265358979f;

using benchpics::backdrop;
using benchpics::blob;
using benchpics::savePng;

// One prop on the station: where it is and how it looks.
struct Prop {
    const char* image;
    Vec2 pos;
    float scaleX, scaleY, rotation;
    Uint8 opacity;
};

// The frame every benchmark here draws: one backdrop, 60 props of about 100 x 100 (a few rotated
// or stretched), and two emitters of about 50 particles.
struct Station {
    std::string dir;
    std::unique_ptr<TextureCache> cache;
    std::unique_ptr<Renderer> renderer;
    Ptr<Scene> scene;
    std::vector<Prop> props;
    std::vector<Node*> emitters;

    Station() {
        std::string templ = (std::filesystem::temp_directory_path() / "vc-bench-render-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        dir = templ + "/";
        savePng(dir + "backdrop.png", 640, 960, backdrop);
        savePng(dir + "blob_a.png", 100, 100, blob);
        savePng(dir + "blob_b.png", 96, 110, blob);
        savePng(dir + "glow.png", 600, 600, blob);
        savePng(dir + "card.png", 100, 100, backdrop);
        cache = std::make_unique<TextureCache>(TextureCache::folder(dir));
        renderer = Renderer::createOffscreen(*cache);

        scene = Ptr<Scene>(Scene::create());
        props.push_back({"backdrop.png", {320, 480}, 1, 1, 0, 255});
        for (int i = 0; i < 60; ++i) {
            Prop p{i % 2 ? "blob_a.png" : "blob_b.png", {60.0f + (i % 6) * 104, 80.0f + (i / 6) * 90}, 1, 1, 0,
                   static_cast<Uint8>(160 + i % 4 * 30)};
            if (i % 7 == 0) p.rotation = 15.0f * i;
            if (i % 9 == 0) {
                p.scaleX = 1.4f;
                p.scaleY = 0.8f;
            }
            props.push_back(p);
        }
        for (const Prop& p : props) {
            auto* s = Sprite::create(p.image);
            s->setPosition(p.pos);
            s->setScale(p.scaleX, p.scaleY);
            s->setRotation(p.rotation);
            s->setOpacity(p.opacity);
            scene->addChild(s);
        }
#if defined(VC_BENCH_PARTICLES)
        for (Emitter* e : benchpics::addStationEmitters(scene.get())) emitters.push_back(e);
#endif
        FramePool::current().drain();
    }
    ~Station() {
        scene.reset();
        FramePool::current().drain();
        renderer.reset();
        cache.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static Station& get() {
        static Station s;
        return s;
    }
};

void BM_StationFrame(benchmark::State& state) {
    Station& st = Station::get();
    for (auto _ : state) st.renderer->drawFrame(st.scene.get(), 0);
    state.counters["sprites"] = static_cast<double>(st.props.size());
}
BENCHMARK(BM_StationFrame)->Unit(benchmark::kMillisecond);

// The same frame sent straight to SDL from a flat list, on a renderer of its own, the way a
// hand-written loop would: one SDL_RenderCopyExF a prop, one SDL_RenderGeometry an emitter. No tree
// walk, no sorting, no node maths.
void BM_StationFrameRawSdl(benchmark::State& state) {
    Station& st = Station::get();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    auto upload = [&](Texture* t) {
        SDL_Surface* pixels = t->makeSurface();
        SDL_Texture* tex = SDL_CreateTextureFromSurface(sdl, pixels);
        SDL_FreeSurface(pixels);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
        return tex;
    };
    struct Item {
        SDL_Texture* texture;
        SDL_FRect dst;
        Prop prop;
    };
    std::vector<Item> items;
    for (const Prop& p : st.props) {
        Texture* t = st.cache->get(p.image);
        float w = t->width() * p.scaleX, h = t->height() * p.scaleY;
        items.push_back({upload(t), {p.pos.x - w / 2, 960 - p.pos.y - h / 2, w, h}, p});
    }
    SDL_Texture* dot = upload(st.cache->softDot());

    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    auto quad = [&](Vec2 centre, float hw, float hh, float degrees, SDL_Color c) {
        float rad = degrees * kPi / 180, cs = std::cos(rad), sn = std::sin(rad);
        const Vec2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        int base = static_cast<int>(verts.size());
        for (int i = 0; i < 4; ++i) {
            Vec2 p{centre.x + corners[i].x * cs + corners[i].y * sn, centre.y - corners[i].x * sn + corners[i].y * cs};
            verts.push_back({{p.x, 960 - p.y}, c, uv[i]});
        }
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    };
    auto send = [&](SDL_Texture* t) {
        SDL_RenderGeometry(sdl, t, verts.data(), int(verts.size()), indices.data(), int(indices.size()));
        verts.clear();
        indices.clear();
    };

    for (auto _ : state) {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        for (const Item& it : items) {
            SDL_SetTextureAlphaMod(it.texture, it.prop.opacity);
            SDL_RenderCopyExF(sdl, it.texture, nullptr, &it.dst, it.prop.rotation, nullptr, SDL_FLIP_NONE);
        }
#if defined(VC_BENCH_PARTICLES)
        for (Node* n : st.emitters) {
            auto* e = static_cast<Emitter*>(n);
            for (const Particle& p : e->particles())
                quad(p.pos, p.size / 2, p.size / 2, p.spin,
                     {Uint8(p.color.r * 255), Uint8(p.color.g * 255), Uint8(p.color.b * 255), Uint8(p.color.a * 255)});
            SDL_SetTextureBlendMode(dot, e->definition().additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            send(dot);
        }
#endif
        SDL_RenderFlush(sdl);
    }
    for (Item& it : items) SDL_DestroyTexture(it.texture);
    SDL_DestroyTexture(dot);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_StationFrameRawSdl)->Unit(benchmark::kMillisecond);

// The station frame against the same sprite list sent straight to SDL's software renderer, both
// timed in this one run, in blocks of frames taken in turn: "ratio" is ours over SDL's (the goal is
// 0.2 or less), "one_thread_ratio" the same with our frame composited on one thread. SDL's side
// leaves the emitters out, so the ratios err against us.
void BM_StationFrameRatio(benchmark::State& state) {
    Station& st = Station::get();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    std::vector<std::pair<SDL_Texture*, SDL_FRect>> items;
    std::vector<Uint8> opacity;
    std::vector<float> rotation;
    for (const Prop& p : st.props) {
        Texture* t = st.cache->get(p.image);
        SDL_Surface* pixels = t->makeSurface();
        SDL_Texture* tex = SDL_CreateTextureFromSurface(sdl, pixels);
        SDL_FreeSurface(pixels);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        float w = t->width() * p.scaleX, h = t->height() * p.scaleY;
        items.push_back({tex, {p.pos.x - w / 2, 960 - p.pos.y - h / 2, w, h}});
        opacity.push_back(p.opacity);
        rotation.push_back(p.rotation);
    }
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    auto drawSdl = [&] {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        for (std::size_t i = 0; i < items.size(); ++i) {
            SDL_SetTextureAlphaMod(items[i].first, opacity[i]);
            SDL_RenderCopyExF(sdl, items[i].first, nullptr, &items[i].second, rotation[i], nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(sdl);
    };
    // Blocks of frames, so each side runs with its own pictures in the caches.
    constexpr int kBlock = 10;
    double ours = 0, theirs = 0, alone = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) st.renderer->drawFrame(st.scene.get(), 0);
        auto t1 = Clock::now();
        st.renderer->limitThreads(1);
        for (int i = 0; i < kBlock; ++i) st.renderer->drawFrame(st.scene.get(), 0);
        st.renderer->limitThreads(4);
        auto t2 = Clock::now();
        for (int i = 0; i < kBlock; ++i) drawSdl();
        auto t3 = Clock::now();
        ours += ms(t1 - t0) / kBlock;
        alone += ms(t2 - t1) / kBlock;
        theirs += ms(t3 - t2) / kBlock;
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["ours_ms"] = ours / n;
    state.counters["sdl_ms"] = theirs / n;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["one_thread_ms"] = alone / n;
    state.counters["one_thread_ratio"] = theirs > 0 ? alone / theirs : 0;
    for (auto& it : items) SDL_DestroyTexture(it.first);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_StationFrameRatio)->Unit(benchmark::kMillisecond);

// 60 props of 100 x 100 on an empty frame, on one thread, turned by the argument's degrees (0:
// upright, each texel drawn once; 10: every pixel fetched through the turn), and the same number
// of small turned particles (28 x 28, spinning, tinted): what a turned sprite costs over an upright one.
void BM_TurnedSprites(benchmark::State& state) {
    Station& st = Station::get();
    auto renderer = Renderer::createOffscreen(*st.cache);
    renderer->limitThreads(1);
    Ptr<Scene> scene(Scene::create());
    const float degrees = static_cast<float>(state.range(0));
    for (int i = 0; i < 60; ++i) {
        auto* s = Sprite::create(state.range(1) ? "blob_b.png" : "blob_a.png");
        s->setPosition(60.0f + (i % 6) * 104, 80.0f + (i / 6) * 90);
        s->setRotation(degrees);
        if (state.range(1)) {
            s->setScale(0.28f);
            s->setRotation(degrees + 37.0f * i);
            s->setColor({255, 200, 230});
        }
        s->setOpacity(200);
        scene->addChild(s);
    }
    FramePool::current().drain();
    for (auto _ : state) renderer->drawFrame(scene.get(), 0);
}
BENCHMARK(BM_TurnedSprites)->Args({0, 0})->Args({10, 0})->Args({45, 0})->Args({10, 1})->Unit(benchmark::kMillisecond);

// The same 60 props upright, shrunk to range(0) hundredths of their size (a girl at 0.95 of hers, a
// title at 0.9, the girl in the final photo at 0.78) and swaying by range(1) hundredths of a
// degree: where the texels of a row step by a little more than one a pixel. range(2): opaque
// cards in place of the soft props (a curtain breathing at 0.94 to 1 of its width).
void BM_ScaledSprites(benchmark::State& state) {
    Station& st = Station::get();
    auto renderer = Renderer::createOffscreen(*st.cache);
    renderer->limitThreads(1);
    Ptr<Scene> scene(Scene::create());
    for (int i = 0; i < 60; ++i) {
        auto* s = Sprite::create(state.range(2) ? "card.png" : "blob_a.png");
        s->setPosition(60.0f + (i % 6) * 104, 80.0f + (i / 6) * 90);
        s->setScale(static_cast<float>(state.range(0)) / 100);
        s->setRotation(static_cast<float>(state.range(1)) / 100);
        scene->addChild(s);
    }
    FramePool::current().drain();
    for (auto _ : state) renderer->drawFrame(scene.get(), 0);
}
BENCHMARK(BM_ScaledSprites)
    ->Args({95, 0, 0})
    ->Args({90, 0, 0})
    ->Args({78, 0, 0})
    ->Args({95, 115, 0})
    ->Args({100, 50, 0})
    ->Args({95, 0, 1})
    ->Args({97, 0, 1})
    ->Args({95, 115, 1})
    ->Unit(benchmark::kMillisecond);

// One large soft glow of 600 x 600 turned by range(0) degrees and faded, over the backdrop, as the
// main menu's light turns behind everything.
void BM_TurnedGlow(benchmark::State& state) {
    Station& st = Station::get();
    auto renderer = Renderer::createOffscreen(*st.cache);
    renderer->limitThreads(1);
    Ptr<Scene> scene(Scene::create());
    auto* back = Sprite::create("backdrop.png");
    back->setPosition(320, 480);
    scene->addChild(back);
    auto* glow = Sprite::create("glow.png");
    glow->setPosition(320, 600);
    glow->setRotation(static_cast<float>(state.range(0)));
    glow->setOpacity(200);
    scene->addChild(glow);
    FramePool::current().drain();
    for (auto _ : state) renderer->drawFrame(scene.get(), 0);
}
BENCHMARK(BM_TurnedGlow)->Arg(0)->Arg(10)->Arg(45)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_FullScreenCopy(benchmark::State& state) {
    const std::size_t bytes = 640u * 960u * 4u;
    std::vector<std::uint8_t> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMillisecond);

// What freezing a station being left costs the frame it leaves in: one frame drawn and read back
// into a picture, and the sprites letting go of their textures. (Drawing the frame again between
// runs gives them their textures back, outside the timing.)
void BM_HoldPicture(benchmark::State& state) {
    Station& st = Station::get();
    for (auto _ : state) {
        state.PauseTiming();
        st.renderer->dropPicture(st.scene.get());
        st.renderer->drawFrame(st.scene.get(), 0);
        state.ResumeTiming();
        if (!st.renderer->holdPicture(st.scene.get())) state.SkipWithError("no picture");
    }
    st.renderer->dropPicture(st.scene.get());
    st.renderer->drawFrame(st.scene.get(), 0);
}
BENCHMARK(BM_HoldPicture)->Unit(benchmark::kMillisecond);

// A frame of the fade's first half drawn from that picture, half covered.
void BM_HeldPictureFrame(benchmark::State& state) {
    Station& st = Station::get();
    st.renderer->holdPicture(st.scene.get());
    for (auto _ : state) st.renderer->drawFrame(st.scene.get(), 0.5f);
    st.renderer->dropPicture(st.scene.get());
    st.renderer->drawFrame(st.scene.get(), 0);
}
BENCHMARK(BM_HeldPictureFrame)->Unit(benchmark::kMillisecond);

class NoDrawing : public FrameDrawer {
public:
    void drawFrame(Scene*, float) override {}
};

// What asking for a screenshot costs the main loop: the request, and the after-draw copy and
// hand-over (the drawing itself is left out; the encoding runs on the worker, outside the timing).
void BM_CaptureRequest(benchmark::State& state) {
    Station& st = Station::get();
    st.renderer->drawFrame(st.scene.get(), 0);
    Runtime rt;
    NoDrawing drawer;
    rt.setDrawer(&drawer);
    rt.runFirstScene(Scene::create());
    ScreenCapture capture(rt, *st.renderer, st.dir);
    int completed = 0, failed = 0;
    double roundTrip = 0;
    for (auto _ : state) {
        auto asked = std::chrono::steady_clock::now();
        capture.capture("bench.png", [&](bool ok, const std::string&) {
            ++completed;
            failed += !ok;
        });
        rt.frame(1.0f / 60);
        state.PauseTiming();
        int want = completed + 1;
        for (int i = 0; i < 10000 && completed < want; ++i) {
            rt.mainQueue().runPending();
            if (completed < want) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        roundTrip += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        state.ResumeTiming();
    }
    // Request to completion, encoding included: how long the player waits for the file.
    state.counters["file_ms"] = roundTrip / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    if (failed) state.SkipWithError("a capture failed");
}
BENCHMARK(BM_CaptureRequest)->Unit(benchmark::kMillisecond)->Iterations(40);

// Encoding and writing the station frame as a PNG: a script's screenshot (0, fast) and a kept
// photo (1, small). The file's size is reported beside the time.
void BM_PngFile(benchmark::State& state) {
    Station& st = Station::get();
    st.renderer->drawFrame(st.scene.get(), 0);
    std::vector<std::uint32_t> frame;
    if (!st.renderer->readPixels(frame)) return state.SkipWithError("no frame to read");
    const Size px = st.renderer->pixels();
    const PngEffort effort = state.range(0) == 0 ? PngEffort::Fast : PngEffort::Small;
    const std::string path = st.dir + "encoded.png";
    std::string error;
    for (auto _ : state)
        if (!writePngFile(path, frame.data(), static_cast<int>(px.width), static_cast<int>(px.height), effort, error))
            return state.SkipWithError(error.c_str());
    state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
}
BENCHMARK(BM_PngFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
