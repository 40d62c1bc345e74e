// Replacing a file under the save path: the new bytes go to a file of their own and take the
// old one's place only once all of them are on the disk.
#include "tests/framework/files/FileSystemFixture.h"

#include "tests/support/RunChild.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The names in the folder other than the given one: what a replacement left behind.
std::vector<std::string> OthersIn(const std::string& folder, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename() != name) out.push_back(entry.path().filename().string());
    }
    return out;
}

TEST_F(FileSystemTest, AReplacedFileIsWholeOrTheOldOne) {
    Start();
    const std::string path = save + "/zvbase/kept.dat";
    const std::string old(1000, 'o');
    const std::string fresh(2000, 'n');
    // RLIMIT_FSIZE stops every write past the limit: with SIGXFSZ ignored the write fails as on a
    // full disk; by default the signal ends the process in the middle of its write, as a kill does.
    enum class Ending { None, DiskFull, Killed };
    const struct {
        const char* what;
        Ending ending;
        bool replaced;
    } cases[] = {
        {"written", Ending::None, true},
        {"the disk fills part way", Ending::DiskFull, false},
        {"the process is killed part way", Ending::Killed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(path, old);
        chmod(path.c_str(), 0640);
        const hxChildResult child = hxRunInChild([&] {
            if (c.ending != Ending::None) {
                const rlim_t limit = 1500;   // past the old file, short of the new one
                const rlimit size{limit, limit};
                setrlimit(RLIMIT_FSIZE, &size);
                if (c.ending == Ending::DiskFull) std::signal(SIGXFSZ, SIG_IGN);
            }
            const bool replaced = fileSystemLocal.ReplaceFile("kept.dat", fresh.data(), int(fresh.size()), "fs_savepath");
            std::fflush(nullptr);
            _exit(replaced ? 0 : 1);
        });
        if (c.ending == Ending::Killed) {
            ASSERT_TRUE(WIFSIGNALED(child.status));
            EXPECT_EQ(WTERMSIG(child.status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(child.status));
            EXPECT_EQ(WEXITSTATUS(child.status), c.replaced ? 0 : 1);
        }
        EXPECT_EQ(Slurp(path), c.replaced ? fresh : old);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the old file's permissions";
        // A failed write takes its half-written file away; only a killed one leaves it, beside
        // the whole old file.
        const auto left = OthersIn(save + "/zvbase", "kept.dat");
        EXPECT_EQ(left.size(), c.ending == Ending::Killed ? 1u : 0u);
        for (const std::string& name : left) std::filesystem::remove(save + "/zvbase/" + name);
    }
}

TEST_F(FileSystemTest, AReplacementThatCannotStartSaysWhy) {
    Start();
    EXPECT_TRUE(fileSystemLocal.ReplaceFile("sub/first.dat", "abc", 3, "fs_savepath"));
    EXPECT_EQ(Slurp(save + "/zvbase/sub/first.dat"), "abc");
    // A file where the folder should be: nothing can be made there.
    Put(save + "/zvbase/blocked", "x");
    TestCommon().Clear();
    EXPECT_FALSE(fileSystemLocal.ReplaceFile("blocked/name.dat", "abc", 3, "fs_savepath"));
    EXPECT_NE(Printed().find("couldn't write " + save + "/zvbase/blocked/name.dat: Not a directory"), std::string::npos)
        << Printed();
    // A name from outside that climbs out of the folder writes nothing.
    EXPECT_FALSE(fileSystemLocal.ReplaceFile("../escape.dat", "abc", 3, "fs_savepath"));
    EXPECT_FALSE(std::filesystem::exists(save + "/escape.dat"));
}

}  // namespace
