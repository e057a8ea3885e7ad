// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "RecordCursor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// Decodes a run of sibling records of one kind (the tracks, the playlists) on threads of its own
// and hands them to the caller's thread in file order, in batches of consecutive records. The
// caller's view is that of one walk with the kind's enumerator: the same dictionaries in the same
// order, and the failure (BadFileFormat, a FileReadError) that the walk meets first, raised once
// the records before it have been taken; no record after it is ever taken. The walk over the
// headers, which finds where each batch begins, goes on under a lock on the caller's handle; each
// thread decodes its batches through a duplicate of the handle of its own. Memory stays bounded:
// a batch is decoded only once its place in a ring of twice as many batches as threads is free.
class RecordBatchDecoder {
public:
    struct Batch {
        platform::PlistValue::Array records;  // in file order
        std::string text;                     // what `prepare` made of them
        // What else `prepare` keeps for the caller, a few bytes for each record (the report:
        // each track's location): their bytes one after the other, and where each one ends.
        std::string notes;
        std::vector<std::size_t> noteEnds;
    };
    // Decodes the record whose header the cursor holds into the value, whose memory it may reuse;
    // on a failure the value may hold part of a record.
    using Decode = std::function<void(platform::FileHandle& file, const RecordCursor& record, platform::PlistValue& into)>;
    // Makes a Decode for one thread.
    using MakeDecode = std::function<Decode()>;
    // Run on the decoding thread once a batch is decoded, before the batch is handed on: the
    // place for work on each record that need not wait for the records before it (writing them
    // out as text, say). Each call gets a batch of its own; calls run side by side.
    using Prepare = std::function<void(Batch&)>;
    // Run on the caller's thread with each batch in turn, in file order.
    using Take = std::function<void(Batch&)>;

    struct Run {
        std::uint64_t offset = 0;       // of the first record
        std::uint32_t tag = 0;          // of every record of the run
        unsigned threads = 0;           // 0: all on the caller's thread
        std::size_t recordsPerBatch = 128;
    };

    // Decodes the records with `run.tag` from `run.offset` of `file` (none unless one stands
    // there) to the first sibling of another kind. What `prepare` or `take` throws reaches the
    // caller too, in its place in the order; every thread has ended when this returns or throws.
    static void decode(platform::FileHandle& file, const Run& run, const MakeDecode& makeDecode, const Prepare& prepare,
                       const Take& take);
};

} // namespace itunesdb
