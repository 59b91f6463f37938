/*
 * Tests a document view that loads addresses through the game's HTTP page source. Each test starts
 * with a shipped text on screen, asks a local server for a page, pumps the main queue until the
 * answer has taken effect, then checks the first laid-out piece of text or the captured log lines.
 * Depending on how the fetch and the parse go, the text is replaced, kept or emptied.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/core/log.h"
#include "engine/net/local_http_server.h"
#include "engine/widgets/document_view.h"
#include "game/app/shell_hooks.h"
#include "game/launch/page_source.h"
#include "harness/harness.h"

namespace {

const char* kShipped = "<html><body><p>Shipped notice</p></body></html>";

// A document view showing the shipped notice, fetching pages over the game's page client.
struct PagesOverHttp : ::testing::Test {
    vctest::Harness h;
    cove::test::LocalHttpServer server;
    std::unique_ptr<cove::HttpClient> client;
    std::optional<velvet::ShellHooks> pages;
    cove::DocumentView* view = nullptr;
    std::vector<std::string> logs;
    cove::LogSink oldSink;

    void SetUp() override {
        oldSink =
            cove::setLogSink([this](cove::LogLevel, const std::string&, const std::string& m) { logs.push_back(m); });
        client = std::make_unique<cove::HttpClient>(h.runtime().mainQueue(), velvet::pageLimits());
        pages.emplace(velvet::ShellHookSet{.pages = velvet::httpPageSource(*client)});
        cove::Scene* s = cove::Scene::create();
        view = cove::DocumentView::create();
        view->setPosition(320, 480);
        s->addChild(view);
        h.start(s);
        ASSERT_TRUE(view->showDocument(kShipped, "shipped.xhtml"));
    }
    void TearDown() override {
        // The hooks carry a page source made from *client, so they go before the client does. The
        // log sink writes into logs and is put back last, so lines logged during the first two
        // steps still land in this fixture.
        pages.reset();
        client.reset();
        cove::setLogSink(oldSink);
    }
    std::string firstText() const { return view->hasText() ? view->pageLayout().pieces.front().text : ""; }
    bool logged(const std::string& part) const {
        for (const std::string& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    bool pump(const std::function<bool()>& done) { return cove::test::pumpUntil(h.runtime().mainQueue(), done); }
};

TEST_F(PagesOverHttp, AReachablePageReplacesTheShippedText) {
    server.setPage("/privacy", "<html><body><h1>From the server</h1></body></html>");
    view->loadAddress(server.url("/privacy"));
    // An emptied view would also end this wait, because firstText() is then "". The comparison
    // below tells a replaced text from a lost one.
    ASSERT_TRUE(pump([&] { return firstText() != "Shipped notice"; }));
    EXPECT_EQ(firstText(), "From the server");
}

TEST_F(PagesOverHttp, APageBeyondTheLimitsOrMissingKeepsTheShippedText) {
    const std::pair<const char*, const char*> cases[] = {{"/huge", "too-large"}, {"/missing", "status"}};
    for (auto [path, why] : cases) {
        logs.clear();
        std::string address = server.url(path);
        view->loadAddress(address);
        ASSERT_TRUE(pump([&] { return logged(address + " not shown: " + why); })) << path;
        EXPECT_EQ(firstText(), "Shipped notice") << path;
    }
}

TEST_F(PagesOverHttp, APageThatIsNotXhtmlEmptiesTheViewWithALogLine) {
    std::string address = server.url("/hello");
    view->loadAddress(address);
    ASSERT_TRUE(pump([&] { return !view->hasText(); }));
    EXPECT_TRUE(logged(address + ": not well-formed XHTML"));
}

}  // namespace
