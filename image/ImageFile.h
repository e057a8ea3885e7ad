// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "RescueMap.h"
#include "Volume.h"

#include <memory>

namespace image {

// A file of a player read from its image: its bytes are read from the clusters its layout gives,
// through no descriptor of its own. Where the image comes with a rescue map, a read that meets an
// area the rescue did not read fails as a read of a bad sector does (the image holds zeros there).
class ImageFile final : public player::PlayerFile {
public:
    // `volume` and `map` (none for an image without one) are kept alive by the file.
    ImageFile(std::shared_ptr<const Volume> volume, Volume::Layout layout, std::uint64_t validSize,
              const struct stat& state, std::string shownPath, std::shared_ptr<const RescueMap> map = nullptr)
        : volume_(std::move(volume)), layout_(std::move(layout)), validSize_(validSize), state_(state),
          shownPath_(std::move(shownPath)), map_(std::move(map)) {}

    const struct stat& state() const override { return state_; }
    // As PlayerFile::readAt; EIO for bytes whose place on the disk is lost (a chain broken where no
    // guess could be made) and for bytes in an area the rescue map says was not rescued, the
    // image's own reason where it cannot be read.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into,
                                      platform::Status& status) const override;
    int descriptor() const override { return -1; }
    platform::UniqueFd releaseDescriptor() override { return platform::UniqueFd(); }
    const std::string& shownPath() const override { return shownPath_; }
    // The layout's guessed stretches below validSize (past it the file reads as zeros anyway).
    std::vector<ByteRange> doubtfulRanges() const override;

    // Where the file's bytes lie, and which of them were guessed.
    const Volume::Layout& layout() const { return layout_; }

private:
    std::shared_ptr<const Volume> volume_;
    Volume::Layout layout_;
    std::uint64_t validSize_;
    struct stat state_;
    std::string shownPath_;
    std::shared_ptr<const RescueMap> map_;
};

} // namespace image
