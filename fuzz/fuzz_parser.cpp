// The preprocessing parser over arbitrary text: the input is split at 0x01 bytes into the main
// text and two files that it may include, all held by the in-memory file system.
#include "baselib/Exception.h"
#include "baselib/text/Parser.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size < 1) {
        return 0;
    }
    // The first byte chooses how messages are handled and a few reading flags.
    static const int kFlagChoices[] = {
        LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS,
        LEXF_ERRORS_AS_WARNINGS | LEXF_SUPPRESS_WARNINGS,
        0,
        LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS | LEXF_NO_STRING_JOINING,
    };
    int flags = kFlagChoices[data[0] & 3];
    if (data[0] & 4) {
        flags |= LEXF_NO_ANGLE_INCLUDES;
    }
    if (data[0] & 8) {
        flags |= LEXF_NO_DOLLAR_EVAL;
    }
    bool keepReading = (data[0] & 16) != 0;

    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 1 && parts.size() < 3) {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(data[i]));
        }
    }
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("a.h", parts.size() > 1 ? parts[1] : "");
    fs.Put("inc/b.h", parts.size() > 2 ? parts[2] : "");
    TestCommon().Clear();

    try {
        hxParser parser(flags);
        parser.SetIncludePath("inc");
        if (parser.loadMemory(parts[0].c_str(), static_cast<int>(parts[0].size()), "main.txt")) {
            parser.AddStandardDefines();
            hxToken token;
            int failures = 0;
            for (int n = 0; n < 20000; n++) {
                if (parser.ReadToken(&token)) {
                    continue;
                }
                // Reading on after a failure reaches what follows a bad directive.
                if (!keepReading || ++failures > 8) {
                    break;
                }
            }
            hxStr text;
            parser.GetTextFromMark(text, false);
        }
    } catch (const hxException&) {
    }
    TestCommon().Clear();
    return 0;
}
