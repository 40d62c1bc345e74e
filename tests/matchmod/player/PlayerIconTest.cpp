// The icons over players: award icons in a row centred over the head and timed out, team-mate
// icons only in team games over living, visible team mates, chat icons above the others, and the
// sprite each icon is in the render world.
#include "tests/matchmod/player/PlayerFixture.h"

#include "matchmod/player/IconManager.h"

namespace {

constexpr float HEIGHT = 80.0f;

}  // namespace

class PlayerIconTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.renderWorld = &world;
        gameLocal.isMultiplayer = true;
        gameLocal.isClient = true;
        gameLocal.gameType = 1;
        gameLocal.localClientNum = 0;
        local = SpawnPlayer(hxVec3(0, 0, 0.25f), 0);
        ASSERT_NE(local, nullptr);
        local->spawnArgs.Set("mtr_award", "gfx/award");
        local->BuildRenderView();
        for (int slot = 1; slot <= 2; slot++) {
            others[slot] = SpawnPlayer(hxVec3(100.0f * float(slot), 0, 0.25f), slot);
            ASSERT_NE(others[slot], nullptr);
            others[slot]->spawnArgs.Set("team_icon_height_marine", "0 0 80");
            others[slot]->spawnArgs.Set("team_icon_height_vornak", "0 0 90");
            others[slot]->spawnArgs.Set("mtr_team_icon_marine", "gfx/team_marine");
            others[slot]->spawnArgs.Set("mtr_icon_chatting", "gfx/chat");
        }
    }
    void TearDown() override {
        iconManagerLocal.ClearIcons();
        gameLocal.renderWorld = nullptr;
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    // Where the render world holds the icon now.
    hxVec3 Placed(const hxPlayerIcon& icon) const {
        const hxRenderEntityParms* parms = world.GetRenderEntity(icon.GetHandle());
        return parms != nullptr ? parms->origin : hxVec3(-1e9f, -1e9f, -1e9f);
    }
    hxVec3 Head(int slot) const { return others[slot]->physics->OriginOf(0) + hxVec3(0, 0, HEIGHT); }

    hxEntityDefRenderWorld world;
    hxPlayer* local = nullptr;
    hxPlayer* others[3] = {};
};

TEST_F(PlayerIconTest, AwardIconsSitInACentredRowAlongTheViewsRight) {
    for (int i = 0; i < 3; i++) iconManagerLocal.AddIcon(1, "mtr_award");
    iconManagerLocal.UpdateIcons();
    ASSERT_EQ(iconManagerLocal.iconList[1].Num(), 3);
    // The view looks along x, so its right is -y.
    const float offsets[] = {-16.0f, 0.0f, 16.0f};
    for (int i = 0; i < 3; i++) {
        const hxPlayerIcon& icon = *iconManagerLocal.iconList[1][i].icon;
        ASSERT_NE(icon.GetHandle(), -1);
        const hxVec3 at = Placed(icon);
        EXPECT_FLOAT_EQ(at.x, Head(1).x) << i;
        EXPECT_FLOAT_EQ(at.y, -offsets[i]) << i;
        EXPECT_FLOAT_EQ(at.z, Head(1).z) << i;
        const hxRenderEntityParms& sprite = icon.RenderEntity();
        EXPECT_EQ(sprite.viewSelectors[0], 0);
        EXPECT_FLOAT_EQ(sprite.shaderParms[0], 1.0f);
        EXPECT_FLOAT_EQ(sprite.shaderParms[3], 1.0f);
        EXPECT_EQ(icon.SpriteWidth(), 16);
        EXPECT_EQ(icon.SpriteHeight(), 16);
    }
    // A deathmatch shows no team-mate icons.
    EXPECT_EQ(iconManagerLocal.teamIcons[1].GetHandle(), -1);
    EXPECT_EQ(iconManagerLocal.teamIcons[2].GetHandle(), -1);

    // An award over the local client is kept out of its own view.
    iconManagerLocal.AddIcon(0, "mtr_award");
    EXPECT_EQ(iconManagerLocal.iconList[0][0].icon->RenderEntity().viewSelectors[0], 1);
}

TEST_F(PlayerIconTest, AwardIconsEndOnTimeOrWhenThePlayerLeavesTheSnapshot) {
    gameLocal.gameTime = 5000;
    iconManagerLocal.AddIcon(1, "mtr_award");
    iconManagerLocal.AddIcon(2, "mtr_award");
    const int handle = iconManagerLocal.iconList[1][0].icon->GetHandle();
    gameLocal.gameTime = 7000;   // the end time itself still shows it
    gameLocal.ClientUpdateIcons();   // the client frame's pass
    EXPECT_EQ(iconManagerLocal.iconList[1].Num(), 1);
    gameLocal.gameTime = 7001;
    iconManagerLocal.UpdateIcons();
    EXPECT_EQ(iconManagerLocal.iconList[1].Num(), 0);
    EXPECT_EQ(world.GetRenderEntity(handle), nullptr);

    gameLocal.gameTime = 8000;
    iconManagerLocal.AddIcon(2, "mtr_award");
    others[2]->SetFlag(EF_SNAPSHOT_STALE, true);
    iconManagerLocal.UpdateIcons();
    EXPECT_EQ(iconManagerLocal.iconList[2].Num(), 0);
}

TEST_F(PlayerIconTest, TeamMateIconsOverLivingVisibleTeamMates) {
    gameLocal.gameType = 3;
    local->team = 0;
    others[1]->team = 0;
    others[2]->team = 1;
    iconManagerLocal.UpdateIcons();
    ASSERT_NE(iconManagerLocal.teamIcons[1].GetHandle(), -1);
    EXPECT_EQ(iconManagerLocal.teamIcons[2].GetHandle(), -1);
    const hxVec3 at = Placed(iconManagerLocal.teamIcons[1]);
    EXPECT_FLOAT_EQ(at.z, Head(1).z);
    EXPECT_EQ(iconManagerLocal.teamIcons[0].GetHandle(), -1);   // never over the local player

    const struct {
        const char* what;
        void (*change)(hxPlayer* mate, hxPlayer* local);
    } hiding[] = {
        {"dead", [](hxPlayer* mate, hxPlayer*) { mate->stateFlags |= PLAYER_STATE_DEAD; }},
        {"concealed", [](hxPlayer* mate, hxPlayer*) { mate->SetFlag(EF_HIDDEN, true); }},
        {"out of the snapshot", [](hxPlayer* mate, hxPlayer*) { mate->SetFlag(EF_SNAPSHOT_STALE, true); }},
        {"the viewer spectates", [](hxPlayer*, hxPlayer* viewer) { viewer->spectating = true; }},
    };
    for (const auto& c : hiding) {
        SCOPED_TRACE(c.what);
        c.change(others[1], local);
        iconManagerLocal.UpdateIcons();
        EXPECT_EQ(iconManagerLocal.teamIcons[1].GetHandle(), -1);
        others[1]->stateFlags = 0;
        others[1]->SetFlag(EF_HIDDEN, false);
        others[1]->SetFlag(EF_SNAPSHOT_STALE, false);
        local->spectating = false;
        iconManagerLocal.UpdateIcons();
        EXPECT_NE(iconManagerLocal.teamIcons[1].GetHandle(), -1);
    }
}

// A team switch that arrives in a player's user info moves the team-mate icons before the next
// icon pass: the one who left loses its icon, the one who joined gets one.
TEST_F(PlayerIconTest, ATeamSwitchInTheUserInfoMovesTheTeamMateIconsAtOnce) {
    gameLocal.gameType = 3;
    local->team = 0;
    const char* const teamNames[] = {"Marine", "Vornak"};
    for (int slot = 1; slot <= 2; slot++) {
        others[slot]->team = others[slot]->lastTeam = slot - 1;
        gameLocal.userInfo[slot].Set("ui_team", teamNames[slot - 1]);
        others[slot]->UpdateUserInfo();
    }
    iconManagerLocal.UpdateIcons();
    ASSERT_NE(iconManagerLocal.teamIcons[1].GetHandle(), -1);
    ASSERT_EQ(iconManagerLocal.teamIcons[2].GetHandle(), -1);

    gameLocal.userInfo[1].Set("ui_team", "Vornak");
    others[1]->UpdateUserInfo();
    gameLocal.userInfo[2].Set("ui_team", "Marine");
    others[2]->UpdateUserInfo();
    EXPECT_EQ(others[1]->team, 1);
    EXPECT_EQ(others[2]->team, 0);
    EXPECT_EQ(iconManagerLocal.teamIcons[1].GetHandle(), -1);
    EXPECT_NE(iconManagerLocal.teamIcons[2].GetHandle(), -1);
    for (int slot = 1; slot <= 2; slot++) gameLocal.userInfo[slot].Clear();
}

TEST_F(PlayerIconTest, ChatIconsRiseAboveTheOthersAndGoWithTheBody) {
    gameLocal.gameType = 3;
    local->team = 0;
    others[1]->team = 0;
    others[1]->isChatting = true;
    iconManagerLocal.UpdateIcons();
    ASSERT_NE(iconManagerLocal.chatIcons[1].GetHandle(), -1);
    // Raised by the team-mate icon's height.
    EXPECT_FLOAT_EQ(Placed(iconManagerLocal.chatIcons[1]).z, Head(1).z + 16.0f);
    EXPECT_EQ(iconManagerLocal.chatIcons[2].GetHandle(), -1);

    // A dead body's movement keeps no chat icon although the flag stays set.
    hxPlayerMoveState state = others[1]->physicsObj.State();
    others[1]->physicsObj.AssignMovementType(PLAYER_MOVE_DEAD);
    iconManagerLocal.UpdateIcons();
    EXPECT_EQ(iconManagerLocal.chatIcons[1].GetHandle(), -1);
    EXPECT_TRUE(others[1]->isChatting);
    others[1]->physicsObj.AssignMovementType(state.moveType);

    iconManagerLocal.ClearIcons();
    EXPECT_EQ(iconManagerLocal.teamIcons[1].GetHandle(), -1);
    EXPECT_TRUE(world.defs.empty());
}
