/*
 * Sort order controls for a person or category record. Create must run first, because every other
 * method uses the label and the buttons it makes. Update asks the master maps for the ids of the
 * record's neighbours, keeping -1 where there is none, and enables the arrows to match. Shift
 * swaps the record with the neighbour that Update last found. It writes the swap through the
 * master writer under the current user, then recomputes the neighbours for the record's new id.
 */
#include "desktop/editors/sortbuttons.h"

#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/editors/editorparts.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace hl {

void TSortButtons::Create(QWidget* parent, TKind kind)
{
    fKind = kind;
    fLabel = NamedLabel(parent, "LabelSort", QStringLiteral("Sort order:"));
    fUp = NamedButton(parent, "btnShiftUp", QString());
    fUp->setIcon(parent->style()->standardIcon(QStyle::SP_ArrowUp));
    fDown = NamedButton(parent, "btnShiftDown", QString());
    fDown->setIcon(parent->style()->standardIcon(QStyle::SP_ArrowDown));
}

void TSortButtons::Hide()
{
    // Clearing both neighbours makes a later Shift return nullopt while the buttons are hidden.
    fPrevId = fNextId = -1;
    fUp->setVisible(false);
    fDown->setVisible(false);
    fLabel->setVisible(false);
}

void TSortButtons::Show(TMasterMaps& master, int id)
{
    fUp->setVisible(true);
    fDown->setVisible(true);
    fLabel->setVisible(true);
    Update(master, id);
}

void TSortButtons::Update(TMasterMaps& master, int id)
{
    // Both ids are reset first, so any neighbour the lookup does not set stays -1 and its arrow
    // stays disabled.
    fPrevId = fNextId = -1;
    if (fKind == TKind::Person)
        master.EvalSortInfoForPersId(id, fPrevId, fNextId);
    else
        master.EvalSortInfoForCatId(id, fPrevId, fNextId);
    fUp->setEnabled(fPrevId >= 0);
    fDown->setEnabled(fNextId >= 0);
}

std::optional<int> TSortButtons::Shift(TDataStores& stores, IPrompt& prompt, int id, const QString& sid, bool down)
{
    // Down swaps with the next record, up with the previous one.
    const int swapId = down ? fNextId : fPrevId;
    if (swapId < 0)
        return std::nullopt;
    TMasterWriter& md = stores.Master();
    const QString user = stores.DataMain().CurrentUserName();
    QString swapSID;
    bool done = false;
    if (fKind == TKind::Person) {
        md.TryGetPersonSIDbyID(swapId, swapSID);
        done = md.ExchangePersonIds(sid, swapSID, id, swapId, user, uaCloudSynch);
    } else {
        md.TryGetCatSIDbyID(swapId, swapSID);
        done = md.ExchangeCatIds(sid, swapSID, id, swapId, user, uaCloudSynch);
    }
    if (!done) {
        // When the exchange is refused, the last audit trail message is shown as the reason.
        prompt.ShowMessage(stores.DataMain().Audit().LastAuditTrailMsg(), TPromptKind::Error);
        return std::nullopt;
    }
    // After the swap the record carries swapId, so the neighbours are recomputed for that id.
    Update(md, swapId);
    return swapId;
}

} // namespace hl
