#include "SelectionWindow.h"

#include "ui_SelectionWindow.h"

namespace recovery {

SelectionWindow::SelectionWindow() : ui_(std::make_unique<Ui::SelectionWindow>())
{
    ui_->setupUi(this);
    // A name shortened in the pop-up button is whole in its tooltip.
    connect(ui_->volumes, &QComboBox::currentIndexChanged, this,
            [this](int index) { ui_->volumes->setToolTip(ui_->volumes->itemData(index, Qt::ToolTipRole).toString()); });
}

SelectionWindow::~SelectionWindow() = default;

QComboBox* SelectionWindow::volumes() const { return ui_->volumes; }
QCheckBox* SelectionWindow::nameAfterTags() const { return ui_->nameAfterTags; }
QLabel* SelectionWindow::message() const { return ui_->message; }
QPushButton* SelectionWindow::recoverButton() const { return ui_->recover; }
QPushButton* SelectionWindow::quitButton() const { return ui_->quit; }

} // namespace recovery
