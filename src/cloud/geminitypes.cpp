/*
 * Converts the client's enums to and from the text names the service uses, and builds display
 * texts for finish reasons and result parts. The harm category table is indexed by the enum value,
 * so both directions read one array. Lookups from text ignore case, and an unknown text falls back
 * to the enum's first value. Writing a category or block level back yields a service name, or a
 * placeholder when none applies.
 */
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
    // Each part becomes its own bullet line ending in CR LF, so the text also ends with a line
    // break. Two parts "a" and "b" give "- a\r\n- b\r\n".
    QString text;
    for (const QString& p : parts)
        text += QStringLiteral("- ") + p + QStringLiteral("\r\n");
    return text;
}

namespace {

    // Indexed by THarmCategory, so the order must match the enum and the size must be
    // kHarmCategoryCount. Slot 0 is null because hcUnspecific has no service name.
    const char* const kHarmCategoryNames[kHarmCategoryCount] = {
        nullptr,
        "HARM_CATEGORY_HATE_SPEECH",
        "HARM_CATEGORY_HARASSMENT",
        "HARM_CATEGORY_SEXUALLY_EXPLICIT",
        "HARM_CATEGORY_DANGEROUS_CONTENT",
        "HARM_CATEGORY_CIVIC_INTEGRITY",
        "HARM_CATEGORY_DANGEROUS",
        "HARM_CATEGORY_MEDICAL",
        "HARM_CATEGORY_SEXUAL",
        "HARM_CATEGORY_VIOLENCE",
        "HARM_CATEGORY_TOXICITY",
        "HARM_CATEGORY_DEROGATORY",
    };

} // namespace

QString HarmCategoryToStr(THarmCategory category)
{
    // The range guard keeps the null slot and any out-of-range cast value from being read.
    if (category <= hcUnspecific || category >= kHarmCategoryCount)
        return QStringLiteral("?");
    return QString::fromLatin1(kHarmCategoryNames[category]);
}

THarmCategory HarmCategoryFromStr(const QString& text)
{
    // Starts at 1 to skip the null slot of hcUnspecific.
    for (int c = hcUnspecific + 1; c < kHarmCategoryCount; ++c)
        if (text.compare(QLatin1String(kHarmCategoryNames[c]), Qt::CaseInsensitive) == 0)
            return static_cast<THarmCategory>(c);
    return hcUnspecific;
}

QString SafetyBlockLevelToStr(TSafetyBlockLevel level)
{
    switch (level) {
    case sblNone:
        return QStringLiteral("BLOCK_NONE");
    case sblOnlyHigh:
        return QStringLiteral("BLOCK_ONLY_HIGH");
    case sblMediumAndAbove:
        return QStringLiteral("BLOCK_MEDIUM_AND_ABOVE");
    case sblLowAndAbove:
        return QStringLiteral("BLOCK_LOW_AND_ABOVE");
    case sblUseDefault:
        break;
    }
    // sblUseDefault, and any value outside the enum, maps to the unspecified threshold.
    return QStringLiteral("HARM_BLOCK_THRESHOLD_UNSPECIFIED");
}

TSafetyProbability SafetyProbabilityFromStr(const QString& text)
{
    static const char* const kNames[] = { "NEGLIGIBLE", "LOW", "MEDIUM", "HIGH" };
    // Position i maps to spNegligible + i, so "LOW" (i = 1) gives spLow. The array order must
    // follow the enum.
    for (int i = 0; i < 4; ++i)
        if (text.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TSafetyProbability>(spNegligible + i);
    return spUnknown;
}

} // namespace hl
