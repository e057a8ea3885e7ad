// SPDX-License-Identifier: GPL-3.0-or-later
#include "Status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

namespace platform {
namespace {

// The programs set the user's locale for their windows; their lines on standard error stay English.
TEST(Status, TheReasonIsEnglishWhateverTheLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(Status::reasonOf(EIO), "Input/output error");
    EXPECT_EQ(Status::failure("read", "/Volumes/Pod/x", ENOENT).message(), "read /Volumes/Pod/x: No such file or directory");
    EXPECT_EQ(Status::reasonOf(100000), "Unknown error 100000");
    std::setlocale(LC_ALL, saved.c_str());
    if (!german)
        GTEST_SKIP() << "no German locale on this machine: checked in the C locale only";
}

} // namespace
} // namespace platform
