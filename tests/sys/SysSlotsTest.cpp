// The order of hxSys's virtual operations is the contract with the game module: each slot's
// place in the table, read from the member pointer (Itanium ABI: 1 + the byte offset).
#include "sys/Sys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// Checks where hxSys's virtual operations sit in its virtual table, since code that calls by
// position would reach another function if the order moved. EngineSlot turns a pointer to member
// into a slot number by reading its raw bytes, so no hxSys object is needed and no operation is
// called. It is a template because operations with different signatures have different pointer
// types. The test then compares each listed operation with its fixed number, from 1 up to 60.
template <class Method>
int EngineSlot(Method method) {
    // Mirrors the two words of an Itanium pointer to member; adjust takes no part in the result
    // but is needed for the sizes to match.
    struct {
        ptrdiff_t pointer;
        ptrdiff_t adjust;
    } raw;
    // Stops the build where member pointers have another size, as the copy below would then read a
    // wrong layout.
    static_assert(sizeof(raw) == sizeof(method));
    // Copying the bytes avoids a cast, which the language does not offer from a member pointer to
    // an integer.
    std::memcpy(&raw, &method, sizeof(raw));
    // The destructor takes two entries (complete and deleting) and counts as engine slot 0.
    return static_cast<int>((raw.pointer - 1) / static_cast<ptrdiff_t>(sizeof(void*))) - 1;
}

}  // namespace

// With 8-byte pointers, the two destructor entries fill offsets 0 and 8, so DebugPrint lies at
// offset 16 and its pointer holds 17: (17 - 1) / 8 - 1 = 1. Inserting, removing or moving a
// virtual function shifts the operations behind it, so one change can fail many lines; the first
// failing line shows where the order starts to differ.
TEST(SysSlots, EveryOperationSitsInItsContractSlot) {
    EXPECT_EQ(EngineSlot(&hxSys::DebugPrint), 1);
    EXPECT_EQ(EngineSlot(&hxSys::DebugPrintArgs), 2);
    EXPECT_EQ(EngineSlot(&hxSys::ReadClockTicks), 3);
    EXPECT_EQ(EngineSlot(&hxSys::ProcessorSpeedTicks), 4);
    EXPECT_EQ(EngineSlot(&hxSys::ProcessorFeatures), 5);
    EXPECT_EQ(EngineSlot(&hxSys::ProcessorDescription), 6);
    EXPECT_EQ(EngineSlot(&hxSys::DescribeFPUState), 7);
    EXPECT_EQ(EngineSlot(&hxSys::IsFpuStackEmpty), 8);
    EXPECT_EQ(EngineSlot(&hxSys::SetFlushToZero), 9);
    EXPECT_EQ(EngineSlot(&hxSys::SetDenormalsAreZero), 10);
    EXPECT_EQ(EngineSlot(&hxSys::SetFPUPrecision), 11);
    EXPECT_EQ(EngineSlot(&hxSys::PinMemory), 12);
    EXPECT_EQ(EngineSlot(&hxSys::UnpinMemory), 13);
    EXPECT_EQ(EngineSlot(&hxSys::CaptureCallStack), 14);
    EXPECT_EQ(EngineSlot(&hxSys::FormatCallStack), 15);
    EXPECT_EQ(EngineSlot(&hxSys::DumpCallStack), 16);
    EXPECT_EQ(EngineSlot(&hxSys::IdleHook), 17);
    EXPECT_EQ(EngineSlot(&hxSys::DLL_Open), 18);
    EXPECT_EQ(EngineSlot(&hxSys::DLL_Symbol), 19);
    EXPECT_EQ(EngineSlot(&hxSys::DLL_Unload), 20);
    EXPECT_EQ(EngineSlot(&hxSys::DLL_FileName), 21);
    EXPECT_EQ(EngineSlot(&hxSys::BuildMouseButtonEvent), 22);
    EXPECT_EQ(EngineSlot(&hxSys::BuildMouseMoveEvent), 23);
    EXPECT_EQ(EngineSlot(&hxSys::MapKey), 24);
    EXPECT_EQ(EngineSlot(&hxSys::QueueInputEvent), 25);
    EXPECT_EQ(EngineSlot(&hxSys::QueuedEventCount), 26);
    EXPECT_EQ(EngineSlot(&hxSys::PopInputEvent), 27);
    EXPECT_EQ(EngineSlot(&hxSys::CreateNativeWindow), 28);
    EXPECT_EQ(EngineSlot(&hxSys::GetNativeWindowDC), 29);
    EXPECT_EQ(EngineSlot(&hxSys::ReleaseNativeWindowDC), 30);
    EXPECT_EQ(EngineSlot(&hxSys::ShowNativeWindow), 31);
    EXPECT_EQ(EngineSlot(&hxSys::UpdateNativeWindow), 32);
    EXPECT_EQ(EngineSlot(&hxSys::IsNativeWindowVisible), 33);
    EXPECT_EQ(EngineSlot(&hxSys::BringWindowToFront), 34);
    EXPECT_EQ(EngineSlot(&hxSys::FocusNativeWindow), 35);
    EXPECT_EQ(EngineSlot(&hxSys::DestroyNativeWindow), 36);
    EXPECT_EQ(EngineSlot(&hxSys::ShowConsole), 37);
    EXPECT_EQ(EngineSlot(&hxSys::UpdateConsole), 38);
    EXPECT_EQ(EngineSlot(&hxSys::SetConsoleTitle), 39);
    EXPECT_EQ(EngineSlot(&hxSys::IsAppActive), 40);
    EXPECT_EQ(EngineSlot(&hxSys::Milliseconds), 41);
    EXPECT_EQ(EngineSlot(&hxSys::StartInput), 42);
    EXPECT_EQ(EngineSlot(&hxSys::ShutdownInput), 43);
    EXPECT_EQ(EngineSlot(&hxSys::PollEvents), 44);
    EXPECT_EQ(EngineSlot(&hxSys::CaptureMouse), 45);
    // The same sum further down the table: FileOpen is at byte offset 376, and 376 / 8 - 1 = 46.
    EXPECT_EQ(EngineSlot(&hxSys::FileOpen), 46);
    EXPECT_EQ(EngineSlot(&hxSys::FilePrintf), 47);
    EXPECT_EQ(EngineSlot(&hxSys::FileTell), 48);
    EXPECT_EQ(EngineSlot(&hxSys::FileSeek), 49);
    EXPECT_EQ(EngineSlot(&hxSys::FileClose), 50);
    EXPECT_EQ(EngineSlot(&hxSys::FileRead), 51);
    EXPECT_EQ(EngineSlot(&hxSys::FileWrite), 52);
    EXPECT_EQ(EngineSlot(&hxSys::FileTimeStamp), 53);
    EXPECT_EQ(EngineSlot(&hxSys::IsDirectoryEntry), 54);
    EXPECT_EQ(EngineSlot(&hxSys::FileGetLine), 55);
    EXPECT_EQ(EngineSlot(&hxSys::FileFlush), 56);
    EXPECT_EQ(EngineSlot(&hxSys::FileSetBuffering), 57);
    EXPECT_EQ(EngineSlot(&hxSys::OpenURL), 58);
    EXPECT_EQ(EngineSlot(&hxSys::LaunchProcess), 59);
    // The highest number checked, at byte offset 488. A virtual function declared after this one
    // would not disturb any line here, so it needs a line of its own to have its place held.
    EXPECT_EQ(EngineSlot(&hxSys::ReadEthernetAddress), 60);
}
