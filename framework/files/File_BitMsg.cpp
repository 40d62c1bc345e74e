// hxFile_BitMsg: a file over a bit message, for compressing and decompressing message payloads.
#include "framework/files/File.h"

#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "framework/Common.h"

hxFile_BitMsg::hxFile_BitMsg(hxBitMsg& msg_) : name("*unknown*"), mode(FS_WRITE), msg(&msg_) {}

// Reading moves only the message's read position, never its bytes.
hxFile_BitMsg::hxFile_BitMsg(const hxBitMsg& msg_)
    : name("*unknown*"), mode(FS_READ), msg(const_cast<hxBitMsg*>(&msg_)) {}

int hxFile_BitMsg::Read(void* buffer, int len) {
    if (!(mode & FS_READ)) {
        hxLib::commonService->FatalError("hxFile_BitMsg::Read: %s not opened in read mode", name.Text());
        return 0;
    }
    return msg->ReadData(buffer, len);
}

int hxFile_BitMsg::Write(const void* buffer, int len) {
    if (!(mode & FS_WRITE)) {
        hxLib::commonService->FatalError("hxFile_BitMsg::Write: %s not opened in write mode", name.Text());
        return 0;
    }
    if (len <= 0) return 0;
    msg->WriteData(buffer, len);
    return len;
}

int hxFile_BitMsg::Length() { return msg->curSize; }

int hxFile_BitMsg::Tell() { return (mode & FS_READ) ? msg->readCount : msg->curSize; }
