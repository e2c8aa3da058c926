#pragma once
// The pages that list master data and the audit trail: persons (with their
// hatch pattern), users, categories, and the audit entries of the period.

#include "core/audittrail.h"
#include "core/pagequeries.h"
#include "core/users.h"
#include "desktop/views/rowgridmodel.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace hl {

class TDataStores;

namespace ListPageTexts {
    inline const QString CopyToClipboard = QStringLiteral("Copy to clipboard");
    inline const QString AuditStatistic
        = QStringLiteral("Number of Fatals %1, Errors %2, Warnings %3, Infos %4, Hints %5");
    inline const QString Update = QStringLiteral("Update");
} // namespace ListPageTexts

// A one-row-selection grid with "Copy to clipboard" and a double-click hook.
class TListPage : public QWidget {
    Q_OBJECT

public:
    TListPage(const QString& gridName, QWidget* parent = nullptr);

    QTableView* Grid() const { return fGrid; }
    QMenu* ContextMenu() const { return fMenu; }
    QAction* CopyAction() const { return fCopy; }
    // Double-click and Modify: the row's editor, once it exists.
    void SetOpenHandler(std::function<void(int row)> open) { fOpen = std::move(open); }
    bool CanOpen() const { return static_cast<bool>(fOpen); }
    // Whether a row may be opened: a double-click asks it as Modify does.
    void SetOpenGate(std::function<bool()> gate) { fOpenGate = std::move(gate); }
    void OpenCurrent();
    // Copy to clipboard, enabled once there is a handler.
    void SetCopyHandler(std::function<void()> handler);
    int CurrentRow() const;

protected:
    // Set by the page once its rows exist: the view asks for them at once.
    void SetModel(TGridModelBase* model);
    TGridModelBase* fModel = nullptr;

private:
    QTableView* fGrid = nullptr;
    QMenu* fMenu = nullptr;
    QAction* fCopy = nullptr;
    std::function<void(int)> fOpen;
    std::function<bool()> fOpenGate;
    std::function<void()> fCopyHandler;
};

enum TPersonColumn : int { pcFirstName, pcLastName, pcId, pcPattern, pcSyncId };

class TPersonnelListPage : public TListPage {
    Q_OBJECT

public:
    explicit TPersonnelListPage(TDataStores& stores, QWidget* parent = nullptr);
    void Reload();
    const std::vector<TPersonRow>& Rows() const { return fRows; }

private:
    TDataStores& fStores;
    std::vector<TPersonRow> fRows;
};

class TUserListPage : public TListPage {
    Q_OBJECT

public:
    explicit TUserListPage(TDataStores& stores, QWidget* parent = nullptr);
    void Reload();
    const std::vector<TUserRow>& Rows() const { return fRows; }

private:
    TDataStores& fStores;
    std::vector<TUserRow> fRows;
    std::vector<QString> fPersTexts;
};

class TCategoryListPage : public TListPage {
    Q_OBJECT

public:
    explicit TCategoryListPage(TDataStores& stores, QWidget* parent = nullptr);
    void Reload();
    const std::vector<TCategoryRow>& Rows() const { return fRows; }

private:
    TDataStores& fStores;
    std::vector<TCategoryRow> fRows;
};

class TAuditListPage : public TListPage {
    Q_OBJECT

public:
    explicit TAuditListPage(TDataStores& stores, QWidget* parent = nullptr);
    // Rows of the period while shown (else none) and the statistics.
    void Actualise(bool shown, int firstDay, int lastDay);
    const std::vector<TAuditRow>& Rows() const { return fRows; }
    QLabel* StatisticPanel() const { return fStatistic; }
    QPushButton* UpdateButton() const { return fUpdate; }

Q_SIGNALS:
    void UpdateRequested();

private:
    TDataStores& fStores;
    std::vector<TAuditRow> fRows;
    QLabel* fStatistic = nullptr;
    QPushButton* fUpdate = nullptr;
};

} // namespace hl
