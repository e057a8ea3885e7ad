// SPDX-License-Identifier: GPL-3.0-or-later
// Drops the pages of each FILE that the kernel caches (posix_fadvise DONTNEED), for figures from a
// cold cache without dropping every other program's.
//
//     build/dev/bench/drop_cached FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        const int error = fd < 0 ? errno : ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (error != 0) {
            std::fprintf(stderr, "drop_cached: %s: %s\n", argv[i], std::strerror(error));
            failed = 1;
        }
        if (fd >= 0)
            ::close(fd);
    }
    return failed;
}
