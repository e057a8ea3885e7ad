// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// The one controller of a program, made by its main window file. The application sends it
// awakeFromNib once the windows exist and its outlets are connected, and asks it whether to quit
// when the last window has closed.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void awakeFromNib() = 0;
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
};

} // namespace platform
