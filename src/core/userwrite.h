#pragma once
// The user editor's row writes beside the password operations of TUserStore:
// the rights and person of a user, the test for a taken name, the deletion.

#include <QString>

#include <optional>

namespace hl {

class TDatabase;

class TUserRowWrites {
public:
    explicit TUserRowWrites(TDatabase& db)
        : fDb(db)
    {
    }
    bool Exists(const QString& userName);
    // False when there is no such user.
    bool UpdateRights(const QString& userName, int keyBit, int persId);
    // The rights and person and, when given, a new password, in one
    // transaction: a password that cannot be stored leaves the rights as they
    // were. False when there is no such user.
    bool UpdateUser(const QString& userName, int keyBit, int persId, const std::optional<QString>& password);
    bool Delete(const QString& userName);

private:
    TDatabase& fDb;
};

} // namespace hl
