#include "Application.h"
#include "First.h"

int main(int argc, char** argv)
{
    return platform::Application::applicationMain(argc, argv, [] { return std::make_unique<diagnostic::First>(); });
}
