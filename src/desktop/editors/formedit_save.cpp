// What Ok and Delete write, and what the user is told when they cannot.
#include "desktop/editors/formedit.h"

#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/editors/costchoice.h"
#include "desktop/editors/texthistory.h"
#include "desktop/editors/timeedit.h"
#include "platform/trimmedtext.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <utility>

namespace hl {

namespace {
    const QString kLineBreak = QStringLiteral("\r\n");
} // namespace

// ---------------------------------------------------------------- Ok and Delete

bool TFormEdit::ReadTimes(int& start, int& end)
{
    const auto s = ParseTimeText(fMaskEditStart->displayText());
    if (!s) {
        fPrompt.ShowMessage(InvalidTimeMessage(fMaskEditStart->displayText()), TPromptKind::Error);
        fMaskEditStart->setFocus();
        return false;
    }
    const auto e = ParseTimeText(fMaskEditEnd->displayText());
    if (!e) {
        fPrompt.ShowMessage(InvalidTimeMessage(fMaskEditEnd->displayText()), TPromptKind::Error);
        fMaskEditEnd->setFocus();
        return false;
    }
    start = *s;
    end = *e;
    return true;
}

void TFormEdit::ButtonOkClick()
{
    if (!fButtonOk->isEnabled())
        return;
    int start = 0;
    int end = 0;
    if (!ReadTimes(start, end))
        return;
    // Whatever way Ok was reached, the entry is stored with start before end.
    if (end < start)
        UpdateDuration();
    if (end < start)
        std::swap(start, end);

    const int persItem = fComboBoxPersonal->currentIndex();
    const int person = fPersonRow
        ? (persItem >= 0 && persItem < static_cast<int>(fPersList.size()) ? fPersList[static_cast<size_t>(persItem)]
                                                                          : -1)
        : fPersonId;
    const int cost = SelectedCostId();
    // Without the category row a changed entry keeps its category.
    const bool catRow = fStores.Settings().UseWorkCat;
    const int category = catRow ? SelectedCatId() : (fModify ? fCatId : -1);

    if (start == end) {
        fPrompt.ShowMessage(formedittexts::SameTime, TPromptKind::Error);
        return;
    }
    // A database without cost centres or persons takes no entry: the user
    // learns what to make first.
    if (fComboBoxCostPos->currentIndex() < 0) {
        fPrompt.ShowMessage(fComboBoxCostPos->count() == 0 ? formedittexts::NoCostYet : formedittexts::SelectCost,
            TPromptKind::Warning);
        fComboBoxCostPos->setFocus();
        return;
    }
    if (fPersonRow && persItem < 0) {
        fPrompt.ShowMessage(fComboBoxPersonal->count() == 0 ? formedittexts::NoPersonYet : formedittexts::SelectPerson,
            TPromptKind::Warning);
        fComboBoxPersonal->setFocus();
        return;
    }

    const QStringList lines = MemoLines();
    const QString text = lines.join(kLineBreak);
    const int date = DateToDayNo(fDateEdit->date());
    if (fModify && date == fActDate && start == fStartTime && end == fEndTime && person == fPersonId && cost == fCostId
        && category == fCatId && TrimmedText(text) == TrimmedText(fRemText)) {
        accept();
        return;
    }
    if (!fModify) {
        fLastEditTm = TimeText(end);
        fCost->LastCost = fComboBoxCostPos->currentIndex();
        LastWork = fComboBoxCat->currentIndex();
        LastPers = persItem;
    }
    fHistory->Add(lines);

    TJournalStore& journal = fStores.Journal();
    const QString user = fStores.DataMain().CurrentUserName();
    // The entry being changed is replaced, so its own old times never count.
    // Any other entry with exactly these times does: the write would take its
    // journal key and silently replace it.
    const int ignore = fModify && person == fPersonId && date == fActDate ? fStartTime : -1;
    try {
        if (journal.SearchJournal(date, start, end, person, false, ignore)) {
            fPrompt.ShowMessage(formedittexts::Overlap, TPromptKind::Error);
            return;
        }
        bool written = true;
        if (fModify)
            journal.ReplaceInJournal(
                fPersonId, fActDate, fStartTime, person, cost, date, start, end, text, user, category, uaCloudSynch);
        else
            written = journal.InsertInJournal(person, cost, date, start, end, text, user, category, uaCloudSynch);
        if (!written) {
            fPrompt.ShowMessage(fStores.DataMain().Audit().LastAuditTrailMsg());
            return;
        }
    } catch (const std::exception& e) {
        // Nothing was written: the user can correct the entry or cancel.
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    journal.RefreshJournal(date, start, person, cost);
    if (fFormMain.CalendarShown())
        fFormMain.DrawCalendar();
    if (fFormMain.CostPageShown())
        fFormMain.ActualiseCostPos();
    if (fFormMain.PersPageShown())
        fFormMain.ActualisePersPos();
    accept();
}

void TFormEdit::ButtonDelClick()
{
    if (!fButtonDel->isEnabled())
        return;
    TJournalStore& journal = fStores.Journal();
    try {
        // False means the entry is gone already (removed elsewhere meanwhile):
        // what the user asked for holds, and the views drop it as well.
        journal.DeleteFromJournal(fPersonId, fActDate, fStartTime, fStores.DataMain().CurrentUserName(), uaCloudSynch);
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    journal.RefreshJournal();
    fFormMain.DrawCalendar();
    accept();
}

} // namespace hl
