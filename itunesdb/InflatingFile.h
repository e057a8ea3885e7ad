// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "GrowingFile.h"
#include "UnnamedTemporaryFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// The zlib stream of a compressed database, inflated on a thread of its own into a temporary
// file that a FileHandle reads as it grows (FileHandle::readWhileWritten). The stream is read
// from the input's position, piece by piece, and inflated to at most `cap` bytes: a stream that
// is not zlib, is cut short, fails its check or inflates past the cap fails with BadFileFormat;
// a failed read of the input or write of the temporary file with FileReadError. The bytes
// inflated before a failure stay readable. Whoever lets go of it last stops the inflating and
// waits for its thread; nothing of it runs after that. Memory stays one piece of input and one
// of output whatever the stream holds.
class InflatingFile final : public platform::GrowingFile {
public:
    // Starts inflating `in` into `out`, which holds `written` bytes already (the header that
    // comes before the stream). When no thread can be started the stream is inflated on the
    // caller's, which then returns only once the inflating has ended.
    InflatingFile(std::shared_ptr<platform::FileHandle> in, platform::UnnamedTemporaryFile out, std::uint64_t written,
                  std::uint64_t cap);
    ~InflatingFile() override;
    InflatingFile(const InflatingFile&) = delete;
    InflatingFile& operator=(const InflatingFile&) = delete;

    std::uint64_t waitForLength(std::uint64_t length) override;

private:
    // Inflates the whole stream, or until stopped, then ends the inflating for the readers.
    void inflateAll();
    // Inflates up to the stream's end, or until stopped; throws the stream's failure.
    void inflateStream();
    // Writes inflated bytes to the file and lets the readers at them; throws FileReadError when
    // the write fails.
    void append(std::span<const std::byte> bytes);

    std::shared_ptr<platform::FileHandle> in_;  // read by the inflating alone
    platform::UnnamedTemporaryFile out_;        // written by the inflating alone
    const std::uint64_t cap_;
    std::atomic<bool> stopping_{false};

    // What the readers see; guarded by mutex_: the bytes in the file, whether the inflating has
    // ended, and its failure.
    std::mutex mutex_;
    std::condition_variable grown_;
    std::uint64_t length_;
    bool ended_ = false;
    std::exception_ptr failure_;

    std::thread inflater_;
};

} // namespace itunesdb
