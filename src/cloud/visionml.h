#pragma once
// Client of image and document annotation: one file, inline or as a storage
// reference, annotated for a set of features; the answer read page by page
// into the annotation records.

#include "cloud/endpoints.h"
#include "cloud/jsonbody.h"
#include "cloud/requestapi.h"
#include "cloud/visionapi.h"

#include <QJsonObject>

namespace hl {

class TVisionMLResponse : public IVisionMLResponse {
public:
    // Raises the service's error, or EVisionML when the answer is not one file.
    explicit TVisionMLResponse(const IFirebaseResponse& Response);

    QString GetFormatedJSON() const override;
    int GetNoPages() const override { return static_cast<int>(fPages.size()); }
    QString GetPageAsFormatedJSON(int PageNo = 0) const override;
    TErrorStatus GetError(int PageNo = 0) const override;
    TAnnotationList LabelAnnotations(int PageNo = 0) const override;
    TAnnotationList LandmarkAnnotations(int PageNo = 0) const override;
    TAnnotationList LogoAnnotations(int PageNo = 0) const override;
    TAnnotationList TextAnnotations(int PageNo = 0) const override;
    TTextAnnotation FullTextAnnotations(int PageNo = 0) const override;
    TImagePropertiesAnnotation ImagePropAnnotation(int PageNo = 0) const override;
    TCropHintsAnnotation CropHintsAnnotation(int PageNo = 0) const override;
    TWebDetection WebDetection(int PageNo = 0) const override;
    TSafeSearchAnnotation SafeSearchAnnotation(int PageNo = 0) const override;
    TFaceAnnotationList FaceAnnotation(int PageNo = 0) const override;
    TLocalizedObjectList LocalizedObjectAnnotation(int PageNo = 0) const override;
    TProductSearchAnnotation ProductSearchAnnotation(int PageNo = 0) const override;
    TImageAnnotationContext ImageAnnotationContext(int PageNo = 0) const override;

private:
    template <class T> QList<T> PageList(int PageNo, const char* member) const;
    template <class T> T PageRecord(int PageNo, const char* member) const;

    QJsonObject fResp;
    QList<QJsonObject> fPages;
};

class TVisionML : public IVisionML {
public:
    // BaseURL: scheme, host and API version, e.g. ".../v1".
    TVisionML(const QString& ProjectID, const QString& ApiKey, IFirebaseAuthenticationPtr Auth,
        const QString& ServerRegion, const QString& BaseURL);
    // The configuration's maker of this client.
    static IVisionMLPtr Make(const QString& ProjectID, const QString& ServerRegion, IFirebaseAuthenticationPtr Auth,
        const QString& ApiKey, const TCloudEndpoints& Endpoints);
    // The service's name of a feature; raises EVisionML for a value outside.
    static QString FeatureName(TVisionMLFeature Feature);
    // The request body for a file given inline or as a storage URI.
    static TJSONBody FileBody(const QString& FileAsBase64, const QString& ContentType,
        const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model);
    static TJSONBody StorageBody(const QString& RefStorageCloudURI, const QString& ContentType,
        const TVisionMLFeatures& Features, int MaxResultsPerFeature, TVisionModel Model);

    IVisionMLResponsePtr AnnotateFileSynchronous(const QString& FileAsBase64, const QString& ContentType,
        const TVisionMLFeatures& Features, int MaxResultsPerFeature = 50, TVisionModel Model = vmStable) override;
    void AnnotateFile(const QString& FileAsBase64, const QString& ContentType, const TVisionMLFeatures& Features,
        TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError, const QString& RequestID = {},
        int MaxResultsPerFeature = 50, TVisionModel Model = vmStable) override;
    IVisionMLResponsePtr AnnotateStorageSynchronous(const QString& RefStorageCloudURI, const QString& ContentType,
        const TVisionMLFeatures& Features, int MaxResultsPerFeature = 50, TVisionModel Model = vmStable) override;
    void AnnotateStorage(const QString& RefStorageCloudURI, const QString& ContentType,
        const TVisionMLFeatures& Features, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError,
        int MaxResultsPerFeature = 50, TVisionModel Model = vmStable) override;

private:
    static TJSONBody Body(const TJSONBody& inputConfig, const TJSONBody& features);
    IVisionMLResponsePtr SendSynchronous(const TJSONBody& body);
    void Send(const TJSONBody& body, const QString& requestID, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError);

    QString fProjectID;
    QString fApiKey;
    QString fServerRegion;
    IFirebaseAuthenticationPtr fAuth;
    QString fBaseURL;
};

} // namespace hl
