// Date fields: a four-digit year in the locale's order, so that a date typed
// is the date stored, up to the last date the program handles.
#include "desktop/mainwindow/formmain_gotodate.h"
#include "desktop/widgets/dateinput.h"
#include "locale_fixture.h"

#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(DateInput, TheLocalesOrderWithAFourDigitYear)
    {
        const struct {
            QLocale Locale;
            const char* Format;
        } cases[] = {
            { QLocale(QLocale::German, QLocale::Germany), "dd.MM.yyyy" },
            { QLocale(QLocale::English, QLocale::UnitedStates), "MM/dd/yyyy" },
            { QLocale(QLocale::English, QLocale::UnitedKingdom), "dd/MM/yyyy" },
            { QLocale(QLocale::Swedish, QLocale::Sweden), "yyyy-MM-dd" },
            { QLocale::c(), "dd.MM.yyyy" }, // names the month, with blanks only
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Locale.name().toStdString());
            EXPECT_EQ(FourDigitDateFormat(c.Locale), QString::fromLatin1(c.Format));
        }
    }

    // Types into the field as a user does: from its first section on.
    void TypeDate(QDateEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->setCurrentSectionIndex(0);
        edit->setSelectedSection(edit->sectionAt(0));
        QTest::keyClicks(edit, text);
    }

    class DateTyping : public ::testing::TestWithParam<TUserLocale> { };

    TEST_P(DateTyping, WhatIsTypedIsTheDate)
    {
        TPinnedLocale pinned(GetParam().Locale);
        TFormGotoDate dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QDateEdit* edit = dialog.DateEdit();
        EXPECT_EQ(edit->displayFormat(), QStringLiteral("dd.MM.yyyy"));
        const struct {
            const char* Typed;
            QDate Date;
        } cases[] = {
            { "15.12.2026", QDate(2026, 12, 15) },
            { "31.12.9998", QDate(9998, 12, 31) },
            { "01.01.1900", QDate(1900, 1, 1) },
            { "05.03.1998", QDate(1998, 3, 5) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Typed);
            edit->setDate(QDate(2026, 3, 18));
            TypeDate(edit, QString::fromLatin1(c.Typed));
            EXPECT_EQ(edit->date(), c.Date) << edit->text().toStdString();
        }
    }

    INSTANTIATE_TEST_SUITE_P(Locales, DateTyping, ::testing::ValuesIn(kUserLocales), UserLocaleName);

    // The caption is never cut: the window is wider than its title.
    TEST(DateInput, TheGotoDateTitleFits)
    {
        TFormGotoDate dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QFont bold = dialog.font();
        bold.setBold(true);
        EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 3 * 24);
    }

} // namespace
} // namespace hl::test
