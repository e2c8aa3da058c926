/*
 * Image annotation is requested by choosing a set of TVisionMLFeature values and a TVisionModel
 * and passing either a base64 file or a storage URI to an IVisionML. The client answers with an
 * IVisionMLResponse, returned directly by the synchronous calls or handed to OnAnnotate by the
 * others. The response splits the service's answer into pages and reads each result kind from one
 * page. The enumerators' order matters: TVisionML::FeatureName indexes its name table by the
 * enumerator value, and requests list the features sorted by that value.
 */
#pragma once
// Image annotation as its users see it: the features to ask for, the client
// and its answer.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"
#include "cloud/visionrecords.h"

#include <QSet>
#include <QString>

namespace hl {

// Which result kinds an annotation asks for.
enum TVisionMLFeature {
    // Sent as TYPE_UNSPECIFIED. FeatureName throws for any value outside vmlUnspecific to
    // vmlObjectLocalization.
    vmlUnspecific,
    vmlFaceDetection,
    vmlLandmarkDetection,
    vmlLogoDetection,
    vmlLabelDetection,
    vmlTextDetection,
    vmlDocTextDetection,
    vmlSafeSearchDetection,
    vmlImageProperties,
    vmlCropHints,
    vmlWebDetection,
    vmlProductSearch,
    vmlObjectLocalization,
};
// A set: the request lists the features in the enumeration's order,
// whatever order they were added in.
using TVisionMLFeatures = QSet<TVisionMLFeature>;
// With vmUnset, each feature is sent without a "model" member. vmStable and vmLatest add
// builtin/stable or builtin/latest.
enum TVisionModel { vmUnset, vmStable, vmLatest };

// Every per-page accessor takes a zero-based page number. A number out of range gives an empty
// list, an initialised record, a default error status or an empty string rather than throwing.
class IVisionMLResponse {
public:
    virtual ~IVisionMLResponse() = default;
    virtual QString GetFormatedJSON() const = 0;
    virtual int GetNoPages() const = 0;
    virtual QString GetPageAsFormatedJSON(int PageNo = 0) const = 0;
    virtual TErrorStatus GetError(int PageNo = 0) const = 0;
    virtual TAnnotationList LabelAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList LandmarkAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList LogoAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList TextAnnotations(int PageNo = 0) const = 0;
    virtual TTextAnnotation FullTextAnnotations(int PageNo = 0) const = 0;
    virtual TImagePropertiesAnnotation ImagePropAnnotation(int PageNo = 0) const = 0;
    virtual TCropHintsAnnotation CropHintsAnnotation(int PageNo = 0) const = 0;
    virtual TWebDetection WebDetection(int PageNo = 0) const = 0;
    virtual TSafeSearchAnnotation SafeSearchAnnotation(int PageNo = 0) const = 0;
    virtual TFaceAnnotationList FaceAnnotation(int PageNo = 0) const = 0;
    virtual TLocalizedObjectList LocalizedObjectAnnotation(int PageNo = 0) const = 0;
    virtual TProductSearchAnnotation ProductSearchAnnotation(int PageNo = 0) const = 0;
    virtual TImageAnnotationContext ImageAnnotationContext(int PageNo = 0) const = 0;
};

class IVisionML {
public:
    virtual ~IVisionML() = default;
    // MaxResultsPerFeature is sent as the maxResults of each requested feature, not as a total
    // across features.
    virtual IVisionMLResponsePtr AnnotateFileSynchronous(const QString& FileAsBase64, const QString& ContentType,
        const TVisionMLFeatures& Features, int MaxResultsPerFeature = 50, TVisionModel Model = vmStable)
        = 0;
    virtual void AnnotateFile(const QString& FileAsBase64, const QString& ContentType,
        const TVisionMLFeatures& Features, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError,
        const QString& RequestID = {}, int MaxResultsPerFeature = 50, TVisionModel Model = vmStable)
        = 0;
    virtual IVisionMLResponsePtr AnnotateStorageSynchronous(const QString& RefStorageCloudURI,
        const QString& ContentType, const TVisionMLFeatures& Features, int MaxResultsPerFeature = 50,
        TVisionModel Model = vmStable)
        = 0;
    // The asynchronous storage call uses RefStorageCloudURI as its request ID, so an error
    // callback names the image that failed.
    virtual void AnnotateStorage(const QString& RefStorageCloudURI, const QString& ContentType,
        const TVisionMLFeatures& Features, TOnAnnotate OnAnnotate, TOnRequestError OnAnnotateError,
        int MaxResultsPerFeature = 50, TVisionModel Model = vmStable)
        = 0;
};

} // namespace hl
