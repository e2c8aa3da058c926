#pragma once
// The small "Goto Date" dialog of the main window.

#include <QDate>
#include <QDialog>

#include <optional>

class QDateEdit;
class QPushButton;

namespace hl {

class TFormGotoDate : public QDialog {
    Q_OBJECT

public:
    explicit TFormGotoDate(QWidget* parent = nullptr);

    // Starts at today and shows the dialog modally; the date picked, or
    // nothing when cancelled.
    std::optional<QDate> ShowForm(const QDate& today);
    void SetDate(const QDate& date);
    QDate PickedDate() const;

    QDateEdit* DateEdit() const { return fDateEdit; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    int MinimumTitleWidth(int titleBarHeight) const;

    QDateEdit* fDateEdit;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace hl
