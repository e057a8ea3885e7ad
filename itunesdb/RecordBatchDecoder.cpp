// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordBatchDecoder.h"

#include "FileHandle.h"
#include "RecordCursor.h"
#include "Records.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace itunesdb {
namespace {

// The walk over the headers: where the next batch begins, until the run ends or a read of a
// header fails.
class HeaderWalk {
public:
    HeaderWalk(platform::FileHandle& file, std::uint64_t offset, std::uint32_t tag) : file_(file), tag_(tag)
    {
        cursor_.offset = offset;
        cursor_.header = readHeaderAt(file_, offset);
        done_ = tagOfHeader(cursor_.header) != tag_;
    }

    bool done() const { return done_; }

    // The headers of up to `most` records from where the walk stands, moving past them; and the
    // failure of the read of the header after the last of them, which ends the walk.
    std::exception_ptr next(std::size_t most, std::vector<RecordCursor>& records)
    {
        records.clear();
        try {
            while (!done_ && records.size() < most) {
                records.push_back(cursor_);
                done_ = !stepToNextSibling(file_, cursor_, tag_);
            }
        } catch (...) {
            done_ = true;
            return std::current_exception();
        }
        return nullptr;
    }

private:
    platform::FileHandle& file_;
    std::uint32_t tag_;
    RecordCursor cursor_;
    bool done_ = false;
};

// A place in the ring of batches, and the batch in it with what became of it: decoded up to a
// failure, or whole.
struct Slot {
    enum class State { Free, Filling, Ready };
    RecordBatchDecoder::Batch batch;
    std::exception_ptr failure;  // met after the batch's records
    std::size_t index = 0;
    State state = State::Free;
};

// Decodes the records at `records` into the slot, then prepares them; a failure stops the batch.
void fill(Slot& slot, platform::FileHandle& file, const RecordBatchDecoder::Decode& decode,
          const std::vector<RecordCursor>& records, std::exception_ptr walkFailure, const RecordBatchDecoder::Prepare& prepare)
{
    // The values of the batch before are decoded into again, their memory reused.
    platform::PlistValue::Array& decoded = slot.batch.records;
    slot.batch.text.clear();
    slot.batch.notes.clear();
    slot.batch.noteEnds.clear();
    slot.failure = nullptr;
    std::size_t count = 0;
    try {
        for (const RecordCursor& record : records) {
            if (count == decoded.size())
                decoded.emplace_back();
            decode(file, record, decoded[count]);
            ++count;
        }
    } catch (...) {
        slot.failure = std::current_exception();
    }
    decoded.resize(count);
    if (!slot.failure)
        slot.failure = walkFailure;
    try {
        prepare(slot.batch);
    } catch (...) {
        // Nothing of a batch that could not be prepared is taken.
        slot.batch.records.clear();
        slot.batch.text.clear();
        slot.batch.notes.clear();
        slot.batch.noteEnds.clear();
        slot.failure = std::current_exception();
    }
}

// The threads of one decode, the ring of batches they fill, and the walk they share.
class Pipeline {
public:
    Pipeline(platform::FileHandle& file, const RecordBatchDecoder::Run& run, const RecordBatchDecoder::MakeDecode& makeDecode,
             const RecordBatchDecoder::Prepare& prepare)
        : walk_(file, run.offset, run.tag), prepare_(prepare), perBatch_(run.recordsPerBatch),
          slots_(2 * std::size_t{run.threads})
    {
        walkEnded_ = walk_.done();
        // As many threads as can be had: a descriptor or a thread that the system refuses leaves
        // fewer, and none leaves the work to the caller's thread.
        const unsigned wanted = walkEnded_ ? 0 : run.threads;
        threads_.reserve(wanted);
        for (unsigned i = 0; i < wanted; ++i) {
            std::shared_ptr<platform::FileHandle> own;
            RecordBatchDecoder::Decode decode;
            try {
                own = file.duplicate();
                decode = makeDecode();
            } catch (...) {
                break;
            }
            std::thread thread =
                platform::WorkerThreads::start([this, own = std::move(own), decode = std::move(decode)] { work(*own, decode); });
            if (!thread.joinable())
                break;
            threads_.push_back(std::move(thread));
        }
    }

    // Whether any thread decodes.
    bool running() const { return !threads_.empty(); }
    ~Pipeline() { stop(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Hands every batch to `take` in order, then raises the first failure met.
    void takeAll(const RecordBatchDecoder::Take& take)
    {
        for (std::size_t index = 0;; ++index) {
            Slot& slot = slots_[index % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                const auto arrived = [&] { return slot.state == Slot::State::Ready && slot.index == index; };
                changed_.wait(lock, [&] { return arrived() || (walkEnded_ && index >= issued_); });
                if (!arrived())
                    return;
            }
            take(slot.batch);
            if (slot.failure)
                std::rethrow_exception(slot.failure);
            {
                std::lock_guard lock(mutex_);
                slot.state = Slot::State::Free;
            }
            changed_.notify_all();
        }
    }

private:
    void work(platform::FileHandle& file, const RecordBatchDecoder::Decode& decode)
    {
        std::vector<RecordCursor> records;
        for (;;) {
            Slot* slot = nullptr;
            std::exception_ptr walkFailure;
            {
                // One thread walks at a time, and only once the place of its batch is free.
                std::lock_guard walking(walkMutex_);
                std::unique_lock lock(mutex_);
                if (stopping_ || walkEnded_)
                    return;
                const std::size_t index = issued_;
                slot = &slots_[index % slots_.size()];
                changed_.wait(lock, [&] { return stopping_ || slot->state == Slot::State::Free; });
                if (stopping_)
                    return;
                lock.unlock();
                walkFailure = walk_.next(perBatch_, records);
                lock.lock();
                slot->index = index;
                slot->state = Slot::State::Filling;
                ++issued_;
                walkEnded_ = walk_.done();
                if (walkEnded_)
                    changed_.notify_all();
            }
            fill(*slot, file, decode, records, walkFailure, prepare_);
            {
                std::lock_guard lock(mutex_);
                slot->state = Slot::State::Ready;
            }
            changed_.notify_all();
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    HeaderWalk walk_;  // under walkMutex_
    const RecordBatchDecoder::Prepare& prepare_;
    std::size_t perBatch_;
    std::mutex walkMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t issued_ = 0;  // batches walked so far
    bool walkEnded_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

void RecordBatchDecoder::decode(platform::FileHandle& file, const Run& run, const MakeDecode& makeDecode, const Prepare& prepare,
                                const Take& take)
{
    Run batches = run;
    batches.recordsPerBatch = std::max<std::size_t>(run.recordsPerBatch, 1);
    if (run.threads != 0) {
        Pipeline pipeline(file, batches, makeDecode, prepare);
        if (pipeline.running()) {
            pipeline.takeAll(take);
            return;
        }
    }
    HeaderWalk walk(file, run.offset, run.tag);
    const Decode decode = makeDecode();
    std::vector<RecordCursor> records;
    Slot slot;
    while (!walk.done()) {
        const std::exception_ptr walkFailure = walk.next(batches.recordsPerBatch, records);
        fill(slot, file, decode, records, walkFailure, prepare);
        take(slot.batch);
        if (slot.failure)
            std::rethrow_exception(slot.failure);
    }
}

} // namespace itunesdb
