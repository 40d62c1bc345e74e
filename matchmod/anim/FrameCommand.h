// hxFrameCommand: one command an anim runs when it passes a frame. Least form: the command is
// kept as its word and the rest of its line; running it is not built yet.
#pragma once

#include "baselib/text/Str.h"

#include <memory>
#include <vector>

class hxAnim;
class hxDeclModelDef;
class hxLexer;

// Kinds of command; one kind only until the words are told apart.
enum hxFrameCommandType : int {
    FC_UNPARSED = 0,
};

struct hxFrameCommand {
    int type = FC_UNPARSED;
    // The owned texts; absent ones are null. Copying an anim duplicates them.
    std::unique_ptr<hxStr> string;
    std::unique_ptr<hxStr> joint;
    std::unique_ptr<hxStr> param;
    std::unique_ptr<std::vector<hxStr>> stringList;

    hxFrameCommand() = default;
    hxFrameCommand(hxFrameCommand&&) = default;
    hxFrameCommand& operator=(hxFrameCommand&&) = default;
    // A copy with its own texts.
    hxFrameCommand Duplicate() const;
};
