// wzScriptFuncUtility: a script function named in data, bound once from a text of an optional
// result key, the function's name and its parameter texts, and called in a new script thread with
// each text turned into a value of the parameter's type.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"

class hxCmdArgs;
class hxDict;
class hxEntity;
class hxRestoreGame;
class hxSaveGame;
class hxScriptFunction;
class hxTypeDef;
class hxVec3;

class wzScriptFuncUtility {
public:
    wzScriptFuncUtility();
    explicit wzScriptFuncUtility(const char* text);
    explicit wzScriptFuncUtility(const hxCmdArgs& args);
    wzScriptFuncUtility(const wzScriptFuncUtility& other);
    wzScriptFuncUtility& operator=(const wzScriptFuncUtility& other);

    // -1 for a null or empty text, 1 when a function was bound, 0 when none was.
    int Init(const char* text);
    // The arguments after the command name are the texts.
    bool InitFromArgs(const hxCmdArgs& args);
    void Clear();
    // Whether the texts fit the function's parameters, one text for each.
    bool Verify() const;
    // Runs the function to its first wait; true when it finished (its result then stored in the
    // dictionary under the result key).
    bool CallFunc(hxDict* returnDict) const;

    bool ReturnsValue() const;
    int NumParms() const;
    const hxTypeDef* ParmType(int index) const;
    const hxTypeDef* ReturnType() const;
    const char* FunctionName() const;
    const char* ParmText(int index) const;
    int NumParmTexts() const { return parms.Num(); }
    const char* ResultKey() const { return resultKey.Text(); }
    const hxScriptFunction* BoundFunction() const { return boundFunction; }

    // A negative index inserts at the front, one beyond the count appends.
    void InsertParm(const char* text, int index);
    void InsertEntity(const hxEntity* entity, int index);
    void InsertVec3(const hxVec3& value, int index);
    void InsertFloat(float value, int index);
    void InsertInt(int value, int index);
    void InsertBool(bool value, int index);
    // An index outside the texts does nothing.
    void RemoveIndex(int index);

    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

private:
    // Binds the first text as the function's name, or as the result key before a name.
    int Bind();

    hxScriptFunction* boundFunction = nullptr;
    hxList<hxStr> parms;
    hxStr resultKey;
};
