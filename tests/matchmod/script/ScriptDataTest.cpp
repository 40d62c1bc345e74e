// The script data model: types and their relations, definitions with their storage and scoped
// lookup, the program store's tables and lookups, and script objects.
#include "tests/matchmod/game/GameFixture.h"

#include "framework/files/File.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The tests build types, definitions and functions by hand through the helpers below, in the order
// a compile would need them, so a case can look at the tables without any script text.
class ScriptDataTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The base fixture runs first, so whatever its start-up leaves in the program is dropped
        // here. Tests can then count on the first definition having number 0 and on a global area
        // that is empty and zeroed.
        program().Clear();
    }
    void TearDown() override {
        program().Clear();
        GameFixture::TearDown();
    }
    // This is the one program inside the global game object, so its contents would carry over from
    // test to test if SetUp and TearDown did not clear it.
    static hxProgram& program() { return gameLocal.program; }

    // An object type as the compiler declares one: its size starts at the superclass's.
    hxTypeDef* Object(const char* name, hxTypeDef* super = &typeObject) {
        // The superclass's size is read once, at this call. Add the fields of a superclass before
        // creating a type derived from it: "imp" starts at 16 bytes because "monster" already
        // holds a float and a vector.
        hxTypeDef* type = program().CreateType(TYPE_OBJECT, nullptr, name, super == &typeObject ? 0 : super->Size(), super);
        // This definition is the scope in which Field and Member put their names, so it has to be
        // set before either is called for the type.
        type->SetDefinition(program().CreateDef(type, name, &defNamespace, true));
        return type;
    }
    // Adds a field in two parts: a definition in the object's scope, which carries the offset and
    // can be looked up, and an entry in the type, which grows the size. The type stored for both
    // is a field type wrapping the value type, named for example "float field".
    hxVarDef* Field(hxTypeDef* object, hxTypeDef* valueType, const char* name) {
        hxTypeDef field(TYPE_FIELD, nullptr, FormatTemp("%s field", valueType->Name()), 0, valueType);
        hxTypeDef* fieldType = program().InternType(field, true);
        // The definition comes before AddField so that it gets the size reached so far as its
        // offset. For a vector after one float that is offset 4, and the size then goes from 4 to
        // 16.
        hxVarDef* def = program().CreateDef(fieldType, name, object->Definition(), false);
        object->AddField(fieldType, name);
        return def;
    }
    // A function type of the return and parameter types, interned under the name.
    hxTypeDef* FunctionType(const char* name, hxTypeDef* ret, std::initializer_list<hxTypeDef*> parms) {
        hxTypeDef type(TYPE_FUNCTION, nullptr, name, 4, ret);
        for (hxTypeDef* p : parms) type.AddFunctionParm(p, "");
        // The local type ends with this call, so callers must use the returned pointer. A second
        // request with the same name, return type and parameters gives the same pointer, which
        // lets tests compare types by address.
        return program().InternType(type, true);
    }
    // The name is relative to the scope: "start" made in the namespace "map" reports itself as
    // "map::start".
    hxScriptFunction* Function(const char* name, hxTypeDef* type, hxVarDef* scope = &defNamespace) {
        return program().CreateFunction(program().CreateDef(type, name, scope, true));
    }
    // Makes a method the way a script object holds one: a function type with the object as first
    // parameter, a definition in the object's scope, and an entry in the type's function list.
    hxScriptFunction* Member(hxTypeDef* object, const char* name, hxTypeDef* ret, std::initializer_list<hxTypeDef*> rest = {}) {
        hxTypeDef type(TYPE_FUNCTION, nullptr, name, 4, ret);
        // The hidden first parameter has the type of the declaring object, so "think" in a base
        // and in a derived type differ here. Overriding must still match them, which the first
        // test relies on.
        type.AddFunctionParm(object, "self");
        for (hxTypeDef* p : rest) type.AddFunctionParm(p, "");
        hxScriptFunction* f = Function(name, program().InternType(type, true), object->Definition());
        object->AddMemberFunction(f);
        return f;
    }
};

TEST_F(ScriptDataTest, MemberFunctionsOverrideInPlaceOrAppend) {
    hxTypeDef* base = Object("base");
    hxTypeDef* derived = Object("derived", base);
    hxScriptFunction* baseThink = Member(base, "think", &typeVoid, {&typeFloat});
    Member(base, "other", &typeVoid);
    // The derived type starts from the superclass's list, as the compiler copies it.
    for (int i = 0; i < base->NumFunctions(); i++) derived->AddMemberFunction(base->Function(i));
    // Same name, return type and remaining parameters as the copied entry, so it takes over slot 0
    // instead of becoming a third function. Keeping the slot means an index found on the base type
    // also fits the derived one.
    hxScriptFunction* derivedThink = Member(derived, "think", &typeVoid, {&typeFloat});
    EXPECT_EQ(derived->NumFunctions(), 2);
    EXPECT_EQ(derived->Function(0), derivedThink);
    EXPECT_EQ(derived->IndexOfFunction(derivedThink), 0);
    // The replaced function is gone from the derived list but remains in the base's own.
    EXPECT_EQ(derived->IndexOfFunction(baseThink), -1);
    // Another return type is a new function.
    hxScriptFunction* returning = Member(derived, "think", &typeFloat, {&typeFloat});
    EXPECT_EQ(derived->NumFunctions(), 3);
    EXPECT_EQ(derived->IndexOfFunction(returning), 2);
    EXPECT_TRUE(derived->IsDerivedFrom(base));
    EXPECT_TRUE(derived->IsDerivedFrom(&typeObject));
    EXPECT_FALSE(base->IsDerivedFrom(derived));
    // Derivation is a relation between object types: float does not count as derived even from
    // itself.
    EXPECT_FALSE(typeFloat.IsDerivedFrom(&typeFloat));
}

TEST_F(ScriptDataTest, FunctionTypesInternByParametersAndName) {
    hxTypeDef* fv = FunctionType("f", &typeVoid, {&typeFloat, &typeVector});
    hxTypeDef* vf = FunctionType("f", &typeVoid, {&typeVector, &typeFloat});
    // Parameter order is part of the type, so the same two parameters swapped give a separate
    // entry.
    EXPECT_NE(fv, vf);
    EXPECT_FALSE(fv->EqualsType(*vf));
    EXPECT_EQ(FunctionType("f", &typeVoid, {&typeFloat, &typeVector}), fv);
    hxTypeDef* renamed = FunctionType("g", &typeVoid, {&typeFloat, &typeVector});
    EXPECT_NE(renamed, fv);
    // Equality and interning differ on the name. EqualsType ignores it, while InternType keeps "f"
    // and "g" apart even though their signatures agree.
    EXPECT_TRUE(renamed->EqualsType(*fv));
    EXPECT_EQ(program().TypeNamed("g"), renamed);
    EXPECT_EQ(program().TypeNamed("void"), nullptr);   // basic types are not in the list
    hxTypeDef probe(TYPE_FUNCTION, nullptr, "h", 4, &typeVoid);
    // With false the call is a pure lookup: a type that is not in the list yields null and is not
    // added.
    EXPECT_EQ(program().InternType(probe, false), nullptr);
}

TEST_F(ScriptDataTest, FieldsGrowTheObjectByTheirValueSize) {
    hxTypeDef* big = Object("big");
    Field(big, &typeString, "text");
    EXPECT_EQ(big->Size(), 128);
    hxTypeDef* holder = Object("holder");
    Field(holder, big, "ref");
    // A field of object type holds a reference of 4 bytes, although "big" itself takes 128. The
    // vector then brings the size to 4 + 12 = 16 and the float to 20.
    EXPECT_EQ(holder->Size(), 4);
    Field(holder, &typeVector, "v");
    EXPECT_EQ(holder->Size(), 16);
    Field(holder, &typeFloat, "f");
    EXPECT_EQ(holder->Size(), 20);
}

// Links between types are checked against the kind of the type at run time, and a wrong use throws
// a compile error with a fixed text. Both types here are plain locals that were not interned.
TEST_F(ScriptDataTest, KindCheckedLinksThrowTheirMessages) {
    hxTypeDef function(TYPE_FUNCTION, nullptr, "fn", 4, &typeVoid);
    hxTypeDef object(TYPE_OBJECT, nullptr, "obj", 0, &typeObject);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The calls are wrapped in lambdas so that they run inside the try block and not while the
    // table is built. In the last row AddField accepts the object but the float it is given is no
    // field type, so the message is the one from FieldType.
    const Case cases[] = {
        {[&] { function.SetPointerType(&typeFloat); }, "hxTypeDef::SetPointerType: tried to set type on non-pointer"},
        {[&] { function.PointerType(); }, "hxTypeDef::PointerType: tried to get pointer type on non-pointer"},
        {[&] { function.FieldType(); }, "hxTypeDef::FieldType: tried to get field type on non-field type"},
        {[&] { object.SetReturnType(&typeFloat); }, "hxTypeDef::SetReturnType: tried to set return type on non-function type"},
        {[&] { object.ReturnType(); }, "hxTypeDef::ReturnType: tried to get return type on non-function type"},
        {[&] { function.SuperClass(); }, "hxTypeDef::SuperClass : tried to get superclass of a non-object type"},
        {[&] { object.AddFunctionParm(&typeFloat, "x"); }, "hxTypeDef::AddFunctionParm : tried to add parameter on non-function type"},
        {[&] { function.AddField(&typeField, "x"); }, "hxTypeDef::AddField : tried to add field to non-object type"},
        {[&] { object.AddField(&typeFloat, "x"); }, "hxTypeDef::FieldType: tried to get field type on non-field type"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const hxCompileError& e) {
            EXPECT_STREQ(e.GetError(), c.message);
        }
    }
    // The refused calls must leave no trace: the object has gained neither a parameter nor any
    // size.
    EXPECT_EQ(object.NumParameters(), 0);
    EXPECT_EQ(object.Size(), 0);
}

// A vector needs its three numbers, a boolean takes 0 or a word such as TRUE but not 2 or "yes",
// and an entity text must name an entity that exists. Void accepts the text it is given here.
TEST_F(ScriptDataTest, TextChecksOfTheBasicTypes) {
    struct Case {
        const hxTypeDef* type;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {&typeVector, "1 2 3", true},  {&typeVector, "1 2", false},   {&typeVector, "", false},
        {&typeBoolean, "TRUE", true},  {&typeBoolean, "0", true},     {&typeBoolean, "yes", false},
        {&typeBoolean, "2", false},    {&typeFloat, "-1.5", true},    {&typeFloat, "1.2.3", false},
        {&typeString, "", true},       {&typeEntity, "nobody", false}, {&typeVoid, "x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.type->IsValidText(c.text), c.valid) << c.type->Name() << " '" << c.text << "'";
    EXPECT_STREQ(typeVector.TextFormat(), "%f %f %f");
    EXPECT_STREQ(typeBoolean.TextFormat(), "%u");
    EXPECT_STREQ(typeString.TextFormat(), "");
}

TEST_F(ScriptDataTest, ReturnedValuesReadAsText) {
    program().returnValueDef = program().CreateDef(&typeVector, "<RETURN>", &defNamespace, false);
    // Both return definitions bear the same name, so the program reaches them through these two
    // pointers and not by lookup. Strings need their own because they do not fit in the vector's
    // 12 bytes.
    program().returnStringDef = program().CreateDef(&typeString, "<RETURN>", &defNamespace, false);
    hxVarDef* ret = program().ReturnValueDef();
    // The return word is still zero from Clear, and zero means no entity.
    EXPECT_EQ(typeEntity.ReturnValueText(program()), hxStr(""));
    // The second argument picks the component. A float return is read from the first one, which is
    // why the same storage gives 1.500000 as a float and three numbers as a vector.
    ret->WriteFloat(1.5f, 0);
    ret->WriteFloat(-2.0f, 1);
    ret->WriteFloat(3.0f, 2);
    EXPECT_EQ(typeFloat.ReturnValueText(program()), hxStr("1.500000"));
    EXPECT_EQ(typeVector.ReturnValueText(program()), hxStr("1.500000 -2.000000 3.000000"));
    // A boolean's return word is the integer 0 or 1 that its store leaves.
    ret->WriteInt(1);
    EXPECT_EQ(typeBoolean.ReturnValueText(program()), hxStr("1"));
    ret->WriteInt(0);
    EXPECT_EQ(typeBoolean.ReturnValueText(program()), hxStr("0"));
    program().ReturnStringDef()->StoreString(std::string(200, 'a').c_str(), false);
    // String storage is 128 bytes with the terminator, so the 200 characters are cut to 127.
    EXPECT_EQ(std::strlen(typeString.ReturnValueText(program()).Text()), 127u);
    EXPECT_EQ(typeVoid.ReturnValueText(program()), hxStr(""));
    // A number past the entity table names no entity.
    ret->WriteInt(MAX_GENTITIES + 5);
    EXPECT_EQ(typeEntity.ReturnValueText(program()), hxStr(""));
}

TEST_F(ScriptDataTest, LookupFindsTheNearestScope) {
    hxVarDef* global = program().CreateDef(&typeFloat, "x", &defNamespace, false);
    hxTypeDef* fnType = FunctionType("void ()", &typeVoid, {});
    hxScriptFunction* f = Function("f", fnType);
    hxScriptFunction* g = Function("g", fnType);
    // A definition in a function's scope goes on that function's stack and hides the global of the
    // same name there. From "g", which has no "x", the search moves outward and finds the global.
    hxVarDef* local = program().CreateDef(&typeFloat, "x", f->def, false);
    EXPECT_EQ(local->storage, DEF_STACK);
    EXPECT_EQ(program().LookupDef(nullptr, "x", f->def), local);
    EXPECT_EQ(program().LookupDef(nullptr, "x", g->def), global);
    // Without a scope to start from nothing is visible, not even a global.
    EXPECT_EQ(program().LookupDef(nullptr, "x", nullptr), nullptr);

    hxVarDef* outer = program().CreateDef(&typeNamespace, "outer", &defNamespace, true);
    hxVarDef* inner = program().CreateDef(&typeNamespace, "inner", outer, true);
    hxVarDef* outerY = program().CreateDef(&typeFloat, "y", outer, false);
    hxVarDef* innerY = program().CreateDef(&typeFloat, "y", inner, false);
    // The newer outer one loses to the inner one, nearer by one step.
    hxVarDef* outerY2 = program().CreateDef(&typeFloat, "y", outer, false);
    EXPECT_EQ(program().LookupDef(nullptr, "y", inner), innerY);
    // Seen from "outer", the inner definition is out of reach and the other two are equally near,
    // so the later one wins.
    EXPECT_EQ(program().LookupDef(nullptr, "y", outer), outerY2);
    EXPECT_NE(outerY, outerY2);
    // The distance counts scopes outward from the place of the lookup, starting at 1 for the same
    // scope. Zero means the definition cannot be seen from there, so it must not be taken for the
    // nearest.
    EXPECT_EQ(innerY->ScopeDistance(inner), 1);
    EXPECT_EQ(outerY->ScopeDistance(inner), 2);
    EXPECT_EQ(innerY->ScopeDistance(outer), 0);
    EXPECT_EQ(innerY->ScopeDistance(nullptr), 0);
    EXPECT_EQ(program().LookupDef(nullptr, "y", &defNamespace), nullptr);

    hxTypeDef* obj = Object("thing");
    Field(obj, &typeFloat, "health");
    // A field is found through its object's definition and stays hidden from the global scope.
    EXPECT_EQ(program().LookupDef(nullptr, "health", &defNamespace), nullptr);
    EXPECT_NE(program().LookupDef(nullptr, "health", obj->Definition()), nullptr);
    try {
        // Passing a type turns the lookup into a redeclaration check: "x" exists in this scope as
        // a float, so asking for a string throws instead of returning null.
        program().LookupDef(&typeString, "x", &defNamespace);
        ADD_FAILURE();
    } catch (const hxCompileError& e) {
        EXPECT_STREQ(e.GetError(), "Type mismatch on redeclaration of x");
    }
    // The name is built from the enclosing scopes, with the global namespace left out.
    EXPECT_EQ(hxStr(innerY->QualifiedName()), hxStr("outer::inner::y"));
    EXPECT_EQ(hxStr(global->QualifiedName()), hxStr("x"));
}

TEST_F(ScriptDataTest, VectorsMakeTheirComponents) {
    const int before = program().NumDefs();
    hxVarDef* v = program().CreateDef(&typeVector, "pos", &defNamespace, false);
    // The vector counts as four definitions, itself and three floats, but takes only 12 bytes,
    // because the components lie over the vector's own storage.
    EXPECT_EQ(program().NumDefs(), before + 4);
    EXPECT_EQ(program().GlobalBytes(), 12);
    hxVarDef* x = program().LookupDef(&typeFloat, "pos_x", &defNamespace);
    hxVarDef* z = program().LookupDef(&typeFloat, "pos_z", &defNamespace);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(v->value.bytes, x->value.bytes);
    EXPECT_EQ(z->value.bytes, x->value.bytes + 8);

    hxTypeDef* obj = Object("mover");
    Field(obj, &typeFloat, "speed");
    hxVarDef* dir = Field(obj, &typeVector, "dir");
    EXPECT_EQ(dir->value.offset, 4);
    EXPECT_EQ(obj->Size(), 16);
    for (int i = 0; i < 3; i++) {
        const char* names[] = {"dir_x", "dir_y", "dir_z"};
        hxVarDef* c = program().LookupDef(nullptr, names[i], obj->Definition());
        ASSERT_NE(c, nullptr);
        // The components of a vector field follow its own offset: 4, 8 and 12, with the float
        // "speed" at 0.
        EXPECT_EQ(c->value.offset, 4 + 4 * i);
        EXPECT_EQ(c->TypeDef()->FieldType(), &typeFloat);
        EXPECT_STREQ(c->TypeDef()->Name(), "float field");
    }

    hxScriptFunction* f = Function("f", FunctionType("vector ()", &typeVector, {}));
    const int defs = program().NumDefs();
    hxVarDef* result = program().CreateDef(&typeVector, "<RESULT>", f->def, false);
    // A temporary result on the stack gets no components, so it adds one definition where the
    // global vector added four.
    EXPECT_EQ(program().NumDefs(), defs + 1);
    EXPECT_EQ(result->storage, DEF_STACK);
    EXPECT_EQ(f->stackBytes, 12);
    program().CreateDef(obj, "m", f->def, false);
    // An object variable in a function takes 4 bytes for its reference, 12 + 4 = 16, while the
    // global one below takes the 16 bytes of "mover".
    EXPECT_EQ(f->stackBytes, 16);
    const int globals = program().GlobalBytes();
    program().CreateDef(obj, "gm", &defNamespace, false);
    EXPECT_EQ(program().GlobalBytes(), globals + 16);

    // Deleting the vector takes its components and renumbers the rest.
    hxVarDef* after = program().DefAt(v->number + 4);
    program().DeleteDef(v, &defNamespace);
    EXPECT_EQ(program().LookupDef(nullptr, "pos_y", &defNamespace), nullptr);
    EXPECT_EQ(program().LookupDef(nullptr, "pos", &defNamespace), nullptr);
    EXPECT_EQ(after->number, before);
    // A definition's number is its position in the table, and deleting must keep that true.
    for (int i = 0; i < program().NumDefs(); i++) EXPECT_EQ(program().DefAt(i)->number, i);
}

TEST_F(ScriptDataTest, GlobalAreaRefusesWhatDoesNotFit) {
    hxVarDef* first = program().CreateDef(&typeFloat, "first", &defNamespace, false);
    first->WriteFloat(7.0f);
    // With 589824 bytes this gives 589820 / 128 = 4607 strings, which together with the first
    // float fill 589700 bytes and leave 124.
    const int strings = (MAX_GLOBALS - 4) / 128;
    // CreateDef does not object to a repeated name; the thousands of definitions called "s" are
    // separate and take their own storage.
    for (int i = 0; i < strings; i++) program().CreateDef(&typeString, "s", &defNamespace, false);
    EXPECT_EQ(program().GlobalBytes(), 4 + strings * 128);
    program().CreateDef(&typeVector, "fits", &defNamespace, false);   // 12 of the 124 left
    try {
        // After the vector 112 bytes are left, too few for the 128 of a string.
        program().CreateDef(&typeString, "late", &defNamespace, false);
        ADD_FAILURE();
    } catch (const hxCompileError& e) {
        EXPECT_STREQ(e.GetError(), "Exceeded global memory size (589824 bytes)");
    }
    // The count kept its growth: a small global fails as well.
    EXPECT_THROW(program().CreateDef(&typeFloat, "tiny", &defNamespace, false), hxCompileError);
    // The failed requests have not touched storage handed out earlier. The pointer is good only
    // until the Clear below.
    EXPECT_EQ(first->ReadFloat(), 7.0f);
    program().Clear();
    EXPECT_EQ(program().GlobalBytes(), 0);
    EXPECT_EQ(program().NumDefs(), 0);
    EXPECT_EQ(program().DefsNamed("first"), nullptr);
    const uint8_t* area = program().Globals();
    // The area held the bytes of 7.0 before, so this shows that Clear wipes the storage and does
    // not just reset the count.
    EXPECT_EQ(std::count(area, area + MAX_GLOBALS, 0), MAX_GLOBALS);
}

TEST_F(ScriptDataTest, StoringValuesByKind) {
    hxVarDef* s = program().CreateDef(&typeString, "s", &defNamespace, false);
    hxEvalValue value{};
    const std::string longText(300, 'q');
    value.text = longText.c_str();
    // The second argument marks the definition as a constant; the vector stored with false below
    // stays a variable. As with a returned string, the text is cut to 127 characters.
    s->StoreValue(value, true);
    EXPECT_EQ(s->storage, DEF_CONSTANT);
    EXPECT_EQ(std::strlen(s->ReadString()), 127u);
    hxVarDef* v = program().CreateDef(&typeVector, "v", &defNamespace, false);
    value.vector[0] = 1;
    value.vector[1] = 2;
    value.vector[2] = 3;
    v->StoreValue(value, false);
    EXPECT_EQ(v->storage, DEF_VARIABLE);
    // Storing the vector also sets the component definitions, since they share its bytes.
    EXPECT_EQ(program().LookupDef(nullptr, "v_z", &defNamespace)->ReadFloat(), 3.0f);
    hxVarDef* jump = program().CreateDef(&typeJump, "<JUMP>", &defNamespace, true);
    value.i = -5;
    jump->StoreValue(value, true);
    // Jump distances are signed, so a backward jump has to keep its minus sign.
    EXPECT_EQ(jump->value.offset, -5);
    hxVarDef* name = program().CreateDef(&typeNamespace, "ns", &defNamespace, true);
    try {
        // A namespace has no value to store, so the call throws and names the definition.
        name->StoreValue(value, true);
        ADD_FAILURE();
    } catch (const hxCompileError& e) {
        EXPECT_STREQ(e.GetError(), "weird type on 'ns'");
    }
}

TEST_F(ScriptDataTest, NameKeyIsUnsignedAndTemporariesNeedUsers) {
    // The key sums the characters times a weight that starts at 119 and rises by one per position:
    // 97 * 119 + 98 * 120 = 23303.
    EXPECT_EQ(hxProgram::NameKey("ab"), 119u * 'a' + 120u * 'b');
    // The byte 0xff counts as -1, not 255, so the product is -119 and wraps to 4294967177.
    EXPECT_EQ(hxProgram::NameKey("\xff"), static_cast<uint32_t>(-119));
    const std::string longName(100000, 'z');   // wraps in 32 bits, no overflow
    hxVarDef* def = program().CreateDef(&typeFloat, longName.c_str(), &defNamespace, false);
    EXPECT_EQ(program().DefsNamed(longName.c_str()), def);

    hxScriptFunction* f = Function("f", FunctionType("void ()", &typeVoid, {}));
    hxVarDef* t = program().ReuseTemporaryDef(&typeFloat, "<RESULT>", f->def, nullptr, nullptr);
    EXPECT_EQ(program().ReuseTemporaryDef(&typeFloat, "<RESULT>", f->def, nullptr, nullptr)->useCount, 1);
    // A use count of 2 lets t be handed out again for the same type and scope. The last two
    // arguments name definitions that must not be reused, so passing t there yields another one,
    // as does asking for a vector.
    t->useCount = 2;
    EXPECT_EQ(program().ReuseTemporaryDef(&typeFloat, "<RESULT>", f->def, nullptr, nullptr), t);
    EXPECT_NE(program().ReuseTemporaryDef(&typeFloat, "<RESULT>", f->def, t, nullptr), t);
    EXPECT_NE(program().ReuseTemporaryDef(&typeVector, "<RESULT>", f->def, nullptr, nullptr), t);
}

TEST_F(ScriptDataTest, EntityVariablesFollowTheirEntity) {
    hxVarDef* door = program().CreateDef(&typeEntity, "$door", &defNamespace, false);
    hxEntity* entity = Spawn<hxEntity>({{"name", "door"}});
    ASSERT_NE(entity, nullptr);
    // The entity's name is given without the "$" that the script variable carries. The variable
    // holds the entity number plus one, so entity 0 can be told from the 0 that means none.
    program().SetEntity("door", entity);
    EXPECT_EQ(door->ReadInt(), entity->entityNumber + 1);
    program().SetEntity("door", nullptr);
    EXPECT_EQ(door->ReadInt(), 0);
    program().SetEntity("window", entity);   // never declared: nothing
    program().CreateDef(&typeFloat, "$lamp", &defNamespace, false);
    // "$lamp" exists but is a float, so the lookup for an entity variable fails on the type.
    EXPECT_THROW(program().SetEntity("lamp", entity), hxCompileError);

    program().returnValueDef = program().CreateDef(&typeVector, "<RETURN>", &defNamespace, false);
    // The entity goes into the return value's storage, in the same number-plus-one form as a
    // variable, and is read back from there as an object or as its name.
    program().SetReturnedEntity(entity);
    EXPECT_EQ(program().ReturnedEntity(), entity);
    EXPECT_TRUE(typeEntity.IsValidText(entity->NameText()));
    EXPECT_EQ(typeEntity.ReturnValueText(program()), hxStr(entity->NameText()));
    program().SetReturnedEntity(nullptr);
    EXPECT_EQ(program().ReturnedEntity(), nullptr);
}

TEST_F(ScriptDataTest, FindFunctionThroughNamespacesAndObjects) {
    hxTypeDef* fnType = FunctionType("void ()", &typeVoid, {});
    hxScriptFunction* global = Function("main", fnType);
    hxVarDef* ns = program().CreateDef(&typeNamespace, "map", &defNamespace, true);
    hxScriptFunction* inNs = Function("start", fnType, ns);
    program().CreateDef(&typeFloat, "level", ns, false);
    hxScriptFunction* event = Function("sys_event", fnType);
    // An event definition marks the record as an engine event and not a script function, and
    // FindFunction then returns null for it.
    event->eventDef = &EV_Remove;
    hxTypeDef* base = Object("base");
    hxTypeDef* derived = Object("derived", base);
    hxScriptFunction* init = Member(base, "init", &typeVoid);
    Field(derived, &typeFloat, "init_count");

    EXPECT_EQ(program().FindFunction("main"), global);
    EXPECT_EQ(program().FindFunction("map::start"), inNs);
    EXPECT_STREQ(inNs->Name(), "map::start");
    // The name resolves, but to a float, so there is no function to return.
    EXPECT_EQ(program().FindFunction("map::level"), nullptr);
    EXPECT_EQ(program().FindFunction("sys_event"), nullptr);
    EXPECT_EQ(program().FindFunction("nothing::start"), nullptr);
    // An unqualified name is looked up in the global scope and does not reach into namespaces.
    EXPECT_EQ(program().FindFunction("start"), nullptr);
    EXPECT_EQ(program().FindFunction("base::init"), init);
    // The derived type's list was not filled from the base here, so the method is found by going
    // on to the superclass.
    EXPECT_EQ(program().FindFunction("init", derived), init);
    // The name is found in the object's scope but belongs to a field, and it must not match "init"
    // by its first letters either.
    EXPECT_EQ(program().FindFunction("init_count", derived), nullptr);
    EXPECT_EQ(program().FindFunction("missing", derived), nullptr);
}

TEST_F(ScriptDataTest, TablesStopAtTheirCapacity) {
    hxTypeDef* fnType = FunctionType("void ()", &typeVoid, {});
    hxVarDef* def = program().CreateDef(fnType, "f", &defNamespace, true);
    // One definition may back many function records, so a single one is enough to fill the table
    // exactly to its limit.
    for (int i = 0; i < MAX_FUNCS; i++) program().CreateFunction(def);
    try {
        program().CreateFunction(def);
        ADD_FAILURE();
    } catch (const hxCompileError& e) {
        EXPECT_STREQ(e.GetError(), "Exceeded maximum allowed number of functions (6144)");
    }
    for (int i = 0; i < MAX_STATEMENTS; i++) program().AppendStatement();
    try {
        program().AppendStatement();
        ADD_FAILURE();
    } catch (const hxCompileError& e) {
        EXPECT_STREQ(e.GetError(), "Exceeded maximum allowed number of statements (163840)");
    }
    // The refused calls leave these counts at the limit, unlike the global area, whose byte count
    // keeps the growth of a failed request.
    EXPECT_EQ(program().NumFunctions(), MAX_FUNCS);
    EXPECT_EQ(program().NumStatements(), MAX_STATEMENTS);
    program().Clear();
    EXPECT_EQ(program().NumFunctions(), 0);
    EXPECT_EQ(program().NumStatements(), 0);
    // The records are a fixed table that outlives Clear, so they can still be read past the count.
    // Clear has to empty them up to the last one, or a later program would find old names and
    // definitions in them.
    EXPECT_STREQ(program().FunctionAt(0).Name(), "");
    EXPECT_EQ(program().FunctionAt(MAX_FUNCS - 1).def, nullptr);
}

TEST_F(ScriptDataTest, FileIndexesAreShared) {
    // A repeated file name gives back its first index and adds nothing to the list.
    EXPECT_EQ(program().FileIndexOf("scripts/a.script"), 0);
    EXPECT_EQ(program().FileIndexOf("scripts/b.script"), 1);
    EXPECT_EQ(program().FileIndexOf("scripts/a.script"), 0);
    EXPECT_EQ(program().NumFileNames(), 2);
    EXPECT_STREQ(program().FileName(1), "scripts/b.script");
}

TEST_F(ScriptDataTest, ScriptObjectsTakeObjectTypesOnly) {
    hxTypeDef* base = Object("monster");
    Field(base, &typeFloat, "health");
    Field(base, &typeVector, "home");
    hxScriptFunction* init = Member(base, "init", &typeVoid);
    hxTypeDef* derived = Object("imp", base);
    Field(derived, &typeString, "taunt");
    Field(derived, base, "friend");
    // Known to the program but not an object type, so SetType can be shown to refuse it for a
    // different reason than an unknown name.
    FunctionType("fnType", &typeVoid, {});

    hxScriptObject object;
    EXPECT_FALSE(object.HasType());
    ASSERT_TRUE(object.SetType("imp"));
    EXPECT_EQ(derived->Size(), 4 + 12 + 128 + 4);
    // "imp" declares no "init" of its own, so the constructor comes from "monster".
    EXPECT_EQ(object.GetConstructor(), init);
    EXPECT_EQ(object.GetDestructor(), nullptr);
    EXPECT_EQ(object.FieldStorage("health", TYPE_FLOAT), object.Data());
    EXPECT_EQ(object.FieldStorage("home", TYPE_VECTOR), object.Data() + 4);
    EXPECT_EQ(object.FieldStorage("taunt", TYPE_STRING), object.Data() + 16);
    // Inherited fields come first: the float at 0 and the vector at 4 from "monster", then the
    // string at 16, then the reference at 16 + 128 = 144.
    EXPECT_EQ(object.FieldStorage("friend", TYPE_OBJECT), object.Data() + 144);
    // The kind is checked along with the name, so a caller cannot get a string's bytes as a float.
    EXPECT_EQ(object.FieldStorage("taunt", TYPE_FLOAT), nullptr);
    EXPECT_EQ(object.FieldStorage("nothing", TYPE_FLOAT), nullptr);

    uint8_t* block = object.Data();
    block[0] = 9;
    ASSERT_TRUE(object.SetType("imp"));
    // Setting the same type again keeps the block and zeroes it, so pointers into it stay good
    // while the values start over.
    EXPECT_EQ(object.Data(), block);
    EXPECT_EQ(block[0], 0);

    // A refused type only warns, but the object also loses the type it had and its block, so the
    // pointer taken above is dead from here on.
    EXPECT_FALSE(object.SetType("fnType"));
    EXPECT_FALSE(object.HasType());
    EXPECT_EQ(object.Data(), nullptr);
    EXPECT_EQ(TestCommon().warnings.back(),
              "hxScriptObject::SetType: Can't create object of type 'fnType'.  Must be an object type.");
    EXPECT_FALSE(object.SetType("ghost"));
    EXPECT_EQ(TestCommon().warnings.back(), "hxScriptObject::SetType: Unknown type 'ghost'");
    EXPECT_EQ(object.FieldStorage("health", TYPE_FLOAT), nullptr);
}

// Writes the object through a save game into memory and copies the bytes out, as the file and its
// buffer end with this function.
std::vector<uint8_t> SaveObject(const hxScriptObject& object) {
    hxFile_Memory file;
    hxSaveGame save(&file);
    object.Save(&save);
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + file.Length());
}

// Restoring can fail in two ways, by an exception or by a flag on the restore object, and both
// come back as false. The bytes must stay alive during the call because the file is given a
// pointer to them.
bool RestoreObject(hxScriptObject& object, const std::vector<uint8_t>& bytes) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    try {
        object.Restore(&restore);
    } catch (const hxException&) {
        return false;
    }
    return !restore.Failed();
}

TEST_F(ScriptDataTest, ScriptObjectsSaveTheirBlock) {
    hxTypeDef* type = Object("crate");
    Field(type, &typeFloat, "weight");
    hxScriptObject untyped;
    const std::vector<uint8_t> empty = SaveObject(untyped);
    hxScriptObject target;
    ASSERT_TRUE(target.SetType("crate"));
    // An untyped object still writes a valid record, so reading it back succeeds.
    ASSERT_TRUE(RestoreObject(target, empty));
    EXPECT_TRUE(target.HasType());   // an empty name leaves the object as it was

    hxScriptObject object;
    ASSERT_TRUE(object.SetType("crate"));
    const float weight = 42.5f;
    // Copied as bytes, since the block is raw byte storage and not an array of floats.
    std::memcpy(object.FieldStorage("weight", TYPE_FLOAT), &weight, 4);
    const std::vector<uint8_t> saved = SaveObject(object);
    hxScriptObject restored;
    ASSERT_TRUE(RestoreObject(restored, saved));
    // Saving the restored object again compares type name and block at once.
    EXPECT_EQ(SaveObject(restored), saved);

    // The script grew since the save.
    Field(type, &typeFloat, "height");
    hxScriptObject grown;
    EXPECT_FALSE(RestoreObject(grown, saved));
    EXPECT_EQ(TestCommon().errors.back(), "hxScriptObject::Restore: size of object 'crate' doesn't match size in save game.");
    // With the program cleared the saved type name no longer resolves, which is reported as a
    // different error from the size mismatch.
    program().Clear();
    hxScriptObject lost;
    EXPECT_FALSE(RestoreObject(lost, saved));
    EXPECT_EQ(TestCommon().errors.back(), "hxScriptObject::Restore: failed to restore object of type 'crate'.");
}

}  // namespace
