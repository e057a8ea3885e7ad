#pragma once

#include "RecoverySummary.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class ProgressWindow;
}

namespace recovery {

// The progress window: a determinate bar with the count of files under it and, after the first
// seconds, a time estimate; the summary of a finished recovery with the files that could not be
// copied and why; and Quit. Clicks and key presses that reach it just after it was shown were
// aimed at the window it replaced (the second click of a double click) and are dropped.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow();
    ~ProgressWindow() override;

    QProgressBar* bar() const;
    QPushButton* quitButton() const;
    // Shows where the copy stands: `value` of `maximum` files.
    void showCount(double value, double maximum);
    // Replaces the status line by what the recovery did; lists the files that failed. Quit
    // becomes the default button.
    void showSummary(const RecoverySummary& summary);
    // Asks whether to stop a running recovery that has `done` of `files` files; true to stop.
    bool confirmStop(double done, double files);
    // Answers an open stop question with Continue, for a recovery that has ended meanwhile.
    void dismissStopQuestion();

    // The status line, the count under the bar, the summary line and the list of the files
    // that failed.
    QLabel* status() const;
    QLabel* count() const;
    QLabel* summary() const;
    QPlainTextEdit* failures() const;

signals:
    // Quit was pressed or the window was asked to close; the window stays until the program ends.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::ProgressWindow> ui_;
    QElapsedTimer shown_;
    QElapsedTimer counting_;
    QPointer<QMessageBox> stopQuestion_;  // while confirmStop waits for an answer
    bool skipKeyRepeat_ = false;
    bool finished_ = false;  // the summary is shown; Quit is the default button
};

} // namespace recovery
