// The privacy notice tells the truth about the photos: it names the places the photo code
// really writes to, and does not promise that removing the game removes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/kept_pictures.h"
#include "engine/widgets/document.h"
#include "game/stations/photo.h"

namespace {

// The text of each block of the notice, its runs joined and its spaces collapsed.
std::vector<std::string> noticeBlocks() {
    std::ifstream in(VC_NOTICE_FILE, std::ios::binary);
    std::string xhtml(std::istreambuf_iterator<char>(in), {});
    std::string error;
    auto doc = cove::parseDocument(xhtml, "notice.xhtml", error);
    EXPECT_TRUE(doc) << error;
    std::vector<std::string> blocks;
    if (!doc) return blocks;
    for (const cove::DocumentBlock& b : doc->blocks) {
        std::string text;
        for (const cove::TextRun& r : b.runs)
            for (char c : r.text) {
                const bool space = c == ' ' || c == '\n' || c == '\t';
                if (!space)
                    text += c;
                else if (!text.empty() && text.back() != ' ')
                    text += ' ';
            }
        blocks.push_back(text);
    }
    return blocks;
}

TEST(PrivacyNotice, SaysWhereEveryPhotoIsKeptAndThatRemovingTheGameLeavesTheCopies) {
    setenv("XDG_PICTURES_DIR", "/pictures", 1);
    const std::string kept = cove::keptPicturesFolder(velvet::kKeptPhotoFolder);
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_EQ(kept.rfind("/pictures/", 0), 0u) << kept;
    const std::string keptName = kept.substr(10, kept.size() - 11);  // the folder's own name

    const std::vector<std::string> blocks = noticeBlocks();
    std::string all;
    for (const std::string& b : blocks) all += b + "\n";
    EXPECT_NE(all.find(velvet::kPhotoFile), std::string::npos) << all;
    EXPECT_NE(all.find("\"" + keptName + "\" in this device's pictures folder"), std::string::npos) << all;

    int removals = 0;
    for (const std::string& b : blocks) {
        if (b.find("emoving the game") == std::string::npos) continue;
        ++removals;
        EXPECT_NE(b.find("leaves the copies in \"" + keptName + "\""), std::string::npos) << b;
    }
    EXPECT_EQ(removals, 1) << all;
}

}  // namespace
