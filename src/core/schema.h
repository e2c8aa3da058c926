#pragma once
// The table definitions of Horalog.sdb. They exist only here; the service
// program executes them when it creates a database, the desktop program never
// changes the schema.

#include <QString>
#include <QStringList>

namespace hl {

class TDatabase;

// The twelve CREATE TABLE statements, in creation order.
const QStringList& CreateTableStatements();
// The names of the twelve tables, in creation order.
const QStringList& SchemaTableNames();
// Indexes that the data module's orders and period queries rely on.
const QStringList& CreateIndexStatements();
// Runs every statement above on an open, empty database in one transaction.
void CreateSchema(TDatabase& db);

} // namespace hl
