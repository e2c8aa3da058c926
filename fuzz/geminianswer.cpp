// A generative AI answer on arbitrary bytes: evaluation and every access.
#include "cloud/geminiai.h"
#include "cloud/request.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole input becomes the body of an answer with status 200, text "OK" and no headers, so
    // the response reads it as an accepted reply.
    hl::TFirebaseResponse answer(hl::THttpAnswer {
        200, QStringLiteral("OK"), {}, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)) });
    try {
        // If the body cannot be read as an answer, ECloudError is raised here or in an accessor
        // below, and the run ends at the handler.
        const hl::TGeminiResponse r(answer);
        (void)r.ResultAsMarkDown();
        (void)r.ResultAsHTML();
        (void)r.ResultStateStr();
        (void)r.FinishReasonsCommaSepStr();
        (void)r.FailureDetail();
        (void)r.RawFormatedJSONResult();
        for (int i = 0; i < r.NumberOfResults(); ++i)
            (void)r.EvalResult(i).FinishReasonAsStr();
        // ResultAsJSON is called only when the answer holds exactly one result.
        if (r.NumberOfResults() == 1)
            (void)r.ResultAsJSON();
    } catch (const hl::ECloudError&) {
    }
    return 0;
}
