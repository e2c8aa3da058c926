#pragma once
// The seven-day editor of a week plan: one "hh:mm" field per weekday in
// overwrite mode, and the week's total under the program's time format.

#include "core/targettime.h"

#include <QLineEdit>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;

namespace hl {

// A time field that overwrites the character at the caret and takes only
// digits and ":".
class TOverwriteTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TOverwriteTimeEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TFrameWeekPlan : public QWidget {
    Q_OBJECT
public:
    explicit TFrameWeekPlan(QWidget* parent = nullptr);

    // The total follows the decimal-hour setting of the main window.
    void SetIndustrial(bool industrial);
    void SetTimes(const TWeekPlan& days);
    // The seven values; nothing when a field is not a time of a day, with
    // the field focused and badText set to its text.
    std::optional<TWeekPlan> GetTimes(QString* badText = nullptr) const;
    // The sum of the fields that can be read.
    int Total() const { return fTotal; }
    QString TotalText() const;
    QLineEdit* Field(int day) const { return fFields[static_cast<std::size_t>(day)]; }

    // A field's text in 1/10000 hour, read as every time field reads it; an
    // empty field is 0; nothing when the text is not a time.
    static std::optional<int> ReadField(const QString& text);
    // A value as the fields show it ("08:30").
    static QString FieldText(int time100Min);

Q_SIGNALS:
    void Changed();

private:
    void Recalc();

    std::array<TOverwriteTimeEdit*, 7> fFields {};
    QLineEdit* fTotalEdit = nullptr;
    bool fIndustrial = false;
    int fTotal = 0;
};

} // namespace hl
