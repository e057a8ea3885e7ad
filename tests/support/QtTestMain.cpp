// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for tests that need the Qt application: windows on Qt's offscreen platform unless
// a display was chosen, and the programs' texts in English (US) with its numbers, whatever the
// locale of the machine, as the tests expect them: in this process, and in the programs it starts
// (the "C" locale, which speaks English).
#include "Translations.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"})
        qunsetenv(name);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const platform::Translations english(QLocale(QLocale::English, QLocale::UnitedStates),
                                         {QStringLiteral(TRANSLATIONS_FOLDER)});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
