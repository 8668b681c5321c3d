#include "LoadDllAccess.h"
#include "support/Files.h"
#include "support/EngineTest.h"

#include <korel/platform/DurableFile.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korel::test;
namespace fs = std::filesystem;

class Install : public korel::test::EngineTest {};

TEST_F(Install, ApplyLaunchMd5MapMovesTheMapOverTheOldOne)
{
    auto tmp = TempDir() / "tmpDL" / "map.bytes";
    auto dst = TempDir() / "AotUpdate" / "launch_abmd5map.bytes";
    WriteFile(tmp, "new map");
    LoadDllAccess::ApplyLaunchMd5Map(tmp.string(), dst.string());  // creates the folder
    EXPECT_EQ(ReadFile(dst), "new map");
    EXPECT_FALSE(fs::exists(tmp));
    WriteFile(tmp, "newer map");
    LoadDllAccess::ApplyLaunchMd5Map(tmp.string(), dst.string());
    EXPECT_EQ(ReadFile(dst), "newer map");
    EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(Install, ApplyLaunchMd5MapDoesNothingWithoutBothPathsAndAFile)
{
    auto tmp = TempDir() / "map.bytes";
    auto dst = TempDir() / "AotUpdate" / "launch_abmd5map.bytes";
    WriteFile(dst, "old");
    LoadDllAccess::ApplyLaunchMd5Map(tmp.string(), dst.string());  // no file at tmp
    WriteFile(tmp, "new");
    LoadDllAccess::ApplyLaunchMd5Map("", dst.string());
    LoadDllAccess::ApplyLaunchMd5Map(tmp.string(), "");
    EXPECT_EQ(ReadFile(dst), "old");
    EXPECT_EQ(ReadFile(tmp), "new");
}

TEST_F(Install, CopyFileIfDifferentCopiesOverTheDestination)
{
    auto src = TempDir() / "a.korel3d";
    auto dst = TempDir() / "launch" / "launchaotupdate.korel3d";
    WriteFile(src, "archive v2");
    WriteFile(dst, "archive v1 longer");
    LoadDllAccess::CopyFileIfDifferent(src.string(), dst.string());
    EXPECT_EQ(ReadFile(dst), "archive v2");
    EXPECT_EQ(ReadFile(src), "archive v2");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dst.parent_path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"launchaotupdate.korel3d"});  // no temporary left behind
}

TEST_F(Install, CopyFileIfDifferentSkipsTheSameFile)
{
    auto src = TempDir() / "sub" / "a.korel3d";
    WriteFile(src, "archive");
    auto before = fs::last_write_time(src);
    auto ino = fs::hard_link_count(src);
    // Other spellings of the same path: "." and ".." segments, a relative form.
    fs::current_path(TempDir());
    for (std::string other : {(TempDir() / "sub" / "." / "a.korel3d").string(),
                              (TempDir() / "x" / ".." / "sub" / "a.korel3d").string(), std::string("sub/a.korel3d")}) {
        LoadDllAccess::CopyFileIfDifferent(src.string(), other);
        EXPECT_EQ(ReadFile(src), "archive");
    }
    EXPECT_EQ(fs::last_write_time(src), before);
    EXPECT_EQ(fs::hard_link_count(src), ino);
}

TEST_F(Install, CopyFileIfDifferentCopiesAPathThatDiffersOnlyInCaseOnACaseSensitiveDisk)
{
    // The mapped path is lower case while a download name may carry an upper-case MD5: two files here.
    auto src = TempDir() / "ABC.korel3d";
    auto dst = TempDir() / "abc.korel3d";
    WriteFile(src, "new");
    LoadDllAccess::CopyFileIfDifferent(src.string(), dst.string());
    EXPECT_EQ(ReadFile(dst), "new");
}

// The install's copies are twins of the archive (one file, two names) where the file system allows it, copies
// elsewhere; either way the destination is replaced in one step.
TEST_F(Install, LinkOrCopyMakesATwinOrACopy)
{
    auto src = TempDir() / "AotUpdate" / "a.korel3d";
    auto dst = TempDir() / "AotUpdate" / "launch" / "launchaotupdate.korel3d";
    WriteFile(src, "archive v2");
    WriteFile(dst, "archive v1 longer");
    korel::DurableFile::LinkOrCopy(src.string(), dst.string());
    EXPECT_EQ(ReadFile(dst), "archive v2");
    EXPECT_TRUE(fs::equivalent(src, dst));
    korel::DurableFile::LinkOrCopy(src.string(), dst.string());  // already twins
    EXPECT_EQ(fs::hard_link_count(src), 2u);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dst.parent_path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"launchaotupdate.korel3d"});

    // Another file system refuses the link: a copy then.
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    if (::stat(shm.c_str(), &a) != 0 || ::stat(src.c_str(), &b) != 0 || a.st_dev == b.st_dev) GTEST_SKIP() << "no second file system";
    auto other = shm / ("korel-link-" + std::to_string(::getpid()));
    fs::create_directories(other);
    korel::DurableFile::LinkOrCopy(src.string(), (other / "c.korel3d").string());
    EXPECT_EQ(ReadFile(other / "c.korel3d"), "archive v2");
    EXPECT_EQ(fs::hard_link_count(other / "c.korel3d"), 1u);
    fs::remove_all(other);
}

TEST_F(Install, CopyOfAMissingSourceRaises)
{
    EXPECT_THROW(LoadDllAccess::CopyFileIfDifferent((TempDir() / "missing").string(), (TempDir() / "d").string()),
                 fs::filesystem_error);
    EXPECT_THROW(korel::DurableFile::LinkOrCopy((TempDir() / "missing").string(), (TempDir() / "d").string()),
                 fs::filesystem_error);
    EXPECT_FALSE(fs::exists(TempDir() / "d"));
}

namespace {

// Runs `operation` in a child process that is killed at its `killAt`-th step (0: not killed). True when the
// child was killed there.
bool RunKilledAt(int killAt, const std::function<void()>& operation)
{
    pid_t pid = fork();
    if (pid == 0) {
        int step = 0;
        korel::DurableFile::SetStepHook([&](const char*) {
            if (++step == killAt) raise(SIGKILL);
        });
        try {
            operation();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << killAt;
    return false;
}

}  // namespace

TEST_F(Install, AKillAtAnyStepLeavesOldOrNewContent)
{
    const std::string oldContent(70000, 'o'), newContent(90000, 'n');
    enum class Kind { Copy, Link, Move, Write };
    struct Op {
        const char* name;
        Kind kind;
    };
    for (Op op : {Op{"copy", Kind::Copy}, Op{"link", Kind::Link}, Op{"move", Kind::Move}, Op{"write", Kind::Write}}) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(std::string(op.name) + " killed at step " + std::to_string(killAt));
            auto dir = TempDir() / (std::string(op.name) + std::to_string(killAt));
            auto src = dir / "scratch" / "new.korel3d";
            auto dst = dir / "AotUpdate" / "launch" / "launchaotupdate.korel3d";
            WriteFile(src, newContent);
            WriteFile(dst, oldContent);
            bool killed = RunKilledAt(killAt, [&] {
                if (op.kind == Kind::Move)
                    korel::DurableFile::Move(src.string(), dst.string());
                else if (op.kind == Kind::Copy)
                    korel::DurableFile::Copy(src.string(), dst.string());
                else if (op.kind == Kind::Link)
                    korel::DurableFile::LinkOrCopy(src.string(), dst.string());
                else
                    korel::DurableFile::Write(dst.string(), newContent);
            });
            std::string now = ReadFile(dst);
            EXPECT_TRUE(now == oldContent || now == newContent) << "torn destination of " << now.size() << " bytes";
            if (!killed) {
                EXPECT_EQ(now, newContent);
                EXPECT_GT(killAt, 2);
                break;
            }
            // Whatever temporary the kill left is one the start-up sweep knows as such.
            korel::DurableFile::SweepStaleTemporaries(dst.parent_path().string());
            std::vector<std::string> left;
            for (auto& e : fs::directory_iterator(dst.parent_path())) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"launchaotupdate.korel3d"});
        }
    }
}
