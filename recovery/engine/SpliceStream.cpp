// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpliceStream.h"

#include "StreamSeek.h"

#include <algorithm>

namespace recovery {

// Lets the tag library edit a song without changing it: reads pass through to the file until the
// first write, which take() keeps in memory. From then on length() answers for the spliced file.
// Whatever one splice cannot express sets refused_, which is never reset and makes splice() give
// none.
SpliceStream::SpliceStream(const player::PlayerFile& file, const char* name) : file_(file, name) {}

TagLib::ByteVector SpliceStream::readBlock(unsigned long length)
{
    // After the write the file is no longer what the tag library would read back.
    if (splice_) {
        refused_ = true;
        return TagLib::ByteVector();
    }
    return file_.readBlock(length);
}

void SpliceStream::take(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    // A negative length counts as an empty file; cast as it is, it would become a huge size.
    const auto size = static_cast<unsigned long>(std::max(0L, file_.length()));
    if (splice_ || start > size) {
        refused_ = true;
        return;
    }
    // The replaced run stops at the file's end: 20 bytes written at 90 of 100 replace 10, so
    // length() gives 110.
    splice_ = Splice{start, std::min(replace, size - start), std::string(data.data(), data.size())};
    file_.seek(static_cast<long>(start + data.size()));
}

void SpliceStream::writeBlock(const TagLib::ByteVector& data)
{
    take(data, static_cast<unsigned long>(file_.tell()), data.size());
}

void SpliceStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    take(data, start, replace);
}

void SpliceStream::removeBlock(unsigned long, unsigned long length)
{
    if (length > 0)
        refused_ = true;
}

void SpliceStream::seek(long offset, Position p)
{
    // After the write the end is the spliced file's.
    file_.seek(seekedPosition(file_.tell(), length(), offset, p));
}

long SpliceStream::length()
{
    const long size = file_.length();
    if (!splice_)
        return size;
    return size - static_cast<long>(splice_->replaced) + static_cast<long>(splice_->bytes.size());
}

void SpliceStream::truncate(long length)
{
    // Cutting to the present length, counted with the splice, changes nothing and is accepted.
    if (length != this->length())
        refused_ = true;
}

std::optional<SpliceStream::Splice> SpliceStream::splice() const
{
    // After a failed read, the write may rest on incomplete tags.
    if (refused_ || file_.readFailed())
        return std::nullopt;
    return splice_;
}

} // namespace recovery
