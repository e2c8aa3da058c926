#pragma once
// The category editor: name, unique short name and place in the order of
// the categories; deleting a category asks for each journal entry that
// still carries it.

#include "desktop/editors/sortbuttons.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hl {

class IPrompt;
class TDataStores;

namespace formeditworktexts {
    inline const QString Caption = QStringLiteral("Category");
    inline const QString NoName = QStringLiteral("The category needs a name!");
    inline const QString NoShort = QStringLiteral("The category needs a short cut!");
    inline const QString Category = QStringLiteral("category");
    inline const QString ShortInUse = QStringLiteral("The short cut %1 is already in use");
    inline const QString DeleteEntry = QStringLiteral("Shall the entry \"%1\" at %2 from %3 %4 to be deleted?");
} // namespace formeditworktexts

class TFormEditWork : public QDialog {
    Q_OBJECT

public:
    TFormEditWork(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent = nullptr);

    void New();
    void Mutate(const QString& text, const QString& shortText, int id);

    // The journal editor's category list, refilled after a reorder.
    void SetRefreshWorkCat(std::function<void()> refresh) { fRefreshWorkCat = std::move(refresh); }
    // The category list shown by the main window.
    void SetRefreshPage(std::function<void()> refresh) { fRefreshPage = std::move(refresh); }

    int CatId() const { return fCatId; }

protected:
    virtual void ShowModal();
    void reject() override;

private:
    void BuildForm();
    void ShowSid();
    void Shift(bool down);
    void ButtonOkClick();
    void ButtonDelClick();
    void RefreshAfterShift();
    void Refresh();

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    IPrompt& fPrompt;
    std::function<void()> fRefreshWorkCat;
    std::function<void()> fRefreshPage;

    QLineEdit* fEditName = nullptr;
    QLineEdit* fEditShort = nullptr;
    TSortButtons fSort;
    QLabel* fLblSID = nullptr;
    QLineEdit* fEdtSID = nullptr;
    QPushButton* fButtonHelp = nullptr;
    std::function<void(const QString&)> fShowHelp;
    QPushButton* fButtonDel = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;

    bool fModify = false;
    bool fShifted = false;
    int fCatId = -1;
    QString fCatSID;
    QString fCatText;
    QString fShortText;
};

} // namespace hl
