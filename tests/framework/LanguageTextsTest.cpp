// The English language file against the sources: every "#str_" id the engine, the game or the
// default data can print has a text, and each text carries exactly the conversions its use
// fills in, so an operator never reads a bare id or a stray "%".
#include "baselib/containers/StringTable.h"
#include "framework/async/ServerBrowserLists.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_ROOT = ORVAN_SOURCE_ROOT;
const fs::path STRINGS = SOURCE_ROOT / "data" / "zvbase" / "strings";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ids written in a text, in order, as many times as they stand.
std::vector<std::string> IdsIn(const std::string& text) {
    std::vector<std::string> ids;
    for (size_t at = text.find("#str_"); at != std::string::npos; at = text.find("#str_", at + 1)) {
        size_t end = at + 5;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) end++;
        if (end > at + 5) ids.push_back(text.substr(at, end - at));
    }
    return ids;
}

// Every id written in the folders that hold printing code or data, with one place it is used.
const std::map<std::string, std::string>& IdsInSources() {
    static std::map<std::string, std::string> ids;
    if (!ids.empty()) return ids;
    for (const char* folder :
         {"baselib", "framework", "matchmod", "sys", "sound", "gui", "renderer", "collision", "data"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SOURCE_ROOT / folder)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& path = entry.path();
            if (path.parent_path() == STRINGS) continue;
            for (const std::string& id : IdsIn(Slurp(path))) ids.emplace(id, fs::relative(path, SOURCE_ROOT).string());
        }
    }
    return ids;
}

// The conversions a text carries, in order ("%%" is a percent sign, not one); '?' for any
// conversion the formatting helpers do not fill.
std::string Conversions(const std::string& text) {
    std::string found;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') continue;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '%') {
            i++;
            continue;
        }
        found += next == 's' || next == 'd' ? next : '?';
        i++;
    }
    return found;
}

class LanguageTextsTest : public testing::Test {
protected:
    hxFileSystem* savedFiles = nullptr;
    hxStringTable english;
    std::string fileText;

    void SetUp() override {
        savedFiles = hxLib::fileService;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
        // Read by the loader the program uses, so a text that breaks the format shows here.
        fileText = Slurp(STRINGS / "english_main.lang");
        TestFileSystem().Put("strings/english_main.lang", fileText);
        ASSERT_TRUE(english.Load("strings/english_main.lang", true));
    }
    void TearDown() override {
        TestFileSystem().Clear();
        hxLib::fileService = savedFiles;
    }
    bool Has(const std::string& id) const { return english.GetString(id.c_str()) != id; }
    std::string Text(const std::string& id) const { return english.GetString(id.c_str()); }
};

TEST_F(LanguageTextsTest, EveryIdInTheSourcesHasAText) {
    const std::map<std::string, std::string>& ids = IdsInSources();
    ASSERT_GT(ids.size(), 200u);   // the scan found the sources
    for (const auto& [id, where] : ids) {
        EXPECT_TRUE(Has(id)) << id << " (used in " << where << ") has no text in english_main.lang";
        if (!Has(id)) continue;
        const std::string text = Text(id);
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_NE(text.compare(0, 5, "#str_"), 0) << id << " names another id";
        // The loader takes no escapes: a backslash would come out as a slash.
        EXPECT_EQ(text.find('\\'), std::string::npos) << id;
    }
}

TEST_F(LanguageTextsTest, EveryPairOfTheFileIsReadOnce) {
    // The file's comments name no ids, so every id written is a key.
    std::map<std::string, int> written;
    for (const std::string& id : IdsIn(fileText)) written[id]++;
    EXPECT_EQ(english.Num(), static_cast<int>(written.size())) << "a pair was lost or doubled in reading";
    for (const auto& [id, count] : written) EXPECT_EQ(count, 1) << id << " is written more than once";
}

// Language texts are never handed to printf: the few uses with arguments put them in by hand,
// each conversion in its place. The rest are printed as they stand and carry no '%'.
TEST_F(LanguageTextsTest, ConversionsMatchTheUses) {
    std::map<std::string, std::set<std::string>> formatted = {
        // The download questions and failures: one text each, the file, address or size.
        {"#str_107214", {"s"}},
        {"#str_107217", {"s"}},
        {"#str_107222", {"s"}},
        {"#str_107224", {"s"}},
        // Server browser progress: servers done, servers listed, the name or address.
        {"#str_107297", {"dds"}},
        {"#str_107298", {"s"}},
        {"#str_107294", {"d"}},
        {"#str_110023", {"dd"}},
        // A throttled setting: its label and the seconds left.
        {"#str_104299", {"sd"}},
        // The game's mod filter label, formatted with the arrow icon as the browser's are.
        {"#str_123006", {"", "s"}},
        // A player's readiness in the warmup: the name, then "ready" or "not ready".
        {"#str_107180", {"ss"}},
        // The match: a frag notice takes the other player's name, the warmup line the players
        // still missing or the key of the ready command.
        {"#str_107295", {"s"}},
        {"#str_107296", {"s"}},
        {"#str_107732", {"d"}},
        {"#str_107710", {"s"}},
        {"#str_107711", {"s"}},
        {"#str_110017", {"s"}},
        {"#str_110018", {"s"}},
        // The match's notices take one or two player names, or a team's name.
        {"#str_104280", {"ss"}},
        {"#str_104281", {"s"}},
        {"#str_104285", {"s"}},
        {"#str_104286", {"s"}},
        {"#str_104289", {"s"}},
        {"#str_104290", {"ss"}},
        {"#str_104291", {"ss"}},
        {"#str_104292", {"ss"}},
        {"#str_104293", {"s"}},
        {"#str_107665", {"s"}},
        {"#str_108027", {"s"}},
        // Votes: what is proposed, who called it, the counts and the fields of a multi-field vote.
        {"#str_104256", {"s"}},
        {"#str_104258", {"s"}},
        {"#str_104268", {"s"}},
        {"#str_104279", {"s"}},
        {"#str_104295", {"s"}},
        {"#str_104302", {"ss"}},
        {"#str_104303", {"ss"}},
        {"#str_104422", {"s"}},
        {"#str_104427", {"s"}},
        {"#str_104429", {"s"}},
        {"#str_104430", {"s"}},
        {"#str_104431", {"s"}},
        {"#str_104432", {"s"}},
        {"#str_104433", {"s"}},
        {"#str_104434", {"s"}},
        {"#str_104435", {"ss"}},
        {"#str_107242", {"ss"}},
        {"#str_122009", {"s"}},
        {"#str_122011", {"s"}},
        {"#str_122014", {"s"}},
        // The match's HUD and scoreboard: spectating hints with the keys, the countdown, the
        // followed player, the frag limit and the tourney's number.
        {"#str_107670", {"ss"}},
        {"#str_107671", {"d"}},
        {"#str_107672", {"s"}},
        {"#str_107698", {"ss"}},
        {"#str_107712", {"d"}},
        {"#str_107713", {"dd"}},
        {"#str_107715", {"d"}},
        // The arena notice of a tourney player moved into an arena.
        {"#str_107270", {"d"}},
        {"#str_108024", {"s"}},
        // The create-server questions take the player limit they offer.
        {"#str_104315", {"d"}},
        {"#str_100625", {"d"}},
    };
    // The sort notice formats every filter label with the arrow icon; the game type names among
    // them are also shown as they stand by the game's menus, so they carry none.
    const std::set<std::string> shownAsTheyStand = {"#str_107679", "#str_107677", "#str_122001"};
    for (int i = 0; i < wzServerScanGUI::NumBuiltInFilters(); i++) {
        const char* label = wzServerScanGUI::BuiltInFilter(i).label;
        if (label != nullptr && shownAsTheyStand.count(label) == 0) formatted[label] = {"", "s"};
    }
    const std::map<std::string, std::string>& ids = IdsInSources();
    for (const auto& [id, where] : ids) {
        if (!Has(id)) continue;
        const std::string conversions = Conversions(Text(id));
        const auto use = formatted.find(id);
        if (use == formatted.end()) {
            EXPECT_EQ(Text(id).find('%'), std::string::npos)
                << id << " (used in " << where << ") is printed as it stands";
        } else {
            EXPECT_EQ(use->second.count(conversions), 1u) << id << " carries \"" << conversions << "\"";
        }
    }
}

// The client recognises the remote console's two password answers by their first ten
// characters, and every other answer of that console must not pass for either.
TEST_F(LanguageTextsTest, RemoteConsoleAnswersDifferInTheirFirstTenCharacters) {
    const std::string accepted = Text("#str_107250").substr(0, 10);
    const std::string refused = Text("#str_104847").substr(0, 10);
    EXPECT_NE(accepted, refused);
    for (const char* other : {"#str_104846", "#str_104848"}) {
        EXPECT_NE(Text(other).substr(0, 10), accepted) << other;
        EXPECT_NE(Text(other).substr(0, 10), refused) << other;
    }
}

}  // namespace
