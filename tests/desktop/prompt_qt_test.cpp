/*
 * Tests the Qt prompt's Question. It checks that a help button appears only when both a topic and
 * a help handler are set, and that it opens the topic without closing the question. It also checks
 * that each answer maps to a standard button and each kind to an icon, for both the desktop prompt
 * and the service message boxes. Question blocks in the box's own modal loop, so each test first
 * arms WhenBoxShown, whose timer finds the visible box and clicks inside that loop. The arm must
 * come before the Question call, or nothing would close the box.
 */
#include "desktop/widgets/prompt_qt.h"
#include "service/serviceprompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace hl {
namespace {

    // Acts on the question box once it is shown (the box runs its own loop).
    void WhenBoxShown(std::function<void(QMessageBox*)> act)
    {
        // Polls instead of firing once because the box only appears after Question has entered its
        // loop. The timer has no parent and removes itself with deleteLater once it has found a
        // box.
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            // Each tick scans all top-level widgets, and the first visible QMessageBox found is
            // acted on, so only one box should be open at a time.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    // Stopped and queued for deletion before act runs, so each arm acts at most
                    // once even if act processes events.
                    timer->stop();
                    timer->deleteLater();
                    act(box);
                    return;
                }
        });
        timer->start();
    }

    // Looks the help button up by its object name; nullptr means the box offers no help.
    QPushButton* HelpOf(QMessageBox* box) { return box->findChild<QPushButton*>(QStringLiteral("HelpButton")); }

    TEST(QtPromptTest, HelpOpensTheTopicAndKeepsTheQuestionOpen)
    {
        TQtPrompt prompt;
        QStringList shown;
        // The handler records every topic it receives, so the final check proves it ran exactly
        // once with the given topic.
        prompt.SetHelpHandler([&shown](const QString& topic) { shown << topic; });
        bool helpOffered = false;
        bool stillOpen = false;
        WhenBoxShown([&](QMessageBox* box) {
            QPushButton* help = HelpOf(box);
            helpOffered = help != nullptr;
            if (help)
                QTest::mouseClick(help, Qt::LeftButton);
            // Read right after the help click: the help button must not close the question.
            stillOpen = box->isVisible();
            // Clicking No ends the modal loop, so Question returns No.
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        // Blocks here until the armed timer has clicked No.
        const TPromptAnswer a = prompt.Question(
            "Restore?", { TPromptAnswer::Yes, TPromptAnswer::No }, TPromptKind::Confirmation, "CloudBackup.htm");
        EXPECT_TRUE(helpOffered);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(shown, QStringList { "CloudBackup.htm" });
        EXPECT_EQ(a, TPromptAnswer::No);
    }

    TEST(QtPromptTest, NoHelpButtonWithoutTopicOrHandler)
    {
        struct TCase {
            const char* Name;
            bool Handler;
            QString Topic;
        };
        // Each case leaves out one of the two things help needs, the topic or the handler.
        for (const TCase& c : { TCase { "no topic", true, QString() }, TCase { "no handler", false, "x.htm" } }) {
            SCOPED_TRACE(c.Name);
            TQtPrompt prompt;
            if (c.Handler)
                prompt.SetHelpHandler([](const QString&) {});
            // Starts true, so the check below passes only if the box was seen and had no help
            // button.
            bool helpOffered = true;
            WhenBoxShown([&](QMessageBox* box) {
                helpOffered = HelpOf(box) != nullptr;
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            });
            EXPECT_EQ(
                prompt.Question("Go?", { TPromptAnswer::Yes, TPromptAnswer::No }, TPromptKind::Confirmation, c.Topic),
                TPromptAnswer::Yes);
            EXPECT_FALSE(helpOffered);
        }
    }

    // Both programs' boxes show each answer as its standard button and each
    // kind with its icon; with every answer offered, the button clicked is
    // the answer returned.
    TEST(QtPromptTest, EachAnswerIsItsStandardButtonAndEachKindItsIcon)
    {
        struct TAnswerCase {
            TPromptAnswer Answer;
            QMessageBox::StandardButton Button;
        };
        // Eight answers; All is expected as the YesToAll button.
        const TAnswerCase kAnswers[]
            = { { TPromptAnswer::Ok, QMessageBox::Ok }, { TPromptAnswer::Cancel, QMessageBox::Cancel },
                  { TPromptAnswer::Yes, QMessageBox::Yes }, { TPromptAnswer::No, QMessageBox::No },
                  { TPromptAnswer::Abort, QMessageBox::Abort }, { TPromptAnswer::Retry, QMessageBox::Retry },
                  { TPromptAnswer::Ignore, QMessageBox::Ignore }, { TPromptAnswer::All, QMessageBox::YesToAll } };
        struct TKindCase {
            TPromptKind Kind;
            QMessageBox::Icon Icon;
        };
        const TKindCase kKinds[]
            = { { TPromptKind::Information, QMessageBox::Information }, { TPromptKind::Warning, QMessageBox::Warning },
                  { TPromptKind::Error, QMessageBox::Critical }, { TPromptKind::Confirmation, QMessageBox::Question } };
        // Every call offers all eight answers, so each box carries every button and only the click
        // decides what is returned.
        QList<TPromptAnswer> all;
        for (const TAnswerCase& c : kAnswers)
            all << c.Answer;

        TQtPrompt desktop;
        TServiceMessageBoxes service;
        // One loop drives both implementations through the IPrompt interface.
        for (IPrompt* prompt : { static_cast<IPrompt*>(&desktop), static_cast<IPrompt*>(&service) }) {
            SCOPED_TRACE(prompt == &desktop ? "desktop" : "service");
            int i = 0;
            for (const TAnswerCase& c : kAnswers) {
                // Kinds cycle by index modulo four, e.g. the fifth answer, Abort (i = 4), is asked
                // again as Information.
                const TKindCase& k = kKinds[i++ % std::size(kKinds)];
                SCOPED_TRACE(static_cast<int>(c.Answer));
                // Starts as NoIcon, which no kind expects, so a box that was never seen fails the
                // icon check.
                QMessageBox::Icon icon = QMessageBox::NoIcon;
                WhenBoxShown([&](QMessageBox* box) {
                    icon = box->icon();
                    // When the expected button is missing, the box is rejected instead, so
                    // Question still returns and the answer check fails rather than the test
                    // hanging.
                    QAbstractButton* b = box->button(c.Button);
                    if (b)
                        QTest::mouseClick(b, Qt::LeftButton);
                    else
                        box->reject();
                });
                EXPECT_EQ(prompt->Question("Which?", all, k.Kind), c.Answer);
                EXPECT_EQ(icon, k.Icon);
            }
        }
    }

} // namespace
} // namespace hl
