// SPDX-License-Identifier: GPL-3.0-or-later
// The centring of Songlift's windows on the screen.
#include "WindowAdditions.h"

#include <gtest/gtest.h>

namespace recovery {
namespace {

TEST(WindowAdditions, CentredOriginIsHalfTheDifferenceInSinglePrecision)
{
    const struct {
        Frame screen;
        Frame window;
        Origin expected;
    } cases[] = {
        {{0, 0, 1440, 900}, {0, 0, 1440, 900}, {0, 0}},
        {{0, 0, 1440, 900}, {0, 0, 1600, 1000}, {-80, -50}},
        {{0, 0, 1440, 900}, {0, 0, 421, 170}, {509.5F, 365}},
        {{100, 50, 800, 600}, {0, 0, 400, 300}, {200, 150}},  // the screen's origin is not added
    };
    for (const auto& c : cases) {
        const Origin origin = centeredOrigin(c.screen, c.window);
        EXPECT_EQ(origin.x, c.expected.x);
        EXPECT_EQ(origin.y, c.expected.y);
    }
}

} // namespace
} // namespace recovery
