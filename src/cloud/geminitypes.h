#pragma once
// Records of the generative AI client that the client interfaces carry, with
// their clearing and text helpers.

#include <QString>
#include <QStringList>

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

// One answer candidate; the generative AI client fills the rest of it.
struct TGeminiAIResult {
    TGeminiAIFinishReason FinishReason = gfrUnknown;
    int Index = 0;
    QStringList PartText;
    QString ResultAsMarkDown() const { return GeminiResultPartsText(PartText); }
    QString FinishReasonAsStr() const { return GeminiFinishReasonText(FinishReason); }
};

} // namespace hl
