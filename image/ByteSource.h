// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImageReadError.h"
#include "Status.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace image {

// Bytes that can be read at any offset and never written: a disk image, a block device, a
// partition of either, or bytes in memory. The readers of partition maps and file systems reach
// the disk through this alone. Every operation is safe on any thread.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // How many bytes there are.
    virtual std::uint64_t size() const = 0;
    // Where byte 0 of this source lies in the whole image (0 for the image itself).
    virtual std::uint64_t offsetInImage() const { return 0; }
    // How messages name it: the image's path.
    virtual const std::string& shownPath() const = 0;
    // Fills all of `into` from `offset`. False with `status` saying why when the range is not
    // wholly within the source (ERANGE) or the system could not read it (its reason; EIO for an
    // end met early). Retried when a signal interrupts it.
    virtual bool readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const = 0;

    // As readAt, throwing ImageReadError on failure.
    void read(std::uint64_t offset, std::span<std::byte> into) const
    {
        platform::Status status;
        if (!readAt(offset, into, status))
            throw ImageReadError(status);
    }
    // Whether [offset, offset + length) lies wholly within the source, without overflow.
    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size() && length <= size() - offset;
    }
};

} // namespace image
