#pragma once

#include "ApplicationDelegate.h"
#include "PlistValue.h"
#include "UniqueFd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace itunesdb {
class iTunesDBParser;
}

namespace diagnostic {

class ReportFolder;

// Tracebox's controller: waits, without a window, until a removable volume with an
// "iPod_Control" entry is mounted, then writes the report folder "/Tracebox" step by step,
// asks the desktop to show it and ends the program. Main thread only.
class First : public platform::ApplicationDelegate {
public:
    First();
    ~First() override;

    // Watches every workspace notification and checks the volumes at once.
    void awakeFromNib() override;
    // The volume check: when the number of entries of "/Volumes" has changed, reports on the
    // first removable volume that holds an "iPod_Control" entry.
    void trigger();
    // The name of the player found, or an empty string.
    std::string podName() const;
    // Writes the report on podName(), shows the folder and terminates the program.
    void startProcess();

    std::int32_t numOfItems() const { return numOfItems_; }

private:
    // The steps that read the open database `file` at `path` (inflated first when `compressed`;
    // no descriptor reads as no database); a failure they raise ends the report. `reading` names,
    // as each step begins, the part of the database it reads: "database", "tracks", "playlists".
    void reportDatabase(ReportFolder& folder, platform::PlistValue::Array& log, platform::UniqueFd file,
                        const std::string& path, bool compressed, const char*& reading);
    void passed(ReportFolder& folder, platform::PlistValue::Array& log, const char* step);

    std::int32_t numOfItems_ = 0;
    std::optional<std::string> iPodName_;
    std::unique_ptr<itunesdb::iTunesDBParser> parser_;  // lives until the program ends
    int observer_ = 0;
};

} // namespace diagnostic
