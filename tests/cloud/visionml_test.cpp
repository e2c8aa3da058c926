// The annotation client against the loopback fake. The answer in
// tests/data/cloud/vision_annotate_two_pages.json is written after the Cloud
// Vision API v1 REST reference, files.annotate (BatchAnnotateFilesResponse
// with one AnnotateFileResponse holding one AnnotateImageResponse per page).
#include "aitest.h"
#include "cloud/configuration.h"
#include "cloud/visionml.h"
#include "cloudtest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace hl;
using namespace hl::test;

namespace {

// A text answer with a JSON content type and UTF-8 charset, with status 200 unless another is
// given.
TFakeResponse JsonAnswer(const QByteArray& body, int status = 200)
{
    return TFakeResponse::Text(body, status, "application/json; charset=UTF-8");
}

// Returns the message of the ECloudError that f throws, or a marker text if f returns normally;
// other exceptions pass through.
QString RaisedText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECloudError& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

// Every accessor of every page, as the records render themselves.
QStringList RenderAllPages(const IVisionMLResponse& r)
{
    // Each page gets a heading with its error, then one heading per annotation kind followed by
    // its entries. The result is compared with a text fixture, so any change of order or heading
    // text changes the comparison.
    QStringList s;
    for (int p = 0; p < r.GetNoPages(); ++p) {
        s << QStringLiteral("== page %1: %2").arg(p).arg(r.GetError(p).AsStr());
        auto list = [&s](const char* title, const TAnnotationList& l) {
            s << QString::fromLatin1(title);
            for (const TEntityAnnotation& a : l)
                a.AddStrings(s, 2);
        };
        list("labels", r.LabelAnnotations(p));
        list("landmarks", r.LandmarkAnnotations(p));
        list("logos", r.LogoAnnotations(p));
        list("texts", r.TextAnnotations(p));
        s << QStringLiteral("full text");
        r.FullTextAnnotations(p).AddStrings(s, 2);
        s << QStringLiteral("image properties");
        r.ImagePropAnnotation(p).AddStrings(s, 2);
        s << QStringLiteral("crop hints");
        r.CropHintsAnnotation(p).AddStrings(s, 2);
        s << QStringLiteral("web");
        r.WebDetection(p).AddStrings(s, 2);
        s << QStringLiteral("safe search");
        r.SafeSearchAnnotation(p).AddStrings(s, 2);
        s << QStringLiteral("faces");
        for (const TFaceAnnotation& f : r.FaceAnnotation(p))
            f.AddStrings(s, 2);
        s << QStringLiteral("objects");
        for (const TLocalizedObjectAnnotation& o : r.LocalizedObjectAnnotation(p))
            o.AddStrings(s, 2);
        s << QStringLiteral("products");
        r.ProductSearchAnnotation(p).AddStrings(s, 2);
        s << QStringLiteral("context");
        r.ImageAnnotationContext(p).AddStrings(s, 2);
    }
    return s;
}

class VisionTest : public ::testing::Test {
protected:
    TCloudFake fake;
    // The key "K" reappears as the "key" query value of each request, and the fake's base URL with
    // "/v1" prefixes every path.
    std::shared_ptr<TVisionML> vision = std::make_shared<TVisionML>(
        QStringLiteral("p"), QStringLiteral("K"), nullptr, QStringLiteral("us-central1"), fake.BaseURL() + "/v1");
};

} // namespace

TEST_F(VisionTest, FileRequestListsFeaturesInEnumerationOrder)
{
    // One file holding one empty page answer is enough for the call to succeed.
    fake.Enqueue(JsonAnswer(R"({"responses":[{"responses":[{}]}]})"));
    vision->AnnotateFileSynchronous(
        QStringLiteral("QUJD"), QStringLiteral("image/png"), { vmlLabelDetection, vmlFaceDetection }, 10, vmUnset);
    const TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, "/v1/files:annotate?key=K");
    // The client authenticates only by the API key in the query.
    EXPECT_FALSE(r.HasHeader("Authorization"));
    // The features were passed as label then face but are listed face first, in enumeration order,
    // each with the same maxResults; vmUnset adds no "model" member.
    EXPECT_EQ(r.Body,
        R"({"requests":[{"inputConfig":{"content":"QUJD","mimeType":"image/png"},"features":[)"
        R"({"type":"FACE_DETECTION","maxResults":10},{"type":"LABEL_DETECTION","maxResults":10}]}]})");
}

TEST_F(VisionTest, StorageRequestWithModel)
{
    struct TCase {
        TVisionModel model;
        QByteArray feature;
    };
    const TCase cases[] = {
        { vmLatest, R"({"type":"OBJECT_LOCALIZATION","maxResults":5,"model":"builtin/latest"})" },
        { vmStable, R"({"type":"OBJECT_LOCALIZATION","maxResults":5,"model":"builtin/stable"})" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.feature.constData());
        // An inner list without page answers gives a response of zero pages.
        fake.Enqueue(JsonAnswer(R"({"responses":[{"responses":[]}]})"));
        IVisionMLResponsePtr resp = vision->AnnotateStorageSynchronous(
            QStringLiteral("gs://b/o.pdf"), QStringLiteral("application/pdf"), { vmlObjectLocalization }, 5, c.model);
        EXPECT_EQ(resp->GetNoPages(), 0);
        EXPECT_EQ(fake.LastRequest().Body,
            R"({"requests":[{"inputConfig":{"gcsSource":{"uri":"gs://b/o.pdf"},"mimeType":"application/pdf"},)"
            R"("features":[)"
                + c.feature + "]}]}");
    }
}

TEST_F(VisionTest, UnknownFeatureIsRefused)
{
    // A value outside the enumeration raises an error that names the value.
    EXPECT_EQ(RaisedText([] { TVisionML::FeatureName(static_cast<TVisionMLFeature>(13)); }),
        QStringLiteral("Unknown feature 13"));
}

TEST_F(VisionTest, AnswerMustHoldExactlyOneFile)
{
    // An answer with two files is refused, and the message gives the count.
    fake.Enqueue(JsonAnswer(R"({"responses":[{"responses":[]},{"responses":[]}]})"));
    EXPECT_EQ(RaisedText([&] {
        vision->AnnotateFileSynchronous(QStringLiteral("QUJD"), QStringLiteral("image/png"), { vmlLabelDetection });
    }),
        QStringLiteral("ML Vision does not return one object as expected, but 2"));
    // An HTTP error raises the service's message from the answer body.
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("Invalid API key")));
    EXPECT_EQ(RaisedText([&] {
        vision->AnnotateFileSynchronous(QStringLiteral("QUJD"), QStringLiteral("image/png"), { vmlLabelDetection });
    }),
        QStringLiteral("Invalid API key"));
}

TEST_F(VisionTest, EveryAccessorOfATwoPageAnswer)
{
    // Ten features are requested, and the fixture answers with two pages.
    fake.Enqueue(JsonAnswer(CloudData(QStringLiteral("vision_annotate_two_pages.json"))));
    IVisionMLResponsePtr r
        = vision->AnnotateStorageSynchronous(QStringLiteral("gs://bucket/scan.pdf"), QStringLiteral("application/pdf"),
            { vmlLabelDetection, vmlTextDetection, vmlDocTextDetection, vmlFaceDetection, vmlObjectLocalization,
                vmlSafeSearchDetection, vmlImageProperties, vmlCropHints, vmlWebDetection, vmlProductSearch });
    ASSERT_EQ(r->GetNoPages(), 2);
    const QString expected = QString::fromUtf8(CloudData(QStringLiteral("vision_annotate_two_pages.txt")));
    EXPECT_EQ(RenderAllPages(*r).join(QLatin1Char('\n')) + QLatin1Char('\n'), expected);

    // A page number at or beyond the page count gives empty results.
    EXPECT_TRUE(r->LabelAnnotations(2).isEmpty());
    EXPECT_TRUE(r->GetPageAsFormatedJSON(2).isEmpty());
    EXPECT_FALSE(r->GetError(2).ErrorFound);
    // A page out of range gives a default record, whose page number is 0.
    EXPECT_EQ(r->ImageAnnotationContext(5).PageNumber, 0);
    // A page without safe search gives the initial record.
    EXPECT_EQ(r->SafeSearchAnnotation(1).RacyContent, lhUnknown);
    EXPECT_EQ(r->SafeSearchAnnotation(0).RacyContent, lhVeryLikely);
    // Both the single page and the whole answer come back as pretty-printed JSON with four-space
    // indentation.
    EXPECT_TRUE(r->GetPageAsFormatedJSON(1).startsWith(QStringLiteral("{\n    \"context\": {")));
    EXPECT_TRUE(r->GetFormatedJSON().startsWith(QStringLiteral("{\n    \"responses\": [")));
    EXPECT_EQ(r->FullTextAnnotations(0).GetText(0.5), QStringLiteral("Hi a"));
    // Each error detail is kept as a compact JSON text.
    EXPECT_EQ(r->GetError(1).Details, QStringList { QStringLiteral(R"({"@type":"x"})") });
}

TEST_F(VisionTest, AsynchronousFormsAndTheirRequestIds)
{
    fake.Enqueue(JsonAnswer(R"({"responses":[{"responses":[{"labelAnnotations":[{"description":"Dog"}]}]}]})"));
    IVisionMLResponsePtr got;
    vision->AnnotateFile(
        QStringLiteral("QUJD"), QStringLiteral("image/jpeg"), { vmlLabelDetection },
        [&](IVisionMLResponsePtr r) {
            // Results are delivered on the GUI thread.
            HL_EXPECT_GUI_THREAD();
            got = r;
        },
        [](const QString&, const QString& msg) { ADD_FAILURE() << msg.toStdString(); }, QStringLiteral("mine"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got != nullptr; }, 30000));
    EXPECT_EQ(got->LabelAnnotations(0).value(0).Description, QStringLiteral("Dog"));

    // An empty outer list of files is refused in the same way as a list of two.
    fake.Enqueue(JsonAnswer(R"({"responses":[]})"));
    QString id, error;
    vision->AnnotateStorage(
        QStringLiteral("gs://b/x.tif"), QStringLiteral("image/tiff"), { vmlLabelDetection },
        [](IVisionMLResponsePtr) { ADD_FAILURE() << "no response expected"; },
        [&](const QString& requestID, const QString& msg) {
            id = requestID;
            error = msg;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 30000));
    // Without a request ID, the error callback receives the storage URI in its place.
    EXPECT_EQ(id, QStringLiteral("gs://b/x.tif"));
    EXPECT_EQ(error, QStringLiteral("ML Vision does not return one object as expected, but 0"));
}

TEST_F(VisionTest, TheConfigurationMakesTheClientAtItsEndpoint)
{
    TFirebaseConfiguration config(QStringLiteral("A2"), QStringLiteral("p"));
    TCloudEndpoints e = config.Endpoints();
    // The endpoints are copied, changed and set back, so only the vision URL moves to the fake.
    e.VisionURL = fake.BaseURL() + "/v1";
    config.SetEndpoints(e);
    fake.Enqueue(JsonAnswer(R"({"responses":[{"responses":[{}]}]})"));
    config.VisionML()->AnnotateFileSynchronous(QStringLiteral("QQ=="), QStringLiteral("image/png"), { vmlCropHints });
    // The configuration's own API key reaches the request.
    EXPECT_EQ(fake.LastRequest().Target, "/v1/files:annotate?key=A2");
}

TEST_F(VisionTest, FailureWithoutErrorCallbackIsLogged)
{
    TLogLines log;
    fake.Enqueue(JsonAnswer(R"({"responses":[]})"));
    // Both callbacks are empty, so the failure can be seen only in the log.
    vision->AnnotateFile(
        QStringLiteral("QUJD"), QStringLiteral("image/png"), { vmlLabelDetection }, {}, {}, QStringLiteral("req7"));
    const QString expected = QStringLiteral("VisionML.OnGetResponse Firebase failure in req7: "
                                            "ML Vision does not return one object as expected, but 0");
    // The wait polls the collected log lines until the expected line, which names request req7,
    // appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Get().contains(expected); }, 30000))
        << log.Get().join('\n').toStdString();
}
