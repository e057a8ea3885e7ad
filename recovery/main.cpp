/*
 * Starts the application with a factory for its main window.
 */
#include "Application.h"
#include "MainWindowFile.h"

int main(int argc, char** argv)
{
    return platform::Application::applicationMain(argc, argv, [] { return std::make_unique<recovery::MainWindowFile>(); });
}
