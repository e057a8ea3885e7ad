#pragma once

#include "RecoverySummary.h"

#include <QWidget>

#include <memory>

class QProgressBar;
class QPushButton;

namespace Ui {
class ProgressWindow;
}

namespace recovery {

// The progress window: a determinate bar, the summary of a finished recovery with the files that
// could not be copied, and Quit.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow();
    ~ProgressWindow() override;

    QProgressBar* bar() const;
    QPushButton* quitButton() const;
    // Replaces the status line by what the recovery did; lists the files that failed.
    void showSummary(const RecoverySummary& summary);
    QString summaryText() const;
    QString failuresText() const;

private:
    std::unique_ptr<Ui::ProgressWindow> ui_;
};

} // namespace recovery
