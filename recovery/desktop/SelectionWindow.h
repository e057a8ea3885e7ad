// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class SelectionWindow;
}

namespace recovery {

// The iPod selection window: a pop-up button of volume names (its tooltip the chosen item's), the
// check boxes of the recovery's options (all unchecked at first), a message field, "Open a
// disk image…", Quit and the default button Recover. Return presses the button that has the focus,
// Recover elsewhere.
class SelectionWindow : public QDialog {
    Q_OBJECT
public:
    SelectionWindow();
    ~SelectionWindow() override;

    QComboBox* volumes() const;
    QCheckBox* nameAfterTags() const;
    // Under it: the check box that writes the player's playlists (unchecked at first).
    QCheckBox* writePlaylists() const;
    // Under it: the check box that keeps the player's ratings and play counts (unchecked at first).
    QCheckBox* keepRatings() const;
    // The last of the check boxes: the one that sorts the songs into artist and album folders
    // (unchecked at first).
    QCheckBox* sortIntoFolders() const;
    QLabel* message() const;
    QPushButton* recoverButton() const;
    QPushButton* quitButton() const;
    // The button that opens a disk image (or a disk) and lists the player in it.
    QPushButton* openImageButton() const;

private:
    std::unique_ptr<Ui::SelectionWindow> ui_;
};

} // namespace recovery
