/*
 * Holds the fixed texts of the reorganisation wizard and of the copy's log and closing messages,
 * as inline QString constants with no code. Several carry QString::arg placeholders, from %1 to
 * %4, for the caller to fill. Some are pieces meant to be shown with file paths between them.
 */
#pragma once
// The texts of the reorganisation wizard and its copy, exactly as users and
// log readers know them (spelling included). "\r" separates lines.

#include <QString>

namespace hl::reorgtext {

inline const QString sInformation = QStringLiteral("Information");
inline const QString sAskDelete = QStringLiteral("Do you want to delete the records?");
inline const QString sAskDate = QStringLiteral("Delete journal entries before a certain date.");
inline const QString sDelCost = QStringLiteral("Delete journal entries with cost centers.");
inline const QString sDelPers = QStringLiteral("Delete journal entries with collaborators");
// %1 takes the name of the operation; sOpMigration and sOpReorg are the two names this file
// provides.
inline const QString sConfirmTitle = QStringLiteral("Indications for the %1 operation");
inline const QString sOpMigration = QStringLiteral("Database Migration");
inline const QString sOpReorg = QStringLiteral("Reorganization");

// The information text in three parts: the database file and the backup
// file stand in the blank lines between them.
inline const QString sLabel1Database
    = QStringLiteral("This administration function reorganizes and optimizes the whole database.\rWith this function "
                     "you can also delete old records in your database. Your\rcurrent database is located in the "
                     "directory:");
inline const QString sLabel1Backup = QStringLiteral("and will now be copied to the backup database file:");
inline const QString sLabel1End
    = QStringLiteral("The new database will be located in the original directory.\rIf after this operation you want "
                     "to re-establish the situation before the\rdatabase reorganization, you simply have to rename the "
                     "backup file.");
inline const QString sGroupBoxInfo = QStringLiteral("Current database statistics [number of entries] ");
inline const QString sLabel14 = QStringLiteral("Journal Entries:");
// The bands here are text only; nothing in this file compares counts with them. It pairs with
// sLabel14.
inline const QString sHintJou
    = QStringLiteral("- 5000 (optimal) / 5000 - 10000 (ok) / 10000- (reorganization recommended)");
inline const QString sLabel16 = QStringLiteral("Cost Centers:");
// Bands for the cost centre count shown after sLabel16.
inline const QString sHintCost = QStringLiteral("- 50 (optimal) / 51 - 100 (ok) / 101- (hightened strain)");
inline const QString sLabel15 = QStringLiteral("Personnel:");
// Bands for the personnel count shown after sLabel15.
inline const QString sHintPers = QStringLiteral("- 4 (optimal) / 5 - 6 (ok) / 7- (hightened strain)");
// The five categories are the five check box texts that follow, from sCheckBoxDelDate to
// sCheckBoxExpenses.
inline const QString sLabel2 = QStringLiteral("You can now delete out-of-date records automatically.\rIn the deletion "
                                              "operation you can choose between the following five categories:");
inline const QString sCheckBoxDelDate = QStringLiteral("Deletion of all data before a defined date.");
inline const QString sCheckBoxDelCost = QStringLiteral("Deletion of cost centers.");
inline const QString sCheckBoxDelPers = QStringLiteral("Deletion of collaborators.");
inline const QString sCheckBoxSPlaner = QStringLiteral("Deletion of all target working hours planning dates.");
inline const QString sCheckBoxExpenses = QStringLiteral("Deletion of all Expense Entries");
inline const QString sLabel3
    = QStringLiteral("Please fill in the date, before which all journal entries have to be deleted.");
inline const QString sLabel4 = QStringLiteral("Delete journal entries which are older than");
inline const QString sLabelCostChoice = QStringLiteral("Please select now all cost centers which you want to delete:");
inline const QString sLabelPersChoice = QStringLiteral("Please select now all collaborators which you want to delete:");
// Warns that an existing backup file will be replaced.
inline const QString sLabelConfBakDirDel
    = QStringLiteral("The system noticed that a backup database file already exists.\rAttention: This old database "
                     "file will now be deleted irrevocably!");
inline const QString sButtonAll = QStringLiteral("Mark/Unmark all");
inline const QString sNext = QStringLiteral("Next >");
inline const QString sBack = QStringLiteral("< Back");
inline const QString sCancel = QStringLiteral("Cancel");
inline const QString sStart = QStringLiteral("Start");
// %1 is the old version, %2.%3 the new version given in two parts, and %4 the database file. This
// text breaks lines with "\n", where most texts here use "\r".
inline const QString sLabelMigration
    = QStringLiteral("You installed a new Horalog version which is no more compatible with the\nthe one you used until "
                     "now. For this reason your database has to be migrated\nfrom Version %1 to Version %2.%3.\n\nFor "
                     "security reasons we recommend to save your database manually before\nstarting the migration "
                     "process.\n\nYour database is located in the file:\n\n    %4");
// Takes the same three version placeholders as sLabelMigration, without the file.
inline const QString sLogMigration = QStringLiteral("Database Migration from Version %1 to %2.%3");
// %1 takes the operation's name.
inline const QString sLabel7
    = QStringLiteral("In the following step, the actual %1 will take place.\rPlease note the following points:");
// Ends with two line breaks and an indent, so a path appended right after it stands indented on
// its own line. sLabel8Tail starts with two line breaks to continue after that path; its %1 is the
// operation and %2 the log file name.
inline const QString sLabel8 = QStringLiteral("1. It is recommended that you create a backup copy of your \r   "
                                              "database file beforehand:\r\r  ");
// No file manager keeps files from being renamed here: the note to close
// one is left out.
inline const QString sLabel8Tail = QStringLiteral("\r\r2. The %1 process saves the processed steps in the\rLog-file "
                                                  "\"%2\", which will be created in the backup directory.");

// The end of the copy.
inline const QString sFatalError = QStringLiteral("FATAL ERROR:");
inline const QString sReorgTerminated = QStringLiteral("Reorganization of the Horalog database is terminated");
// Ends with a colon, so the renamed file names are expected to follow it.
inline const QString sRenamedAsFollows
    = QStringLiteral("After the end of the process the database files will be renamed as follows:");
inline const QString sNextStart
    = QStringLiteral("On the next Horalog start, the program uses the reorganized database");

} // namespace hl::reorgtext
