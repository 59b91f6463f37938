// Fuzzes the promotion feed readers. The input is a tag, a line break and the feed text; the
// values the tag reader finds must be pieces of the text, in order, each closed, and writing them
// back as plain elements must read back the same. The exit feed reader takes the same text: what
// it gives are pieces of the text, and it looks at each character a bounded number of times.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/promotion/promotion.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t size) {
    std::fprintf(stderr, "feed reader invariant broken: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string tag = cut == std::string::npos ? std::string("link") : input.substr(0, cut);
    const std::string text = cut == std::string::npos ? input : input.substr(cut + 1);

    const std::vector<std::string> values = velvet::Promotion::getData(text, tag);
    const std::string close = "</" + tag;
    std::size_t from = 0;
    std::string again;
    for (const std::string& v : values) {
        const std::size_t at = text.find(v + close, from);
        if (at == std::string::npos) broken("a value that is not in the text, closed, in order", size);
        if (v.find(close) != std::string::npos) broken("a value holding its own closing mark", size);
        from = at + v.size();
        again += "<" + tag + ">" + v + close + ">";
    }
    // The round trip holds for tags like the feeds' own ("link", "portrait"): not empty, no marks in
    // them, and a closing mark that is no opening mark too (as with "" or "/x"); and for values
    // without a '<' that could start another element.
    bool plain = !tag.empty() && tag.front() != '/' && tag.find_first_of("<>") == std::string::npos;
    for (const std::string& v : values) plain = plain && v.find('<') == std::string::npos;
    if (plain && velvet::Promotion::getData(again, tag) != values)
        broken("written back, the values read differently", size);

    std::size_t examined = 0;
    const velvet::ExitFeed exit = velvet::readExitFeed(text, &examined);
    if (examined > 6 * text.size() + 64) broken("the exit feed reader looked at too much", size);
    for (const std::string& id : exit.appIds)
        if (text.find(id) == std::string::npos) broken("an exit app id that is not in the text", size);
    if (exit.appIds[1].find(',') != std::string::npos || exit.appIds[2].find(',') != std::string::npos)
        broken("an exit app id holding a comma", size);
    if (exit.imageUrl.find("</img>") != std::string::npos)
        broken("an exit sheet address holding its closing mark", size);
    return 0;
}
