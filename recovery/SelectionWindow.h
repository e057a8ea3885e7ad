#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class SelectionWindow;
}

namespace recovery {

// The iPod selection window: a pop-up button of volume names, a message field, Quit and the
// default button Recover.
class SelectionWindow : public QDialog {
    Q_OBJECT
public:
    SelectionWindow();
    ~SelectionWindow() override;

    QComboBox* volumes() const;
    QLabel* message() const;
    QPushButton* recoverButton() const;
    QPushButton* quitButton() const;

private:
    std::unique_ptr<Ui::SelectionWindow> ui_;
};

} // namespace recovery
