#!/usr/bin/env bash
# scripts/check on a small tree: clean, it passes; each planted violation
# (a file clang-format would change, an include against the libraries'
# direction in any spelling, one up or sideways the desktop's floors, a
# desktop sub-folder without a floor, each form of SQL the check names outside core,
# the service and the reports' row source, each read of the system clock it
# names outside the clock, each fixed wait it names in a test) fails it and
# names the file.
set -euo pipefail
SRC="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

clean_tree() {
  rm -rf "$WORK/tree"
  mkdir -p "$WORK/tree/src/core" "$WORK/tree/src/cloud" "$WORK/tree/src/desktop/views" "$WORK/tree/src/reports" \
    "$WORK/tree/src/desktop/editors"
  # Down the desktop's floors, and within a sub-folder.
  printf '%s\n' '#include "desktop/editors/e.h"' '#include "desktop/shared/desktopcontext.h"' \
    '#include "desktop/views/c.h"' '' 'int Edit() { return 1; }' >"$WORK/tree/src/desktop/editors/e.cpp"
  cp "$SRC/.clang-format" "$WORK/tree/"
  printf '#include "cloud/ids.h"\n#include "core/db.h"\n\nint Answer() { return 42; }\n' >"$WORK/tree/src/core/a.cpp"
  printf 'const char* Read() { return "SELECT Id, Name FROM Persons WHERE Id = ?"; }\n' >"$WORK/tree/src/core/r.cpp"
  printf '#include "cloud/request.h"\n\nint Other() { return 1; }\n' >"$WORK/tree/src/cloud/b.cpp"
  # Prose that only sounds like SQL, and SQL in a comment, are no SQL.
  printf '%s\n' '#include "core/pagequeries.h"' '' \
    'const char* Caption() { return "Select a person from the list"; }' \
    '// The grid reads SELECT Id FROM Persons through core.' \
    'const char* Failed() { return "Exception when insert into journal: %1"; }' \
    'QString Pick(const QString& name) { return tr("Select ") + name + tr(" from the list"); }' \
    'const char* Help()' '{' '    return R"(Begin with the person, then' '   commit the entry.)";' '}' \
    >"$WORK/tree/src/desktop/views/c.cpp"
  # The cloud's requests are named "Begin transaction" and "Commit transaction".
  printf '%s\n' 'const char* Begin() { return "Begin transaction"; }' 'const char* Commit() { return "Commit transaction"; }' \
    >>"$WORK/tree/src/cloud/b.cpp"
  # The reports' row source holds their queries.
  printf 'const char* Rows() { return "SELECT Id FROM Journal ORDER BY Id"; }\n' \
    >"$WORK/tree/src/reports/dbreportsource.cpp"
  printf '#include "reports/reportsource.h"\n\nint Pages() { return 1; }\n' >"$WORK/tree/src/reports/r.cpp"
  # The clock itself reads the system clock; a test waits for an event, and a
  # wait named in a comment is none.
  printf 'QDateTime Now() { return QDateTime::currentDateTime(); }\n' >"$WORK/tree/src/core/clock.h"
  mkdir -p "$WORK/tree/tests/core"
  printf '%s\n' '// QTest::qWait(50) would be a fixed wait.' \
    'bool Ready() { return QTest::qWaitFor(Arrived, 30000); }' \
    'void Answered(QNetworkReply* reply)' '{' '    QEventLoop loop;' \
    '    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);' '    loop.exec();' '}' \
    >"$WORK/tree/tests/core/a_test.cpp"
}

clean_tree
out="$("$SRC/scripts/check" "$WORK/tree" 2>&1)" || { echo "FAIL: the clean tree was refused: $out"; exit 1; }

failures=0
# name | file | text appended | what the message must name
while IFS='|' read -r name file text expect; do
  clean_tree
  mkdir -p "$(dirname "$WORK/tree/$file")"
  printf '%b' "$text" >>"$WORK/tree/$file"
  if out="$("$SRC/scripts/check" "$WORK/tree" 2>&1)"; then
    echo "FAIL: $name: passed"; failures=$((failures + 1))
  elif [[ "$out" != *"$file"*"$expect"* ]]; then
    echo "FAIL: $name: the message does not name $file and \"$expect\": $out"; failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done <<'CASES'
unformatted|src/core/a.cpp|int  Badly(){return 1;}\n|not formatted
core includes desktop|src/core/a.cpp|#include "desktop/views/c.h"\n|core must not include desktop
core includes sync|src/core/a.cpp|#include "sync/cloudsynch.h"\n|core must not include sync
core includes reports|src/core/a.cpp|#include "reports/report.h"\n|core must not include reports
cloud includes core|src/cloud/b.cpp|#include "core/db.h"\n|cloud must not include core
reports includes cloud|src/reports/r.cpp|#include "cloud/helpers.h"\n|reports must not include cloud
core includes desktop in angle brackets|src/core/a.cpp|#include <desktop/shared/desktopcontext.h>\n|core must not include desktop
core includes sync with ../|src/core/a.cpp|#include "../sync/syncdeploy.h"\n|core must not include sync
core includes sync with ./../|src/core/a.cpp|#include "./../sync/syncdeploy.h"\n|core must not include sync
core includes sync in angle brackets with ../|src/core/a.cpp|#include <../sync/syncdeploy.h>\n|core must not include sync
core includes sync two folders up|src/core/deep/d.cpp|#include "../../sync/syncdeploy.h"\n|core must not include sync
core includes sync from the repository root|src/core/a.cpp|#include "src/sync/syncdeploy.h"\n|core must not include sync
core includes sync with blanks|src/core/a.cpp|  #  include   "sync/syncdeploy.h"\n|core must not include sync
core includes cloud with ../|src/core/a.cpp|#include "../cloud/request.h"\n|include written as a path with ./ or ../
a view includes an editor|src/desktop/views/c.cpp|#include "desktop/editors/formedit.h"\n|desktop/views includes desktop/editors, up a floor
a view includes the main window with ../|src/desktop/views/c.cpp|#include "../mainwindow/formmain.h"\n|desktop/views includes desktop/mainwindow, up a floor
a view includes the start-up from the repository root|src/desktop/views/c.cpp|#include "src/desktop/app/horalogapp.h"\n|desktop/views includes desktop/app, up a floor
an editor includes a page|src/desktop/editors/e.cpp|#include "desktop/pages/costpage.h"\n|desktop/editors includes desktop/pages, sideways a floor
a desktop sub-folder without a floor|src/desktop/extras/x.cpp|int X() { return 1; }\n|a sub-folder of the desktop without a floor
select in the desktop|src/desktop/views/c.cpp|const char* Q() { return "SELECT Id FROM Persons"; }\n|SQL in the desktop
update in the desktop|src/desktop/views/c.cpp|const char* U() { return "UPDATE Persons SET Name = ?"; }\n|SQL in the desktop
delete in the desktop|src/desktop/views/c.cpp|const char* D() { return "DELETE FROM Persons"; }\n|SQL in the desktop
lower-case select|src/desktop/views/c.cpp|const char* Q() { return "select id, name from persons"; }\n|SQL in the desktop
lower-case delete|src/desktop/views/c.cpp|const char* D() { return "delete from persons where id = ?"; }\n|SQL in the desktop
mixed-case update|src/desktop/views/c.cpp|const char* U() { return "Update Persons Set Name = ?"; }\n|SQL in the desktop
insert or replace|src/desktop/views/c.cpp|const char* I() { return "INSERT OR REPLACE INTO Persons (Id) VALUES (?)"; }\n|SQL in the desktop
replace into|src/desktop/views/c.cpp|const char* I() { return "REPLACE INTO Persons VALUES (?)"; }\n|SQL in the desktop
insert or ignore|src/desktop/views/c.cpp|const char* I() { return "insert or ignore into Persons values (?)"; }\n|SQL in the desktop
select split over two literals|src/desktop/views/c.cpp|const char* Q()\n{\n    return "SELECT"\n           " Id FROM Persons";\n}\n|SQL in the desktop
update split over two literals|src/desktop/views/c.cpp|const char* U()\n{\n    return "UPDATE Persons "\n           "SET Name = ?";\n}\n|SQL in the desktop
delete split over joined strings|src/desktop/views/c.cpp|QString D() { return QStringLiteral("DELETE ") + QStringLiteral("FROM Persons"); }\n|SQL in the desktop
insert fragment|src/desktop/views/c.cpp|QString I(const QString& t) { return "INSERT INTO " + t; }\n|SQL in the desktop
schema in the desktop|src/desktop/views/c.cpp|const char* S() { return "CREATE TABLE IF NOT EXISTS Notes (Id INTEGER)"; }\n|SQL in the desktop
pragma in the desktop|src/desktop/views/c.cpp|const char* P() { return "PRAGMA user_version = 3"; }\n|SQL in the desktop
the database library in the desktop|src/desktop/views/c.cpp|void Run(sqlite3* db) { sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr); }\n|SQL in the desktop
the database header in the desktop|src/desktop/views/c.cpp|#include <sqlite3.h>\n|SQL in the desktop
select in a raw literal over two lines|src/desktop/views/c.cpp|const char* Q()\n{\n    return R"(SELECT Id\n              FROM Persons)";\n}\n|SQL in the desktop
select in a raw literal with a delimiter|src/desktop/views/c.cpp|const char* Q() { return R"sql(select id from persons)sql"; }\n|SQL in the desktop
select built around an expression|src/desktop/views/c.cpp|QString Q(const QString& columns) { return "SELECT " + columns + " FROM Persons"; }\n|SQL in the desktop
select built with the string builder|src/desktop/views/c.cpp|QString Q(const QString& c) { return QStringLiteral("SELECT ") % c % QStringLiteral(" FROM Persons"); }\n|SQL in the desktop
select built in a stream|src/desktop/views/c.cpp|void Q(QTextStream& s, const QString& c) { s << "SELECT " << c << " FROM Persons"; }\n|SQL in the desktop
select opening alone|src/desktop/views/c.cpp|QString Q(const QString& c) { return "SELECT " + c; }\n|SQL in the desktop
from closing alone|src/desktop/views/c.cpp|QString Q(const QString& c) { return c + " FROM Persons WHERE Id = ?"; }\n|SQL in the desktop
vacuum|src/desktop/views/c.cpp|const char* V() { return "VACUUM"; }\n|SQL in the desktop
attach|src/desktop/views/c.cpp|const char* A() { return "ATTACH DATABASE ? AS old"; }\n|SQL in the desktop
attach a file|src/desktop/views/c.cpp|QString A(const QString& f) { return "attach \x27" + f + "\x27 as old"; }\n|SQL in the desktop
detach|src/desktop/views/c.cpp|const char* D() { return "DETACH old"; }\n|SQL in the desktop
begin immediate|src/desktop/views/c.cpp|const char* B() { return "BEGIN IMMEDIATE"; }\n|SQL in the desktop
commit|src/desktop/views/c.cpp|const char* C() { return "COMMIT"; }\n|SQL in the desktop
rollback|src/desktop/views/c.cpp|const char* R() { return "ROLLBACK TO SAVEPOINT edit"; }\n|SQL in the desktop
savepoint|src/desktop/views/c.cpp|const char* S() { return "SAVEPOINT edit"; }\n|SQL in the desktop
release savepoint|src/desktop/views/c.cpp|const char* S() { return "RELEASE SAVEPOINT edit"; }\n|SQL in the desktop
reindex|src/desktop/views/c.cpp|const char* S() { return "REINDEX"; }\n|SQL in the desktop
select in sync|src/sync/s.cpp|const char* Q() { return "SELECT Id FROM Sync"; }\n|SQL outside core, the service and the reports
delete in cloud|src/cloud/b.cpp|const char* D() { return "DELETE FROM Sync WHERE Id = ?"; }\n|SQL outside core, the service and the reports
select in a program|apps/horalog/main.cpp|const char* Q() { return "SELECT Id FROM Persons"; }\n|SQL outside core, the service and the reports
the database library in sync|src/sync/s.cpp|void Run(sqlite3* db) { sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr); }\n|SQL outside core, the service and the reports
select in a report|src/reports/r.cpp|const char* Q() { return "SELECT Id FROM Persons"; }\n|SQL in the reports outside their row source
lower-case select in a report|src/reports/r.cpp|const char* Q() { return "select id from journal"; }\n|SQL in the reports outside their row source
the clock read in core|src/core/a.cpp|QDateTime Now() { return QDateTime::currentDateTime(); }\n|the system clock read directly
the UTC clock read in cloud|src/cloud/b.cpp|qint64 Ms() { return QDateTime::currentMSecsSinceEpoch(); }\n|the system clock read directly
today read in the desktop|src/desktop/views/c.cpp|QDate Today() { return QDate::currentDate(); }\n|the system clock read directly
the standard clock read in core|src/core/a.cpp|auto Now() { return std::chrono::system_clock::now(); }\n|the system clock read directly
the standard clock behind an alias|src/core/a.cpp|using Wall = std::chrono::system_clock;\nauto Now() { return Wall::now(); }\n|the system clock read directly
the high-resolution clock|src/core/a.cpp|auto Now() { return std::chrono::high_resolution_clock::now(); }\n|the system clock read directly
the date and time behind an alias|src/core/a.cpp|using Moment = QDateTime;\nMoment Now() { return Moment::currentDateTime(); }\n|the system clock read directly
std::time|src/core/a.cpp|long Now() { return std::time(nullptr); }\n|the system clock read directly
time into a variable|src/core/a.cpp|long Now()\n{\n    time_t t;\n    time(\x26t);\n    return t;\n}\n|the system clock read directly
gettimeofday|src/core/a.cpp|long Now()\n{\n    timeval t;\n    gettimeofday(\x26t, nullptr);\n    return t.tv_sec;\n}\n|the system clock read directly
the real-time clock|src/core/a.cpp|long Now()\n{\n    timespec t;\n    clock_gettime(CLOCK_REALTIME, \x26t);\n    return t.tv_sec;\n}\n|the system clock read directly
qSleep in a test|tests/core/a_test.cpp|void Settle() { QTest::qSleep(50); }\n|a fixed wait in a test
nanosleep in a test|tests/core/a_test.cpp|void Settle(const timespec* t) { nanosleep(t, nullptr); }\n|a fixed wait in a test
an event loop ended by a single shot|tests/core/a_test.cpp|void Settle()\n{\n    QEventLoop loop;\n    QTimer::singleShot(50, \x26loop, \x26QEventLoop::quit);\n    loop.exec();\n}\n|an event loop ended by a timer in a test
an event loop ended by a single shot lambda|tests/core/a_test.cpp|void Settle()\n{\n    QEventLoop loop;\n    QTimer::singleShot(50, [\x26loop] { loop.quit(); });\n    loop.exec();\n}\n|an event loop ended by a timer in a test
an event loop ended by a timer's timeout|tests/core/a_test.cpp|void Settle(QTimer\x26 timer)\n{\n    QEventLoop loop;\n    QObject::connect(\n        \x26timer, \x26QTimer::timeout, \x26loop, [\x26loop] { loop.exit(0); });\n    loop.exec();\n}\n|an event loop ended by a timer in a test
qWait in a test|tests/core/a_test.cpp|void Settle() { QTest::qWait(50); }\n|a fixed wait in a test
sleep_for in a test|tests/core/a_test.cpp|void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }\n|a fixed wait in a test
msleep in a test|tests/core/a_test.cpp|void Settle() { QThread::msleep(50); }\n|a fixed wait in a test
usleep in a test|tests/core/a_test.cpp|void Settle() { usleep(50000); }\n|a fixed wait in a test
CASES
exit $((failures > 0))
