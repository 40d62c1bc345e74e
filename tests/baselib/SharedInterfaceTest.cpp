// The module's own copies of shared interface members: the console-variable handle, the
// declaration wrapper and its plain allocator, the game interfaces and the 4x4 transform.
#include "baselib/math/Matrix.h"
#include "baselib/math/Matrix456.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/Game.h"
#include "tests/support/NullGame.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Records each call with its arguments and answers with distinct values.
class hxRecordingDeclBase final : public hxNullDeclBase {
public:
    // Mutable because const overrides such as Size() and Print() append to it too. Each entry ends
    // in a semicolon, so one string holds the order, the number and the arguments of the calls.
    mutable std::string calls;
    const char* GetName() const override { return "d"; }
    int GetType() const override { return 16; }
    hxDeclState GetState() const override { return DECL_STATE_PARSED; }
    bool MarkReferenced() override { calls += "mark;"; return true; }
    bool GenerateDefaultText() override { calls += "generate;"; return false; }
    const char* DefaultDefinition() const override { calls += "default;"; return "{ }"; }
    // The text is cut at length and the flag becomes a trailing 1 or 0, so Parse("{ x }", 5, true)
    // logs "parse { x } 1;".
    bool Parse(const char* text, int length, bool noCaching) override {
        calls += "parse " + std::string(text, static_cast<size_t>(length)) + (noCaching ? " 1;" : " 0;");
        return true;
    }
    void FreeData() override { calls += "free;"; }
    int Size() const override { calls += "size;"; return 42; }
    void List() const override { calls += "list;"; }
    void Print() const override { calls += "print;"; }
    bool RebuildText() override { calls += "rebuild;"; return false; }
    // The report argument is left untouched, so the caller's string must come back with the
    // content it went in with.
    bool TestText(const char* text, int length, hxStr&) override {
        calls += "test " + std::string(text, static_cast<size_t>(length)) + ";";
        return true;
    }
};

// Adds one to a caller's counter for each destructor run. The counter is held by pointer and must
// outlive the object.
class hxCountingGame final : public hxNullGame {
public:
    explicit hxCountingGame(int* destroyed) : destroyed(destroyed) {}
    ~hxCountingGame() override { ++*destroyed; }
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    int* destroyed;
};

}  // namespace

TEST(SharedInterfaceTest, DeclForwardsToItsBase) {
    // The wrapper starts with a null base, so one has to be attached before any of the forwarding
    // calls below.
    std::unique_ptr<hxDecl> decl(NewPlainDecl());
    EXPECT_EQ(decl->base, nullptr);
    hxRecordingDeclBase base;
    decl->base = &base;
    EXPECT_FALSE(decl->GenerateDefaultText());
    EXPECT_STREQ(decl->DefaultDefinition(), "{ }");
    EXPECT_TRUE(decl->Parse("{ x }", 5, true));
    decl->FreeData();
    EXPECT_EQ(decl->Size(), 42);
    decl->List();
    decl->Print();
    EXPECT_FALSE(decl->RebuildText());
    EXPECT_TRUE(decl->MarkReferenced());
    hxStr report("kept");
    // Length 3 is shorter than the text, so the log must end in "test { y;". A wrapper that
    // measured the string itself would log "{ y }".
    EXPECT_TRUE(decl->TestText("{ y }", 3, report));
    EXPECT_STREQ(report.Text(), "kept");
    EXPECT_EQ(base.calls, "generate;default;parse { x } 1;free;size;list;print;rebuild;mark;test { y;");
    // The base lives on the stack and is still in use, so the wrapper's destructor must not delete
    // it; the call on the next line reads it once more.
    decl.reset();   // releases nothing of the engine's base
    EXPECT_STREQ(base.GetName(), "d");
}

TEST(SharedInterfaceTest, CVarHandleSettersDoNothing) {
    // The constructor stores the string without parsing it: StringValue() gives "7" while
    // IntegerValue() stays 0. It also adds CVF_STATIC to the flags passed in.
    hxCVar handle("g_test", "7", CVF_INTEGER, "a test variable", 0.0f, 10.0f);
    handle.SetString("3");
    handle.SetBool(true);
    handle.SetInteger(5);
    handle.SetFloat(2.5f);
    EXPECT_STREQ(handle.StringValue(), "7");
    EXPECT_EQ(handle.IntegerValue(), 0);
    EXPECT_STREQ(handle.GetName(), "g_test");
    EXPECT_EQ(handle.GetFlags(), CVF_INTEGER | CVF_STATIC);
    EXPECT_FALSE(handle.IsModified());
}

TEST(SharedInterfaceTest, GameInterfacesDestroyThroughTheBase) {
    int destroyed = 0;
    std::unique_ptr<hxGame> game(new hxCountingGame(&destroyed));
    // The deletion goes through an hxGame pointer, so the derived destructor runs, and counts
    // once, only because the base destructor is virtual.
    game.reset();
    EXPECT_EQ(destroyed, 1);
    std::unique_ptr<hxGameEdit> edit(new hxGameEdit);
}

TEST(SharedInterfaceTest, Mat4FromRotationAndTranslation) {
    const hxMat4 identity(hxMat3(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f), hxVec3(1.0f, 2.0f, 3.0f));
    // Each row holds three rotation terms, then one component of the translation, here x = 1. The
    // last row stays 0, 0, 0, 1.
    EXPECT_EQ(identity[0], hxVec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(identity[1], hxVec4(0.0f, 1.0f, 0.0f, 2.0f));
    EXPECT_EQ(identity[2], hxVec4(0.0f, 0.0f, 1.0f, 3.0f));
    EXPECT_EQ(identity[3], hxVec4(0.0f, 0.0f, 0.0f, 1.0f));
    // The rotation goes in transposed.
    const hxMat4 m(hxMat3(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f), hxVec3(-1.0f, -2.0f, -3.0f));
    // Row 0 gathers the first element of each hxMat3 vector, 1, 4 and 7, and then the x
    // translation of -1.
    EXPECT_EQ(m[0], hxVec4(1.0f, 4.0f, 7.0f, -1.0f));
    EXPECT_EQ(m[1], hxVec4(2.0f, 5.0f, 8.0f, -2.0f));
    EXPECT_EQ(m[2], hxVec4(3.0f, 6.0f, 9.0f, -3.0f));
}
