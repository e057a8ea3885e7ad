// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"

#include <exception>
#include <utility>

namespace image {

// Thrown where the image itself could not be read: a failing sector of a dying disk, a device
// pulled out, a range past the end of the image. Distinct from DamagedImage: the bytes were never
// seen. Carries the system's reason.
class ImageReadError : public std::exception {
public:
    explicit ImageReadError(platform::Status status) : status_(std::move(status)) {}
    const char* what() const noexcept override { return "the image could not be read"; }
    const platform::Status& status() const { return status_; }

private:
    platform::Status status_;
};

} // namespace image
