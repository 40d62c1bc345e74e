// The ARB program name table.
#include "renderer/backend/ARBProgramIndex.h"

#include "baselib/text/Str.h"

#include <string>
#include <vector>

namespace {

struct ProgramEntry {
    int target;
    std::string name;
};

// Handle 0 means "no program", so the table starts with an empty slot.
std::vector<ProgramEntry>& Programs() {
    static std::vector<ProgramEntry> programs{{0, ""}};
    return programs;
}

}  // namespace

int R_FindARBProgram(int target, const char* name) {
    std::vector<ProgramEntry>& programs = Programs();
    for (size_t i = 1; i < programs.size(); i++) {
        if (programs[i].target == target && hxStr::CompareNoCase(programs[i].name.c_str(), name) == 0) {
            return static_cast<int>(i);
        }
    }
    programs.push_back({target, name});
    return static_cast<int>(programs.size() - 1);
}

int R_NumARBPrograms() { return static_cast<int>(Programs().size()); }

const char* R_ARBProgramName(int handle) {
    const std::vector<ProgramEntry>& programs = Programs();
    return handle > 0 && handle < static_cast<int>(programs.size()) ? programs[static_cast<size_t>(handle)].name.c_str()
                                                                     : "";
}
