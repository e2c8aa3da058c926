/*
 * Declares the records for one page of an annotation answer: errors, geometry, entities, faces,
 * objects, full text, colors, crop hints, web matches, safe search and product search. Records
 * nest the way the answer's JSON nests. Full text runs pages, blocks, paragraphs, words, symbols,
 * each level with its own TTextProperty, box and confidence, and product search groups results
 * under boxes. Each enumeration keeps an unknown value at 0, which is also what a record holds
 * until a text is read.
 */
#pragma once
// The result records of image annotation: each one is reset with Init, filled
// from its JSON object with SetFromJSON and rendered as indented lines
// (AddStrings) or one line (AsStr); the text records also give plain text
// (GetText). Numbers in the texts always use "." so a text is the same on
// every machine.

#include "cloud/helpers.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace hl {

// Each enum's order must match its text table in visionrecords.cpp, where the value is the table
// index. The value at 0 is also the default of every record field of that type.
enum TLikelihood { lhUnknown, lhVeryUnlikely, lhUnlikely, lhPossible, lhLikely, lhVeryLikely };
enum TDetectedBreakType { dbtUnknown, dbtSpace, dbtSureSpace, dbtEOLSureSpace, dtbHyphen, dbtLineBreak };
enum TBlockType { btUnkown, btText, btTable, btPicture, btRuler, btBarcode };
// Values are ordered as kLandmarkNames in visionrecords.cpp. A value added after
// flmRightCheekCenter must also replace it in kFaceLandmarkTypeCount.
enum TFaceLandmarkType {
    flmUnkown,
    flmLeftEye,
    flmRightEye,
    flmLeftOfLeftEyeBrow,
    flmRightOfLeftEyeBrow,
    flmLeftOfRightEyeBrow,
    flmRightOfRightEyeBrow,
    flmMidpointBetweenEyes,
    flmNoseTip,
    flmUpperLip,
    flmLowerLip,
    flmMouthLeft,
    flmMouthRight,
    flmMouthCenter,
    flmNoseBottomRight,
    flmNoseBottomLeft,
    flmNoseBottomCenter,
    flmLeftEyeTopBoundary,
    flmLeftEyeRightCorner,
    flmLeftEyeBottomBoundary,
    flmLeftEyeLeftCorner,
    flmRightEyeTopBoundary,
    flmRightEyeRightCorner,
    flmRightEyeBottomBoundary,
    flmRightEyeLeftCorner,
    flmLeftEyebrowUpperMidpoint,
    flmRightEyebrowUpperMidpoint,
    flmLeftEarTragion,
    flmRightEarTragion,
    flmLeftEyePupil,
    flmRightEyePupil,
    flmForeheadGlabella,
    flmChinGnathion,
    flmChinLeftGonion,
    flmChinRightGonion,
    flmLeftCheekCenter,
    flmRightCheekCenter,
};
// Counts flmUnkown too, giving 37 values; this sizes kLandmarkNames and bounds the name and text
// lookups.
constexpr int kFaceLandmarkTypeCount = flmRightCheekCenter + 1;

// Answer texts to values, case-blind; an unknown text gives the first value.
TLikelihood LikelihoodFromStr(const QString& text);
TDetectedBreakType DetectedBreakTypeFromStr(const QString& text);
TBlockType BlockTypeFromStr(const QString& text);
TFaceLandmarkType FaceLandmarkTypeFromStr(const QString& text);
// The answer's text of a landmark type ("LEFT_EYE"); empty for flmUnkown.
QString FaceLandmarkTypeToStr(TFaceLandmarkType type);
// The value's name without its prefix ("LeftEye", "Unkown").
QString FaceLandmarkTypeName(TFaceLandmarkType type);
// "very unlikely" ... "very likely", "unknown likelihood".
QString LikelihoodText(TLikelihood likelihood);

// Filled from an item's "error" object. ErrorFound tells whether that object was present, and
// without it every field is back at its default.
struct TErrorStatus {
    bool ErrorFound = false;
    int ErrorCode = 0;
    QString ErrorMessage;
    QStringList Details;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

// Pixel vertex; AsStr leaves out coordinates at 0, so the origin prints "[]".
struct TVertex {
    int x = 0;
    int y = 0;
    void Init() { x = y = 0; }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

// Same as TVertex but with double coordinates, read from the same "x" and "y" keys.
struct TNormalizedVertex {
    double x = 0;
    double y = 0;
    void Init() { x = y = 0; }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

// Holds pixel and normalized vertices side by side; AddStrings prints the pixel ones when there
// are any, otherwise the normalized ones.
struct TBoundingPoly {
    QList<TVertex> Vertices;
    QList<TNormalizedVertex> NormalizedVertices;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// Read from the item's "latLng" object, kept as long double and printed with six decimals.
struct TLocationInfo {
    long double Latitude = 0;
    long double Longitude = 0;
    void Init() { Latitude = Longitude = 0; }
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// uInt64Value is read only from a JSON string and is 0 when absent or unreadable. Init clears
// Value and the number but keeps Name.
struct TProperty {
    QString Name;
    QString Value;
    std::uint64_t uInt64Value = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// Returned as TAnnotationList for label, landmark, logo and text annotations. Topicality is
// printed only when it differs from Score by more than 0.01.
struct TEntityAnnotation {
    QString Id;
    QString Locale;
    QString Description;
    double Score = 0;
    double Topicality = 0;
    double Confidence = 0;
    TBoundingPoly BoundingBox;
    QList<TLocationInfo> Locations;
    QList<TProperty> Properties;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};
using TAnnotationList = QList<TEntityAnnotation>;

// Position with three coordinates; AsStr leaves out those at 0 or below.
struct TFacePosition {
    double x = 0;
    double y = 0;
    double z = 0;
    void Init() { x = y = z = 0; }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

// The type comes from the answer text through FaceLandmarkTypeFromStr, so a text with no match
// gives flmUnkown.
struct TFaceLandmark {
    TFaceLandmarkType FaceLandmarkType = flmUnkown;
    TFacePosition Position;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// BoundingPoly and FaceDetectionBP come from "boundingPoly" and "fdBoundingPoly". Angles print as
// whole degrees and likelihoods as words, and Init resets every member.
struct TFaceAnnotation {
    TBoundingPoly BoundingPoly;
    TBoundingPoly FaceDetectionBP;
    QList<TFaceLandmark> FaceLandmarks;
    double RollAngle = 0;
    double PanAngle = 0;
    double TiltAngle = 0;
    double DetectionConfidence = 0;
    double LandmarkingConfidence = 0;
    TLikelihood JoyLikelihood = lhUnknown;
    TLikelihood SorrowLikelihood = lhUnknown;
    TLikelihood AngerLikelihood = lhUnknown;
    TLikelihood SurpriseLikelihood = lhUnknown;
    TLikelihood UnderExposedLikelihood = lhUnknown;
    TLikelihood BlurredLikelihood = lhUnknown;
    TLikelihood HeadwearLikelihood = lhUnknown;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};
using TFaceAnnotationList = QList<TFaceAnnotation>;

// Listed per page as TLocalizedObjectList; the box is printed two deeper under the name line.
struct TLocalizedObjectAnnotation {
    QString Id;
    QString LanguageCode;
    QString Name;
    double Score = 0;
    TBoundingPoly BoundingPoly;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};
using TLocalizedObjectList = QList<TLocalizedObjectAnnotation>;

struct TDetectedLanguage {
    QString LanguageCode;
    double Confidence = 0;
    void Init() { Confidence = 0; }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

// Break type with its prefix flag and the detected languages. It is attached to every text level,
// from page down to symbol.
struct TTextProperty {
    QList<TDetectedLanguage> DetectedLanguages;
    TDetectedBreakType DetectedBreakType = dbtUnknown;
    bool DetectedBreakIsPrefix = false;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
    void AddStrings(QStringList& s, int Indent) const;
    QString BreakText() const;
};

struct TSymbols {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    QString Text;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr(bool Short = false) const;
    void AddStrings(QStringList& s, int Indent) const;
};

struct TWord {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    QList<TSymbols> Symbols;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr(bool Short = false) const;
    void AddStrings(QStringList& s, int Indent) const;
};

struct TParagraph {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    QList<TWord> Words;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
    void AddStrings(QStringList& s, int Indent) const;
    QString GetText(double MinConfidence) const;
};

struct TBlock {
    TTextProperty TextProperty;
    TBoundingPoly BoundingBox;
    QList<TParagraph> Paragraphs;
    TBlockType BlockType = btUnkown;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
    QString GetText(double MinConfidence) const;
};

struct TTextPages {
    TTextProperty TextProperty;
    int Width = 0;
    int Height = 0;
    QList<TBlock> Blocks;
    double Confidence = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
    QString GetText(double MinConfidence) const;
};

// Top of the full-text tree: TextPages hold blocks, blocks hold paragraphs, paragraphs hold words
// and words hold symbols. GetText, with a minimum confidence, is offered from paragraph level up.
struct TTextAnnotation {
    QString Text;
    QString EncodedText;
    QList<TTextPages> TextPages;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
    QString GetText(double MinConfidence) const;
};

// Alpha defaults to 1 rather than 0, and Init restores every default by assignment.
struct TColorInfo {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    int Alpha = 1;
    double Score = 0;
    double PixelFraction = 0;
    void Init() { *this = TColorInfo(); }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

struct TImagePropertiesAnnotation {
    QList<TColorInfo> DominantColors;
    void Init() { DominantColors.clear(); }
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

struct TCropHint {
    TBoundingPoly BoundingPoly;
    double Confidence = 0;
    double ImportanceFraction = 0;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

struct TCropHintsAnnotation {
    QList<TCropHint> CropHints;
    void Init() { CropHints.clear(); }
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

struct TWebEntity {
    QString EntityId;
    QString Description;
    double Score = 0;
    void Init() { Score = 0; }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

struct TWebImage {
    QString URL;
    double Score = 0;
    void Init() { Score = 0; }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

struct TWebPage {
    QString URL;
    double Score = 0;
    QString PageTitle;
    QList<TWebImage> FullMatchingImages;
    QList<TWebImage> PartialMatchingImages;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

struct TWebLabel {
    QString LabelText;
    QString LanguageCode;
    void Init() { LanguageCode.clear(); }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

// Full, partial and visually similar matches all use TWebImage, and each matching page holds its
// own full and partial lists.
struct TWebDetection {
    QList<TWebEntity> WebEntities;
    QList<TWebImage> FullMatchingImages;
    QList<TWebImage> PartialMatchingImages;
    QList<TWebPage> PagesWithMatchingImages;
    QList<TWebImage> VisuallySimilarImages;
    QList<TWebLabel> BestGuessLabels;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// Five likelihoods, each lhUnknown until read; Init resets all of them by assignment.
struct TSafeSearchAnnotation {
    TLikelihood AdultContent = lhUnknown;
    TLikelihood Spoof = lhUnknown;
    TLikelihood MedicalImage = lhUnknown;
    TLikelihood ViolentContent = lhUnknown;
    TLikelihood RacyContent = lhUnknown;
    void Init() { *this = TSafeSearchAnnotation(); }
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

struct TKeyValue {
    QString Key;
    QString Value;
    void Init() { Value.clear(); }
    void SetFromJSON(const QJsonObject& Item);
    QString AsStr() const;
};

struct TProduct {
    QString Name;
    QString DisplayName;
    QString Description;
    QString ProductCategory;
    QList<TKeyValue> ProductLabels;
    void Init() { ProductLabels.clear(); }
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// One product result with its score and image text, used both in the flat list and inside grouped
// results.
struct TProductResult {
    TProduct Product;
    double Score = 0;
    QString Image;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// Object annotation without a box, found inside grouped product results. It prints the same
// one-line form as TLocalizedObjectAnnotation.
struct TObjectAnnotation {
    QString Id;
    QString LanguageCode;
    QString Name;
    double Score = 0;
    void Init() { Score = 0; }
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// Groups product results and object annotations under one box.
struct TGroupedProductResult {
    TBoundingPoly BoundingPoly;
    QList<TProductResult> ProductResults;
    QList<TObjectAnnotation> ObjectAnnotations;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// IndexTime is a TDateTime that starts at 0; results come both as a flat list and grouped by box.
struct TProductSearchAnnotation {
    TDateTime IndexTime = 0;
    QList<TProductResult> ProductResults;
    QList<TGroupedProductResult> GroupedProductResults;
    void Init();
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

// Holds a URI and a page number; Init resets only PageNumber.
struct TImageAnnotationContext {
    QString URI;
    int PageNumber = 0;
    void Init() { PageNumber = 0; }
    // Raises EVisionML when "pageNumber" is missing.
    void SetFromJSON(const QJsonObject& Item);
    void AddStrings(QStringList& s, int Indent) const;
};

} // namespace hl
