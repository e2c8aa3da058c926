#pragma once
// What the master data's maps and look-ups share with its id exchange.
// Internal to masterdata.cpp and md_exchange.cpp.

#include <QString>

namespace hl::mddetail {

inline const QString kExceptionIn = QStringLiteral("Exception in %1: %2");

// While two records exchange their ids one of them holds its id plus this
// (minus, near the top of the id range) for the length of one transaction;
// such ids never enter the maps.
inline constexpr int kTempIdOffset = 10000;

} // namespace hl::mddetail
