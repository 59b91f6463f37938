#pragma once
// What the promotion tests share: the game fixture, a real HTTP server on 127.0.0.1, the
// promotion client made fresh for each test and taken down (with the shared HTTP client)
// before the harness's runtime goes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/net/http_client.h"
#include "engine/net/local_http_server.h"
#include "game/promotion/promotion.h"
#include "game_fixture.h"

namespace gametest {

class PromotionFixture : public GameFixture {
public:
    PromotionFixture() { velvet::promotionFeeds() = {}; }
    ~PromotionFixture() override {
        velvet::Promotion::dropInstance();
        cove::HttpClient::destroyShared();
        velvet::promotionFeeds() = {};
    }

    /// The client, made on first use as the game makes it.
    velvet::Promotion& client() { return *velvet::Promotion::instance(); }
    /// Runs background completions (game time stands still) until `done` holds; false after 15 s.
    bool pump(const std::function<bool()>& done) { return cove::test::pumpUntil(h.runtime().mainQueue(), done); }
    /// Runs background completions for a while, for checks that something does not happen.
    void pumpAWhile() { cove::test::pumpFor(h.runtime().mainQueue(), std::chrono::milliseconds(300)); }
    std::string stored(const std::string& key) { return h.settings().getString(key, "<unset>"); }
    bool flag(const std::string& key) { return h.settings().getBool(key, false); }

    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    cove::test::LocalHttpServer server;
};

}  // namespace gametest
