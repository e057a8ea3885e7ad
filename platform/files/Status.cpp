// SPDX-License-Identifier: GPL-3.0-or-later
#include "Status.h"

#include <cerrno>
#include <cstring>

namespace platform {

Status Status::fromErrno(std::string_view operation, std::string_view path)
{
    // errno is read before anything else can change it. A zero would make the Status count as
    // success, so it becomes EIO.
    const int code = errno;
    return failure(operation, path, code != 0 ? code : EIO);
}

Status Status::failure(std::string_view operation, std::string_view path, int code)
{
    Status status;
    status.code_ = code;
    status.operation_ = operation;
    status.path_ = path;
    return status;
}

std::string Status::message() const
{
    if (ok())
        return "success";
    return operation_ + " " + path_ + ": " + reasonOf(code_);
}

std::string Status::reasonOf(int code)
{
    // strerror follows the locale that a program with a translated window sets for itself.
    const char* reason = ::strerrordesc_np(code);
    return reason != nullptr ? reason : "Unknown error " + std::to_string(code);
}

} // namespace platform
