// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "GrowingFile.h"
#include "UnnamedTemporaryFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
// waits for its threads; nothing of it runs after that.
//
// The inflating thread does nothing but inflate: a second thread, a few pieces behind it, writes
// the pieces to the file and sums them for the stream's check, so that the three costs overlap
// (inflating is the largest of them). Memory stays a few pieces whatever the stream holds.
class InflatingFile final : public platform::GrowingFile {
public:
    // Starts inflating `in` into `out`, which holds `written` bytes already (the header that
    // comes before the stream). Whatever thread cannot be started, its work is done by the one
    // before it: the writing by the inflating thread, the inflating by the caller's, which then
    // returns only once the stream has been inflated to its end.
    InflatingFile(std::shared_ptr<platform::FileHandle> in, platform::UnnamedTemporaryFile out, std::uint64_t written,
                  std::uint64_t cap);
    ~InflatingFile() override;
    InflatingFile(const InflatingFile&) = delete;
    InflatingFile& operator=(const InflatingFile&) = delete;

    std::uint64_t waitForLength(std::uint64_t length) override;

private:
    // Inflated bytes on their way to the file.
    struct Piece {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    // The inflating thread: inflates, handing the pieces on, then records how the inflating ended.
    void inflatePieces();
    // Inflates up to the stream's end, or until stopped; throws the stream's failure. Returns the
    // check that the stream ends with.
    std::uint32_t inflateStream();
    // The piece to inflate into next, once the writing has freed it; none once stopped or once
    // the writing has failed.
    Piece* freePiece();
    // Hands the piece that freePiece gave on to the writing.
    void hand(Piece& piece);
    // The writing thread: writes and sums each piece in turn, then records how the inflating ended.
    void writePieces();
    // Writes one piece to the file, lets the readers at it and adds it to the check; throws
    // FileReadError when the write fails.
    void writePiece(const Piece& piece);
    // Ends the inflating for the readers: whole, or with `failure`.
    void end(std::exception_ptr failure);

    std::shared_ptr<platform::FileHandle> in_;  // read by the inflating thread alone
    platform::UnnamedTemporaryFile out_;        // written by the writing thread alone
    const std::uint64_t cap_;
    std::uint32_t check_;         // of the bytes written so far; the writing thread's alone
    bool writesInline_ = false;   // no writing thread: the inflating thread writes each piece at once

    // The ring of pieces between the two threads; guarded by ringMutex_.
    std::mutex ringMutex_;
    std::condition_variable ringChanged_;
    std::vector<Piece> ring_;
    std::uint64_t handed_ = 0;       // pieces handed on by the inflating
    std::uint64_t taken_ = 0;        // pieces written and summed
    bool inflateEnded_ = false;
    std::exception_ptr inflateFailure_;
    std::uint32_t streamCheck_ = 0;  // the check the stream ends with
    bool writeEnded_ = false;        // the writing failed, or has been stopped
    bool stopping_ = false;

    // What the readers see; guarded by mutex_: the bytes in the file, whether the inflating has
    // ended, and its failure.
    std::mutex mutex_;
    std::condition_variable grown_;
    std::uint64_t length_;
    bool ended_ = false;
    std::exception_ptr failure_;

    std::thread writer_;
    std::thread inflater_;
};

} // namespace itunesdb
