// PDAs with their e-mails, videos and audio logs, and player models.
#include "tests/framework/decl/DeclFixture.h"

#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclPDA.h"
#include "framework/decl/DeclPlayerModel.h"

#include <string>
#include <vector>

namespace {

// All item types share one file. pda1 lists mail1 twice on purpose, while mail3 and vid2 are
// listed by no PDA and serve as entries to add later. In "broken" a word stands where the text
// block's brace should be.
const char* const kPdaFile =
    "pda pda1 { name \"Kim\" fullname \"Kim Lee\" icon \"i\" id \"7\" post \"lab\" title \"dr\" security \"red\" "
    "pda_email \"mail1\" pda_email \"mail1\" pda_email \"mail2\" pda_video \"vid1\" pda_audio \"log1\" }\n"
    "email mail1 { subject \"Hi\" to \"you\" from \"me\" date \"today\" image \"pic\" text { Hello World } }\n"
    "email mail2 { subject \"Re\" }\n"
    "email mail3 { subject \"Late\" }\n"
    "email broken { text name }\n"
    "video vid1 { name \"Clip\" preview \"p\" info \"i\" video \"vids/clip\" audio \"snd/clip\" }\n"
    "video vid2 { name \"Other\" }\n"
    "audio log1 { name \"Log\" info \"i\" preview \"p\" audio \"snd/log\" }\n";

// Holds one line per call of the hook below. It outlives a single test, so it is cleared before
// each stretch whose calls are counted.
std::vector<std::string> precached;

// Stands in for the media hook and flattens the dictionary to "key=value;" pairs in stored order,
// so one string comparison checks keys, values and order together.
void Precache(const hxDict* dict) {
    std::string line;
    for (int i = 0; i < dict->Count(); i++) {
        line += dict->PairAt(i)->Key().Text();
        line += "=";
        line += dict->PairAt(i)->Value().Text();
        line += ";";
    }
    precached.push_back(line);
}

}  // namespace

TEST_F(DeclManagerTest, PdaItemsAndTheirLists) {
    fs().Put("pdas/a.pda", kPdaFile);
    dm.Init();
    dm.RegisterDeclFolder("pdas", ".pda", DECL_PDA, false, false);
    // The lookup returns a const declaration, but this test adds entries to it.
    hxDeclPDA* pda = const_cast<hxDeclPDA*>(static_cast<const hxDeclPDA*>(dm.FindType(DECL_PDA, "pda1")));
    EXPECT_STREQ(pda->pdaName.Text(), "Kim");
    EXPECT_STREQ(pda->fullName.Text(), "Kim Lee");
    EXPECT_STREQ(pda->security.Text(), "red");
    EXPECT_EQ(pda->GetNumEmails(), 3);   // the same e-mail twice is listed twice
    // Remembers how many e-mails came from the declaration text, apart from those added at run
    // time.
    EXPECT_EQ(pda->parsedEmails, 3);
    const hxDeclEmail* mail = pda->GetEmailByIndex(0);
    ASSERT_NE(mail, nullptr);
    // The block is read token by token and joined without spaces, so "Hello World" loses its gap.
    EXPECT_STREQ(mail->text.Text(), "HelloWorld");
    EXPECT_STREQ(mail->image.Text(), "pic");
    const hxDeclVideo* video = pda->GetVideoByIndex(0);
    EXPECT_STREQ(video->video.Text(), "vids/clip");
    EXPECT_STREQ(pda->GetAudioByIndex(0)->audio.Text(), "snd/log");
    // One video is listed, so 0 is the only valid index. The values on either side give null, not
    // a neighbour or a default.
    for (int index : {-1, 1}) EXPECT_EQ(pda->GetVideoByIndex(index), nullptr) << index;
    EXPECT_EQ(pda->GetEmailByIndex(3), nullptr);
    EXPECT_EQ(pda->GetAudioByIndex(-1), nullptr);

    // With true a name already in the list is not added again, so the count stays at 3. Next,
    // mail3 is new and makes 4, and mail1 with false is accepted as a repeat and makes 5.
    pda->AddEmail("mail1", true);
    EXPECT_EQ(pda->GetNumEmails(), 3);
    pda->AddEmail("mail3", true);
    pda->AddEmail("mail1", false);
    EXPECT_EQ(pda->GetNumEmails(), 5);
    pda->AddVideo("vid2");
    pda->AddAudio("log1", false);
    EXPECT_EQ(pda->GetNumVideos(), 2);
    EXPECT_EQ(pda->GetNumAudios(), 2);
    pda->ResetAddedEntries();
    // The e-mails go from 5 back to the 3 parsed ones and the videos from 2 to 1. The audio list
    // keeps both of its entries.
    EXPECT_EQ(pda->GetNumEmails(), 3);
    EXPECT_EQ(pda->GetNumVideos(), 1);
    EXPECT_EQ(pda->GetNumAudios(), 2);

    // Drops earlier output so that the searches below can match only what the three failed adds
    // print.
    TestCommon().Clear();
    pda->AddVideo("nothing");
    pda->AddAudio("nothing");
    pda->AddEmail("nothing");
    EXPECT_NE(printed().find("Video nothing not found\n"), std::string::npos);
    EXPECT_NE(printed().find("Audio log nothing not found\n"), std::string::npos);
    EXPECT_NE(printed().find("Email nothing not found\n"), std::string::npos);
    // An unknown name is reported and not listed, so the counts are the same as before the calls.
    EXPECT_EQ(pda->GetNumVideos(), 1);
    EXPECT_EQ(pda->GetNumEmails(), 3);
    pda->SetSecurity("blue");
    EXPECT_STREQ(pda->security.Text(), "blue");

    // A text block that does not open with a brace is a parse error: the default e-mail.
    const hxDeclEmail* broken = static_cast<const hxDeclEmail*>(dm.FindType(DECL_EMAIL, "broken"));
    EXPECT_EQ(broken->GetState(), DECL_STATE_DEFAULTED);
    EXPECT_TRUE(AnyContains(warnings(), "Email decl 'broken' had a parse error"));
    EXPECT_STREQ(broken->subject.Text(), "5");   // a number token, as the item lexer reads it

    TestCommon().Clear();
    pda->Print();
    EXPECT_EQ(printed(), "Implement me\n");
}

TEST_F(DeclManagerTest, PlayerModelsKeysSoundsAndMedia) {
    // p1 mixes the case of its keys, gives head_offset a string before its vector, and carries one
    // unknown key. p2 lacks the model, p3 has an unquoted key, and p4 ends in the middle of a
    // pair.
    fs().Put("def/players.def",
             "playerModel p1 { \"MODEL\" \"m1\" \"def_head\" \"h1\" \"def_head_ui\" \"u1\" \"skin\" \"s\" \"team\" \"marine\" "
             "\"description\" \"d\" \"Snd_Pain\" \"s1\" \"head_offset\" \"x\" ( 1 2 3 ) \"other\" \"ignored\" }\n"
             "playerModel p2 { \"team\" \"marine\" }\n"
             "playerModel p3 { model \"m\" }\n"
             "playerModel p4 { \"model\"");
    precached.clear();
    // Set before the first lookup, since parsing a player model is what calls the hook.
    hxDeclEntityDef::precacheDictMedia = Precache;
    dm.Init();
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    const wzDeclPlayerModel* p1 = static_cast<const wzDeclPlayerModel*>(dm.FindType(DECL_PLAYERMODEL, "p1"));
    EXPECT_STREQ(p1->model.Text(), "m1");
    EXPECT_STREQ(p1->uiHead.Text(), "u1");
    EXPECT_STREQ(p1->team.Text(), "marine");
    EXPECT_EQ(p1->headOffset, hxVec3(1, 2, 3));
    ASSERT_EQ(p1->sounds.Count(), 1);
    // The key is recognised as a sound whatever its case, but it is stored as the file wrote it.
    EXPECT_STREQ(p1->sounds.PairAt(0)->Key().Text(), "Snd_Pain");
    ASSERT_EQ(precached.size(), 1u);
    // Only media keys are handed over: the team, the description, the head offset and the unknown
    // key are absent. The file's "MODEL" arrives as "model", while the sound key keeps its
    // spelling.
    EXPECT_EQ(precached[0], "model=m1;def_head=h1;def_head_ui=u1;skin=s;Snd_Pain=s1;");

    TestCommon().Clear();
    const_cast<wzDeclPlayerModel*>(p1)->PrintFields();
    // The fields are printed without line breaks, so the expected text is one unbroken run.
    EXPECT_EQ(printed(), "model = m1head = h1ui head = u1skin = steam = marinedescription = dsounds (count) = 1");

    precached.clear();
    const wzDeclPlayerModel* p2 = static_cast<const wzDeclPlayerModel*>(dm.FindType(DECL_PLAYERMODEL, "p2"));
    EXPECT_TRUE(AnyContains(warnings(), "playerModel decl 'p2' without model declaration"));
    EXPECT_EQ(p2->GetState(), DECL_STATE_DEFAULTED);
    // The failed parse falls back on the default definition, whose model is a real one. That text
    // is parsed as well and calls the hook, which is why the last recorded line is checked below.
    EXPECT_STREQ(p2->model.Text(), "model_player_marine");
    ASSERT_FALSE(precached.empty());
    // A find result of 0 means the line starts with this text; whatever follows is left open.
    EXPECT_EQ(precached.back().find("model=model_player_marine;def_head=char_marinehead_dovo2_client;"), 0u);

    for (const char* name : {"p3", "p4"}) {
        const hxDecl* p = dm.FindType(DECL_PLAYERMODEL, name);
        EXPECT_EQ(p->GetState(), DECL_STATE_DEFAULTED) << name;
    }
    EXPECT_TRUE(AnyContains(warnings(), "Expected quoted string, but found 'model'"));
    EXPECT_TRUE(AnyContains(warnings(), "Unexpected end of file"));

    precached.clear();
    hxDecl* scratch = dm.AllocateDecl(DECL_PLAYERMODEL);
    const char text[] = "{ \"model\" \"x\" }";
    // The size leaves out the terminating zero. The last argument asks for a parse without
    // precaching, so the parse succeeds and the hook stays silent.
    EXPECT_TRUE(scratch->Parse(text, sizeof(text) - 1, true));
    EXPECT_TRUE(precached.empty());
    // The order matters: the parsed data goes first, then the base, which is reached through the
    // declaration, and the declaration itself last.
    scratch->FreeData();
    delete scratch->base;
    delete scratch;

    // A test parse runs like a load: its scratch copy hands the media over too.
    hxStr report;
    EXPECT_TRUE(dm.TestDecl(DECL_PLAYERMODEL, p1->Index(), report));
    ASSERT_EQ(precached.size(), 1u);
    EXPECT_EQ(precached[0], "model=m1;def_head=h1;def_head_ui=u1;skin=s;Snd_Pain=s1;");
    // The hook is a static member and would stay set for the tests that follow.
    hxDeclEntityDef::precacheDictMedia = nullptr;
}

// One of each game-facing type in the default data, read from the folder the pak is packed from.
TEST_F(DeclManagerTest, DefaultDataOfTheGameFacingTypes) {
    PutDefaultData();
    dm.Init();
    // The game module registers the model type; the default data's monster models need it.
    dm.RegisterDeclType("model", DECL_MODELDEF, [] { return new hxDecl; });
    dm.RegisterDeclFolder("def", ".def", DECL_ENTITYDEF, false, false);
    dm.RegisterDeclFolder("af", ".af", DECL_AF, false, false);
    const struct {
        int type;
        const char* name;
    } decls[] = {
        {DECL_AF, "boxroom_crate"},           {DECL_PLAYBACK, "playbacks/boxroom_walk"},
        {DECL_LIPSYNC, "boxroom_hello"},      {DECL_MATERIALTYPE, "stone"},
        {DECL_MATERIALTYPE, "wood"},          {DECL_PDA, "boxroom_pda"},
        {DECL_EMAIL, "boxroom_welcome"},      {DECL_VIDEO, "boxroom_tour"},
        {DECL_AUDIO, "boxroom_log"},          {DECL_PLAYERMODEL, "boxroom_player"},
    };
    for (const auto& d : decls) {
        // With false a missing name gives null rather than a default declaration, so the assertion
        // can name what is absent. The state check then rules out entries that exist but failed to
        // parse.
        const hxDecl* decl = dm.FindType(d.type, d.name, false);
        ASSERT_NE(decl, nullptr) << d.name;
        EXPECT_EQ(decl->GetState(), DECL_STATE_PARSED) << d.name;
    }
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    const hxDeclPDA* pda = static_cast<const hxDeclPDA*>(dm.FindType(DECL_PDA, "boxroom_pda"));
    // Parsing the PDA stores names, so this also checks that its first e-mail leads to a
    // declaration.
    EXPECT_NE(pda->GetEmailByIndex(0), nullptr);
    EXPECT_EQ(static_cast<const hxDeclAF*>(dm.FindType(DECL_AF, "boxroom_crate"))->constraints.Num(), 1);
}
