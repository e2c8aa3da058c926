// An annotation answer on arbitrary bytes: the response and every record of
// every page, with their text forms.
#include "cloud/helpers.h"
#include "cloud/request.h"
#include "cloud/visionml.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input bytes become the body of a 200 "OK" answer without headers, as in the generative
    // answer target.
    hl::TFirebaseResponse answer(hl::THttpAnswer {
        200, QStringLiteral("OK"), {}, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)) });
    try {
        const hl::TVisionMLResponse r(answer);
        // s only collects the lines that the AddStrings calls append; nothing reads it back.
        QStringList s;
        (void)r.GetFormatedJSON();
        // p runs from 0 up to and including GetNoPages, so an answer without pages still runs the
        // body once, with p = 0.
        for (int p = 0; p <= r.GetNoPages(); ++p) {
            (void)r.GetPageAsFormatedJSON(p);
            (void)r.GetError(p).AsStr();
            // The four list accessors share one initializer list, so a single inner loop walks
            // every record of each kind.
            for (const auto& l :
                { r.LabelAnnotations(p), r.LandmarkAnnotations(p), r.LogoAnnotations(p), r.TextAnnotations(p) })
                for (const auto& a : l)
                    a.AddStrings(s, 2);
            const hl::TTextAnnotation text = r.FullTextAnnotations(p);
            text.AddStrings(s, 2);
            (void)text.GetText(0.5);
            r.ImagePropAnnotation(p).AddStrings(s, 2);
            r.CropHintsAnnotation(p).AddStrings(s, 2);
            r.WebDetection(p).AddStrings(s, 2);
            r.SafeSearchAnnotation(p).AddStrings(s, 2);
            for (const auto& f : r.FaceAnnotation(p))
                f.AddStrings(s, 2);
            for (const auto& o : r.LocalizedObjectAnnotation(p))
                o.AddStrings(s, 2);
            r.ProductSearchAnnotation(p).AddStrings(s, 2);
            // An ECloudError from the context of one page is caught here, so the loop goes on with
            // the next page instead of leaving through the outer handler.
            try {
                r.ImageAnnotationContext(p).AddStrings(s, 2);
            } catch (const hl::ECloudError&) {
            }
        }
    } catch (const hl::ECloudError&) {
    } catch (const hl::EDateTimeFormat&) {
        // A malformed time stamp is the answer's error, raised to the caller.
    }
    return 0;
}
