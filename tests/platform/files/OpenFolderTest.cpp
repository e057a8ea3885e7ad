#include "OpenFolder.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

using testing_support::TempTree;
using Names = std::vector<std::string>;

// A new name is tried for a taken name and for a file the caller refuses, never for any other
// failure, and not without end.
TEST(OpenFolder, UniquelyNamedFileTriesAnotherSuffixOnlyForATakenNameOrARefusedFile)
{
    const struct {
        const char* what;
        Names suffixes;  // made in turn, the last one again and again
        int refused;     // how many of the files made the caller refuses first
        const char* name;
        std::size_t tries;
        int code;
        const char* failed;  // the entry the failure names
    } cases[] = {
        {"a free name at once", {"a"}, 0, "tmp.a", 1, 0, ""},
        {"a taken name", {"taken", "b"}, 0, "tmp.b", 2, 0, ""},
        {"a refused file", {"a", "b"}, 1, "tmp.b", 2, 0, ""},
        {"another failure ends at once", {"no-such-folder/a", "b"}, 0, "tmp.no-such-folder/a", 1, ENOENT,
         "tmp.no-such-folder/a"},
        {"every name taken", {"taken"}, 0, "tmp.taken", 100, EEXIST, "tmp."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write("tmp.taken", "already here");
        Status status;
        const auto folder = OpenFolder::open(tree.path(), status);
        ASSERT_TRUE(folder) << status.message();
        std::size_t tries = 0;
        const auto suffix = [&](std::uint64_t) { return c.suffixes[std::min(tries++, c.suffixes.size() - 1)]; };
        int refusals = c.refused;
        std::string name;
        const UniqueFd fd = folder->createUniquelyNamed("tmp.", suffix, O_WRONLY, 0600, name, status,
                                                        [&](int) { return refusals-- <= 0; });
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(fd.valid(), c.code == 0);
        EXPECT_EQ(status.code(), c.code);
        if (c.code != 0) {
            EXPECT_EQ(status.message(), "create " + (tree / c.failed) + ": " + std::strerror(c.code));
        }
        EXPECT_EQ(tree.read("tmp.taken"), "already here");
    }
}

} // namespace
} // namespace platform
