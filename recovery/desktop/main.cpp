#include "MainWindowFile.h"
#include "WindowedApplication.h"

int main(int argc, char** argv)
{
    return platform::WindowedApplication::applicationMain(argc, argv, [] { return std::make_unique<recovery::MainWindowFile>(); });
}
