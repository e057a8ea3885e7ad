// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelTable.h"

#include <gtest/gtest.h>

namespace diagnostic {
namespace {

using Signature = ModelTable::Signature;

// The first letter gives way to "M", so "xB029" and "MB029" are one model. Case doesn't matter,
// and what follows the five characters is ignored: "xb029LL/A" also gives "MB029".
TEST(ModelTable, ModelNumbersNameTheModelWhateverTheRegionLetter)
{
    const struct {
        const char* modelNumber;
        const char* number;
        const char* generation;
        Signature signature;
    } cases[] = {
        {"xB029", "MB029", "iPod classic (6th generation)", Signature::Hash58},
        {"MB029", "MB029", "iPod classic (6th generation)", Signature::Hash58},
        {"xb029LL/A", "MB029", "iPod classic (6th generation)", Signature::Hash58},
        {"M9282", "M9282", "iPod (4th generation)", Signature::None},
        {"xA450", "MA450", "iPod with video (5.5th generation)", Signature::None},
        {"xC297", "MC297", "iPod classic (7th generation)", Signature::Hash58},
        {"xA978", "MA978", "iPod nano (3rd generation)", Signature::Hash58},
        {"xC031", "MC031", "iPod nano (5th generation)", Signature::Hash72},
        {"xC525", "MC525", "iPod nano (6th generation)", Signature::HashAB},
    };
    for (const auto& c : cases) {
        const auto model = ModelTable::byModelNumber(c.modelNumber);
        ASSERT_TRUE(model) << c.modelNumber;
        EXPECT_EQ(model->number, c.number) << c.modelNumber;
        EXPECT_EQ(model->generation, c.generation) << c.modelNumber;
        EXPECT_EQ(model->signature, c.signature) << c.modelNumber;
    }
}

TEST(ModelTable, SerialNumbersNameTheModelByTheirLastThreeCharacters)
{
    // Only the end counts: "8K7351ABY5N" and the bare "y5n" both give "MB029", so three characters
    // are enough and case is ignored.
    const struct {
        const char* serial;
        const char* number;
    } cases[] = {
        {"8K7351ABY5N", "MB029"}, {"y5n", "MB029"}, {"XXXXXXXX9ZU", "MC297"}, {"JQ5480A2V9R", "MA450"}, {"4H6031BJSZ9", "MA002"},
    };
    for (const auto& c : cases) {
        const auto model = ModelTable::bySerialNumber(c.serial);
        ASSERT_TRUE(model) << c.serial;
        EXPECT_EQ(model->number, c.number) << c.serial;
    }
}

TEST(ModelTable, UnknownOrShortNumbersNameNoModel)
{
    // "B029" lacks the leading letter and "xB02" the last digit, so neither is completed by
    // guessing; "xZZZZ" has the right length but names no model.
    for (const char* number : {"", "x", "xB02", "xZZZZ", "B029", "\xff\xff\xff\xff\xff"})
        EXPECT_FALSE(ModelTable::byModelNumber(number)) << number;
    // "Y5" is one character short. The space in "Y5N " isn't trimmed, so the last three characters
    // are "5N " and match nothing.
    for (const char* serial : {"", "Y5", "8K7351AB000", "Y5N "})
        EXPECT_FALSE(ModelTable::bySerialNumber(serial)) << serial;
}

} // namespace
} // namespace diagnostic
