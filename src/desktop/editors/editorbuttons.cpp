#include "desktop/editors/editorbuttons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace hl {

TEditorButtons MakeEditorButtons(QWidget* parent)
{
    TEditorButtons b;
    b.Panel = new QWidget(parent);
    b.Panel->setObjectName(QStringLiteral("PanelBut"));
    auto* row = new QHBoxLayout(b.Panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto button = [&b](const char* name, const char* caption) {
        auto* p = new QPushButton(QString::fromLatin1(caption), b.Panel);
        p->setObjectName(QString::fromLatin1(name));
        p->setAutoDefault(false);
        return p;
    };
    b.Help = button("ButtonHelp", "&Help");
    b.Del = button("ButtonDel", "Delete");
    b.Ok = button("ButtonOk", "&Ok");
    b.Cancel = button("ButtonCancel", "Cancel");
    b.Ok->setDefault(true);
    b.Help->setEnabled(false);
    row->addWidget(b.Help);
    row->addStretch();
    row->addWidget(b.Del);
    row->addWidget(b.Ok);
    row->addWidget(b.Cancel);
    return b;
}

} // namespace hl
