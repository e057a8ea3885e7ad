// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recovery {

// The order in which a recovery reads the files of its copy list: by their place on the disk, so
// that a rotating or failing disk is read in one sweep, yet with every file ending under the
// name, and as the same " 2" variant, that the listing's order gives it. A file's name in the
// output folder depends only on the files before it whose names share its candidates; those are
// kept in the listing's order among themselves, each group taking the places on the disk that
// its files hold, in turn.
class DiskOrder {
public:
    // The copy order of a copy list: `places[i]` the place of entry i on the disk (none: not
    // known), `nameKeys[i]` the nameKey of the name it asks for (none: not known before the
    // copy). Entries with a place first, by place; then the rest in the listing's order. Where a
    // name is not known, the listing's order itself, since any name may share its candidates.
    // Both vectors are of the copy list's length.
    static std::vector<std::size_t> of(const std::vector<std::optional<std::uint64_t>>& places,
                                       const std::vector<std::optional<std::string>>& nameKeys);
    // What the names that may share a candidate with `name` (its " 2" variants, its damaged form,
    // the forms of a stem shortened to fit) have in common: the stem without its variant number
    // and damaged mark, ASCII letters folded, cut short, with the extension.
    static std::string nameKey(std::string_view name);
};

} // namespace recovery
