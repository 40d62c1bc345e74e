// hxGame and hxGameEdit: the game module's exported interfaces, which the engine calls through
// the export record. The base classes hold no data; the module's objects are its statics.
#pragma once

class hxGame {
public:
    // The engine never deletes the exported objects; they die with the module.
    virtual ~hxGame() {}
};

class hxGameEdit {
public:
    virtual ~hxGameEdit() {}
};
