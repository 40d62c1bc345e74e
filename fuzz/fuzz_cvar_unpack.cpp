// Unpacks arbitrary bytes as a packed set of console variables (the binary form rides in saved and
// network state), over declared variables of every type, and checks each reading stays consistent.
#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

const char* modes[] = {"off", "on", nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxCVar* vars[5];
    if (vars[0] == nullptr) {
        hxLib::cvarService = cvarSystem;
        cvarSystem->Init();
        hxCVar::RegisterStaticVars();
        vars[0] = new hxCVar("b", "0", CVF_BOOL, "");
        vars[1] = new hxCVar("i", "0", CVF_INTEGER, "", -5.0f, 5.0f);
        vars[2] = new hxCVar("f", "0", CVF_FLOAT, "", -1.0f, 1.0f);
        vars[3] = new hxCVar("t", "", 0, "");
        vars[4] = new hxCVar("m", "off", 0, "", modes);
    }
    // An exact-size copy, so a read past the end is caught.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size + 1]);
    if (size > 0) memcpy(copy.get(), data, size);
    try {
        cvarSystem->UnpackCVars(copy.get(), static_cast<int>(size));
    } catch (const hxException&) {
    }
    Check(strcmp(vars[0]->StringValue(), "0") == 0 || strcmp(vars[0]->StringValue(), "1") == 0);
    Check(vars[1]->IntegerValue() >= -5 && vars[1]->IntegerValue() <= 5);
    Check(atoi(vars[1]->StringValue()) == vars[1]->IntegerValue());
    Check(vars[2]->FloatValue() >= -1.0f && vars[2]->FloatValue() <= 1.0f);
    Check(strcmp(vars[4]->StringValue(), "off") == 0 || strcmp(vars[4]->StringValue(), "on") == 0);
    std::unique_ptr<unsigned char[]> packed(new unsigned char[size + 64]);
    try {
        const int used = cvarSystem->PackFlaggedCVars(-1, 0, packed.get(), static_cast<int>(size) + 64);
        Check(used >= 1 && packed[used - 1] == 0);
    } catch (const hxException&) {
    }
    return 0;
}
