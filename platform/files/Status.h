// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The outcome of a file-system operation: success, or the operation, the path and the reason
// that made it fail. errno becomes a Status only in fromErrno.
class Status {
public:
    Status() = default;

    static Status success() { return {}; }
    // Captures the current errno for `operation` on `path`.
    static Status fromErrno(std::string_view operation, std::string_view path);
    static Status failure(std::string_view operation, std::string_view path, int code);

    bool ok() const { return code_ == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return code_; }
    // What failed ("read", "create", ...), as the failing call named it; empty for success.
    const std::string& operation() const { return operation_; }
    // "operation path: reason", or "success".
    std::string message() const;
    // The system's reason for the errno value `code`, in English whatever the locale, as the
    // programs' lines on standard error, which are logs, give it ("Input/output error").
    static std::string reasonOf(int code);

private:
    int code_ = 0;
    std::string operation_;
    std::string path_;
};

} // namespace platform
