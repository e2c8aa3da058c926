/*
 * Annotation requests are built and sent, and the service's answers are parsed. FileBody or
 * StorageBody builds the input config, FeatureArray builds the feature list, and Body wraps both
 * into a "requests" array holding one request. SendSynchronous and Send then POST that body to
 * files:annotate, with the API key as a query parameter and no auth token. TVisionMLResponse
 * requires exactly one file response and keeps its inner "responses" as pages. The page accessors
 * build typed records from one page each, through PageList for arrays and PageRecord for single
 * objects.
 */
#include "cloud/visionml.h"

#include "cloud/jsonbody.h"
#include "cloud/request.h"
#include "platform/errortext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace hl {

namespace {

    // trimmed() drops the trailing newline that toJson appends, so the text ends at the closing
    // brace.
    QString Indented(const QJsonObject& obj)
    {
        // Qt indents by 4 blanks.
        return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented)).trimmed();
    }

    // The features in the enumeration's order, whatever order the set holds.
    TJSONBody FeatureArray(const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model)
    {
        // QSet iteration order is unspecified, so sorting makes the request text the same for
        // equal sets. For example, {vmlLabelDetection, vmlFaceDetection} gives FACE_DETECTION
        // before LABEL_DETECTION.
        QList<TVisionMLFeature> sorted(Features.cbegin(), Features.cend());
        std::sort(sorted.begin(), sorted.end());
        // The array is assembled as text from each built object. A size above 1 means an element
        // was already written and needs a comma before the next. An empty set yields "[]".
        QByteArray text = "[";
        for (TVisionMLFeature f : sorted) {
            TJSONObjectBuilder b;
            b.Add(QStringLiteral("type"), TVisionML::FeatureName(f));
            b.Add(QStringLiteral("maxResults"), MaxResultsPerFeature);
            if (Model == vmStable)
                b.Add(QStringLiteral("model"), QStringLiteral("builtin/stable"));
            else if (Model == vmLatest)
                b.Add(QStringLiteral("model"), QStringLiteral("builtin/latest"));
            if (text.size() > 1)
                text += ',';
            text += b.Build().Text();
        }
        return TJSONBody::FromText(text + ']');
    }

} // namespace

// ================================================================ response

TVisionMLResponse::TVisionMLResponse(const IFirebaseResponse& Response)
{
    // Throws unless the body is a JSON object. Two file responses give "...but 2". A file response
    // without an inner "responses" array gives zero pages.
    Response.CheckForJSONObj();
    fResp = Response.GetContentAsJSONObj();
    const QJsonArray files = fResp.value(QLatin1String("responses")).toArray();
    if (files.size() != 1)
        throw EVisionML(QStringLiteral("ML Vision does not return one object as expected, but %1").arg(files.size()));
    for (const QJsonValue& page : files.at(0).toObject().value(QLatin1String("responses")).toArray())
        fPages << page.toObject();
}

QString TVisionMLResponse::GetFormatedJSON() const { return Indented(fResp); }

// The whole answer is indented by GetFormatedJSON; this formats a single page.
QString TVisionMLResponse::GetPageAsFormatedJSON(int PageNo) const
{
    if (PageNo < 0 || PageNo >= fPages.size())
        return {};
    return Indented(fPages.at(PageNo));
}

// A missing member or a page number out of range gives an empty list. Each array element is turned
// into a T through its own SetFromJSON.
template <class T> QList<T> TVisionMLResponse::PageList(int PageNo, const char* member) const
{
    QList<T> list;
    if (PageNo < 0 || PageNo >= fPages.size())
        return list;
    for (const QJsonValue& v : fPages.at(PageNo).value(QLatin1String(member)).toArray()) {
        T t;
        t.SetFromJSON(v.toObject());
        list << t;
    }
    return list;
}

// Init runs before any range check, so an absent member or a bad page still yields an initialised
// record rather than an untouched one.
template <class T> T TVisionMLResponse::PageRecord(int PageNo, const char* member) const
{
    T record;
    record.Init();
    if (PageNo < 0 || PageNo >= fPages.size())
        return record;
    const QJsonValue v = fPages.at(PageNo).value(QLatin1String(member));
    if (v.isObject())
        record.SetFromJSON(v.toObject());
    return record;
}

// Gives the page object itself, not its "error" member, to SetFromJSON. An out-of-range page gives
// a default-constructed status.
TErrorStatus TVisionMLResponse::GetError(int PageNo) const
{
    // The status reads the "error" member of the object it is given.
    TErrorStatus status;
    if (PageNo >= 0 && PageNo < fPages.size())
        status.SetFromJSON(fPages.at(PageNo));
    return status;
}

TAnnotationList TVisionMLResponse::LabelAnnotations(int PageNo) const
{
    return PageList<TEntityAnnotation>(PageNo, "labelAnnotations");
}
TAnnotationList TVisionMLResponse::LandmarkAnnotations(int PageNo) const
{
    return PageList<TEntityAnnotation>(PageNo, "landmarkAnnotations");
}
TAnnotationList TVisionMLResponse::LogoAnnotations(int PageNo) const
{
    return PageList<TEntityAnnotation>(PageNo, "logoAnnotations");
}
TAnnotationList TVisionMLResponse::TextAnnotations(int PageNo) const
{
    return PageList<TEntityAnnotation>(PageNo, "textAnnotations");
}
TTextAnnotation TVisionMLResponse::FullTextAnnotations(int PageNo) const
{
    return PageRecord<TTextAnnotation>(PageNo, "fullTextAnnotation");
}
TImagePropertiesAnnotation TVisionMLResponse::ImagePropAnnotation(int PageNo) const
{
    return PageRecord<TImagePropertiesAnnotation>(PageNo, "imagePropertiesAnnotation");
}
TCropHintsAnnotation TVisionMLResponse::CropHintsAnnotation(int PageNo) const
{
    return PageRecord<TCropHintsAnnotation>(PageNo, "cropHintsAnnotation");
}
TWebDetection TVisionMLResponse::WebDetection(int PageNo) const
{
    return PageRecord<TWebDetection>(PageNo, "webDetection");
}
TSafeSearchAnnotation TVisionMLResponse::SafeSearchAnnotation(int PageNo) const
{
    return PageRecord<TSafeSearchAnnotation>(PageNo, "safeSearchAnnotation");
}
TFaceAnnotationList TVisionMLResponse::FaceAnnotation(int PageNo) const
{
    return PageList<TFaceAnnotation>(PageNo, "faceAnnotations");
}
TLocalizedObjectList TVisionMLResponse::LocalizedObjectAnnotation(int PageNo) const
{
    return PageList<TLocalizedObjectAnnotation>(PageNo, "localizedObjectAnnotations");
}
TProductSearchAnnotation TVisionMLResponse::ProductSearchAnnotation(int PageNo) const
{
    // This result's member name is "productSearchResults", unlike the "...Annotation" names of the
    // others.
    return PageRecord<TProductSearchAnnotation>(PageNo, "productSearchResults");
}
TImageAnnotationContext TVisionMLResponse::ImageAnnotationContext(int PageNo) const
{
    return PageRecord<TImageAnnotationContext>(PageNo, "context");
}

// ================================================================ client

TVisionML::TVisionML(const QString& ProjectID, const QString& ApiKey, IFirebaseAuthenticationPtr Auth,
    const QString& ServerRegion, const QString& BaseURL)
    : fProjectID(ProjectID)
    , fApiKey(ApiKey)
    , fServerRegion(ServerRegion)
    , fAuth(std::move(Auth))
    , fBaseURL(BaseURL)
{
}

// The arguments come in a different order than the constructor's: region and key are swapped. The
// base URL is taken from Endpoints.VisionURL.
IVisionMLPtr TVisionML::Make(const QString& ProjectID, const QString& ServerRegion, IFirebaseAuthenticationPtr Auth,
    const QString& ApiKey, const TCloudEndpoints& Endpoints)
{
    return std::make_shared<TVisionML>(ProjectID, ApiKey, std::move(Auth), ServerRegion, Endpoints.VisionURL);
}

// kNames is indexed by the enumerator value, so its entries must stay in the enumeration's order.
QString TVisionML::FeatureName(TVisionMLFeature Feature)
{
    static const char* const kNames[] = {
        "TYPE_UNSPECIFIED",
        "FACE_DETECTION",
        "LANDMARK_DETECTION",
        "LOGO_DETECTION",
        "LABEL_DETECTION",
        "TEXT_DETECTION",
        "DOCUMENT_TEXT_DETECTION",
        "SAFE_SEARCH_DETECTION",
        "IMAGE_PROPERTIES",
        "CROP_HINTS",
        "WEB_DETECTION",
        "PRODUCT_SEARCH",
        "OBJECT_LOCALIZATION",
    };
    const int i = static_cast<int>(Feature);
    if (i < 0 || i > vmlObjectLocalization)
        throw EVisionML(QStringLiteral("Unknown feature ") + QString::number(i));
    return QString::fromLatin1(kNames[i]);
}

TJSONBody TVisionML::FileBody(const QString& FileAsBase64, const QString& ContentType,
    const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model)
{
    // The image travels inline as base64 "content" with its MIME type.
    const TJSONBody input = TJSONBody::Object(
        { { QStringLiteral("content"), FileAsBase64 }, { QStringLiteral("mimeType"), ContentType } });
    return Body(input, FeatureArray(Features, MaxResultsPerFeature, Model));
}

TJSONBody TVisionML::StorageBody(const QString& RefStorageCloudURI, const QString& ContentType,
    const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model)
{
    // The image is referenced by its storage URI under gcsSource, so no content is sent.
    const TJSONBody input
        = TJSONObjectBuilder()
              .Add(QStringLiteral("gcsSource"), TJSONBody::Object({ { QStringLiteral("uri"), RefStorageCloudURI } }))
              .Add(QStringLiteral("mimeType"), ContentType)
              .Build();
    return Body(input, FeatureArray(Features, MaxResultsPerFeature, Model));
}

// Produces {"requests":[{"inputConfig":...,"features":[...]}]}, always with exactly one request.
TJSONBody TVisionML::Body(const TJSONBody& inputConfig, const TJSONBody& features)
{
    const TJSONBody request = TJSONObjectBuilder()
                                  .Add(QStringLiteral("inputConfig"), inputConfig)
                                  .Add(QStringLiteral("features"), features)
                                  .Build();
    return TJSONObjectBuilder()
        .Add(QStringLiteral("requests"), TJSONBody::FromText("[" + request.Text() + "]"))
        .Build();
}

// Any request failure or parse exception from the TVisionMLResponse constructor reaches the
// caller.
IVisionMLResponsePtr TVisionML::SendSynchronous(const TJSONBody& body)
{
    const TQueryParams query { { QStringLiteral("key"), { fApiKey } } };
    const IFirebaseResponsePtr resp
        = TFirebaseRequest(fBaseURL, QStringLiteral("Vision ML Annotate"))
              .SendRequestSynchronous({ QStringLiteral("files:annotate") }, rmPOST, body, &query, tmNoToken);
    return std::make_shared<TVisionMLResponse>(*resp);
}

void TVisionML::Send(
    const TJSONBody& body, const QString& requestID, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError)
{
    const TQueryParams query { { QStringLiteral("key"), { fApiKey } } };
    TFirebaseRequest(fBaseURL, requestID)
        .SendRequest(
            { QStringLiteral("files:annotate") }, rmPOST, body, &query, tmNoToken,
            [OnAnnotate, OnAnnotateError](const QString& id, IFirebaseResponsePtr resp) {
                // Parsing runs inside the response callback. A parse failure goes to
                // OnAnnotateError with the request ID, or is logged when no error callback is set,
                // and OnAnnotate is then skipped.
                IVisionMLResponsePtr result;
                try {
                    result = std::make_shared<TVisionMLResponse>(*resp);
                } catch (const std::exception& e) {
                    if (OnAnnotateError)
                        OnAnnotateError(id, ErrorText(e));
                    else
                        TFirebaseHelpers::Log(QStringLiteral("%1 Firebase failure in %2: %3")
                                                  .arg(QStringLiteral("VisionML.OnGetResponse"), id, ErrorText(e)));
                    return;
                }
                // With no OnAnnotate set, a parsed result is dropped.
                if (OnAnnotate)
                    OnAnnotate(result);
            },
            OnAnnotateError, TOnSuccess::CreateVisionML(OnAnnotate));
}

IVisionMLResponsePtr TVisionML::AnnotateFileSynchronous(const QString& FileAsBase64, const QString& ContentType,
    const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model)
{
    return SendSynchronous(FileBody(FileAsBase64, ContentType, Features, MaxResultsPerFeature, Model));
}

void TVisionML::AnnotateFile(const QString& FileAsBase64, const QString& ContentType, const TVisionMLFeatures& Features,
    TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError, const QString& RequestID, int MaxResultsPerFeature,
    TVisionModel Model)
{
    Send(FileBody(FileAsBase64, ContentType, Features, MaxResultsPerFeature, Model), RequestID, std::move(OnAnnotate),
        std::move(OnAnnotateError));
}

IVisionMLResponsePtr TVisionML::AnnotateStorageSynchronous(const QString& RefStorageCloudURI,
    const QString& ContentType, const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model)
{
    return SendSynchronous(StorageBody(RefStorageCloudURI, ContentType, Features, MaxResultsPerFeature, Model));
}

void TVisionML::AnnotateStorage(const QString& RefStorageCloudURI, const QString& ContentType,
    const TVisionMLFeatures& Features, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError,
    int MaxResultsPerFeature, TVisionModel Model)
{
    Send(StorageBody(RefStorageCloudURI, ContentType, Features, MaxResultsPerFeature, Model), RefStorageCloudURI,
        std::move(OnAnnotate), std::move(OnAnnotateError));
}

} // namespace hl
