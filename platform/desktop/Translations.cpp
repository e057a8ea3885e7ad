// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {
namespace {

// The language part of a name of the locale's languages: "de" of "de-DE" or "de_DE".
QString languageOf(const QString& name) { return name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0); }

} // namespace

// previous_ is built before this body runs and so holds the default locale of that moment, which
// the destructor puts back.
Translations::Translations(const QLocale& locale, const QStringList& folders)
{
    // Only the default for numbers is swapped; the search for a catalogue below still asks
    // `locale` itself.
    const QLocale numbers = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    QLocale::setDefault(numbers);

    const auto load = [&](const QString& language) {
        auto translator = std::make_unique<QTranslator>();
        for (const QString& folder : folders) {
            if (translator->load(QLatin1String(catalogue) + QLatin1Char('_') + language, folder)) {
                QCoreApplication::installTranslator(translator.get());
                // Moving the pointer leaves the translator at the same address, so the one the
                // application holds stays valid.
                installed_.push_back(std::move(translator));
                language_ = language;
                return true;
            }
        }
        return false;
    };
    QStringList languages;
    for (const QString& name : locale.uiLanguages()) {
        const QString language = languageOf(name);
        // The order of preference is kept and repeats are dropped: "de-AT", "de", "en-US" become
        // "de", "en".
        if (!language.isEmpty() && !languages.contains(language))
            languages << language;
    }
    bool found = false;
    for (const QString& language : languages)
        if ((found = load(language)))
            break;
    // When English is missing too, language_ stays empty and the step for Qt's texts is skipped.
    if (!found)
        load(QStringLiteral("en"));

    // Qt's own texts (the buttons of its dialogs, its context menus) in the same language.
    if (!language_.isEmpty() && language_ != QLatin1String("en")) {
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(QStringLiteral("qtbase_") + language_, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            installed_.push_back(std::move(qt));
        }
    }
}

Translations::Translations() : Translations(QLocale::system(), folders()) {}

Translations::~Translations()
{
    // Taken out while the translators still exist; installed_ frees them after this body.
    for (const std::unique_ptr<QTranslator>& translator : installed_)
        QCoreApplication::removeTranslator(translator.get());
    QLocale::setDefault(previous_);
}

QStringList Translations::folders()
{
    // Needs the application object. For a program in /usr/bin the first folder is
    // /usr/share/songlift-tracebox/translations.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(programFolder.filePath(QStringLiteral("../share/songlift-tracebox/translations"))),
            QDir::cleanPath(programFolder.filePath(QStringLiteral("../../translations")))};
}

} // namespace platform
