#pragma once
// A cloud configuration whose services all answer at the loopback cloud fake.

#include "cloud/configuration.h"
#include "support/cloudfake.h"

#include <memory>

namespace hl::test {

inline std::shared_ptr<TFirebaseConfiguration> LoopbackConfiguration(
    const TCloudFake& fake, const QString& projectID = QStringLiteral("p"), const QString& bucket = {})
{
    auto config = std::make_shared<TFirebaseConfiguration>(QStringLiteral("demo-key"), projectID, bucket);
    TCloudEndpoints e;
    e.AuthURL = fake.BaseURL() + QStringLiteral("/v1");
    e.TokenURL = fake.BaseURL() + QStringLiteral("/token");
    e.FirestoreURL = fake.BaseURL();
    e.StorageURL = fake.BaseURL();
    config->SetEndpoints(e);
    return config;
}

} // namespace hl::test
