// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

namespace platform {

// The programs' texts in the user's language: the programs' own catalogue and Qt's, installed
// into the application for as long as the object lives. The catalogue of the first of the
// locale's languages that has one is taken; a language without one (an unknown locale, "C")
// falls back to English, whose catalogue gives the counts their singular. Numbers follow the
// locale, and the "C" locale writes them as English does ("10,015").
class Translations {
public:
    // The name of the programs' catalogues: songlift_tracebox_de.qm and so on.
    static constexpr const char* catalogue = "songlift_tracebox";

    // Installs the catalogues for `locale`, searched in `folders` in order, and makes `locale`
    // the default for numbers; the destructor takes both back.
    Translations(const QLocale& locale, const QStringList& folders);
    // For the user's locale, from the places of this program (folders()).
    Translations();
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The language whose catalogue was taken ("de", "en"), empty when none was found.
    QString language() const { return language_; }

    // Where a program finds the catalogues: the package's share/songlift-tracebox/translations
    // beside its bin/, and the build tree's translations/ two levels above the program there.
    static QStringList folders();

private:
    std::vector<std::unique_ptr<QTranslator>> installed_;
    QString language_;
    QLocale previous_;
};

} // namespace platform
