// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"

#include <string>

namespace testing_support {

// A short, stable text form of a value for comparisons in tests: dictionaries with their keys
// sorted, "{identifier=1 t="A"}", arrays "[1 2]".
std::string render(const platform::PlistValue& value);
std::string render(const platform::PlistValue::Array& values);

} // namespace testing_support
