#pragma once
// The locales a user's LANG gives the program, for tests of what is typed:
// de_DE.UTF-8 and C.UTF-8. The test main pins en_US; a case pins its own for
// its run and puts the previous one back.

#include <QLocale>

#include <gtest/gtest.h>

#include <string>

namespace hl::test {

struct TUserLocale {
    const char* Lang;
    QLocale Locale;
};

inline const TUserLocale kUserLocales[]
    = { { "de_DE", QLocale(QLocale::German, QLocale::Germany) }, { "C", QLocale::c() } };

inline std::string UserLocaleName(const ::testing::TestParamInfo<TUserLocale>& info) { return info.param.Lang; }

class TPinnedLocale {
public:
    explicit TPinnedLocale(const QLocale& locale)
        : fSaved(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~TPinnedLocale() { QLocale::setDefault(fSaved); }
    TPinnedLocale(const TPinnedLocale&) = delete;
    TPinnedLocale& operator=(const TPinnedLocale&) = delete;

private:
    QLocale fSaved;
};

} // namespace hl::test
