// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace diagnostic {

// The known models of the player family, by model number and by the last three characters of
// the serial number, which name the model too. Public facts, kept in the code.
class ModelTable {
public:
    // The signature a model's firmware expects in the database header.
    enum class Signature { None, Hash58, Hash72, HashAB };

    struct Model {
        std::string number;      // "MB029"
        std::string name;        // "iPod classic 80 GB silver"
        std::string generation;  // "iPod classic (6th generation)"
        Signature signature;
    };

    // The model of a model number as SysInfo gives it ("xB029", "MB029", "M9282"): the region
    // letter in front and anything after the five characters are passed over.
    static std::optional<Model> byModelNumber(std::string_view modelNumber);
    // The model of a serial number, from its last three characters.
    static std::optional<Model> bySerialNumber(std::string_view serialNumber);
    static const char* signatureName(Signature signature);
};

} // namespace diagnostic
