#include "game/app/shell_hooks.h"

#include <gtest/gtest.h>

#include <string>

#include "game/app/host_desktop.h"

namespace {

// What each hook answers now, read through the engine's own calls (each setter hands back the
// hook it replaced; putting it straight back leaves the hook as it was).
std::string layoutNow(const std::string& name) {
    cove::LayoutResolver now = cove::setLayoutResolver({});
    cove::setLayoutResolver(now);
    return now ? now(name) : "(none)";
}
std::string particlesNow(const std::string& name) {
    cove::ParticleFileReader now = cove::setParticleFileReader({});
    cove::setParticleFileReader(now);
    return now ? now(name).value_or("(nothing)") : "(none)";
}
std::string readerNow(const std::string& path) {
    cove::LayoutReader now = cove::setLayoutReader({});
    cove::setLayoutReader(now);
    return now ? now(path).value_or("(nothing)") : "(none)";
}

// Hooks that stack: the inner set's hooks answer while it lives, the outer set's come back when
// it goes (a hook the inner set leaves empty is never touched), and nothing is left at the end.
TEST(ShellHooks, EachHookIsInWhileItsSetLivesAndThePreviousOneComesBack) {
    velvet::DesktopHost outerHost, innerHost;
    auto named = [](const char* who) { return [who](const std::string& n) { return std::string(who) + ":" + n; }; };
    auto text = [](const char* who) {
        return [who](const std::string& n) -> std::optional<std::string> { return std::string(who) + ":" + n; };
    };
    ASSERT_EQ(layoutNow("a"), "(none)");
    {
        velvet::ShellHooks outer(
            {.host = &outerHost, .layouts = named("outer"), .layoutReader = text("outer"), .particles = text("outer")});
        {
            velvet::ShellHooks inner({.host = &innerHost, .layouts = named("inner")});
            struct Case {
                const char* hook;
                std::string now, expected;
            };
            for (const Case& c :
                 {Case{"layouts", layoutNow("a"), "inner:a"}, Case{"layout reader", readerNow("p"), "outer:p"},
                  Case{"particles", particlesNow("s"), "outer:s"}})
                EXPECT_EQ(c.now, c.expected) << c.hook;
            EXPECT_EQ(&velvet::hostBridge(), &innerHost);
        }
        struct Case {
            const char* hook;
            std::string now, expected;
        };
        for (const Case& c :
             {Case{"layouts", layoutNow("a"), "outer:a"}, Case{"layout reader", readerNow("p"), "outer:p"},
              Case{"particles", particlesNow("s"), "outer:s"}})
            EXPECT_EQ(c.now, c.expected) << c.hook;
        EXPECT_EQ(&velvet::hostBridge(), &outerHost);
    }
    EXPECT_EQ(layoutNow("a"), "(none)");
    EXPECT_EQ(readerNow("p"), "(none)");
    EXPECT_EQ(particlesNow("s"), "(none)");
    EXPECT_EQ(&velvet::hostBridge(), &velvet::desktopHost());
}

}  // namespace
