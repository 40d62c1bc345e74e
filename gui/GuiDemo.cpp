// The demo records of a user interface: its state, its window tree, simple windows and register
// tables, written through the demo file's typed writers and read back with every count and
// index checked, since a demo is a file from outside.
#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "gui/DeviceContext.h"
#include "gui/Registers.h"
#include "gui/SimpleWindow.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"

#include <initializer_list>

namespace {

// Each read returns the number of bytes it got, so anything but 4 is a failure. Components read
// before the failure have already been overwritten.
bool ReadRect(hxDemoFile* f, hxRectangle& r) {
    return f->ReadFloat(r.x) == 4 && f->ReadFloat(r.y) == 4 && f->ReadFloat(r.w) == 4 && f->ReadFloat(r.h) == 4;
}

void WriteRect(hxDemoFile* f, const hxRectangle& r) {
    for (float v : {r.x, r.y, r.w, r.h}) f->WriteFloat(v);
}

bool ReadFloats(hxDemoFile* f, std::initializer_list<float*> values) {
    for (float* v : values) {
        if (f->ReadFloat(*v) != 4) return false;
    }
    return true;
}

bool ReadInts(hxDemoFile* f, std::initializer_list<int*> values) {
    for (int* v : values) {
        // The value goes through a local, so a target whose read fails keeps its old number,
        // though earlier targets in the list are already changed.
        int32_t read = 0;
        if (f->ReadInt(read) != 4) return false;
        *v = read;
    }
    return true;
}

}  // namespace

// ---- register tables ------------------------------------------------------------------------

void hxRegisterTable::SaveToDemo(hxDemoFile* file) const {
    // The order here is the one LoadFromDemo reads: the count, then for each entry its flag, type,
    // register count, indexes and name. Indexes are widened from 16 to 32 bits.
    file->WriteInt(static_cast<int32_t>(entries.size()));
    for (const hxRegister* entry : entries) {
        file->WriteBool(entry->active);
        file->WriteInt(entry->type);
        file->WriteInt(entry->count);
        for (uint16_t index : entry->indexes) file->WriteInt(index);
        file->WriteString(entry->name.Text());
    }
}

// Reads into new entries and leaves the table in use alone. They wait in demoEntries until
// FinishDemoLoad accepts or drops them, because a later part of the record can still fail.
bool hxRegisterTable::LoadFromDemo(hxDemoFile* file) {
    int32_t count = 0;
    // Every entry holds at least one register of the shared array, so no table holds more.
    if (file->ReadInt(count) != 4 || count < 0 || count > GUI_EXPRESSION_REGISTERS) return false;
    std::vector<hxRegister*> read;
    const auto refuse = [&read]() {
        for (hxRegister* entry : read) delete entry;
        return false;
    };
    for (int32_t i = 0; i < count; i++) {
        auto* entry = new hxRegister;
        // Listed before anything is read into it, so that refuse also frees an entry that was only
        // partly read.
        read.push_back(entry);
        int32_t type = 0;
        int32_t indexes[4] = {};
        if (file->ReadBool(entry->active) != 1 || file->ReadInt(type) != 4 || file->ReadInt(entry->count) != 4) return refuse();
        for (int32_t& index : indexes) {
            if (file->ReadInt(index) != 4) return refuse();
        }
        if (!ReadStreamString(file, entry->name)) return refuse();
        // Checked while still 32 bits wide: a type of 65536 would become 0 when narrowed to 16
        // bits and pass as a valid one. The register count must be the one that belongs to the
        // type.
        if (type < 0 || type > HX_REG_RECTANGLE || entry->count != RegisterCount(type)) return refuse();
        // The indexes address the shared array: one outside it would read and write beyond.
        for (int k = 0; k < 4; k++) {
            // All four indexes are checked, even those past the entry's count, and before
            // narrowing, since 65536 would turn into 0.
            if (indexes[k] < 0 || indexes[k] >= GUI_EXPRESSION_REGISTERS) return refuse();
            entry->indexes[k] = static_cast<uint16_t>(indexes[k]);
        }
        entry->type = static_cast<int16_t>(type);
    }
    // The entries are made again; each keeps the variable of the entry it replaces.
    for (hxRegister* entry : read) {
        // The record holds no variable pointers, so they are matched by name against the current
        // table, which must therefore still be intact here. A name not found there gets null.
        const hxRegister* old = FindEntry(entry->name.Text());
        entry->variable = old != nullptr ? old->variable : nullptr;
    }
    // Drops entries still waiting from an earlier load; they would leak when demoEntries is
    // overwritten below.
    FinishDemoLoad(false);
    demoEntries = read;
    demoRead = true;
    return true;
}

void hxRegisterTable::FinishDemoLoad(bool keep) {
    // demoRead tells a table that was read with no entries from one that was not read at all. The
    // first empties the current table; the second leaves it as it is.
    if (keep && demoRead) {
        Clear();
        entries = demoEntries;
    } else {
        for (hxRegister* entry : demoEntries) delete entry;
    }
    // Only the pointers are dropped here: by now the entries either belong to the table or have
    // been deleted.
    demoEntries.clear();
    demoRead = false;
}

// ---- simple windows -------------------------------------------------------------------------

void hxSimpleWindow::SaveToDemo(hxDemoFile* file) const {
    // The record carries no field names, so the order and width of these writes, including the
    // list of variables, must stay in step with LoadFromDemo.
    file->WriteIndexedString(name.Text());
    file->WriteInt(static_cast<int32_t>(flags));
    WriteRect(file, placedRect);
    WriteRect(file, innerRect);
    WriteRect(file, textArea);
    file->WriteVec2(origin);
    file->WriteInt(fontIndex);
    for (float v : {matScalex, matScaley, borderSize}) file->WriteFloat(v);
    file->WriteInt(textAlign);
    file->WriteFloat(textAlignx);
    file->WriteFloat(textAligny);
    file->WriteInt(textSpacing);
    file->WriteInt(textStyle);
    for (const hxWinVar* var : std::initializer_list<const hxWinVar*>{&text, &visible, &rect, &backColor, &matColor,
                                                                      &foreColor, &borderColor, &textScale, &rotate,
                                                                      &shear, &backGroundName, &hidecursor}) {
        var->SaveToDemo(file);
    }
}

bool hxSimpleWindow::LoadFromDemo(hxDemoFile* file) {
    name = file->ReadIndexedString();
    int f = 0;
    // The tests run left to right and stop at the first short read, so their order is the record's
    // order. A failure leaves the window partly overwritten; LoadStateFromDemo then goes back to
    // its backup.
    if (!ReadInts(file, {&f}) || !ReadRect(file, placedRect) || !ReadRect(file, innerRect) || !ReadRect(file, textArea) ||
        file->ReadVec2(origin) != 8 || !ReadInts(file, {&fontIndex}) ||
        !ReadFloats(file, {&matScalex, &matScaley, &borderSize}) || !ReadInts(file, {&textAlign}) ||
        !ReadFloats(file, {&textAlignx, &textAligny}) || !ReadInts(file, {&textSpacing, &textStyle})) {
        return false;
    }
    flags = static_cast<uint32_t>(f);
    // Keeps the low byte only: 258 becomes 2 and -1 becomes 255.
    textAlign &= 0xff;
    for (hxWinVar* var : std::initializer_list<hxWinVar*>{&text, &visible, &rect, &backColor, &matColor, &foreColor,
                                                          &borderColor, &textScale, &rotate, &shear, &backGroundName,
                                                          &hidecursor}) {
        if (!var->LoadFromDemo(file)) return false;
    }
    // The material pointer is not in the record; it is looked up again from the name the loop
    // above has just read. An empty name, or no declaration manager, leaves no background.
    const char* material = backGroundName.Text();
    background = material[0] != '\0' && declManager != nullptr ? declManager->FindMaterial(material) : nullptr;
    return true;
}

// ---- full windows ---------------------------------------------------------------------------

void hxWindow::SaveToDemo(hxDemoFile* file) {
    file->WriteFloat(screenX);
    file->WriteFloat(screenY);
    file->WriteInt(childId);
    file->WriteUnsignedInt(flags);
    file->WriteInt(lastRunTime);
    WriteRect(file, placedRect);
    WriteRect(file, innerRect);
    file->WriteVec2(origin);
    file->WriteInt(timelineStart);
    for (float v : {childOffsetX, childOffsetY, forceAspectWidth, forceAspectHeight, matScalex, matScaley, borderSize,
                    textAlignx, textAligny}) {
        file->WriteFloat(v);
    }
    file->WriteVec2(shear);
    file->WriteInt(fontIndex);
    file->WriteInt(textStyle);
    file->WriteInt(cursor);
    // One byte is written; the loader goes through uint8_t, so an alignment of 200 comes back as
    // 200 even where char is signed and holds it as -56.
    file->WriteChar(static_cast<char>(textAlign));
    file->WriteBool(hover);
    file->WriteFloat(textSpacing);
    for (const hxWinVar* var : std::initializer_list<const hxWinVar*>{&notime, &visible, &noEvents, &hidecursor, &rect,
                                                                      &backColor, &matColor, &foreColor, &hoverColor,
                                                                      &borderColor, &textScale, &rotate, &text,
                                                                      &backGroundName}) {
        var->SaveToDemo(file);
    }
    WriteRect(file, textArea);
    file->WriteIndexedString(name.Text());
    registerTable.SaveToDemo(file);
    file->WriteInt(static_cast<int32_t>(childEntries.size()));
    for (hxChildEntry& entry : childEntries) {
        // The flag tells which kind of record follows. A full child writes its whole subtree
        // before the next sibling, so the tree is stored depth first.
        file->WriteBool(entry.win != nullptr);
        if (entry.win != nullptr) {
            entry.win->SaveToDemo(file);
        } else {
            entry.simple->SaveToDemo(file);
        }
    }
}

// Reads in the order of SaveToDemo and fills the existing tree, neither adding nor removing
// children. Most fields change at once, but the register table stays pending until FinishDemoLoad,
// which must follow whether this succeeds or not.
bool hxWindow::LoadFromDemo(hxDemoFile* file) {
    uint32_t f = 0;
    char align = 0;
    if (!ReadFloats(file, {&screenX, &screenY}) || !ReadInts(file, {&childId}) || file->ReadUnsignedInt(f) != 4 ||
        !ReadInts(file, {&lastRunTime}) || !ReadRect(file, placedRect) || !ReadRect(file, innerRect) ||
        file->ReadVec2(origin) != 8 || !ReadInts(file, {&timelineStart}) ||
        !ReadFloats(file, {&childOffsetX, &childOffsetY, &forceAspectWidth, &forceAspectHeight, &matScalex, &matScaley,
                           &borderSize, &textAlignx, &textAligny}) ||
        file->ReadVec2(shear) != 8 || !ReadInts(file, {&fontIndex, &textStyle, &cursor}) || file->ReadChar(align) != 1 ||
        file->ReadBool(hover) != 1 || file->ReadFloat(textSpacing) != 4) {
        return false;
    }
    flags = f;
    textAlign = static_cast<uint8_t>(align);
    for (hxWinVar* var : std::initializer_list<hxWinVar*>{&notime, &visible, &noEvents, &hidecursor, &rect, &backColor,
                                                          &matColor, &foreColor, &hoverColor, &borderColor, &textScale,
                                                          &rotate, &text, &backGroundName}) {
        if (!var->LoadFromDemo(file)) return false;
    }
    if (!ReadRect(file, textArea)) return false;
    name = file->ReadIndexedString();
    if (!registerTable.LoadFromDemo(file)) return false;
    int32_t count = 0;
    // The tree comes from the GUI file; a record of another shape is not this GUI's.
    if (file->ReadInt(count) != 4 || count != static_cast<int32_t>(childEntries.size())) return false;
    for (hxChildEntry& entry : childEntries) {
        bool full = false;
        // The kind must match as well as the count: otherwise the call below would go through the
        // null one of win and simple.
        if (file->ReadBool(full) != 1 || full != (entry.win != nullptr)) return false;
        const bool loaded = full ? entry.win->LoadFromDemo(file) : entry.simple->LoadFromDemo(file);
        if (!loaded) return false;
    }
    return true;
}

// Gives the whole tree one verdict, so its register tables change together or not at all. A table
// that was never reached in a failed load has nothing pending and is unaffected. Simple children
// are passed over, as their records hold no register table.
void hxWindow::FinishDemoLoad(bool keep) {
    registerTable.FinishDemoLoad(keep);
    for (hxChildEntry& entry : childEntries) {
        if (entry.win != nullptr) entry.win->FinishDemoLoad(keep);
    }
}

// ---- the user interface ---------------------------------------------------------------------

void hxUserInterfaceLocal::SaveStateToDemo(hxDemoFile* file) {
    file->WriteDict(state);
    if (desktop != nullptr) desktop->SaveToDemo(file);
    file->WriteFloat(cursorX);
    file->WriteFloat(cursorY);
}

bool hxUserInterfaceLocal::LoadStateFromDemo(hxDemoFile* file) {
    // What is there now, to go back to when the record turns out damaged.
    hxFile_Memory backup("guibackup");
    // Taken before anything is changed, since the load below writes straight into the live
    // windows.
    SaveStateToSaveGame(&backup);
    const hxStr oldSource = source;
    const bool hadDesktop = desktop != nullptr;
    hxDict read;
    file->ReadDict(read);
    // The record is read into an existing window, so a root is made when there is none; on failure
    // it is deleted again.
    if (!hadDesktop) {
        desktop = new hxWindow(&UiManagerLocal().Dc(), this);
        desktop->flags |= HX_WIN_ROOT;
    }
    float cx = 0.0f;
    float cy = 0.0f;
    state = read;
    source = state.GetString("name", source.Text());
    // The cursor is read into locals and comes last, so reaching the branch means the whole record
    // was read. Only then are the pending register tables put in use.
    if (desktop->LoadFromDemo(file) && file->ReadFloat(cx) == 4 && file->ReadFloat(cy) == 4) {
        desktop->FinishDemoLoad(true);
        cursorX = cx;
        cursorY = cy;
        return true;
    }
    // Pending register entries are dropped first, while the windows that hold them still exist. A
    // root made above is then deleted and the pointer cleared, so that the restore starts with no
    // desktop, as when the backup was made.
    desktop->FinishDemoLoad(false);
    source = oldSource;
    if (!hadDesktop) {
        delete desktop;
        desktop = nullptr;
    }
    RestoreExactly(backup);
    return false;
}
