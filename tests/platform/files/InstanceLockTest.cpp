// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceLock.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <functional>

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::TempTree;
using State = InstanceLock::State;

// Takes InstanceLock through its life and through the folders it may lie in. The first two tests
// follow a lock through move, release and destruction, then through the sudden death of the
// process that holds it. The others change the runtime folder, the first argument of take. Without
// an absolute one the lock goes to a folder in /tmp named from the program and the user's id, and
// a folder that is missing, foreign or open to others gives Unavailable, with the reason in
// failure().
TEST(InstanceLock, OneHolderAtATimeAndTheFileGoesWithARelease)
{
    TempTree tree;
    const std::string folder = tree.path();
    InstanceLock first = InstanceLock::take(folder.c_str(), "lock-test", "one.lock");
    ASSERT_EQ(first.state(), State::Held) << first.failure();
    EXPECT_EQ(first.path(), tree / "one.lock");
    EXPECT_TRUE(tree.exists("one.lock"));
    EXPECT_EQ((fs::status(first.path()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);

    // A second taker in the same process is turned away as another process is.
    const InstanceLock second = InstanceLock::take(folder.c_str(), "lock-test", "one.lock");
    EXPECT_EQ(second.state(), State::HeldElsewhere);
    // Being held elsewhere is an ordinary answer, so it carries no failure text; only Unavailable
    // comes with one.
    EXPECT_EQ(second.failure(), "");
    const InstanceLock other = InstanceLock::take(folder.c_str(), "lock-test", "other.lock");
    EXPECT_EQ(other.state(), State::Held) << "locks of other names are others";

    InstanceLock moved = std::move(first);
    EXPECT_EQ(moved.state(), State::Held);
    // An object moved from holds nothing and reads Unavailable, yet it can be assigned to again,
    // as the next step does.
    EXPECT_EQ(first.state(), State::Unavailable);
    first = InstanceLock::take(folder.c_str(), "lock-test", "one.lock");
    EXPECT_EQ(first.state(), State::HeldElsewhere) << "the move carried the lock along";

    moved.release();
    EXPECT_FALSE(tree.exists("one.lock"));
    // The lock taken here is a temporary that ends within this statement, so its destructor has
    // already let go and removed the file when the next line looks.
    EXPECT_EQ(InstanceLock::take(folder.c_str(), "lock-test", "one.lock").state(), State::Held);
    EXPECT_FALSE(tree.exists("one.lock")) << "the holder let go when it went";
}

TEST(InstanceLock, AHolderThatIsKilledLetsGo)
{
    TempTree tree;
    const std::string folder = tree.path();
    int ready[2];
    // The pipe puts the two processes in order: the parent tries the lock only after the child has
    // reported its own attempt.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Taken after the fork, so the lock belongs to the child alone and ends with it.
        const InstanceLock lock = InstanceLock::take(folder.c_str(), "lock-test", "held.lock");
        const char state = lock.state() == State::Held ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // The parent has closed its own write end, so a child that dies before it reports gives a read
    // of 0 and a failed test instead of an endless wait.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'y');
    EXPECT_EQ(InstanceLock::take(folder.c_str(), "lock-test", "held.lock").state(), State::HeldElsewhere);

    // Killed, it removes nothing: the file stays, and the lock on it is gone.
    ::kill(holder, SIGKILL);
    // A signal only asks for the end. Once waitpid returns, the child is gone and its descriptors
    // are closed, so the checks below do not race with it.
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(tree.exists("held.lock"));
    // The file left behind is no obstacle: what counts is the lock on it, not that it exists.
    EXPECT_EQ(InstanceLock::take(folder.c_str(), "lock-test", "held.lock").state(), State::Held);
}

// The user's own folder in /tmp for a program name of this test's.
class FallbackFolder : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The error code keeps a failed removal from throwing here.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const std::string program = "instance-lock-test-" + std::to_string(::getpid());
    // Built from program, so it must be declared after it. With process 4321 and user 1000 it is
    // /tmp/instance-lock-test-4321-1000, the path the tests expect take to choose.
    const std::string folder = "/tmp/" + program + "-" + std::to_string(::geteuid());
};

TEST_F(FallbackFolder, WithoutAnAbsoluteRuntimeFolderTheLockLiesInAFolderOfTheUsersOwn)
{
    // The cast gives all three entries one type; a bare nullptr beside string literals would leave
    // the list without one.
    for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run"}) {
        SCOPED_TRACE(runtime == nullptr ? "unset" : runtime);
        // The lock ends with each pass but the folder stays, so the second and third passes also
        // show that an existing folder of the user's own is accepted.
        InstanceLock lock = InstanceLock::take(runtime, program, "fallback.lock");
        ASSERT_EQ(lock.state(), State::Held) << lock.failure();
        EXPECT_EQ(lock.path(), folder + "/fallback.lock");
        struct stat info {};
        // lstat looks at the entry itself, so a link to a folder would fail the next check.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700U);
        EXPECT_EQ(InstanceLock::take(runtime, program, "fallback.lock").state(), State::HeldElsewhere);
    }
}

TEST_F(FallbackFolder, AFallbackFolderThatOthersCouldReachIsRefused)
{
    TempTree tree;
    tree.makeFolder("mine");
    // Each prepare puts one obstacle where the fallback folder belongs, and failure is the whole
    // text expected for it.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string failure;
    } cases[] = {
        {"a link to a folder", [&] { fs::create_symlink(tree / "mine", folder); },
         folder + " is a link or a file, not a folder"},
        {"a file", [&] { testing_support::writeFile(folder, ""); }, folder + " is a link or a file, not a folder"},
        {"a folder open to all",
         [&] {
             ::mkdir(folder.c_str(), 0700);
             ::chmod(folder.c_str(), 0777);
         },
         "folder " + folder + " is open to other users"},
        {"a folder of another user",
         [&] {
             ::mkdir(folder.c_str(), 0700);
             (void)!::chown(folder.c_str(), 65534, 65534);
         },
         "folder " + folder + " belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is recognised by the words in its name, so renaming it would run it without
        // root, where chown fails and the folder stays the user's own.
        if (std::string(c.name).find("another user") != std::string::npos && ::geteuid() != 0) {
            std::printf("skipped \"%s\": giving a folder away needs root\n", c.name);
            continue;
        }
        c.prepare();
        const InstanceLock lock = InstanceLock::take(nullptr, program, "fallback.lock");
        EXPECT_EQ(lock.state(), State::Unavailable);
        EXPECT_EQ(lock.failure(), c.failure);
        // The link led to this folder; it stays empty because the link was not followed.
        EXPECT_TRUE(tree.list("mine").empty());
        std::error_code ignored;
        // Clears the path for the next case, since create_symlink throws on a name that is taken.
        // A link is removed itself, and its target stays.
        fs::remove_all(folder, ignored);
    }
}

TEST(InstanceLock, ARuntimeFolderThatOthersCouldReachIsRefused)
{
    TempTree tree;
    tree.makeFolder("mine");
    // Narrowed to the owner, since a folder that its group or others may enter is refused and the
    // last case needs this one accepted.
    fs::permissions(tree / "mine", fs::perms::owner_all);
    const std::string run = tree / "run";
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string failure;  // empty: the lock is taken
    } cases[] = {
        {"open to all", [&] { ::chmod(run.c_str(), 0777); }, "folder " + run + " is open to other users"},
        {"readable by its group", [&] { ::chmod(run.c_str(), 0750); }, "folder " + run + " is open to other users"},
        {"of another user", [&] { (void)!::chown(run.c_str(), 65534, 65534); }, "folder " + run + " belongs to another user"},
        // The session names its folder: a link to one of the user's alone leads to a folder fit for the lock.
        {"a link to a folder of the user's alone",
         [&] {
             // The loop has just made a folder here, and it must go before a link can have its
             // name.
             fs::remove(run);
             fs::create_symlink(tree / "mine", run);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).find("another user") != std::string::npos && ::geteuid() != 0) {
            std::printf("skipped \"%s\": giving a folder away needs root\n", c.name);
            continue;
        }
        fs::remove_all(run);
        ::mkdir(run.c_str(), 0700);
        c.prepare();
        const InstanceLock lock = InstanceLock::take(run.c_str(), "lock-test", "any.lock");
        EXPECT_EQ(lock.state(), c.failure.empty() ? State::Held : State::Unavailable);
        EXPECT_EQ(lock.failure(), c.failure);
        if (!c.failure.empty()) {
            // Only refused cases are looked at: in the accepted one the lock is still held and its
            // file is there.
            EXPECT_TRUE(fs::is_symlink(run) || tree.list("run").empty()) << "no lock file is left there";
        }
    }
}

TEST(InstanceLock, NoLockIsMadeThroughALinkOrInAMissingFolder)
{
    TempTree tree;
    // The target does not exist, so an open that followed the link and created the file would
    // leave it behind, which the check for target below would show.
    tree.link("run/linked.lock", tree / "target");
    const std::string run = tree / "run";
    fs::permissions(run, fs::perms::owner_all);  // the runtime folder as the session makes it
    const InstanceLock linked = InstanceLock::take(run.c_str(), "lock-test", "linked.lock");
    EXPECT_EQ(linked.state(), State::Unavailable);
    EXPECT_EQ(linked.failure(), "open lock " + run + "/linked.lock: Too many levels of symbolic links");
    EXPECT_FALSE(tree.exists("target"));

    const std::string missing = tree / "missing";
    // An absolute folder that is missing is an error: it is neither made nor replaced by the
    // fallback in /tmp.
    const InstanceLock nowhere = InstanceLock::take(missing.c_str(), "lock-test", "any.lock");
    EXPECT_EQ(nowhere.state(), State::Unavailable);
    EXPECT_EQ(nowhere.failure(), "open folder " + missing + ": No such file or directory");
    EXPECT_FALSE(tree.exists("missing"));
}

} // namespace
} // namespace platform
