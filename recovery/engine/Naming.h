// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace recovery {

// What a copied song is named after: its own name on the player (or a variant of it), or its
// artist and title. A copy's note keeps which, for each player file it holds.
enum class Naming { OwnNames, AfterTags };

} // namespace recovery
