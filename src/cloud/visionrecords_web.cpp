// Image properties, crop hints, web detection, safe search, product search
// and the image context of an annotation.
#include "cloud/clouderrors.h"
#include "cloud/visionrecords_json.h"

namespace hl {

using namespace vision_detail;

namespace {

    // Writes one line per item, such as "Web entity 2 of 3: ..." with the item's AsStr; an empty
    // list writes nothing.
    template <class T> void AddNumbered(QStringList& s, const QString& I, const char* label, const QList<T>& items)
    {
        for (int n = 0; n < items.size(); ++n)
            s << QStringLiteral("%1%2 %3 of %4: %5")
                     .arg(I, QLatin1String(label))
                     .arg(n + 1)
                     .arg(items.size())
                     .arg(items.at(n).AsStr());
    }

    // Writes a numbered header per item, then the item's own lines two spaces deeper.
    template <class T> void AddNumberedBlocks(QStringList& s, int Indent, const char* label, const QList<T>& items)
    {
        for (int n = 0; n < items.size(); ++n) {
            s << QStringLiteral("%1%2 %3 of %4").arg(Ind(Indent), QLatin1String(label)).arg(n + 1).arg(items.size());
            items.at(n).AddStrings(s, Indent + 2);
        }
    }

} // namespace

void TColorInfo::SetFromJSON(const QJsonObject& Item)
{
    const QJsonValue color = Item.value(QLatin1String("color"));
    // A missing color sets all four channels to 0; a color without alpha gets Alpha 1, e.g.
    // {"red":255} gives R255 G0 B0 A1.
    if (color.isObject()) {
        const QJsonObject c = color.toObject();
        // Channels go through Int, so non-numeric or out-of-range values become 0.
        Red = Int(c, "red");
        Green = Int(c, "green");
        Blue = Int(c, "blue");
        Alpha = Has(c, "alpha") ? Int(c, "alpha") : 1;
    } else
        Red = Green = Blue = Alpha = 0;
    Score = Dbl(Item, "score");
    PixelFraction = Dbl(Item, "pixelFraction");
}

QString TColorInfo::AsStr() const
{
    // Fractions are shown as percentages, e.g. score 0.25 gives "score 25.0%".
    return QString::asprintf("R%d G%d B%d A%d, score %3.1f%%, pixel fraction %3.1f%%", Red, Green, Blue, Alpha,
        Score * 100, PixelFraction * 100);
}

void TImagePropertiesAnnotation::SetFromJSON(const QJsonObject& Item)
{
    // A missing dominantColors reads as an empty object, so the colors list is emptied.
    ReadList(Item.value(QLatin1String("dominantColors")).toObject(), "colors", DominantColors);
}

void TImagePropertiesAnnotation::AddStrings(QStringList& s, int Indent) const
{
    // The empty-list line is written and AddNumbered then adds nothing.
    if (DominantColors.isEmpty())
        s << Ind(Indent) + QStringLiteral("No dominante colors");
    AddNumbered(s, Ind(Indent), "Dominant color", DominantColors);
}

void TCropHint::Init()
{
    BoundingPoly.Init();
    Confidence = ImportanceFraction = 0;
}

void TCropHint::SetFromJSON(const QJsonObject& Item)
{
    // ReadRecord runs Init first, so a hint without boundingPoly has a cleared polygon.
    ReadRecord(Item, "boundingPoly", BoundingPoly);
    Confidence = Dbl(Item, "confidence");
    ImportanceFraction = Dbl(Item, "importanceFraction");
}

void TCropHint::AddStrings(QStringList& s, int Indent) const
{
    BoundingPoly.AddStrings(s, Indent);
    // Both values are written even when 0, unlike the records that skip a zero score.
    s << Ind(Indent) + QStringLiteral("Confidence ") + Pct(Confidence) + QStringLiteral(", importance Fraction ")
            + Pct(ImportanceFraction);
}

// The hints are always replaced, and emptied when the member is absent.
void TCropHintsAnnotation::SetFromJSON(const QJsonObject& Item) { ReadList(Item, "cropHints", CropHints); }

void TCropHintsAnnotation::AddStrings(QStringList& s, int Indent) const
{
    if (CropHints.isEmpty())
        s << Ind(Indent) + QStringLiteral("No crop hints");
    AddNumberedBlocks(s, Indent, "Crop hints", CropHints);
}

// ---------------------------------------------------------------- web

void TWebEntity::SetFromJSON(const QJsonObject& Item)
{
    EntityId = Str(Item, "entityId");
    Description = Str(Item, "description");
    Score = Dbl(Item, "score");
}

QString TWebEntity::AsStr() const
{
    // For example, description "Cat", id "e1" and score 0.9 give "\"Cat\" (Id e1) 90.0% score".
    QString text = Quoted(Description) + QStringLiteral(" (Id ") + EntityId + QLatin1Char(')');
    if (Score > 0)
        text += QLatin1Char(' ') + Pct(Score) + QStringLiteral(" score");
    return text;
}

void TWebImage::SetFromJSON(const QJsonObject& Item)
{
    URL = Str(Item, "url");
    Score = Dbl(Item, "score");
}

QString TWebImage::AsStr() const
{
    // An empty URL gives the placeholder text, and the score is then not shown.
    if (URL.isEmpty())
        return QStringLiteral("No URL found");
    QString text = QStringLiteral("URL: ") + URL;
    if (Score > 0)
        text += QStringLiteral(" score ") + Pct(Score);
    return text;
}

void TWebPage::Init()
{
    Score = 0;
    FullMatchingImages.clear();
    PartialMatchingImages.clear();
}

void TWebPage::SetFromJSON(const QJsonObject& Item)
{
    URL = Str(Item, "url");
    Score = Dbl(Item, "score");
    PageTitle = Str(Item, "pageTitle");
    // Both image lists are replaced on every read, and emptied when absent.
    ReadList(Item, "fullMatchingImages", FullMatchingImages);
    ReadList(Item, "partialMatchingImages", PartialMatchingImages);
}

void TWebPage::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    // The title, URL and score are always written, even when empty or 0.
    s << I + Quoted(PageTitle) + QStringLiteral(" URL: ") + URL + QStringLiteral(" score ") + Pct(Score);
    AddNumbered(s, I, "Full matching image", FullMatchingImages);
    AddNumbered(s, I, "Partial matching image", PartialMatchingImages);
}

void TWebLabel::SetFromJSON(const QJsonObject& Item)
{
    LabelText = Str(Item, "label");
    LanguageCode = Str(Item, "languageCode");
}

QString TWebLabel::AsStr() const
{
    // An empty label gives the placeholder whatever the language code; the language is named only
    // when a code is present.
    if (LabelText.isEmpty())
        return QStringLiteral("No label found");
    if (!LanguageCode.isEmpty())
        return Quoted(LabelText) + QStringLiteral(" language ") + Language(LanguageCode);
    return Quoted(LabelText);
}

void TWebDetection::Init()
{
    WebEntities.clear();
    FullMatchingImages.clear();
    PartialMatchingImages.clear();
    PagesWithMatchingImages.clear();
    VisuallySimilarImages.clear();
    BestGuessLabels.clear();
}

void TWebDetection::SetFromJSON(const QJsonObject& Item)
{
    // All six lists are replaced on every read, and absent members leave them empty.
    ReadList(Item, "webEntities", WebEntities);
    ReadList(Item, "fullMatchingImages", FullMatchingImages);
    ReadList(Item, "partialMatchingImages", PartialMatchingImages);
    ReadList(Item, "pagesWithMatchingImages", PagesWithMatchingImages);
    ReadList(Item, "visuallySimilarImages", VisuallySimilarImages);
    ReadList(Item, "bestGuessLabels", BestGuessLabels);
}

void TWebDetection::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    // Only missing web entities get a line of their own; the other empty sections write nothing.
    if (WebEntities.isEmpty())
        s << I + QStringLiteral("No web entities found");
    AddNumbered(s, I, "Web entity", WebEntities);
    AddNumbered(s, I, "Full matching image", FullMatchingImages);
    AddNumbered(s, I, "Partial matching image", PartialMatchingImages);
    AddNumbered(s, I, "Visually similar image", VisuallySimilarImages);
    AddNumbered(s, I, "Best guess labels", BestGuessLabels);
}

void TSafeSearchAnnotation::SetFromJSON(const QJsonObject& Item)
{
    // Each member goes through LikelihoodFromStr; a missing member passes an empty string.
    AdultContent = LikelihoodFromStr(Str(Item, "adult"));
    Spoof = LikelihoodFromStr(Str(Item, "spoof"));
    MedicalImage = LikelihoodFromStr(Str(Item, "medical"));
    ViolentContent = LikelihoodFromStr(Str(Item, "violence"));
    RacyContent = LikelihoodFromStr(Str(Item, "racy"));
}

void TSafeSearchAnnotation::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    s << I + QStringLiteral("Likelihood for adult content: ") + LikelihoodText(AdultContent);
    s << I + QStringLiteral("Likelihood for spoofed (fake) content: ") + LikelihoodText(Spoof);
    s << I + QStringLiteral("Likelihood for medical image: ") + LikelihoodText(MedicalImage);
    s << I + QStringLiteral("Likelihood for violent content: ") + LikelihoodText(ViolentContent);
    s << I + QStringLiteral("Likelihood for racy content: ") + LikelihoodText(RacyContent);
}

// ---------------------------------------------------------------- products

void TKeyValue::SetFromJSON(const QJsonObject& Item)
{
    Key = Str(Item, "key");
    Value = Str(Item, "value");
}

// For example, key "color" and value "red" give "\"color\"= red".
QString TKeyValue::AsStr() const { return Quoted(Key) + QStringLiteral("= ") + Value; }

void TProduct::SetFromJSON(const QJsonObject& Item)
{
    Name = Str(Item, "name");
    DisplayName = Str(Item, "displayName");
    Description = Str(Item, "description");
    ProductCategory = Str(Item, "productCategory");
    ReadList(Item, "productLabels", ProductLabels);
}

void TProduct::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    // The product line is always written; name, description and category lines follow only when
    // non-empty.
    s << I + QStringLiteral("Product ") + Quoted(DisplayName);
    if (!Name.isEmpty())
        s << I + QStringLiteral("Name: ") + Name;
    if (!Description.isEmpty())
        s << I + QStringLiteral("Description: ") + Description;
    if (!ProductCategory.isEmpty())
        s << I + QStringLiteral("Product category: ") + ProductCategory;
    AddNumbered(s, I, "Label", ProductLabels);
}

void TProductResult::Init()
{
    Product.Init();
    Score = 0;
    Image.clear();
}

void TProductResult::SetFromJSON(const QJsonObject& Item)
{
    // ReadRecord runs Init first, so a result without a product object has a cleared product.
    ReadRecord(Item, "product", Product);
    Score = Dbl(Item, "score");
    Image = Str(Item, "image");
}

void TProductResult::AddStrings(QStringList& s, int Indent) const
{
    Product.AddStrings(s, Indent);
    if (!Image.isEmpty())
        s << Ind(Indent) + QStringLiteral("image ") + Image;
    // The score line is written only for a positive score.
    if (Score > 0)
        s << Ind(Indent) + QStringLiteral("score ") + Pct(Score);
}

void TGroupedProductResult::Init()
{
    BoundingPoly.Init();
    ProductResults.clear();
    ObjectAnnotations.clear();
}

void TGroupedProductResult::SetFromJSON(const QJsonObject& Item)
{
    ReadRecord(Item, "boundingPoly", BoundingPoly);
    // Both lists are replaced on every read, and emptied when absent.
    ReadList(Item, "results", ProductResults);
    ReadList(Item, "objectAnnotations", ObjectAnnotations);
}

void TGroupedProductResult::AddStrings(QStringList& s, int Indent) const
{
    BoundingPoly.AddStrings(s, Indent);
    AddNumberedBlocks(s, Indent, "Product", ProductResults);
    AddNumberedBlocks(s, Indent, "Object annotation", ObjectAnnotations);
}

void TProductSearchAnnotation::Init()
{
    IndexTime = 0;
    ProductResults.clear();
    GroupedProductResults.clear();
}

void TProductSearchAnnotation::SetFromJSON(const QJsonObject& Item)
{
    const QString indexTime = Str(Item, "indexTime");
    // An empty or missing indexTime leaves 0, which AddStrings treats as "no time stamp".
    IndexTime = indexTime.isEmpty() ? 0 : TFirebaseHelpers::DecodeRFC3339DateTime(indexTime);
    ReadList(Item, "results", ProductResults);
    ReadList(Item, "productGroupedResults", GroupedProductResults);
}

void TProductSearchAnnotation::AddStrings(QStringList& s, int Indent) const
{
    // With no time stamp and no results at all, a single line is written and nothing else.
    if (IndexTime == 0 && ProductResults.isEmpty() && GroupedProductResults.isEmpty()) {
        s << Ind(Indent) + QStringLiteral("No products found");
        return;
    }
    if (IndexTime != 0)
        s << Ind(Indent) + QStringLiteral("Index time stamp ") + DateTimeText(IndexTime);
    AddNumberedBlocks(s, Indent, "Product", ProductResults);
    AddNumberedBlocks(s, Indent, "Grouped product", GroupedProductResults);
}

void TImageAnnotationContext::SetFromJSON(const QJsonObject& Item)
{
    URI = Str(Item, "uri");
    // pageNumber must be a JSON number, or EVisionML is thrown; URI is read before the check, so
    // it is already set when the throw happens.
    if (!Item.value(QLatin1String("pageNumber")).isDouble())
        throw EVisionML(QStringLiteral("Value 'pageNumber' not found"));
    // Goes through Int, so a fraction is truncated, e.g. 2.7 gives page 2.
    PageNumber = Int(Item, "pageNumber");
}

void TImageAnnotationContext::AddStrings(QStringList& s, int Indent) const
{
    s << Ind(Indent) + QStringLiteral("Page number: ") + QString::number(PageNumber);
    if (!URI.isEmpty())
        s << Ind(Indent) + QStringLiteral("URI: ") + URI;
}

} // namespace hl
