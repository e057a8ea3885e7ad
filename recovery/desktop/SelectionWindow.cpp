#include "SelectionWindow.h"

#include "ui_SelectionWindow.h"

namespace recovery {

SelectionWindow::SelectionWindow() : ui_(std::make_unique<Ui::SelectionWindow>()) { ui_->setupUi(this); }

SelectionWindow::~SelectionWindow() = default;

QComboBox* SelectionWindow::volumes() const { return ui_->volumes; }
QCheckBox* SelectionWindow::nameAfterTags() const { return ui_->nameAfterTags; }
QCheckBox* SelectionWindow::writePlaylists() const { return ui_->writePlaylists; }
QLabel* SelectionWindow::message() const { return ui_->message; }
QPushButton* SelectionWindow::recoverButton() const { return ui_->recover; }
QPushButton* SelectionWindow::quitButton() const { return ui_->quit; }

} // namespace recovery
