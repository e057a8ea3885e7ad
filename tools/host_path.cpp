// SPDX-License-Identifier: GPL-3.0-or-later
// Prints where a path of the system lies on this machine, as the programs' host maps it: the
// sandbox of SANDBOX_ROOT, or this machine's mounts. For scripts that show what a program asked
// for, so that no script repeats the mapping.
//   host_path PATH...
#include "Host.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: host_path PATH...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", platform::Host::current().resolve(argv[i]).c_str());
    return 0;
}
