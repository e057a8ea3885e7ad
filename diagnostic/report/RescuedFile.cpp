// SPDX-License-Identifier: GPL-3.0-or-later
#include "RescuedFile.h"

#include <algorithm>
#include <cstring>

namespace diagnostic {

// Tries each read whole, and goes sector by sector when that fails, comes up short or would touch
// a sector known to fail. Both paths share the set of failed sectors, guarded by one lock. The
// length is taken once from `file_`, which must therefore be declared before `length_`, and reads
// are clamped to it.
RescuedFile::RescuedFile(std::unique_ptr<player::PlayerFile> file, std::function<bool()> answers)
    : file_(std::move(file)), answers_(std::move(answers)),
      length_(static_cast<std::uint64_t>(std::max<off_t>(file_->state().st_size, 0)))
{
}

std::optional<std::size_t> RescuedFile::readAt(std::uint64_t offset, std::span<std::byte> into,
                                               platform::Status& status) const
{
    const std::lock_guard<std::mutex> turn(turn_);
    if (offset >= length_)
        return 0;
    into = into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), length_ - offset)));
    // A piece that holds a sector known to fail goes sector by sector at once.
    const auto known = unreadable_.lower_bound(offset / sector * sector);
    // The search starts at the sector that holds the offset, so that a failed sector beginning
    // before the read is found too: a read at 700 looks from 512.
    if (known == unreadable_.end() || *known >= offset + into.size()) {
        platform::Status failed;
        const std::optional<std::size_t> got = file_->readAt(offset, into, failed);
        if (got && *got == into.size())
            return got;
        if (!got && !answers_()) {
            status = failed;
            return std::nullopt;
        }
    }
    if (!readBySectors(offset, into, status))
        return std::nullopt;
    return into.size();
}

bool RescuedFile::readBySectors(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const
{
    for (std::uint64_t at = offset; at < offset + into.size();) {
        // A read of 1000 bytes at 700 is split into 700 to 1024, 1024 to 1536 and 1536 to 1700.
        const std::uint64_t start = at / sector * sector;
        const std::uint64_t end = std::min(start + sector, offset + into.size());
        const auto part = into.subspan(static_cast<std::size_t>(at - offset), static_cast<std::size_t>(end - at));
        platform::Status failed;
        std::optional<std::size_t> got;
        if (!unreadable_.contains(start))
            got = file_->readAt(at, part, failed);
        // A sector skipped as known leaves no error in `failed`, so it goes straight to the zeros
        // without asking after the player.
        if (!got && !failed.ok()) {
            if (!answers_()) {
                status = failed;
                return false;
            }
            unreadable_.insert(start);
            if (firstReason_ == 0)
                firstReason_ = failed.code();
        }
        // What the player did not give reads as zeros, a file that shrank under the read too.
        const std::size_t given = got.value_or(0);
        std::memset(part.data() + given, 0, part.size() - given);
        at = end;
    }
    return true;
}

std::uint64_t RescuedFile::unreadableBytes() const
{
    const std::lock_guard<std::mutex> turn(turn_);
    std::uint64_t bytes = 0;
    // The end of the file may cut the last sector short: with a length of 1300, the one at 1024
    // counts 276 bytes.
    for (const std::uint64_t start : unreadable_)
        bytes += std::min<std::uint64_t>(sector, length_ - start);
    return bytes;
}

int RescuedFile::firstReason() const
{
    const std::lock_guard<std::mutex> turn(turn_);
    return firstReason_;
}

} // namespace diagnostic
