#include "desktop/app/clipboardwiring.h"

#include "core/datastores.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/framecalendar.h"
#include "desktop/wizards/formclipboard.h"

#include <QAction>

namespace hl {

void WireClipboard(TFormMain& form, TDataStores& stores, TClipboardOptions& options)
{
    auto industrial = [&stores] { return stores.DataMain().UseIndustrieMinutes; };
    auto* o = &options;
    if (TJournalPage* journal = form.JournalPage())
        journal->SetCopyHandler([=] { ExportDBGrid(*o, industrial(), journal->Grid(), true, false); });
    if (TExpensePage* expenses = form.ExpensePage())
        expenses->SetCopyHandler([=] { ExportDBGrid(*o, industrial(), expenses->Grid(), false, false); });
    if (TPersonnelListPage* persons = form.PersonnelList())
        persons->SetCopyHandler([=] { ExportDBGrid(*o, industrial(), persons->Grid(), false, true); });
    if (QAction* copy = form.CalendarCopyAction()) {
        TFrameCalendar* calendar = form.FrameCalendar();
        QObject::connect(copy, &QAction::triggered, calendar, [=] { ExportPaintBox(*o, industrial(), calendar); });
        copy->setEnabled(true);
    }
}

} // namespace hl
