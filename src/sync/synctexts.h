#pragma once
// The texts of the synchronisation engine, kept together: peers and the
// audit trail see them exactly as written here.

namespace hl::SyncText {

inline constexpr const char* kMissingSyncDoc = "Missing SyncDoc";
inline constexpr const char* kSyncDocMissing = "SyncDoc missing";
inline constexpr const char* kMissingLicenseID = "Missing license ID";
inline constexpr const char* kConfigMissingLogin = "Config missing in StartUserLogin";
inline constexpr const char* kConfigMissingPassword = "Config missing in ChangeOwnPassword";
inline constexpr const char* kStopBeforeFree = "Call TCloudSynchThread.Stop before free";
inline constexpr const char* kStopped = "Synchronisation stopped";
// Format texts with "%s" / "%d" as FormatText reads them.
inline constexpr const char* kNoDatabaseID = "No Database ID: temporary ID %s used";
inline constexpr const char* kDatabaseIDMismatch = "Database ID does not match: expected %s ,received %s";
inline constexpr const char* kUpdatedInFuture
    = "Sync document %s claims the time %s, later than the service's present %s: not applied";
inline constexpr const char* kUnsupportedSyncOp = "Unsupported SyncOp %d received";
inline constexpr const char* kCommandRefused
    = "Change refused by the cloud and not sent to the other installations: %s (%s)";

// Document and field names.
inline constexpr const char* kLicensesCollection = "licenses";
inline constexpr const char* kSyncsCollection = "syncs";
inline constexpr const char* kDefaultDatabase = "(default)";
inline constexpr const char* kUpdatedField = "Updated";

} // namespace hl::SyncText
