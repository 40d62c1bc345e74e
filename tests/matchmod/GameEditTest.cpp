// The game-edit object's memory lines: each prints the kilobytes it returns.
#include "baselib/containers/CmdArgs.h"
#include "framework/MemInfo.h"
#include "matchmod/entity/Entity.h"
#include "tests/matchmod/GameFixture.h"

#include <cstdio>
#include <string>

namespace {

class GameEditTest : public GameFixture {};

std::string Line(const char* format, int kilobytes) {
    char text[64];
    std::snprintf(text, sizeof(text), format, kilobytes);
    return text;
}

TEST_F(GameEditTest, MemoryLinesPrintWhatTheyReturn) {
    hxGameEdit* edit = GameEditLocal();
    hxCmdArgs args;
    // Enough entities that the estimate passes a kilobyte boundary.
    for (int i = 0; i < 40; i++) ASSERT_NE(Spawn<hxEntity>(), nullptr);

    TestCommon().Clear();
    const int entities = edit->PrintEntityMemory(args);
    EXPECT_EQ(entities, gameLocal.EntityMemoryEstimate() / 1024);
    EXPECT_GT(entities, 0);
    EXPECT_EQ(TestCommon().printed, Line("CL & SV ents    - %dK\n", entities));

    TestCommon().Clear();
    const int classes = edit->PrintClassMemory(args);
    EXPECT_EQ(classes, hxClass::ObjectBytes() / 1024);
    EXPECT_GT(classes, 0) << "the spawned entities are class objects";
    EXPECT_EQ(TestCommon().printed, Line("Classes         - %dK\n", classes));

    TestCommon().Clear();
    const int script = edit->PrintScriptMemory(args);
    EXPECT_EQ(TestCommon().printed, Line("Scripts         - %dK\n", script));
    EXPECT_EQ(script, gameLocal.program.MemoryReport());

    // No navigation data is loaded: the report's figures stay as they were.
    hxMemInfo info;
    info.aasBytes = 7;
    edit->GetGameMemoryStats(&info);
    EXPECT_EQ(info.aasBytes, 7);
    EXPECT_EQ(info.aasItemCount, 0);
}

}  // namespace
