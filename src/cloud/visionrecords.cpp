/*
 * Turns the JSON of an annotation answer into the record types declared in visionrecords.h, and
 * renders those records back as readable lines. Enumerations are read through fixed text tables
 * indexed by enum value, so each table must keep its enum's order. Landmark texts are built from
 * the value names instead. Each SetFromJSON reads its own fields with the Str, Int and Dbl helpers
 * and passes nested objects and arrays to ReadRecord or ReadList, so child types fill themselves.
 * AddStrings appends lines to the caller's QStringList, with nested items mostly indented two
 * deeper.
 */
#include "cloud/visionrecords.h"

#include "cloud/jsonbody.h"
#include "cloud/visionrecords_json.h"

namespace hl {

namespace {

    // Index i holds the answer text of enum value i, with "" at 0 for the unknown value; for
    // example, index 3 "POSSIBLE" is lhPossible. The count 6 passed to EnumFromStr must equal both
    // this table's length and the enum's.
    const char* const kLikelihoods[] = { "", "VERY_UNLIKELY", "UNLIKELY", "POSSIBLE", "LIKELY", "VERY_LIKELY" };
    // kBreakTypes follows TDetectedBreakType and kBlockTypes follows TBlockType in the same way,
    // so adding an enum value means adding its text at the same index.
    const char* const kBreakTypes[] = { "", "SPACE", "SURE_SPACE", "EOL_SURE_SPACE", "HYPHEN", "LINE_BREAK" };
    const char* const kBlockTypes[] = { "", "TEXT", "TABLE", "PICTURE", "RULER", "BARCODE" };
    // Value names without the flm prefix, in enum order and spelled as the enum is ("Unkown").
    // Because the array is sized by kFaceLandmarkTypeCount, a longer list fails to compile.
    // FaceLandmarkTypeToStr derives the answer texts from these names, so renaming one changes
    // what FaceLandmarkTypeFromStr accepts.
    const char* const kLandmarkNames[kFaceLandmarkTypeCount] = { "Unkown", "LeftEye", "RightEye", "LeftOfLeftEyeBrow",
        "RightOfLeftEyeBrow", "LeftOfRightEyeBrow", "RightOfRightEyeBrow", "MidpointBetweenEyes", "NoseTip", "UpperLip",
        "LowerLip", "MouthLeft", "MouthRight", "MouthCenter", "NoseBottomRight", "NoseBottomLeft", "NoseBottomCenter",
        "LeftEyeTopBoundary", "LeftEyeRightCorner", "LeftEyeBottomBoundary", "LeftEyeLeftCorner", "RightEyeTopBoundary",
        "RightEyeRightCorner", "RightEyeBottomBoundary", "RightEyeLeftCorner", "LeftEyebrowUpperMidpoint",
        "RightEyebrowUpperMidpoint", "LeftEarTragion", "RightEarTragion", "LeftEyePupil", "RightEyePupil",
        "ForeheadGlabella", "ChinGnathion", "ChinLeftGonion", "ChinRightGonion", "LeftCheekCenter",
        "RightCheekCenter" };

    // "[x: 1,y: 2]": the coordinates above 0, in the order given.
    QString Coordinates(std::initializer_list<std::pair<const char*, double>> coords)
    {
        // Coordinates at 0 or below are left out, so x 0, y 5 gives "[y: 5]" and an all-zero point
        // gives "[]". The brackets are always written, so the result is never an empty string.
        QStringList parts;
        for (const auto& [name, value] : coords)
            if (value > 0)
                parts << QLatin1String(name) + QStringLiteral(": ") + vision_detail::Num(value);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }

} // namespace

using namespace vision_detail;

// ---------------------------------------------------------------- enumerations

TLikelihood LikelihoodFromStr(const QString& text) { return EnumFromStr<TLikelihood>(text, kLikelihoods, 6); }
TDetectedBreakType DetectedBreakTypeFromStr(const QString& text)
{
    return EnumFromStr<TDetectedBreakType>(text, kBreakTypes, 6);
}
TBlockType BlockTypeFromStr(const QString& text) { return EnumFromStr<TBlockType>(text, kBlockTypes, 6); }

QString FaceLandmarkTypeName(TFaceLandmarkType type)
{
    // Values outside 0 to kFaceLandmarkTypeCount - 1 fall back to flmUnkown before indexing, so an
    // integer cast to the enum never reads past kLandmarkNames; for example, 40 gives "Unkown".
    if (type < flmUnkown || type >= kFaceLandmarkTypeCount)
        type = flmUnkown;
    return QString::fromLatin1(kLandmarkNames[type]);
}

QString FaceLandmarkTypeToStr(TFaceLandmarkType type)
{
    // flmUnkown and out-of-range values get no answer text, which also keeps
    // FaceLandmarkTypeFromStr from matching an empty string.
    if (type <= flmUnkown || type >= kFaceLandmarkTypeCount)
        return {};
    const QString name = FaceLandmarkTypeName(type);
    QString text;
    // Puts an underscore before every capital except the first and upper-cases every character, so
    // "LeftEarTragion" becomes "LEFT_EAR_TRAGION".
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && name.at(i).isUpper())
            text += QLatin1Char('_');
        text += name.at(i).toUpper();
    }
    // The eyebrow sides are written as one word.
    return text.replace(QLatin1String("EYE_BROW"), QLatin1String("EYEBROW"));
}

TFaceLandmarkType FaceLandmarkTypeFromStr(const QString& text)
{
    // Rebuilds the text of each of the 36 named values and compares it case-blind, a linear search
    // on every call. "left_eye" gives flmLeftEye, and any text without a match, the empty one
    // included, gives flmUnkown.
    for (int i = flmUnkown + 1; i < kFaceLandmarkTypeCount; ++i)
        if (text.compare(FaceLandmarkTypeToStr(static_cast<TFaceLandmarkType>(i)), Qt::CaseInsensitive) == 0)
            return static_cast<TFaceLandmarkType>(i);
    return flmUnkown;
}

QString LikelihoodText(TLikelihood likelihood)
{
    // There is no default branch, so the compiler can flag a new TLikelihood value left out of
    // this switch. lhUnknown and any value outside the enum reach the text after the switch.
    switch (likelihood) {
    case lhVeryUnlikely:
        return QStringLiteral("very unlikely");
    case lhUnlikely:
        return QStringLiteral("unlikely");
    case lhPossible:
        return QStringLiteral("possible");
    case lhLikely:
        return QStringLiteral("likely");
    case lhVeryLikely:
        return QStringLiteral("very likely");
    case lhUnknown:
        break;
    }
    return QStringLiteral("unknown likelihood");
}

// ---------------------------------------------------------------- error, geometry

void TErrorStatus::Init()
{
    ErrorFound = false;
    ErrorCode = 0;
    ErrorMessage.clear();
    Details.clear();
}

void TErrorStatus::SetFromJSON(const QJsonObject& Item)
{
    // An item without an "error" object resets every field, so a record reused for another page
    // keeps no earlier error.
    const QJsonValue error = Item.value(QLatin1String("error"));
    if (!error.isObject()) {
        Init();
        return;
    }
    const QJsonObject e = error.toObject();
    ErrorFound = true;
    ErrorCode = Int(e, "code");
    ErrorMessage = Str(e, "message");
    Details.clear();
    // String details are kept as they are; any other value is passed to JSONToASCII and its bytes
    // are read as UTF-8.
    for (const QJsonValue& d : e.value(QLatin1String("details")).toArray())
        Details << (d.isString() ? d.toString() : QString::fromUtf8(JSONToASCII(d)));
}

QString TErrorStatus::AsStr() const
{
    // Returns empty when there is no error; otherwise it gives message and code, so message "Bad
    // image" with code 3 gives Error "Bad image" (3).
    if (!ErrorFound)
        return {};
    return QStringLiteral("Error \"%1\" (%2)").arg(ErrorMessage).arg(ErrorCode);
}

void TVertex::SetFromJSON(const QJsonObject& Item)
{
    x = Int(Item, "x");
    y = Int(Item, "y");
}

QString TVertex::AsStr() const { return Coordinates({ { "x", x }, { "y", y } }); }

void TNormalizedVertex::SetFromJSON(const QJsonObject& Item)
{
    x = Dbl(Item, "x");
    y = Dbl(Item, "y");
}

QString TNormalizedVertex::AsStr() const { return Coordinates({ { "x", x }, { "y", y } }); }

void TBoundingPoly::Init()
{
    Vertices.clear();
    NormalizedVertices.clear();
}

void TBoundingPoly::SetFromJSON(const QJsonObject& Item)
{
    ReadListIfPresent(Item, "vertices", Vertices);
    ReadListIfPresent(Item, "normalizedVertices", NormalizedVertices);
}

void TBoundingPoly::AddStrings(QStringList& s, int Indent) const
{
    QString text;
    // Each vertex renders as at least "[]", so the text is empty only when Vertices is empty.
    // Normalized vertices are therefore written only in that case and never together with pixel
    // vertices.
    for (const TVertex& v : Vertices)
        text += v.AsStr();
    if (!text.isEmpty()) {
        s << Ind(Indent) + QStringLiteral("Vertices: ") + text;
        return;
    }
    for (const TNormalizedVertex& v : NormalizedVertices)
        text += v.AsStr();
    if (!text.isEmpty())
        s << Ind(Indent) + QStringLiteral("Normalized Vertices: ") + text;
}

void TLocationInfo::SetFromJSON(const QJsonObject& Item)
{
    // toObject gives an empty object when "latLng" is missing or not an object, and both Dbl reads
    // then run on that empty object.
    const QJsonObject latLng = Item.value(QLatin1String("latLng")).toObject();
    Latitude = Dbl(latLng, "latitude");
    Longitude = Dbl(latLng, "longitude");
}

void TLocationInfo::AddStrings(QStringList& s, int Indent) const
{
    // The long doubles are cast to double because %f takes a double. Width 9 with six decimals
    // writes latitude 48.858 as "48.858000".
    s << QString::asprintf("%sLocation latitude %9.6f longitude %9.6f", qPrintable(Ind(Indent)),
        static_cast<double>(Latitude), static_cast<double>(Longitude));
}

void TProperty::Init()
{
    Value.clear();
    uInt64Value = 0;
}

void TProperty::SetFromJSON(const QJsonObject& Item)
{
    Name = Str(Item, "name");
    Value = Str(Item, "value");
    // An unsigned 64-bit value: the whole range counts, only a text that is
    // no number or too large reads as 0.
    bool ok = false;
    const QJsonValue v = Item.value(QLatin1String("uint64Value"));
    // Only a JSON string is parsed; a JSON number or any other value here leaves ok false and so
    // gives 0.
    uInt64Value = v.isString() ? v.toString().toULongLong(&ok) : 0;
    if (!ok)
        uInt64Value = 0;
}

void TProperty::AddStrings(QStringList& s, int Indent) const
{
    QString value;
    // A text value is quoted and followed by the number in parentheses only when that number is
    // non-zero. With no text, the number is written even when it is 0.
    if (!Value.isEmpty()) {
        value = Quoted(Value);
        if (uInt64Value != 0)
            value += QStringLiteral(" (") + QString::number(uInt64Value) + QLatin1Char(')');
    } else
        value = QString::number(uInt64Value);
    s << Ind(Indent) + QStringLiteral("Property ") + Quoted(Name) + QLatin1Char('=') + value;
}

// ---------------------------------------------------------------- entities

void TEntityAnnotation::Init()
{
    // Resets the numbers, the box and the lists; Id, Locale and Description are left for
    // SetFromJSON to overwrite.
    Score = Topicality = Confidence = 0;
    BoundingBox.Init();
    Locations.clear();
    Properties.clear();
}

void TEntityAnnotation::SetFromJSON(const QJsonObject& Item)
{
    Id = Str(Item, "mid");
    Locale = Str(Item, "locale");
    Description = Str(Item, "description");
    Score = Dbl(Item, "score");
    Topicality = Dbl(Item, "topicality");
    Confidence = Dbl(Item, "confidence");
    ReadRecord(Item, "boundingPoly", BoundingBox);
    ReadList(Item, "locations", Locations);
    ReadList(Item, "properties", Properties);
}

void TEntityAnnotation::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    QString line = I + Quoted(Description);
    if (Score > 0)
        line += QStringLiteral(" score ") + Pct(Score);
    // Topicality is written only when it is above 0 and differs from the score by more than 0.01.
    // Score 0.95 with topicality 0.95 prints the score once; with topicality 0.80 both are
    // printed.
    if (Topicality > 0 && std::fabs(Topicality - Score) > 0.01)
        line += QStringLiteral(" topicality ") + Pct(Topicality);
    if (!Locale.isEmpty())
        line += QStringLiteral(" locale ") + Locale;
    if (!Id.isEmpty())
        line += QStringLiteral(" (mid ") + Id + QLatin1Char(')');
    s << line;
    // The box shares the entity's indent. Locations and properties each get a numbered heading at
    // the same indent ("Location 1 of 2"), with their own lines two deeper.
    BoundingBox.AddStrings(s, Indent);
    for (int n = 0; n < Locations.size(); ++n) {
        s << QStringLiteral("%1Location %2 of %3").arg(I).arg(n + 1).arg(Locations.size());
        Locations.at(n).AddStrings(s, Indent + 2);
    }
    for (int n = 0; n < Properties.size(); ++n) {
        s << QStringLiteral("%1Property %2 of %3").arg(I).arg(n + 1).arg(Properties.size());
        Properties.at(n).AddStrings(s, Indent + 2);
    }
}

// ---------------------------------------------------------------- faces

void TFacePosition::SetFromJSON(const QJsonObject& Item)
{
    x = Dbl(Item, "x");
    y = Dbl(Item, "y");
    z = Dbl(Item, "z");
}

QString TFacePosition::AsStr() const { return Coordinates({ { "x", x }, { "y", y }, { "z", z } }); }

void TFaceLandmark::Init()
{
    FaceLandmarkType = flmUnkown;
    Position.Init();
}

void TFaceLandmark::SetFromJSON(const QJsonObject& Item)
{
    FaceLandmarkType = FaceLandmarkTypeFromStr(Str(Item, "type"));
    ReadRecord(Item, "position", Position);
}

void TFaceLandmark::AddStrings(QStringList& s, int Indent) const
{
    s << Ind(Indent) + QStringLiteral("Face landmark ") + FaceLandmarkTypeName(FaceLandmarkType)
            + QStringLiteral(" at ") + Position.AsStr();
}

// Assigning a default-built record resets every member to its initializer, lists and likelihoods
// included.
void TFaceAnnotation::Init() { *this = TFaceAnnotation(); }

void TFaceAnnotation::SetFromJSON(const QJsonObject& Item)
{
    ReadRecord(Item, "boundingPoly", BoundingPoly);
    ReadRecord(Item, "fdBoundingPoly", FaceDetectionBP);
    ReadList(Item, "landmarks", FaceLandmarks);
    RollAngle = Dbl(Item, "rollAngle");
    PanAngle = Dbl(Item, "panAngle");
    TiltAngle = Dbl(Item, "tiltAngle");
    DetectionConfidence = Dbl(Item, "detectionConfidence");
    LandmarkingConfidence = Dbl(Item, "landmarkingConfidence");
    JoyLikelihood = LikelihoodFromStr(Str(Item, "joyLikelihood"));
    SorrowLikelihood = LikelihoodFromStr(Str(Item, "sorrowLikelihood"));
    AngerLikelihood = LikelihoodFromStr(Str(Item, "angerLikelihood"));
    SurpriseLikelihood = LikelihoodFromStr(Str(Item, "surpriseLikelihood"));
    UnderExposedLikelihood = LikelihoodFromStr(Str(Item, "underExposedLikelihood"));
    BlurredLikelihood = LikelihoodFromStr(Str(Item, "blurredLikelihood"));
    HeadwearLikelihood = LikelihoodFromStr(Str(Item, "headwearLikelihood"));
}

void TFaceAnnotation::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    // Angles are rounded to whole degrees with std::nearbyint under the current rounding mode; in
    // the default mode 12.4 gives 12 and -3.6 gives -4.
    auto deg = [](double a) { return QString::number(static_cast<long long>(std::nearbyint(a))); };
    s << I + QStringLiteral("Face detection confidence ") + Pct(DetectionConfidence);
    s << I + QStringLiteral("Face angles roll ") + deg(RollAngle) + QStringLiteral("\u00b0 pan/yaw ") + deg(PanAngle)
            + QStringLiteral("\u00b0 tilt/pitch ") + deg(TiltAngle) + QStringLiteral("\u00b0");
    // Both boxes are written two deeper, and each prints nothing when it has no vertices of either
    // kind.
    BoundingPoly.AddStrings(s, Indent + 2);
    FaceDetectionBP.AddStrings(s, Indent + 2);
    s << I + QStringLiteral("Landmarking confidence ") + Pct(LandmarkingConfidence);
    for (const TFaceLandmark& l : FaceLandmarks)
        l.AddStrings(s, Indent + 2);
    // Likelihoods are written as words, so one that was never read prints "unknown likelihood".
    s << I
            + QStringLiteral("Emotions: joy %1, sorrow %2, anger %3, surprise %4")
                  .arg(LikelihoodText(JoyLikelihood), LikelihoodText(SorrowLikelihood), LikelihoodText(AngerLikelihood),
                      LikelihoodText(SurpriseLikelihood));
    s << I
            + QStringLiteral("Face detection details: under exposed %1, blurred %2, head wear %3")
                  .arg(LikelihoodText(UnderExposedLikelihood), LikelihoodText(BlurredLikelihood),
                      LikelihoodText(HeadwearLikelihood));
}

// ---------------------------------------------------------------- objects

namespace {

    // Builds the one line shared by localized and plain object annotations: the quoted name, then
    // language, score and mid, each only when set, with the score shown only above 0.
    QString ObjectLine(
        const QString& I, const QString& Name, const QString& LanguageCode, double Score, const QString& Id)
    {
        QString text = I + Quoted(Name);
        if (!LanguageCode.isEmpty())
            text += QStringLiteral(" language ") + Language(LanguageCode);
        if (Score > 0)
            text += QStringLiteral(" score ") + Pct(Score);
        if (!Id.isEmpty())
            text += QStringLiteral(" (mid: ") + Id + QLatin1Char(')');
        return text;
    }

} // namespace

void TLocalizedObjectAnnotation::Init()
{
    // Only Score and the box are reset; the three texts are left for SetFromJSON to overwrite.
    Score = 0;
    BoundingPoly.Init();
}

void TLocalizedObjectAnnotation::SetFromJSON(const QJsonObject& Item)
{
    Id = Str(Item, "mid");
    LanguageCode = Str(Item, "languageCode");
    Name = Str(Item, "name");
    Score = Dbl(Item, "score");
    ReadRecord(Item, "boundingPoly", BoundingPoly);
}

void TLocalizedObjectAnnotation::AddStrings(QStringList& s, int Indent) const
{
    // The name line comes first, then the box two deeper, which adds no line when it has no
    // vertices.
    s << ObjectLine(Ind(Indent), Name, LanguageCode, Score, Id);
    BoundingPoly.AddStrings(s, Indent + 2);
}

void TObjectAnnotation::SetFromJSON(const QJsonObject& Item)
{
    Id = Str(Item, "mid");
    LanguageCode = Str(Item, "languageCode");
    Name = Str(Item, "name");
    Score = Dbl(Item, "score");
}

void TObjectAnnotation::AddStrings(QStringList& s, int Indent) const
{
    s << ObjectLine(Ind(Indent), Name, LanguageCode, Score, Id);
}

} // namespace hl
