// The annotation records: reading from JSON with their exceptions, and their
// text forms, one table row per record kind.
#include "cloud/visionapi.h"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

using namespace hl;

namespace {

// Parses the text into its top-level JSON object; a text that does not parse, or is not an object,
// gives an empty object.
QJsonObject Obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Init runs before SetFromJSON, so members the JSON leaves out keep the values Init gives them;
// the filled record is returned by value.
template <class T> T Read(const char* json)
{
    T t;
    t.Init();
    t.SetFromJSON(Obj(json));
    return t;
}

// Collects the record's AddStrings lines at the given indent and joins them with '|', so the
// table's expected texts mark each line break with '|'. Indent 1 shows as one leading space in
// those texts and indent 0 as none.
template <class T> QString Lines(const char* json, int indent = 1)
{
    QStringList s;
    Read<T>(json).AddStrings(s, indent);
    return s.join(QLatin1Char('|'));
}

// kind labels the case in failure output, render builds the text only when the loop calls it,
// which is after the locale switch, and expected is read as UTF-8 before the compare.
struct TRecordCase {
    const char* kind;
    std::function<QString()> render;
    const char* expected;
};

} // namespace

TEST(VisionRecords, TextFormsOfEveryRecordKind)
{
    // Zero or absent members are left out of the short forms: a vertex with only y prints "[y:
    // 7]", and x 0.25 with y 0 prints "[x: 0.25]". A uint64Value beyond 18446744073709551615, or
    // with a non-digit as in "12a", reads as 0. A topicality of 0.905 next to a score of 0.901 is
    // left out of the text.
    const TRecordCase cases[] = {
        { "error", [] { return Read<TErrorStatus>(R"({"error":{"code":5,"message":"gone"}})").AsStr(); },
            R"(Error "gone" (5))" },
        { "no error", [] { return Read<TErrorStatus>(R"({})").AsStr(); }, "" },
        { "vertex", [] { return Read<TVertex>(R"({"y":7})").AsStr(); }, "[y: 7]" },
        { "normalized vertex", [] { return Read<TNormalizedVertex>(R"({"x":0.25,"y":0})").AsStr(); }, "[x: 0.25]" },
        { "bounding poly", [] { return Lines<TBoundingPoly>(R"({"vertices":[{"x":1},{"x":2,"y":3}]})"); },
            " Vertices: [x: 1][x: 2,y: 3]" },
        { "bounding poly normalized", [] { return Lines<TBoundingPoly>(R"({"normalizedVertices":[{"x":0.5}]})"); },
            " Normalized Vertices: [x: 0.5]" },
        { "empty bounding poly", [] { return Lines<TBoundingPoly>("{}"); }, "" },
        { "location", [] { return Lines<TLocationInfo>(R"({"latLng":{"latitude":-33.5,"longitude":151.25}})"); },
            " Location latitude -33.500000 longitude 151.250000" },
        { "location without latLng", [] { return Lines<TLocationInfo>(R"({"latitude":5})"); },
            " Location latitude  0.000000 longitude  0.000000" },
        { "property max uint64",
            [] { return Lines<TProperty>(R"({"name":"n","uint64Value":"18446744073709551615"})"); },
            R"( Property "n"=18446744073709551615)" },
        { "property beyond uint64",
            [] { return Lines<TProperty>(R"({"name":"n","uint64Value":"18446744073709551616"})"); },
            R"( Property "n"=0)" },
        { "property no number", [] { return Lines<TProperty>(R"({"name":"n","uint64Value":"12a"})"); },
            R"( Property "n"=0)" },
        { "property value and number",
            [] { return Lines<TProperty>(R"({"name":"n","value":"v","uint64Value":"9223372036854775808"})"); },
            R"( Property "n"="v" (9223372036854775808))" },
        { "entity score near topicality",
            [] { return Lines<TEntityAnnotation>(R"({"description":"d","score":0.901,"topicality":0.905})"); },
            R"( "d" score 90.1%)" },
        { "entity full",
            [] {
                // Each nested list opens with an "N of M" line and its items sit two spaces deeper
                // than that line. mid and locale come after score and topicality, whatever their
                // order in the JSON.
                return Lines<TEntityAnnotation>(
                    R"({"mid":"/m/1","locale":"de","description":"d","score":0.5,"topicality":0.25,)"
                    R"("locations":[{"latLng":{"latitude":1,"longitude":2}}],"properties":[{"name":"a","value":"b"}]})");
            },
            R"( "d" score 50.0% topicality 25.0% locale de (mid /m/1)| Location 1 of 1|   Location latitude  1.000000 )"
            R"(longitude  2.000000| Property 1 of 1|   Property "a"="b")" },
        { "face position", [] { return Read<TFacePosition>(R"({"x":1,"z":2.5})").AsStr(); }, "[x: 1,z: 2.5]" },
        { "unknown face landmark", [] { return Lines<TFaceLandmark>(R"({"type":"THIRD_EYE"})"); },
            " Face landmark Unkown at []" },
        { "face landmark eyebrow",
            [] { return Lines<TFaceLandmark>(R"({"type":"right_of_left_eyebrow","position":{"y":3}})"); },
            " Face landmark RightOfLeftEyeBrow at [y: 3]" },
        { "face",
            [] {
                // Angles show rounded to whole degrees: -0.5 gives 0, 1.5 gives 2 and 89.6 gives
                // 90. A missing landmarking confidence shows 0.0%. "very_likely" is matched
                // without regard to case. The unrecognised "sometimes" and every likelihood absent
                // from the JSON print as unknown likelihood.
                return Lines<TFaceAnnotation>(R"({"rollAngle":-0.5,"panAngle":1.5,"tiltAngle":89.6,)"
                                              R"("detectionConfidence":0.5,"joyLikelihood":"very_likely",)"
                                              R"("blurredLikelihood":"sometimes"})");
            },
            " Face detection confidence 50.0%| Face angles roll 0\u00b0 pan/yaw 2\u00b0 tilt/pitch 90\u00b0|"
            " Landmarking confidence 0.0%| Emotions: joy very likely, sorrow unknown likelihood, anger unknown "
            "likelihood, surprise unknown likelihood| Face detection details: under exposed unknown likelihood, "
            "blurred unknown likelihood, head wear unknown likelihood" },
        { "localized object",
            [] {
                // The language code fr is shown as the name French. The bounding poly's lines come
                // one level deeper, with three leading spaces at indent 1.
                return Lines<TLocalizedObjectAnnotation>(
                    R"({"name":"Car","languageCode":"fr","score":0.125,"mid":"/m/k",)"
                    R"("boundingPoly":{"vertices":[{"x":4}]}})");
            },
            R"( "Car" language French score 12.5% (mid: /m/k)|   Vertices: [x: 4])" },
        { "object annotation", [] { return Lines<TObjectAnnotation>(R"({"name":"Cup"})"); }, R"( "Cup")" },
        { "detected language", [] { return Read<TDetectedLanguage>(R"({"languageCode":"de"})").AsStr(); },
            R"("German")" },
        { "text property",
            [] {
                // AsStr puts the detected language and the break on one line, separated by a
                // comma. isPrefix true reads "Prepends break", and EOL_SURE_SPACE is named
                // line-wrapping.
                return Read<TTextProperty>(R"({"detectedLanguages":[{"languageCode":"en","confidence":0.5}],)"
                                           R"("detectedBreak":{"type":"EOL_SURE_SPACE","isPrefix":true}})")
                    .AsStr();
            },
            R"("English" confidence 50.0%,Prepends break: line-wrapping)" },
        { "text property lines", [] { return Lines<TTextProperty>(R"({"detectedBreak":{"type":"HYPHEN"}})"); },
            " Break: end line hyphen" },
        { "symbol long",
            [] {
                // AsStr(false) gives the long form, which appends the symbol's own property break
                // after its confidence.
                return Read<TSymbols>(R"({"text":"a","confidence":0.5,"property":{"detectedBreak":{"type":"SPACE"}}})")
                    .AsStr(false);
            },
            R"("a" , 50.0% confidence Break: regular space)" },
        { "word",
            [] { return Read<TWord>(R"({"symbols":[{"text":"o"},{"text":"k"}],"confidence":0.75})").AsStr(false); },
            R"("ok", confidence 75.0%)" },
        { "paragraph",
            [] {
                // Two one-symbol words without breaks come out as "a b", in quotes.
                return Read<TParagraph>(R"({"words":[{"symbols":[{"text":"a"}]},{"symbols":[{"text":"b"}]}]})").AsStr();
            },
            R"("a b")" },
        { "block",
            [] { return Lines<TBlock>(R"({"blockType":"barcode","confidence":0.5,"paragraphs":[{"words":[]}]})", 0); },
            R"(Block type: Barcode confidence 50.0%|Paragraph 1 of 1: "")" },
        { "text page", [] { return Lines<TTextPages>(R"({"height":10})", 0); }, "height 10 " },
        { "text annotation", [] { return Lines<TTextAnnotation>(R"({"text":"\u00e9\n"})", 0); },
            R"(Encoded text: "\u00e9\u000a")" },
        { "no text", [] { return Lines<TTextAnnotation>("{}", 0); }, "No text found" },
        { "colour", [] { return Read<TColorInfo>(R"({"color":{"red":1},"score":0.5,"pixelFraction":0.125})").AsStr(); },
            "R1 G0 B0 A1, score 50.0%, pixel fraction 12.5%" },
        { "image properties", [] { return Lines<TImagePropertiesAnnotation>("{}", 0); }, "No dominante colors" },
        { "crop hint", [] { return Lines<TCropHint>(R"({"confidence":0.5,"importanceFraction":0.25})", 0); },
            "Confidence 50.0%, importance Fraction 25.0%" },
        { "crop hints", [] { return Lines<TCropHintsAnnotation>("{}", 0); }, "No crop hints" },
        { "web entity", [] { return Read<TWebEntity>(R"({"entityId":"e","description":"d"})").AsStr(); },
            R"("d" (Id e))" },
        { "web image", [] { return Read<TWebImage>(R"({"url":"u","score":0.5})").AsStr(); }, "URL: u score 50.0%" },
        { "web label", [] { return Read<TWebLabel>(R"({"languageCode":"en"})").AsStr(); }, "No label found" },
        { "web page",
            [] {
                // The page's partial matching images follow the page line, each with a running "1
                // of 1" count.
                return Lines<TWebPage>(
                    R"({"url":"u","pageTitle":"t","score":0.5,"partialMatchingImages":[{"url":"p"}]})", 0);
            },
            R"("t" URL: u score 50.0%|Partial matching image 1 of 1: URL: p)" },
        { "web detection leaves out its pages",
            [] {
                // pagesWithMatchingImages produces no lines here: only the web entity appears,
                // with its score after the Id.
                return Lines<TWebDetection>(R"({"webEntities":[{"entityId":"e","description":"d","score":0.5}],)"
                                            R"("pagesWithMatchingImages":[{"url":"u"}]})",
                    0);
            },
            R"(Web entity 1 of 1: "d" (Id e) 50.0% score)" },
        { "safe search", [] { return Lines<TSafeSearchAnnotation>(R"({"spoof":"Possible"})", 0).section('|', 1, 1); },
            "Likelihood for spoofed (fake) content: possible" },
        { "key value", [] { return Read<TKeyValue>(R"({"key":"k","value":"v"})").AsStr(); }, R"("k"= v)" },
        { "product", [] { return Lines<TProduct>(R"({"displayName":"D","description":"x"})", 0); },
            R"(Product "D"|Description: x)" },
        { "product result", [] { return Lines<TProductResult>(R"({"image":"i","score":0.5})", 0); },
            R"(Product ""|image i|score 50.0%)" },
        { "grouped product",
            [] { return Lines<TGroupedProductResult>(R"({"objectAnnotations":[{"name":"n","mid":"m"}]})", 0); },
            R"(Object annotation 1 of 1|  "n" (mid: m))" },
        { "no products", [] { return Lines<TProductSearchAnnotation>("{}", 0); }, "No products found" },
        { "context", [] { return Lines<TImageAnnotationContext>(R"({"pageNumber":3})", 0); }, "Page number: 3" },
    };
    // Numbers read the same whatever the user's locale.
    const QLocale saved;
    // The German locale writes decimals with a comma. Switching it before the loop shows that
    // every number, e.g. 0.25 or 50.0%, is formatted with a fixed '.'. saved holds the previous
    // default, which QLocale() copied when it was constructed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const TRecordCase& c : cases) {
        // Puts the case's kind into any failure message from this iteration.
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.render(), QString::fromUtf8(c.expected));
    }
    // EXPECT_EQ does not leave the test on a mismatch, so the previous default is restored even
    // after failures.
    QLocale::setDefault(saved);
}

TEST(VisionRecords, ColourAlpha)
{
    // A color object without alpha reads as alpha 1, and an explicit 0 is kept.
    EXPECT_EQ(Read<TColorInfo>(R"({"color":{"red":1,"green":2,"blue":3}})").Alpha, 1);
    EXPECT_EQ(Read<TColorInfo>(R"({"color":{"alpha":0}})").Alpha, 0);
    // Without a color member the colour fields are set to zero, alpha included, although Init
    // alone gives alpha 1, as checked below.
    const TColorInfo none = Read<TColorInfo>(R"({"score":0.5})");
    EXPECT_EQ(none.Alpha, 0);
    EXPECT_EQ(none.Red, 0);
    TColorInfo fresh;
    fresh.Init();
    EXPECT_EQ(fresh.Alpha, 1);
}

TEST(VisionRecords, UnsignedValuesKeepTheirWholeRange)
{
    // The value is read from a JSON string, so the full unsigned range survives, including numbers
    // above the signed 64-bit maximum.
    EXPECT_EQ(Read<TProperty>(R"({"uint64Value":"18446744073709551615"})").uInt64Value, 18446744073709551615ull);
    EXPECT_EQ(Read<TProperty>(R"({"uint64Value":"9223372036854775808"})").uInt64Value, 9223372036854775808ull);
    // A negative text, like a missing member, gives 0.
    EXPECT_EQ(Read<TProperty>(R"({"uint64Value":"-1"})").uInt64Value, 0u);
    EXPECT_EQ(Read<TProperty>(R"({})").uInt64Value, 0u);
}

TEST(VisionRecords, PlainTextByConfidence)
{
    // One block holds paragraphs of confidence 0.4, 0 and 0.6, and a second block has no
    // paragraphs.
    const char* page = R"({"blocks":[{"paragraphs":[)"
                       R"({"confidence":0.4,"words":[{"symbols":[{"text":"low"}]}]},)"
                       R"({"confidence":0,"words":[{"symbols":[{"text":"any"}]},{"symbols":[{"text":"way"}]}]},)"
                       R"({"confidence":0.6,"words":[{"symbols":[{"text":"high"}]}]}]},)"
                       R"({"paragraphs":[]}]})";
    const TTextPages p = Read<TTextPages>(page);
    // 0.4 is below the threshold 0.5, so the paragraph yields an empty string.
    EXPECT_EQ(p.Blocks.at(0).Paragraphs.at(0).GetText(0.5), QString());
    // A paragraph of confidence 0 passes even a threshold of 0.99, so zero counts as unrated and
    // is always kept.
    EXPECT_EQ(p.Blocks.at(0).Paragraphs.at(1).GetText(0.99), QStringLiteral("any way"));
    // Paragraphs that pass are joined with a newline. The empty block adds no line.
    EXPECT_EQ(p.GetText(0.5), QStringLiteral("any way\nhigh"));
    EXPECT_EQ(p.GetText(0.3), QStringLiteral("low\nany way\nhigh"));
    TTextAnnotation a;
    a.Init();
    // An empty page between two copies adds no blank line: the result is the two copies' texts
    // joined by one newline.
    a.TextPages = { p, TTextPages(), p };
    EXPECT_EQ(a.GetText(0.5), QStringLiteral("any way\nhigh\nany way\nhigh"));
}

TEST(VisionRecords, EnumerationTextsIgnoreLetterCase)
{
    // Likelihood texts match without regard to case. An unknown word gives lhUnknown.
    EXPECT_EQ(LikelihoodFromStr(QStringLiteral("very_likely")), lhVeryLikely);
    EXPECT_EQ(LikelihoodFromStr(QStringLiteral("LIKELY")), lhLikely);
    EXPECT_EQ(LikelihoodFromStr(QStringLiteral("maybe")), lhUnknown);
    EXPECT_EQ(DetectedBreakTypeFromStr(QStringLiteral("Sure_Space")), dbtSureSpace);
    EXPECT_EQ(BlockTypeFromStr(QStringLiteral("ruler")), btRuler);
    // An empty text gives the unknown block type.
    EXPECT_EQ(BlockTypeFromStr(QString()), btUnkown);
    EXPECT_EQ(FaceLandmarkTypeToStr(flmNoseBottomCenter), QStringLiteral("NOSE_BOTTOM_CENTER"));
    // The text spelling EYEBROW is kept in the texts even where the enumerator writes EyeBrow.
    EXPECT_EQ(FaceLandmarkTypeToStr(flmLeftOfRightEyeBrow), QStringLiteral("LEFT_OF_RIGHT_EYEBROW"));
    EXPECT_EQ(FaceLandmarkTypeToStr(flmLeftEyebrowUpperMidpoint), QStringLiteral("LEFT_EYEBROW_UPPER_MIDPOINT"));
    // Round trip for every type from flmLeftEye up to, but not including, kFaceLandmarkTypeCount.
    // Feeding back the lowercased name shows that FromStr ignores case, and streaming t names any
    // failing type.
    for (int t = flmLeftEye; t < kFaceLandmarkTypeCount; ++t) {
        const auto type = static_cast<TFaceLandmarkType>(t);
        EXPECT_EQ(FaceLandmarkTypeFromStr(FaceLandmarkTypeToStr(type).toLower()), type) << t;
    }
}

TEST(VisionRecords, MissingMembersThatLeaveTheFieldAsItWas)
{
    TBoundingPoly poly = Read<TBoundingPoly>(R"({"vertices":[{"x":1}]})");
    // A second read without vertices keeps the vertex list already held, and it adds the
    // normalized one.
    poly.SetFromJSON(Obj(R"({"normalizedVertices":[{"x":0.5}]})"));
    EXPECT_EQ(poly.Vertices.size(), 1);
    EXPECT_EQ(poly.NormalizedVertices.size(), 1);

    TTextPages page = Read<TTextPages>(R"({"width":5,"height":6,"confidence":0.5,"blocks":[{}]})");
    // An empty object leaves width, height and blocks as they were.
    page.SetFromJSON(Obj("{}"));
    EXPECT_EQ(page.Width, 5);
    EXPECT_EQ(page.Height, 6);
    EXPECT_EQ(page.Blocks.size(), 1);

    TTextProperty prop = Read<TTextProperty>(R"({"detectedBreak":{"type":"SPACE","isPrefix":true}})");
    // An empty detectedBreak object keeps the break type but resets isPrefix to false.
    prop.SetFromJSON(Obj(R"({"detectedBreak":{}})"));
    EXPECT_EQ(prop.DetectedBreakType, dbtSpace);
    EXPECT_FALSE(prop.DetectedBreakIsPrefix);
    // Without any detectedBreak member, the type goes back to unknown.
    prop.SetFromJSON(Obj("{}"));
    EXPECT_EQ(prop.DetectedBreakType, dbtUnknown);

    TErrorStatus err = Read<TErrorStatus>(R"({"error":{"code":1}})");
    EXPECT_TRUE(err.ErrorFound);
    // A missing error member clears ErrorFound, so an error from an earlier read does not linger.
    err.SetFromJSON(Obj("{}"));
    EXPECT_FALSE(err.ErrorFound);

    // A nested record whose member is missing is reset.
    TEntityAnnotation e = Read<TEntityAnnotation>(R"({"boundingPoly":{"vertices":[{"x":1}]}})");
    // This contrasts with TBoundingPoly's own lists above, which a missing member leaves
    // untouched.
    e.SetFromJSON(Obj("{}"));
    EXPECT_TRUE(e.BoundingBox.Vertices.isEmpty());
}

TEST(VisionRecords, ContextNeedsItsPageNumber)
{
    TImageAnnotationContext c;
    // No Init is called first. The missing pageNumber alone makes SetFromJSON throw EVisionML.
    EXPECT_THROW(c.SetFromJSON(Obj(R"({"uri":"gs://x"})")), EVisionML);
    EXPECT_EQ(Read<TImageAnnotationContext>(R"({"pageNumber":4})").PageNumber, 4);
}

TEST(VisionRecords, InitClearsOnlyTheListedTexts)
{
    TProperty p = Read<TProperty>(R"({"name":"n","value":"v"})");
    // Init keeps Name and clears Value, so a reused record carries its old name into the next
    // read.
    p.Init();
    EXPECT_EQ(p.Name, QStringLiteral("n"));
    EXPECT_TRUE(p.Value.isEmpty());
    TProductResult r = Read<TProductResult>(R"({"image":"i","score":0.5})");
    // Here Init clears both the image and the score.
    r.Init();
    EXPECT_TRUE(r.Image.isEmpty());
    EXPECT_EQ(r.Score, 0);
    TWebLabel l = Read<TWebLabel>(R"({"label":"x","languageCode":"en"})");
    // LabelText survives Init while LanguageCode is cleared.
    l.Init();
    EXPECT_EQ(l.LabelText, QStringLiteral("x"));
    EXPECT_TRUE(l.LanguageCode.isEmpty());
}
