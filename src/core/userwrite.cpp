/*
 * Row writes on the Users table for the user editor, each matched by exact user name. UpdateUser
 * combines the rights update with an optional password change through TUserStore inside one
 * TTransaction, which is committed only when the rights row was found.
 */
#include "core/userwrite.h"

#include "core/db.h"
#include "core/users.h"

namespace hl {

bool TUserRowWrites::Exists(const QString& userName)
{
    return fDb.scalar(QStringLiteral("SELECT 1 FROM Users WHERE UserName = ?"), { userName }).has_value();
}

bool TUserRowWrites::UpdateRights(const QString& userName, int keyBit, int persId)
{
    return fDb.exec(QStringLiteral("UPDATE Users SET KeyBit = ?, PersId = ? WHERE UserName = ?"),
               { keyBit, persId, userName })
        == 1;
}

bool TUserRowWrites::UpdateUser(const QString& userName, int keyBit, int persId, const std::optional<QString>& password)
{
    TTransaction tr(fDb);
    // Returning here leaves tr uncommitted, so no password change is attempted for a missing user.
    if (!UpdateRights(userName, keyBit, persId))
        return false;
    if (password)
        TUserStore(fDb).ChangeUserPwd(userName, *password, false);
    tr.commit();
    return true;
}

bool TUserRowWrites::Delete(const QString& userName)
{
    return fDb.exec(QStringLiteral("DELETE FROM Users WHERE UserName = ?"), { userName }) == 1;
}

} // namespace hl
