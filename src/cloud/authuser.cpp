// The signed-in user as the authentication service describes it.
#include "cloud/authentication.h"
#include "cloud/authshared.h"

#include "cloud/helpers.h"

#include <QJsonArray>

namespace hl {

using AuthShared::WholeSeconds;

namespace {

    // Reads a whole number from a JSON number or from text; text is trimmed and must parse
    // completely as a 64-bit integer, so " 1700000000000 " gives 1700000000000, while "12ab" or
    // empty text fails, as do booleans, null, arrays and objects.
    bool Int64Of(const QJsonValue& v, qint64& n)
    {
        if (v.isString()) {
            bool ok = false;
            n = v.toString().trimmed().toLongLong(&ok);
            return ok;
        }
        if (v.isDouble()) {
            n = v.toInteger();
            return true;
        }
        return false;
    }

    // Only a real JSON boolean gives tsbTrue or tsbFalse; an absent key, null or the text "true"
    // all give tsbUnspecified.
    TThreeStateBoolean ThreeState(const QJsonValue& v)
    {
        if (!v.isBool())
            return tsbUnspecified;
        return v.toBool() ? tsbTrue : tsbFalse;
    }

    // Any zone other than tzLocalTime converts as UTC; TimeField has already rejected every other
    // value.
    TDateTime UnixMSecsTo(qint64 msecs, TTimeZone tz)
    {
        return tz == tzLocalTime ? TFirebaseHelpers::ConvertTimeStampToLocalDateTime(msecs)
                                 : TFirebaseHelpers::ConvertTimeStampToUTCDateTime(msecs);
    }

} // namespace

// Only the ID token, the expiry and the refresh token are extracted here; every other getter reads
// the kept response when it is called.
TFirebaseUser::TFirebaseUser(QJsonObject JSONResp, bool TokenExpected, const TCloudNowFunc& now)
    : fJSONResp(std::move(JSONResp))
{
    // A given clock replaces the local current time, so the expiry can be computed against a fixed
    // instant.
    const TDateTime nowValue = now ? now() : CloudNowLocal();
    // A missing idToken is an error only when the caller expects one; otherwise the token stays
    // empty.
    if (fJSONResp.contains(QStringLiteral("idToken")))
        fToken = fJSONResp.value(QStringLiteral("idToken")).toString();
    else if (TokenExpected)
        throw EFirebaseUser(QStringLiteral("idToken not found"));
    // expiresIn is in seconds and TDateTime counts days, so "3600" adds 3600/86400 ≈ 0.0417 days;
    // a missing or non-whole value makes the token expire at nowValue.
    qint64 seconds = 0;
    if (fJSONResp.contains(QStringLiteral("expiresIn"))
        && WholeSeconds(fJSONResp.value(QStringLiteral("expiresIn")), seconds))
        fExpiresAt = nowValue + static_cast<double>(seconds) / 86400.0;
    else
        fExpiresAt = nowValue;
    fRefreshToken = fJSONResp.value(QStringLiteral("refreshToken")).toString();
}

// A string field is returned as is, an absent or null field as empty, and any other value (number,
// boolean, object) in the form JSONToASCII gives it.
QString TFirebaseUser::Text(const char* name) const
{
    const QJsonValue v = fJSONResp.value(QLatin1String(name));
    return v.isString()                 ? v.toString()
        : v.isUndefined() || v.isNull() ? QString()
                                        : QString::fromLatin1(JSONToASCII(v));
}

// UID, EMail, DisplayName and PhotoURL raise EFirebaseUser only when the key is absent; a key
// present with null still returns empty text.
QString TFirebaseUser::UID() const
{
    if (!fJSONResp.contains(QStringLiteral("localId")))
        throw EFirebaseUser(QStringLiteral("localId not found"));
    return Text("localId");
}

bool TFirebaseUser::IsEMailAvailable() const { return fJSONResp.contains(QStringLiteral("email")); }
TThreeStateBoolean TFirebaseUser::IsEMailRegistered() const
{
    return ThreeState(fJSONResp.value(QStringLiteral("registered")));
}
TThreeStateBoolean TFirebaseUser::IsEMailVerified() const
{
    return ThreeState(fJSONResp.value(QStringLiteral("emailVerified")));
}

QString TFirebaseUser::EMail() const
{
    if (!IsEMailAvailable())
        throw EFirebaseUser(QStringLiteral("email not found"));
    return Text("email");
}

QString TFirebaseUser::DisplayName() const
{
    if (!IsDisplayNameAvailable())
        throw EFirebaseUser(QStringLiteral("displayName not found"));
    return Text("displayName");
}

bool TFirebaseUser::IsDisplayNameAvailable() const { return fJSONResp.contains(QStringLiteral("displayName")); }
bool TFirebaseUser::IsPhotoURLAvailable() const { return fJSONResp.contains(QStringLiteral("photoUrl")); }

QString TFirebaseUser::PhotoURL() const
{
    if (!IsPhotoURLAvailable())
        throw EFirebaseUser(QStringLiteral("photoURL not found"));
    return Text("photoUrl");
}

TThreeStateBoolean TFirebaseUser::IsDisabled() const { return ThreeState(fJSONResp.value(QStringLiteral("disabled"))); }

// True only when "kind" ends with that suffix, ignoring case; an absent kind gives empty text and
// therefore false.
bool TFirebaseUser::IsNewSignupUser() const
{
    return Text("kind").endsWith(QStringLiteral("#SignupNewUserResponse"), Qt::CaseInsensitive);
}

bool TFirebaseUser::IsLastLoginAtAvailable() const { return fJSONResp.contains(QStringLiteral("lastLoginAt")); }
bool TFirebaseUser::IsCreatedAtAvailable() const { return fJSONResp.contains(QStringLiteral("createdAt")); }

// Shared by LastLoginAt and CreatedAt: the field holds milliseconds since the Unix epoch, as a
// number or as numeric text; an absent or unparsable field raises the same "not found" error.
TDateTime TFirebaseUser::TimeField(const char* name, TTimeZone tz) const
{
    if (!fJSONResp.contains(QLatin1String(name)))
        throw EFirebaseUser(QStringLiteral("%1 not found").arg(QLatin1String(name)));
    if (tz != tzUTC && tz != tzLocalTime)
        throw EFirebaseUser(QStringLiteral("Invalid timezone"));
    qint64 msecs = 0;
    if (!Int64Of(fJSONResp.value(QLatin1String(name)), msecs))
        throw EFirebaseUser(QStringLiteral("%1 not found").arg(QLatin1String(name)));
    return UnixMSecsTo(msecs, tz);
}

TDateTime TFirebaseUser::LastLoginAt(TTimeZone TimeZone) const { return TimeField("lastLoginAt", TimeZone); }
TDateTime TFirebaseUser::CreatedAt(TTimeZone TimeZone) const { return TimeField("createdAt", TimeZone); }

// A missing or non-array providerUserInfo counts as zero providers.
int TFirebaseUser::ProviderCount() const
{
    const QJsonValue v = fJSONResp.value(QStringLiteral("providerUserInfo"));
    return v.isArray() ? static_cast<int>(v.toArray().size()) : 0;
}

// With no provider array the result is an empty TProviderInfo and ProviderNo is not checked; with
// an array, ProviderNo must lie in 0..size-1, and a non-object entry yields empty fields.
TProviderInfo TFirebaseUser::Provider(int ProviderNo) const
{
    TProviderInfo info;
    const QJsonValue v = fJSONResp.value(QStringLiteral("providerUserInfo"));
    if (!v.isArray())
        return info;
    const QJsonArray arr = v.toArray();
    if (ProviderNo < 0 || ProviderNo >= arr.size())
        throw EFirebaseUser(QStringLiteral("List index out of bounds (%1)").arg(ProviderNo));
    const QJsonObject p = arr.at(ProviderNo).toObject();
    info.ProviderId = p.value(QStringLiteral("providerId")).toString();
    info.FederatedId = p.value(QStringLiteral("federatedId")).toString();
    info.RawId = p.value(QStringLiteral("rawId")).toString();
    info.DisplayName = p.value(QStringLiteral("displayName")).toString();
    info.Email = p.value(QStringLiteral("email")).toString();
    info.ScreenName = p.value(QStringLiteral("screenName")).toString();
    return info;
}

// These go through Text, so an absent key gives empty text instead of an error.
QString TFirebaseUser::OAuthFederatedId() const { return Text("federatedId"); }
QString TFirebaseUser::OAuthProviderId() const { return Text("providerId"); }
QString TFirebaseUser::OAuthIdToken() const { return Text("oauthIdToken"); }
QString TFirebaseUser::OAuthAccessToken() const { return Text("oauthAccessToken"); }
QString TFirebaseUser::OAuthTokenSecret() const { return Text("oauthTokenSecret"); }
QString TFirebaseUser::OAuthRawUserInfo() const { return Text("rawUserInfo"); }

} // namespace hl
