#pragma once
// Records of the generative AI client that the client interfaces carry, with
// their clearing and text helpers.

#include <QString>
#include <QStringList>

#include <array>

namespace hl {

struct TGeminiAIUsageMetaData {
    int PromptTokenCount = 0;
    int GeneratedTokenCount = 0;
    int TotalTokenCount = 0;
    void Init() { *this = TGeminiAIUsageMetaData(); }
};

struct TGeminiModelDetails {
    QString ModelFullName;
    QString BaseModelId;
    QString Version;
    QString DisplayName;
    QString Description;
    int InputTokenLimit = 0;
    int OutputTokenLimit = 0;
    QStringList SupportedGenerationMethods;
    double Temperature = 0;
    double MaxTemperature = 0;
    double TopP = 0;
    int TopK = 0;
    void Init() { *this = TGeminiModelDetails(); }
};

enum TGeminiAIResultState {
    grsUnknown,
    grsTransmitError,
    grsParseError,
    grsValid,
    grsBlockedBySafety,
    grsBlockedbyOtherReason,
};

enum TGeminiAIFinishReason { gfrUnknown, gfrStop, gfrMaxToken, gfrSafety, gfrRecitation, gfrOther };

// "?", "Stop", "Max token", "Safty", "Recitation", "Other" by ordinal.
QString GeminiFinishReasonText(TGeminiAIFinishReason reason);
// Empty for no part, the part itself for one, else "- " + part + CR LF for each.
QString GeminiResultPartsText(const QStringList& parts);

// The finish reasons met in one answer.
class TGeminiAIFinishReasons {
public:
    void Include(TGeminiAIFinishReason reason) { fBits |= 1u << reason; }
    bool Contains(TGeminiAIFinishReason reason) const { return (fBits & (1u << reason)) != 0; }
    bool IsEmpty() const { return fBits == 0; }

private:
    unsigned fBits = 0;
};

enum THarmCategory {
    hcUnspecific,
    hcHateSpeech,
    hcHarassment,
    hcSexuallyExplicit,
    hcDangerousContent,
    hcCivicIntegrity,
    hcDangerous,
    hcMedicalAdvice,
    hcSexual,
    hcViolence,
    hcToxicity,
    hcDerogatory,
};
constexpr int kHarmCategoryCount = hcDerogatory + 1;

// The service's name of a category; "?" for hcUnspecific.
QString HarmCategoryToStr(THarmCategory category);
// Case-blind; an unknown name gives hcUnspecific.
THarmCategory HarmCategoryFromStr(const QString& text);

enum TSafetyBlockLevel { sblNone, sblOnlyHigh, sblMediumAndAbove, sblLowAndAbove, sblUseDefault };
QString SafetyBlockLevelToStr(TSafetyBlockLevel level);

enum TSafetyProbability { spUnknown, spNegligible, spLow, spMedium, spHigh };
// "NEGLIGIBLE", "LOW", "MEDIUM", "HIGH" (case-blind); anything else spUnknown.
TSafetyProbability SafetyProbabilityFromStr(const QString& text);

struct TSafetyRating {
    TSafetyProbability Probability = spUnknown;
    TSafetyProbability Severity = spUnknown;
    double ProbabilityScore = 0;
    double SeverityScore = 0;
    void Init() { *this = TSafetyRating(); }
};

// One answer candidate.
struct TGeminiAIResult {
    TGeminiAIFinishReason FinishReason = gfrUnknown;
    int Index = 0;
    QStringList PartText;
    std::array<TSafetyRating, kHarmCategoryCount> SafetyRatings {};
    QString ResultAsMarkDown() const { return GeminiResultPartsText(PartText); }
    QString FinishReasonAsStr() const { return GeminiFinishReasonText(FinishReason); }
};

} // namespace hl
