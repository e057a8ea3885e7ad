# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings and sanitizers reach targets through INTERFACE targets, never through global flags.
add_library(project_warnings INTERFACE)
add_library(project::warnings ALIAS project_warnings)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wno-sign-conversion -Wno-missing-field-initializers)
option(WARNINGS_AS_ERRORS "Fail the build on any warning of the project's own code (CI's builds)" OFF)
if(WARNINGS_AS_ERRORS)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()

set(SANITIZERS "" CACHE STRING "Semicolon-separated sanitizers: address;undefined or thread")
add_library(project_sanitizers INTERFACE)
add_library(project::sanitizers ALIAS project_sanitizers)
if(SANITIZERS)
  list(JOIN SANITIZERS "," sanitizer_list)
  target_compile_options(project_sanitizers INTERFACE -fsanitize=${sanitizer_list}
    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(project_sanitizers INTERFACE -fsanitize=${sanitizer_list})
endif()

add_library(project_options INTERFACE)
add_library(project::options ALIAS project_options)
target_link_libraries(project_options INTERFACE project_warnings project_sanitizers)
