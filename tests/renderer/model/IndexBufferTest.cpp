// The render-mesh index buffer over the CPU buffer objects: locks, copy-ins with a base, resizing
// and the text block read and written.
#include "renderer/model/IndexBuffer.h"

#include "baselib/Exception.h"
#include "baselib/text/Lexer.h"
#include "framework/files/File.h"
#include "renderer/model/BufferObjects.h"
#include "sys/QGL.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the index buffer without a graphics driver: GL buffer calls land in CPU memory, where the
// tests can read back size, usage and contents.
class IndexBufferTest : public ::testing::Test {
protected:
    hxQGLTable savedGL;   // the CPU buffer entries stay within the suite
    void SetUp() override {
        // The table has to be saved before the CPU entries are installed, or TearDown would
        // restore those instead of the earlier ones.
        savedGL = qgl;
        R_UseCpuBufferObjects();
        TestCommon().Clear();
    }
    void TearDown() override {
        // Buffers declared in a test body are destroyed before TearDown runs, so the CPU entries
        // are still in place while they go.
        R_FreeCpuBufferObjects();
        qgl = savedGL;
    }

    // The text starts at the opening brace, because the buffer's Parse does not read the
    // IndexBuffer heading that Write puts in front of it.
    static bool Parse(wzIndexBuffer& buffer, const std::string& text) {
        hxLexer lexer(text.c_str(), static_cast<int32_t>(text.size()), "indexes", 0);
        return buffer.Parse(lexer);
    }
    // The string is built from pointer and length, so the file data needs no terminator, and it is
    // a copy that outlives the memory file.
    static std::string Write(wzIndexBuffer& buffer, const char* indent = "\t") {
        hxFile_Memory file("out");
        buffer.Write(&file, indent);
        return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
    }
    // The indexes the GL buffer holds.
    static std::vector<uint32_t> VideoIndexes(const wzIndexBuffer& buffer) {
        // Steps through the GL storage in units of IndexSize, so 12 bytes give three 32-bit or six
        // 16-bit values. A buffer without storage gives an empty list.
        std::vector<uint32_t> values;
        const uint8_t* data = R_CpuBufferData(buffer.glBuffer);
        const size_t size = buffer.IndexSize();
        for (size_t at = 0; data != nullptr && at + size <= R_CpuBufferSize(buffer.glBuffer); at += size) {
            // Zeroed first because a 16-bit index fills just two of the four bytes; on a
            // little-endian machine these are the low ones.
            uint32_t value = 0;
            std::memcpy(&value, data + at, size);
            values.push_back(value);
        }
        return values;
    }
};

}  // namespace

TEST_F(IndexBufferTest, SystemCopyIsUploadedOnUnlock) {
    wzIndexBuffer buffer;
    buffer.Init(6, wzIndexBuffer::SystemMemory | wzIndexBuffer::VideoMemory);
    const int32_t source[3] = {0, 1, 2};
    // The last argument is a base added to each index: 0 1 2 with base 10 is stored as 10 11 12.
    // The second copy starts at position 3, right behind the first.
    buffer.CopyIndexes(0, 3, source, 10);
    buffer.CopyIndexes(3, 3, source, 20);
    EXPECT_EQ(buffer.usedCount, 6);
    EXPECT_EQ(VideoIndexes(buffer), (std::vector<uint32_t>{10, 11, 12, 20, 21, 22}));
    // Position 4 is the second index of the second copy, 1 + 20 = 21.
    EXPECT_EQ(buffer.GetIndex(4), 21u);
}

TEST_F(IndexBufferTest, LockWithCountZeroRunsToTheEnd) {
    wzIndexBuffer buffer;
    buffer.Init(100, wzIndexBuffer::SystemMemory);
    void* at = nullptr;
    ASSERT_TRUE(buffer.Lock(10, 0, wzIndexBuffer::LockWrite, &at));
    // A count of 0 means the rest of the buffer, here 100 - 10 = 90 indexes.
    EXPECT_EQ(buffer.lockCount, 90);
    // The offset counts indexes, not bytes: 10 indexes of 4 bytes each are 40 bytes.
    EXPECT_EQ(at, static_cast<uint8_t*>(buffer.systemIndexes) + 40);
    buffer.Unlock();
    // Unlock adds the locked count to usedCount and ignores the offset, so the result is 90 and
    // not the end position 100.
    EXPECT_EQ(buffer.usedCount, 90);
    // 90 + 20 = 110 runs past the 100 indexes, and Lock answers false instead of throwing.
    EXPECT_FALSE(buffer.Lock(90, 20, wzIndexBuffer::LockWrite, &at));
}

TEST_F(IndexBufferTest, RemappedCopyIntoSixteenBitsKeepsTheLowBits) {
    wzIndexBuffer buffer;
    buffer.Init(3, wzIndexBuffer::SystemMemory | wzIndexBuffer::Bits16);
    const int32_t table[4] = {5, 6, 7, 8};
    const int32_t list[3] = {3, 0, 1};
    // Each list entry picks a table entry and the base is added to that. The first is list 3,
    // table 8, sum 70008, which keeps 70008 - 65536 = 4472 in sixteen bits.
    buffer.CopyRemappedIndexes(0, 3, table, list, 70000);
    EXPECT_EQ(buffer.GetIndex(0), (70000u + 8u) & 0xFFFFu);
    EXPECT_EQ(buffer.GetIndex(1), (70000u + 5u) & 0xFFFFu);
    EXPECT_EQ(buffer.GetIndex(2), (70000u + 6u) & 0xFFFFu);
}

TEST_F(IndexBufferTest, CopyBeyondTheStorageWritesNothing) {
    wzIndexBuffer buffer;
    buffer.Init(4, wzIndexBuffer::SystemMemory);
    const int32_t source[5] = {1, 2, 3, 4, 5};
    // Offset 1 plus 4 indexes ends at 5, one past the storage of 4. The copy is refused as a
    // whole, so usedCount stays 0.
    EXPECT_THROW(buffer.CopyIndexes(1, 4, source, 0), hxException);
    EXPECT_NE(TestCommon().LastErrorText(), std::string());
    EXPECT_EQ(std::string(TestCommon().LastErrorText()), "wzIndexBuffer: attempt to copy index data out-of-bounds");
    EXPECT_EQ(buffer.usedCount, 0);
}

TEST_F(IndexBufferTest, DynamicDiscardRespecifiesAtTheLockedCount) {
    wzIndexBuffer buffer;
    buffer.Init(100, wzIndexBuffer::VideoMemory | wzIndexBuffer::Dynamic);
    EXPECT_EQ(R_CpuBufferUsage(buffer.glBuffer), 0u);   // no storage until the first write
    void* at = nullptr;
    // A write lock on a dynamic buffer without a system copy gets fresh storage for the locked
    // range alone: 12 indexes of 4 bytes are 48 bytes. The pointer is therefore the start of that
    // storage, although the lock asked for offset 40.
    ASSERT_TRUE(buffer.Lock(40, 12, wzIndexBuffer::LockWrite, &at));
    EXPECT_EQ(at, R_CpuBufferData(buffer.glBuffer));
    EXPECT_EQ(R_CpuBufferSize(buffer.glBuffer), 48u);
    EXPECT_EQ(R_CpuBufferUsage(buffer.glBuffer), static_cast<uint32_t>(GL_STREAM_DRAW_ARB));
    buffer.Unlock();
    EXPECT_EQ(buffer.usedCount, 12);
}

TEST_F(IndexBufferTest, ResizeKeepsTheFirstIndexesAndTheGLBufferFollows) {
    wzIndexBuffer buffer;
    buffer.Init(8, wzIndexBuffer::SystemMemory | wzIndexBuffer::VideoMemory);
    const int32_t source[5] = {9, 8, 7, 6, 5};
    buffer.CopyIndexes(0, 5, source, 0);
    // Passing usedCount trims the spare room, from 8 indexes down to the 5 written.
    buffer.Resize(buffer.usedCount);
    EXPECT_EQ(buffer.indexCount, 5);
    EXPECT_EQ(VideoIndexes(buffer), (std::vector<uint32_t>{9, 8, 7, 6, 5}));
    buffer.Resize(3);
    // VideoIndexes reads to the end of the GL storage, so three values show that the storage
    // itself has shrunk and not just the count.
    EXPECT_EQ(VideoIndexes(buffer), (std::vector<uint32_t>{9, 8, 7}));
}

TEST_F(IndexBufferTest, ThirtyThreeIndexesWriteAsSixteenSixteenAndOne) {
    wzIndexBuffer buffer;
    buffer.Init(33, wzIndexBuffer::SystemMemory);
    std::vector<int32_t> source(33);
    for (int32_t i = 0; i < 33; i++) source[static_cast<size_t>(i)] = i;
    buffer.CopyIndexes(0, 33, source.data(), 0);
    const std::string text = Write(buffer);
    std::string expected = "\tIndexBuffer\n\t{\n\t\tSystemMemory\n\t\tIndex[ 33 ]\n\t\t{\n\t\t\t";
    for (int32_t i = 0; i < 33; i++) {
        expected += std::to_string(i) + " ";
        // A line break and fresh indent follow the 16th and 32nd index, and each index keeps its
        // trailing space. The 33rd then stands alone on the third line.
        if ((i + 1) % 16 == 0) expected += "\n\t\t\t";
    }
    expected += "\n\t\t}\n\t}\n";
    EXPECT_EQ(text, expected);
}

TEST_F(IndexBufferTest, SixteenIndexesEndWithAnEmptyIndentedLine) {
    wzIndexBuffer buffer;
    // Without a system copy the indexes have to be read back from the GL buffer to be written.
    buffer.Init(16, wzIndexBuffer::VideoMemory);
    std::vector<int32_t> source(16, 3);
    buffer.CopyIndexes(0, 16, source.data(), 0);
    const std::string text = Write(buffer, "");
    // The break after the 16th index has already started a new indented line when the list ends,
    // so that line stays empty before the closing brace.
    EXPECT_NE(text.find("3 3 \n\t\t\n\t}\n}\n"), std::string::npos) << text;
}

TEST_F(IndexBufferTest, SixteenBitBufferReadsBackAsThirtyTwoBits) {
    wzIndexBuffer buffer;
    // 65535 is the largest value sixteen bits can hold, so it would expose a sign or width error
    // on the way through.
    ASSERT_TRUE(Parse(buffer, "{ SystemMemory VideoMemory BitDepth 16 Index [ 3 ] { 1 65535 2 } }"));
    EXPECT_EQ(buffer.IndexSize(), 2u);
    EXPECT_EQ(buffer.usedCount, 3);
    EXPECT_EQ(VideoIndexes(buffer), (std::vector<uint32_t>{1, 65535, 2}));
    const std::string text = Write(buffer, "");
    EXPECT_EQ(text.find("BitDepth"), std::string::npos);
    wzIndexBuffer again;
    // Cuts the IndexBuffer heading off, leaving the block from its opening brace as Parse expects
    // it.
    const std::string body = text.substr(text.find('{'));
    ASSERT_TRUE(Parse(again, body));
    // The written text carries no BitDepth, so the reader takes its default of 32 bits. The values
    // survive, the narrower storage does not.
    EXPECT_EQ(again.IndexSize(), 4u);
    EXPECT_EQ(again.GetIndex(1), 65535u);
}

TEST_F(IndexBufferTest, NoMemoryKeywordGivesVideoMemoryOnly) {
    wzIndexBuffer buffer;
    ASSERT_TRUE(Parse(buffer, "{ Index [ 2 ] { 4 5 } }"));
    // Neither memory keyword appears in the block, and the reader then chooses video memory, which
    // leaves systemIndexes null.
    EXPECT_EQ(buffer.flags, wzIndexBuffer::VideoMemory);
    EXPECT_EQ(buffer.systemIndexes, nullptr);
    EXPECT_EQ(VideoIndexes(buffer), (std::vector<uint32_t>{4, 5}));
}

TEST_F(IndexBufferTest, BadBlocksAreLexerErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"{ Index [ 0 ] { } }", "Invalid index count"},
        {"{ Index [ -4 ] { } }", "Invalid index count"},
        {"{ SystemMemory Indexes [ 1 ] { 0 } }", "Expected index header"},
        {"{ Index [ 3 ] { 1 2 } }", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so a message left by the one before cannot satisfy the check.
        TestCommon().Clear();
        wzIndexBuffer buffer;
        EXPECT_THROW(Parse(buffer, c.text), hxException);
        // The message is searched for as a part, which allows the lexer to put other text around
        // it.
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(c.error), std::string::npos)
            << TestCommon().LastErrorText();
    }
}

TEST_F(IndexBufferTest, FailedMapOfTheGLBufferReleasesTheBuffer) {
    // Declared ahead of the buffer so that it is destroyed after it, and the buffer is still
    // released through the recording table.
    hxRecordingGLScope gl;   // its map answers null
    wzIndexBuffer buffer;
    // The block names no memory, so the buffer lives in video memory alone and its indexes can be
    // stored only through a map. When that fails the error leaves Parse as an exception.
    EXPECT_THROW(Parse(buffer, "{ Index [ 2 ] { 0 1 } }"), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Index buffer cannot be mapped for access"),
              std::string::npos);
    EXPECT_TRUE(buffer.IsEmpty());
}
