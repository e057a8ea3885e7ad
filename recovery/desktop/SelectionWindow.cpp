// SPDX-License-Identifier: GPL-3.0-or-later
#include "SelectionWindow.h"

#include "ui_SelectionWindow.h"

namespace recovery {

// Builds the window from its generated form and hands out the form's widgets, leaving what they
// hold and do to the caller; the one behaviour set up here keeps the pop-up button's tooltip in
// step with the chosen item.
SelectionWindow::SelectionWindow() : ui_(std::make_unique<Ui::SelectionWindow>())
{
    ui_->setupUi(this);
    // A name shortened in the pop-up button is whole in its tooltip, which is the chosen item's.
    QComboBox* volumes = ui_->volumes;
    // With no item chosen, currentData is invalid and the tooltip becomes empty.
    const auto showWholeName = [volumes] { volumes->setToolTip(volumes->currentData(Qt::ToolTipRole).toString()); };
    connect(volumes, &QComboBox::currentIndexChanged, this, showWholeName);
    // An item's tooltip can change while the index stays the same. This follows the model set now,
    // not one set later.
    connect(volumes->model(), &QAbstractItemModel::dataChanged, this, showWholeName);
}

// Defined here, where the form's type is complete, as unique_ptr needs to delete it.
SelectionWindow::~SelectionWindow() = default;

QComboBox* SelectionWindow::volumes() const { return ui_->volumes; }
QCheckBox* SelectionWindow::nameAfterTags() const { return ui_->nameAfterTags; }
QCheckBox* SelectionWindow::writePlaylists() const { return ui_->writePlaylists; }
QCheckBox* SelectionWindow::keepRatings() const { return ui_->keepRatings; }
QCheckBox* SelectionWindow::sortIntoFolders() const { return ui_->sortIntoFolders; }
QLabel* SelectionWindow::message() const { return ui_->message; }
QPushButton* SelectionWindow::recoverButton() const { return ui_->recover; }
QPushButton* SelectionWindow::quitButton() const { return ui_->quit; }
QPushButton* SelectionWindow::openImageButton() const { return ui_->openImage; }

} // namespace recovery
