// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

namespace image {

// Thrown where the bytes of an image cannot be what they claim to be: a length or offset that
// leads outside what was read, a field out of its range, a checksum that does not match. The
// reason is a fixed text of the place that found it.
class DamagedImage : public std::exception {
public:
    // `reason` must be a string literal (it is kept, not copied).
    explicit DamagedImage(const char* reason) noexcept : reason_(reason) {}
    const char* what() const noexcept override { return reason_; }

private:
    const char* reason_;
};

} // namespace image
