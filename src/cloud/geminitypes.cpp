#include "cloud/geminitypes.h"

namespace hl {

QString GeminiFinishReasonText(TGeminiAIFinishReason reason)
{
    switch (reason) {
    case gfrUnknown:
        return QStringLiteral("?");
    case gfrStop:
        return QStringLiteral("Stop");
    case gfrMaxToken:
        return QStringLiteral("Max token");
    case gfrSafety:
        return QStringLiteral("Safty");
    case gfrRecitation:
        return QStringLiteral("Recitation");
    case gfrOther:
        return QStringLiteral("Other");
    }
    return QStringLiteral("?");
}

QString GeminiResultPartsText(const QStringList& parts)
{
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1)
        return parts.first();
    QString text;
    for (const QString& p : parts)
        text += QStringLiteral("- ") + p + QStringLiteral("\r\n");
    return text;
}

} // namespace hl
