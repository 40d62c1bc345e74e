// The player's public record and private block: a round trip that writes back the same bits,
// the cost of unchanged and zero fields against a base, the fields' edge values and the guards
// of the readers, and the width of the damage-definition field.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRecord.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/matchmod/physics/SnapshotPipe.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One record written against an optional earlier one, as the game core writes against the
// receiving client's acknowledged base.
class Wire {
public:
    Wire() {
        delta.Init(deltaBytes, sizeof(deltaBytes));
        newBase.Init(baseBytes, sizeof(baseBytes));
        delta.BeginWriting();
        newBase.BeginWriting();
    }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // The public record, or with lastSnapshotFrame 0 or more the private block; bits written.
    int Pack(const hxPlayer& player, Wire* against = nullptr, int lastSnapshotFrame = -1) {
        hxBitMsg* base = against != nullptr ? &against->newBase : nullptr;
        if (base != nullptr) base->BeginReading();
        hxDeltaBitMsg msg;
        msg.Init(base, &newBase, &delta, nullptr);
        if (lastSnapshotFrame >= 0) player.PackPrivateSnapshot(lastSnapshotFrame, msg);
        else player.PackSnapshot(msg);
        return delta.GetNumBitsWritten();
    }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(deltaBytes, deltaBytes + delta.curSize); }

private:
    uint8_t deltaBytes[4096] = {};
    uint8_t baseBytes[4096] = {};
    hxBitMsg delta;
    hxBitMsg newBase;
};

std::vector<uint8_t> PublicBytes(const hxPlayer& player) {
    Wire wire;
    wire.Pack(player);
    return wire.Bytes();
}

std::vector<uint8_t> PrivateBytes(const hxPlayer& player, int lastSnapshotFrame) {
    Wire wire;
    wire.Pack(player, nullptr, lastSnapshotFrame);
    return wire.Bytes();
}

class PlayerSnapshotTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        for (int i = 0; i < 40; i++) decls.DefineEntity("damage_" + std::to_string(i), {});
        gameLocal.ResetNetworkState();
        gameLocal.frameNum = 60;
        gameLocal.gameTime = 5000;
        server = Client(0);
        client = Client(1);
    }
    void TearDown() override {
        gameLocal.FreeNetworkState();
        EntityFixture::TearDown();
    }
    hxPlayer* Client(int number) {
        return Spawn<hxPlayer>({{"spawn_entnum", std::to_string(number).c_str()}});
    }
    // The server player's public record, read by the client's player.
    void SendPublic() {
        SnapshotPipe pipe;
        server->PackSnapshot(pipe.Writer());
        client->UnpackSnapshot(pipe.Reader());
    }
    void SendPrivate(int lastSnapshotFrame) {
        SnapshotPipe pipe;
        server->PackPrivateSnapshot(lastSnapshotFrame, pipe.Writer());
        client->UnpackPrivateSnapshot(pipe.Reader());
    }
    static bool Warned(const std::string& text) {
        for (const std::string& w : TestCommon().warnings) {
            if (w == text) return true;
        }
        return false;
    }

    hxPlayer* server = nullptr;
    hxPlayer* client = nullptr;
};

// Every field away from its default, so that a field read into the wrong place shows.
void Dress(hxPlayer& p, hxEntity* killer) {
    p.physicsObj.PlaceOrigin(hxVec3(10.5f, -20.25f, 3.0f), -1);
    p.physicsObj.AssignLinearVelocity(hxVec3(80.0f, 0.0f, -12.5f), 0);
    p.deltaViewAngles = hxAngles(1.5f, -90.0f, 0.25f);
    p.health = 73;
    p.inventory.armor = 200;
    p.lastDamageDef = 39;
    p.lastDamageDir = hxVec3(0.0f, 0.0f, -1.0f);
    p.lastDamageLocation = -3;
    p.idealWeapon = 7;
    p.inventory.weapons = 0x80A5;
    p.weaponViewModel.SetSpawnId(0x12345);
    p.weaponWorldModel.SetSpawnId(0x54321);
    p.followedClient = 32;
    p.weaponGone = true;
    p.lagged = true;
    p.isChatting = true;
    p.enterGameTime = 123456;
    p.lastKiller.Set(killer);
    p.inBuyZone = true;
    p.cash = 1500.75f;
    p.lastHitFeedbackFrame = 50;
    p.lastHitWasArmor = true;
    p.bobCycle = 200;
    p.stepUpTime = 4900;
    p.stepUpDelta = 11.5f;
    p.inventory.powerups = 0x0402;
    for (int i = 0; i < MAX_AMMO; i++) p.inventory.ammo[i] = i * 30;
    p.inventory.ammo[5] = -1;
    for (int i = 0; i < MAX_POWERUPS; i++) p.inventory.powerupEndTime[i] = i == 1 ? -1 : 6000 + i;
}

}  // namespace

TEST_F(PlayerSnapshotTest, BothRecordsComeBackAndWriteTheSameBitsAgain) {
    hxPlayer* killer = Client(3);
    Dress(*server, killer);
    wzWeapon serverWeapon;
    serverWeapon.ammoClip = -64;
    server->weapon = &serverWeapon;
    wzWeapon clientWeapon;
    client->weapon = &clientWeapon;
    // The client already knows the weapon entities, so its weapon object stays and reads the clip.
    client->weaponViewModel = server->weaponViewModel;
    client->weaponWorldModel = server->weaponWorldModel;
    TestCommon().Clear();

    SendPublic();
    SendPrivate(40);
    // Weapon 15 lies outside the signed 16 bits of the private block: warned (for the delta and
    // the new base alike), and intact; nothing else warns.
    ASSERT_FALSE(TestCommon().warnings.empty());
    for (const std::string& warning : TestCommon().warnings) {
        EXPECT_EQ(warning, "hxBitMsg::WriteBits: value overflow 32933 -16");
    }

    EXPECT_EQ(client->physicsObj.OriginOf(0), hxVec3(10.5f, -20.25f, 3.0f));
    EXPECT_EQ(client->deltaViewAngles, server->deltaViewAngles);
    EXPECT_EQ(client->health, 73);
    EXPECT_EQ(client->inventory.armor, 200);
    EXPECT_EQ(client->lastDamageDef, 39);
    // Nine bits of direction, renormalised as every peer does it.
    EXPECT_EQ(client->lastDamageDir, hxBitMsg::UnpackDirection(hxBitMsg::PackDirection(hxVec3(0, 0, -1), 9), 9));
    EXPECT_EQ(client->lastDamageLocation, -3);
    EXPECT_EQ(client->idealWeapon, 7);
    EXPECT_EQ(client->inventory.weapons & 0xFFFF, 0x80A5);
    EXPECT_EQ(client->weaponViewModel, server->weaponViewModel);
    EXPECT_EQ(client->weaponWorldModel, server->weaponWorldModel);
    EXPECT_EQ(client->followedClient, 32);
    EXPECT_TRUE(client->weaponGone && client->lagged && client->isChatting && client->inBuyZone);
    EXPECT_EQ(client->enterGameTime, 123456);
    EXPECT_EQ(client->lastKiller.GetEntity(), killer);
    EXPECT_EQ(clientWeapon.ammoClip, -64);
    EXPECT_EQ(client->cash, 1500.0f);
    EXPECT_EQ(client->lastHitFeedbackFrame, 60);
    EXPECT_TRUE(client->lastHitWasArmor);
    EXPECT_EQ(client->bobCycle, 200);
    EXPECT_EQ(client->stepUpTime, 4900);
    EXPECT_EQ(client->stepUpDelta, 11.5f);
    EXPECT_EQ(client->inventory.powerups, 0x0402);
    for (int i = 0; i < MAX_AMMO; i++) EXPECT_EQ(client->inventory.ammo[i], server->inventory.ammo[i]) << i;
    for (int i = 0; i < MAX_POWERUPS; i++) {
        EXPECT_EQ(client->inventory.powerupEndTime[i], server->inventory.powerupEndTime[i]) << i;
    }

    // What the client holds writes the server's bits again (cash was already whole on the wire).
    client->cash = 1500.0f;
    EXPECT_EQ(PublicBytes(*client), PublicBytes(*server));
    EXPECT_EQ(PrivateBytes(*client, 40), PrivateBytes(*server, 40));
    // The players own their weapons; these were only lent.
    server->weapon = nullptr;
    client->weapon = nullptr;
}

TEST_F(PlayerSnapshotTest, AClientWithoutTheWeaponObjectSkipsTheClipAndReadsOnInStep) {
    wzWeapon weapon;
    weapon.ammoClip = 12;
    server->weapon = &weapon;
    server->cash = 300.0f;
    server->inBuyZone = true;
    SnapshotPipe pipe;
    server->PackSnapshot(pipe.Writer());
    const int bits = pipe.BitsWritten();
    hxDeltaBitMsg& reader = pipe.Reader();
    client->UnpackSnapshot(reader);
    EXPECT_EQ(client->weapon, nullptr);
    EXPECT_TRUE(client->inBuyZone);
    EXPECT_EQ(client->cash, 300.0f);
    // Nothing left unread: the 7 clip bits were consumed.
    EXPECT_EQ(reader.readDelta->GetNumBitsRead(), bits);
    // The player owns its weapon; this one was only lent.
    server->weapon = nullptr;
}

TEST_F(PlayerSnapshotTest, UnchangedFieldsCostOneBitAndZeroAnglesTwoAgainstABase) {
    server->deltaViewAngles = hxAngles(1.0f, 2.0f, 3.0f);
    Wire first;
    first.Pack(*server);
    // 17 physics fields, then the bind state, three angles, fields 6-21 and the last two.
    Wire same;
    EXPECT_EQ(same.Pack(*server, &first), 17 + 1 + 3 + 16 + 2);
    wzWeapon weapon;
    server->weapon = &weapon;
    Wire armed;
    Wire armedAgain;
    armed.Pack(*server);
    EXPECT_EQ(armedAgain.Pack(*server, &armed), 17 + 1 + 3 + 16 + 3);
    server->weapon = nullptr;

    // Angles changed to 0: the change bit and the is-zero bit each.
    server->deltaViewAngles = hxAngles(0.0f, 0.0f, 0.0f);
    Wire zeroed;
    EXPECT_EQ(zeroed.Pack(*server, &first), 17 + 1 + 3 * 2 + 16 + 2);

    // The private block: two bits, three smoothing fields, three inventory fields, 32 counts.
    Wire privateFirst;
    Wire privateSame;
    privateFirst.Pack(*server, nullptr, 0);
    EXPECT_EQ(privateSame.Pack(*server, &privateFirst, 0), 2 + 3 + 3 + 16 + 16);
}

TEST_F(PlayerSnapshotTest, FieldEdgeValuesOnTheWire) {
    struct Case {
        const char* name;
        void (*set)(hxPlayer&);
        bool (*check)(const hxPlayer&);
        const char* warning;   // the bit message's warning, or null for none
    };
    const Case cases[] = {
        {"health -5", [](hxPlayer& p) { p.health = -5; }, [](const hxPlayer& p) { return p.health == -5; }, nullptr},
        {"health 40000 is truncated", [](hxPlayer& p) { p.health = 40000; },
         [](const hxPlayer& p) { return p.health == 40000 - 65536; }, "hxBitMsg::WriteBits: value overflow 40000 -16"},
        {"ideal weapon -1", [](hxPlayer& p) { p.idealWeapon = -1; },
         [](const hxPlayer& p) { return p.idealWeapon == -1; }, nullptr},
        {"ideal weapon 15", [](hxPlayer& p) { p.idealWeapon = 15; },
         [](const hxPlayer& p) { return p.idealWeapon == 15; }, nullptr},
        {"cash 149.9 is 149", [](hxPlayer& p) { p.cash = 149.9f; }, [](const hxPlayer& p) { return p.cash == 149.0f; },
         nullptr},
        {"cash -0.5 is 0", [](hxPlayer& p) { p.cash = -0.5f; }, [](const hxPlayer& p) { return p.cash == 0.0f; },
         nullptr},
        {"cash beyond int32 is held at its top", [](hxPlayer& p) { p.cash = 1e20f; },
         [](const hxPlayer& p) { return p.cash == 2147483520.0f; }, nullptr},
        {"cash far below is held at its bottom", [](hxPlayer& p) { p.cash = -1e20f; },
         [](const hxPlayer& p) { return p.cash == -2147483648.0f; }, nullptr},
        {"following nobody", [](hxPlayer& p) { p.followedClient = -1; },
         [](const hxPlayer& p) { return p.followedClient == -1; }, nullptr},
        {"following client 0", [](hxPlayer& p) { p.followedClient = 0; },
         [](const hxPlayer& p) { return p.followedClient == 0; }, nullptr},
        {"a killer that is no client", [](hxPlayer& p) { p.lastKiller.Set(gameLocal.entities[40]); },
         [](const hxPlayer& p) { return p.lastKiller.GetSpawnId() == 0; }, nullptr},
    };
    hxStaticEntity* thing = Spawn<hxStaticEntity>({{"spawn_entnum", "40"}});
    ASSERT_NE(thing, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete server;
        server = Client(0);
        client->followedClient = 5;
        client->lastKiller.Set(server);
        TestCommon().Clear();
        c.set(*server);
        SendPublic();
        EXPECT_TRUE(c.check(*client));
        if (c.warning != nullptr) {
            EXPECT_TRUE(Warned(c.warning));
        } else {
            EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
        }
    }
}

TEST_F(PlayerSnapshotTest, IdealWeaponMinusOneTravelsAsFiveOnes) {
    server->idealWeapon = -1;
    SnapshotPipe pipe;
    server->PackSnapshot(pipe.Writer());
    // Reads the record up to the field with the bits' own widths.
    hxDeltaBitMsg& reader = pipe.Reader();
    hxPhysics_Player scratch;
    scratch.UnpackSnapshot(reader);
    reader.ReadBits(hxEntity::BIND_STATE_BITS);
    for (int i = 0; i < 3; i++) reader.ReadDelta(0, 32);
    reader.ReadBits(16);
    reader.ReadBits(8);
    reader.ReadBits(gameLocal.entityDefBits);
    reader.ReadBits(9);
    reader.ReadBits(16);
    EXPECT_EQ(reader.ReadBits(5), 0x1F);
}

// Each record's damage direction is the unpacked one of the bits it carries, bit for bit, however
// the directions before it went and whatever the client's own damage set in between.
TEST_F(PlayerSnapshotTest, EveryRecordGivesTheDamageDirectionItCarries) {
    const hxVec3 up(0.0f, 0.0f, 1.0f);
    const hxVec3 aside(0.6f, -0.8f, 0.0f);
    const hxVec3 low(-0.3f, 0.1f, -0.95f);
    struct Step {
        hxVec3 sent;
        bool clientHitBefore;  // the client's own damage wrote a direction before the record
    };
    const Step steps[] = {{up, false}, {up, false}, {aside, false}, {up, false}, {up, true},
                          {low, true}, {low, false}, {hxVec3(0.0f, 0.0f, 0.0f), false}, {aside, true}};
    for (size_t i = 0; i < std::size(steps); i++) {
        server->lastDamageDir = steps[i].sent;
        if (steps[i].clientHitBefore) client->lastDamageDir = hxVec3(1.0f, 2.0f, 3.0f);
        SendPublic();
        const hxVec3 expected =
            hxBitMsg::UnpackDirection(hxBitMsg::PackDirection(steps[i].sent, player_record::DAMAGE_DIR_BITS), player_record::DAMAGE_DIR_BITS);
        EXPECT_EQ(std::memcmp(&client->lastDamageDir, &expected, sizeof(hxVec3)), 0) << i;
    }
}

TEST_F(PlayerSnapshotTest, AKillerThatLeftIsSentAsNoKiller) {
    hxPlayer* killer = Client(4);
    server->lastKiller.Set(killer);
    client->lastKiller.Set(server);
    delete killer;
    SnapshotPipe pipe;
    server->PackSnapshot(pipe.Writer());
    hxDeltaBitMsg& reader = pipe.Reader();
    client->UnpackSnapshot(reader);
    EXPECT_EQ(client->lastKiller.GetSpawnId(), 0);
}

TEST_F(PlayerSnapshotTest, ReadersGuardValuesThatWouldIndexSomething) {
    // A hand-made record in the reader's widths with values no server sends.
    uint8_t bytes[512] = {};
    hxBitMsg raw;
    raw.Init(bytes, sizeof(bytes));
    raw.BeginWriting();
    hxDeltaBitMsg writer;
    writer.Init(nullptr, nullptr, &raw, nullptr);
    server->physicsObj.PackSnapshot(writer);
    writer.WriteBits(NO_ENTITY_NUM, hxEntity::BIND_STATE_BITS);
    for (int i = 0; i < 3; i++) writer.WriteDelta(0, 0, 32);
    writer.WriteBits(100, -16);
    writer.WriteBits(0, 8);
    const int defs = decls.GetNumDecls(DECL_ENTITYDEF);
    writer.WriteBits(defs, gameLocal.entityDefBits);   // one past the last definition
    writer.WriteBits(0, 9);
    writer.WriteBits(0, -16);
    writer.WriteBits(-7, -5);                           // no weapon slot
    writer.WriteBits(0, 16);
    writer.WriteBits(0, 32);
    writer.WriteBits(0, 32);
    writer.WriteBits(40, 6);                            // above the relay slot
    for (int i = 0; i < 3; i++) writer.WriteBits(0, 1);
    writer.WriteBits(0, 32);
    writer.WriteBits(31, 8);                            // a client slot holding nothing
    writer.WriteBits(0, 1);
    writer.WriteBits(0, 1);
    writer.WriteBits(0, 32);
    raw.BeginReading();
    hxDeltaBitMsg reader;
    reader.Init(nullptr, nullptr, nullptr, &raw);
    client->lastKiller.Set(server);
    client->UnpackSnapshot(reader);
    EXPECT_EQ(client->lastDamageDef, -1);
    EXPECT_EQ(client->idealWeapon, -1);
    EXPECT_EQ(client->followedClient, -1);
    EXPECT_EQ(client->lastKiller.GetSpawnId(), 0);
    EXPECT_EQ(raw.GetNumBitsRead(), raw.GetNumBitsWritten());
}

TEST_F(PlayerSnapshotTest, AmmoCountsSurviveUpTo510AndUnlimited) {
    const struct {
        int32_t sent;
        int32_t read;
        bool warns;
    } cases[] = {{-1, -1, false}, {0, 0, false}, {510, 510, false}, {511, -1, false}, {600, 600 & 511, true}};
    for (int i = 0; i < MAX_AMMO; i++) server->inventory.ammo[i] = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        TestCommon().Clear();
        server->inventory.ammo[9] = c.sent;
        SendPrivate(0);
        EXPECT_EQ(client->inventory.ammo[9], c.read);
        EXPECT_EQ(client->inventory.ammo[8], 0);
        EXPECT_EQ(Warned("hxBitMsg::WriteBits: value overflow 600 9"), c.warns);
    }
}

// A public record blanks the counts of a player nobody here watches, but the view a server demo
// or a relay viewer shows keeps them.
TEST_F(PlayerSnapshotTest, ThePublicRecordKeepsAmmoOnlyForAWatchedPlayer) {
    const struct {
        const char* name;
        int demoState;
        bool serverDemo;
        bool repeaterClient;
        int followed;
        bool kept;
    } cases[] = {
        {"nobody watches", 0, false, false, -1, false},
        {"server demo shows him", 2, true, false, 1, true},
        {"server demo shows another", 2, true, false, 3, false},
        {"client demo does not count", 2, false, false, 1, false},
        {"relay viewer shows him", 0, false, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gameLocal.demoState = c.demoState;
        gameLocal.serverDemo = c.serverDemo;
        gameLocal.isRepeaterClient = c.repeaterClient;
        gameLocal.followedClient = c.followed;
        for (int i = 0; i < MAX_AMMO; i++) client->inventory.ammo[i] = 40 + i;
        SendPublic();
        EXPECT_EQ(client->inventory.ammo[0], c.kept ? 40 : -1);
        EXPECT_EQ(client->inventory.ammo[MAX_AMMO - 1], c.kept ? 40 + MAX_AMMO - 1 : -1);
    }
    gameLocal.demoState = 0;
    gameLocal.serverDemo = false;
    gameLocal.isRepeaterClient = false;
    gameLocal.followedClient = -1;
}

TEST_F(PlayerSnapshotTest, AHitIsNewOnlyAfterTheAcknowledgedSnapshotAndShowsOnceAFrame) {
    server->lastHitFeedbackFrame = 50;
    server->lastHitWasArmor = true;
    SendPrivate(50);
    EXPECT_EQ(client->lastHitFeedbackFrame, 0);
    EXPECT_FALSE(client->lastHitWasArmor);
    SendPrivate(49);
    EXPECT_EQ(client->lastHitFeedbackFrame, 60);
    EXPECT_TRUE(client->lastHitWasArmor);
    // A second block in the same frame gives no second feedback.
    server->lastHitWasArmor = false;
    SendPrivate(49);
    EXPECT_TRUE(client->lastHitWasArmor);
}

TEST_F(PlayerSnapshotTest, TheDamageDefinitionFieldWidensWithTheDefinitionCount) {
    const struct {
        int definitions;
        int bits;
    } cases[] = {{255, 9}, {256, 10}, {300, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definitions);
        while (decls.GetNumDecls(DECL_ENTITYDEF) < c.definitions) {
            decls.DefineEntity("more_" + std::to_string(decls.GetNumDecls(DECL_ENTITYDEF)), {});
        }
        ASSERT_EQ(decls.GetNumDecls(DECL_ENTITYDEF), c.definitions);
        gameLocal.ResetNetworkState();
        EXPECT_EQ(gameLocal.entityDefBits, c.bits);
        // The last definition fits without a warning and comes back.
        server->lastDamageDef = c.definitions - 1;
        TestCommon().Clear();
        SendPublic();
        EXPECT_TRUE(TestCommon().warnings.empty());
        EXPECT_EQ(client->lastDamageDef, c.definitions - 1);
    }
}

// A live player whom his own record finds hidden shows again, unless a vehicle's seat hides him:
// the vehicle's record lets him out, not his own.
TEST_F(PlayerSnapshotTest, ARecordShowsAHiddenPlayerUnlessASeatHidesHim) {
    server->health = 100;
    client->health = 100;
    client->spectating = false;
    client->Conceal();
    client->vehicleSeat.seated = true;
    SendPublic();
    EXPECT_TRUE(client->IsConcealed());
    client->vehicleSeat.seated = false;
    SendPublic();
    EXPECT_FALSE(client->IsConcealed());
}
