// The healing station's panel words as the player reads them: "heal" "begin" starts the station
// serving that player, "heal" "end" lets it go; any other second word is refused, and a missing
// one or a panel that is no station leaves the word for the next reader.
#include "baselib/text/Lexer.h"
#include "matchmod/Player.h"
#include "matchmod/mapents/HealingStation.h"
#include "tests/matchmod/PlayerFixture.h"

#include <cstring>
#include <string>

namespace {

class HealingStationTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
    }
};

TEST_F(HealingStationTest, StartAndStopKeepThePatientAndTheHealingState) {
    wzHealingStation* station = Spawn<wzHealingStation>();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->IsType(hxAnimatedEntity::Type));
    EXPECT_STREQ(wzHealingStation::Type.className, "wzHealingStation");
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    EXPECT_FALSE(station->IsHealing());

    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    station->StartHealing(player);
    EXPECT_EQ(station->Patient().GetEntity(), player);
    EXPECT_TRUE(station->IsHealing());
    station->StopHealing();
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    // Started for nobody it serves nobody.
    station->StartHealing(nullptr);
    EXPECT_EQ(station->Patient().GetEntity(), nullptr);
    delete player;
    delete station;
}

TEST_F(HealingStationTest, ThePlayersHealWordsDriveTheStation) {
    enum Panel { STATION, PLAIN_ENTITY, NO_ENTITY };
    const struct {
        const char* what;
        const char* words;
        Panel panel;
        bool handled;
        bool serving;          // the station serves the player afterwards
        const char* nextWord;  // what a later reader gets; null for nothing
    } cases[] = {
        {"begin", "heal begin", STATION, true, true, nullptr},
        {"end after begin", "heal begin heal end", STATION, true, false, nullptr},
        {"another second word", "heal more", STATION, false, false, nullptr},
        {"words are case-sensitive", "heal Begin", STATION, false, false, nullptr},
        {"a missing second word", "heal", STATION, false, false, "heal"},
        {"the end of the command", "heal ;", STATION, false, false, nullptr},
        {"a panel that is no station", "heal begin", PLAIN_ENTITY, false, false, "heal"},
        {"no panel at all", "heal begin", NO_ENTITY, false, false, "heal"},
        {"another word", "healthy", STATION, false, false, "healthy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        wzHealingStation* station = Spawn<wzHealingStation>();
        hxEntity* plain = Spawn<hxEntity>();
        ASSERT_NE(station, nullptr);
        ASSERT_NE(plain, nullptr);
        hxEntity* panel = c.panel == STATION ? station : c.panel == PLAIN_ENTITY ? plain : nullptr;

        hxLexer lex(c.words, int32_t(std::strlen(c.words)), "gui", 0);
        bool handled = player->HandleGuiWord(panel, &lex);
        // A second command on the same panel is read like the first.
        if (handled && std::strlen(c.words) > std::strlen("heal begin")) handled = player->HandleGuiWord(panel, &lex);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(station->Patient().GetEntity() == player, c.serving);
        hxToken token;
        if (c.nextWord != nullptr) {
            ASSERT_TRUE(lex.ReadToken(&token));
            EXPECT_STREQ(token.Text(), c.nextWord);
        }
        delete plain;
        delete station;
        delete player;
    }
}

}  // namespace
