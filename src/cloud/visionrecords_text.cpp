// The full-text hierarchy of an annotation: pages, blocks, paragraphs, words
// and symbols with their text properties.
#include "cloud/jsonbody.h"
#include "cloud/visionrecords_json.h"

namespace hl {

using namespace vision_detail;

void TDetectedLanguage::SetFromJSON(const QJsonObject& Item)
{
    // Missing members give an empty code and confidence 0.
    LanguageCode = Str(Item, "languageCode");
    Confidence = Dbl(Item, "confidence");
}

QString TDetectedLanguage::AsStr() const
{
    QString text = Quoted(Language(LanguageCode));
    // A confidence of 0 or below is left out of the text.
    if (Confidence > 0)
        text += QStringLiteral(" confidence ") + Pct(Confidence);
    return text;
}

void TTextProperty::Init()
{
    DetectedLanguages.clear();
    DetectedBreakType = dbtUnknown;
    DetectedBreakIsPrefix = false;
}

void TTextProperty::SetFromJSON(const QJsonObject& Item)
{
    // The languages are always replaced, and emptied when the member is absent.
    ReadList(Item, "detectedLanguages", DetectedLanguages);
    const QJsonValue brk = Item.value(QLatin1String("detectedBreak"));
    // A missing or non-object break resets both break fields.
    if (!brk.isObject()) {
        DetectedBreakType = dbtUnknown;
        DetectedBreakIsPrefix = false;
        return;
    }
    const QJsonObject b = brk.toObject();
    // Without a "type" the earlier break type stays, while isPrefix is still read and defaults to
    // false.
    if (Has(b, "type"))
        DetectedBreakType = DetectedBreakTypeFromStr(Str(b, "type"));
    DetectedBreakIsPrefix = b.value(QLatin1String("isPrefix")).toBool();
}

QString TTextProperty::BreakText() const
{
    QString kind;
    switch (DetectedBreakType) {
    case dbtSpace:
        kind = QStringLiteral("regular space");
        break;
    case dbtSureSpace:
        kind = QStringLiteral("wide space");
        break;
    case dbtEOLSureSpace:
        kind = QStringLiteral("line-wrapping");
        break;
    case dtbHyphen:
        kind = QStringLiteral("end line hyphen");
        break;
    case dbtLineBreak:
        kind = QStringLiteral("end line break");
        break;
    case dbtUnknown:
        // Unknown break yields an empty string, which AsStr and AddStrings use to skip the break
        // line.
        return {};
    }
    // For example, a prefix wide space gives "Prepends break: wide space".
    return (DetectedBreakIsPrefix ? QStringLiteral("Prepends break: ") : QStringLiteral("Break: ")) + kind;
}

QString TTextProperty::AsStr() const
{
    QStringList parts;
    for (const TDetectedLanguage& l : DetectedLanguages)
        parts << l.AsStr();
    const QString brk = BreakText();
    if (!brk.isEmpty())
        parts << brk;
    // The parts are joined by a comma with no space.
    return parts.join(QLatin1Char(','));
}

void TTextProperty::AddStrings(QStringList& s, int Indent) const
{
    for (const TDetectedLanguage& l : DetectedLanguages)
        s << Ind(Indent) + l.AsStr();
    const QString brk = BreakText();
    if (!brk.isEmpty())
        s << Ind(Indent) + brk;
}

void TSymbols::Init()
{
    TextProperty.Init();
    BoundingBox.Init();
    Confidence = 0;
}

void TSymbols::SetFromJSON(const QJsonObject& Item)
{
    // ReadRecord calls Init first, so a missing property or box leaves them cleared.
    ReadRecord(Item, "property", TextProperty);
    ReadRecord(Item, "boundingBox", BoundingBox);
    Text = Str(Item, "text");
    Confidence = Dbl(Item, "confidence");
}

QString TSymbols::AsStr(bool Short) const
{
    // The short form is the bare symbol text that TWord and TParagraph join into words and
    // paragraphs.
    if (Short)
        return Text;
    QString text = Quoted(Text) + QLatin1Char(' ');
    if (Confidence > 0)
        text += QStringLiteral(", ") + Pct(Confidence) + QStringLiteral(" confidence");
    return text + QLatin1Char(' ') + TextProperty.AsStr();
}

void TSymbols::AddStrings(QStringList& s, int Indent) const { BoundingBox.AddStrings(s, Indent); }

void TWord::Init()
{
    TextProperty.Init();
    BoundingBox.Init();
    Symbols.clear();
    Confidence = 0;
}

void TWord::SetFromJSON(const QJsonObject& Item)
{
    ReadRecord(Item, "property", TextProperty);
    ReadRecord(Item, "boundingBox", BoundingBox);
    // Symbols stay as they were when the member is absent, since this uses ReadListIfPresent.
    ReadListIfPresent(Item, "symbols", Symbols);
    Confidence = Dbl(Item, "confidence");
}

QString TWord::AsStr(bool Short) const
{
    QString text;
    // The word has no text of its own: it is the symbols' texts run together, e.g. "H" and "i"
    // give "Hi", and in long form "\"Hi\", confidence 95.0%".
    for (const TSymbols& sym : Symbols)
        text += sym.AsStr(true);
    if (Short)
        return text;
    text = Quoted(text);
    if (Confidence > 0)
        text += QStringLiteral(", confidence ") + Pct(Confidence);
    const QString prop = TextProperty.AsStr();
    if (!prop.isEmpty())
        text += QStringLiteral(", ") + prop;
    return text;
}

void TWord::AddStrings(QStringList& s, int Indent) const
{
    BoundingBox.AddStrings(s, Indent);
    // Symbols are numbered from 1 and their boxes go two spaces deeper.
    for (int n = 0; n < Symbols.size(); ++n) {
        s << QStringLiteral("%1Symbols %2 of %3: %4")
                 .arg(Ind(Indent))
                 .arg(n + 1)
                 .arg(Symbols.size())
                 .arg(Symbols.at(n).AsStr(false));
        Symbols.at(n).AddStrings(s, Indent + 2);
    }
}

void TParagraph::Init()
{
    TextProperty.Init();
    BoundingBox.Init();
    Words.clear();
    Confidence = 0;
}

void TParagraph::SetFromJSON(const QJsonObject& Item)
{
    ReadRecord(Item, "property", TextProperty);
    ReadRecord(Item, "boundingBox", BoundingBox);
    ReadListIfPresent(Item, "words", Words);
    Confidence = Dbl(Item, "confidence");
}

QString TParagraph::AsStr() const
{
    QString words;
    for (const TWord& w : Words)
        words += w.AsStr(true) + QLatin1Char(' ');
    // Words are joined by single spaces and the trailing space is trimmed off.
    QString text = Quoted(words.trimmed());
    if (Confidence > 0)
        text += QStringLiteral(", ") + Pct(Confidence) + QStringLiteral(" confidence");
    return text + TextProperty.AsStr();
}

void TParagraph::AddStrings(QStringList& s, int Indent) const
{
    BoundingBox.AddStrings(s, Indent);
    for (int n = 0; n < Words.size(); ++n) {
        s << QStringLiteral("%1Word %2 of %3: %4")
                 .arg(Ind(Indent))
                 .arg(n + 1)
                 .arg(Words.size())
                 .arg(Words.at(n).AsStr(false));
        Words.at(n).AddStrings(s, Indent + 2);
    }
}

QString TParagraph::GetText(double MinConfidence) const
{
    // Confidence 0 counts as unknown and never filters. With MinConfidence 0.5, a paragraph at 0.5
    // gives empty text, one at 0.51 keeps its text, and one at 0 keeps it too.
    if (Confidence != 0 && Confidence <= MinConfidence)
        return {};
    QString text;
    for (const TWord& w : Words) {
        // A space is added only between words and only when the text does not already end in one.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
        text += w.AsStr(true);
    }
    return text;
}

void TBlock::Init()
{
    TextProperty.Init();
    BoundingBox.Init();
    Paragraphs.clear();
    BlockType = btUnkown;
    Confidence = 0;
}

void TBlock::SetFromJSON(const QJsonObject& Item)
{
    ReadRecord(Item, "property", TextProperty);
    ReadRecord(Item, "boundingBox", BoundingBox);
    ReadListIfPresent(Item, "paragraphs", Paragraphs);
    // A missing or unmatched blockType gives whatever BlockTypeFromStr returns for that text.
    BlockType = BlockTypeFromStr(Str(Item, "blockType"));
    Confidence = Dbl(Item, "confidence");
}

void TBlock::AddStrings(QStringList& s, int Indent) const
{
    static const char* const kNames[] = { "", "Text", "Table", "Picture", "Ruler", "Barcode" };
    // The type line is written only for types other than btUnkown; kNames is indexed by the type's
    // ordinal.
    if (BlockType != btUnkown) {
        QString line = Ind(Indent) + QStringLiteral("Block type: ") + QLatin1String(kNames[BlockType]);
        if (Confidence > 0)
            line += QStringLiteral(" confidence ") + Pct(Confidence);
        s << line;
    }
    TextProperty.AddStrings(s, Indent);
    BoundingBox.AddStrings(s, Indent);
    // Paragraphs are numbered from 1, each followed by its own lines two spaces deeper.
    for (int n = 0; n < Paragraphs.size(); ++n) {
        s << QStringLiteral("%1Paragraph %2 of %3: %4")
                 .arg(Ind(Indent))
                 .arg(n + 1)
                 .arg(Paragraphs.size())
                 .arg(Paragraphs.at(n).AsStr());
        Paragraphs.at(n).AddStrings(s, Indent + 2);
    }
}

// Joins the paragraphs' texts with newlines; paragraphs at or below MinConfidence drop out.
QString TBlock::GetText(double MinConfidence) const { return JoinTexts(Paragraphs, MinConfidence); }

void TTextPages::Init()
{
    TextProperty.Init();
    Width = Height = 0;
    Blocks.clear();
    Confidence = 0;
}

void TTextPages::SetFromJSON(const QJsonObject& Item)
{
    // Unlike the other records, each member overwrites only when present, so values from Init or
    // an earlier read survive absent members; the property is read without an Init first.
    if (Item.value(QLatin1String("property")).isObject())
        TextProperty.SetFromJSON(Item.value(QLatin1String("property")).toObject());
    if (Has(Item, "width"))
        Width = Int(Item, "width");
    if (Has(Item, "height"))
        Height = Int(Item, "height");
    ReadListIfPresent(Item, "blocks", Blocks);
    if (Has(Item, "confidence"))
        Confidence = Dbl(Item, "confidence");
}

void TTextPages::AddStrings(QStringList& s, int Indent) const
{
    QString line;
    if (Width > 0)
        line += QStringLiteral("width %1 ").arg(Width);
    if (Height > 0)
        line += QStringLiteral("height %1 ").arg(Height);
    if (Confidence > 0)
        line += QStringLiteral("confidence ") + Pct(Confidence) + QLatin1Char(' ');
    // The summary line is written only when width, height or confidence is positive.
    if (!line.trimmed().isEmpty())
        s << Ind(Indent) + line;
    TextProperty.AddStrings(s, Indent + 2);
    // Blocks are not numbered here; each block writes its own lines two spaces deeper.
    for (const TBlock& b : Blocks)
        b.AddStrings(s, Indent + 2);
}

QString TTextPages::GetText(double MinConfidence) const { return JoinTexts(Blocks, MinConfidence); }

void TTextAnnotation::Init() { TextPages.clear(); }

void TTextAnnotation::SetFromJSON(const QJsonObject& Item)
{
    Text = Str(Item, "text");
    // EncodedText holds the text as JSONToASCII renders it as a JSON string value, and stays empty
    // for empty text.
    EncodedText = Text.isEmpty() ? QString() : QString::fromLatin1(JSONToASCII(QJsonValue(Text)));
    // The pages are always replaced, and emptied when the member is absent.
    ReadList(Item, "pages", TextPages);
}

void TTextAnnotation::AddStrings(QStringList& s, int Indent) const
{
    const QString I = Ind(Indent);
    for (int n = 0; n < TextPages.size(); ++n) {
        s << QStringLiteral("%1Text page %2 of %3").arg(I).arg(n + 1).arg(TextPages.size());
        TextPages.at(n).AddStrings(s, Indent + 2);
    }
    // The encoded form is preferred over the plain text; with neither, a "No text found" line is
    // written.
    if (!EncodedText.isEmpty())
        s << I + QStringLiteral("Encoded text: ") + EncodedText;
    else if (!Text.isEmpty())
        s << I + QStringLiteral("Text: ") + Text;
    else
        s << I + QStringLiteral("No text found");
}

// Pages, blocks and paragraphs are each joined with newlines, so the result has one line per
// paragraph that passes MinConfidence.
QString TTextAnnotation::GetText(double MinConfidence) const { return JoinTexts(TextPages, MinConfidence); }

} // namespace hl
