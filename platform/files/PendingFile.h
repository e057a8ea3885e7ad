// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"
#include "Status.h"
#include "UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A new file being written in an open folder, which takes a name there only once it is complete,
// so that a writer killed half-way leaves no named file behind. Where the folder's file system
// allows it the file is unnamed until published; elsewhere it is a hidden temporary, PREFIX and
// 16 hexadecimal digits, that its writer holds locked (flock) for as long as it writes. A file
// that is not published is discarded. The folder must outlive the file.
class PendingFile {
public:
    enum class Form { Unnamed, Named };

    // Starts an empty file with the permission bits `mode` in `folder`. `form` is the form to
    // try first: an unnamed file falls back to the named form where the file system cannot
    // make one (tests ask for the named form directly).
    static std::optional<PendingFile> create(const OpenFolder& folder, const std::string& temporaryPrefix,
                                             mode_t mode, Status& status, Form form = Form::Unnamed);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    int fd() const { return fd_.get(); }
    Form form() const { return temporary_.empty() ? Form::Unnamed : Form::Named; }
    // Gives the file the name `name` in its folder. An existing entry of that name is never
    // replaced: the result is EEXIST then, and the file stays pending for another name.
    Status publish(const std::string& name);

    // Whether `name` is a temporary of the named form for `prefix`: exactly the prefix and 16
    // lowercase hexadecimal digits.
    static bool isTemporaryName(std::string_view name, std::string_view prefix);
    // Removes the temporaries for `prefix` in `folder` that no writer holds locked any more,
    // the remains of a writer that was killed. Nothing else is touched.
    static void removeAbandoned(const OpenFolder& folder, const std::string& temporaryPrefix);

private:
    PendingFile(const OpenFolder& folder, UniqueFd fd, std::string temporary)
        : folder_(folder), fd_(std::move(fd)), temporary_(std::move(temporary)) {}

    const OpenFolder& folder_;
    UniqueFd fd_;
    std::string temporary_;  // empty for an unnamed file
    bool published_ = false;
};

} // namespace platform
