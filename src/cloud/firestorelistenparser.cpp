// The listen channel's reader: cuts the long-poll stream into numbered
// telegrams and hands their target changes, documents and status to its sink.
#include "cloud/firestorelisten.h"

#include "cloud/restshared.h"
#include "platform/errortext.h"

namespace hl {

namespace {

    // Every framing or content error below is raised through here, and ProcessPartialResponse
    // catches it per message, reports it and goes on reading.
    [[noreturn]] void RaiseListener(const QString& msg) { throw EFirestoreListener(msg); }

    // Accepts only the ASCII digits 0 to 9, so an empty text, a sign or a space gives false and
    // the caller treats the text as no number.
    bool IsDecimal(const QString& s)
    {
        if (s.isEmpty())
            return false;
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    }

    const QString kDocumentChange = QStringLiteral("documentChange");
    const QString kDocumentDelete = QStringLiteral("documentDelete");
    const QString kDocumentRemove = QStringLiteral("documentRemove");
    // The service's status code for a request its rules refuse.
    constexpr std::int64_t kPermissionDenied = 7;
    // A message's length line, and the most a message may announce.
    constexpr qsizetype kMaxLengthLine = 20;
    // 64 × 1024 × 1024 = 67,108,864 characters, which still fits the int that fMsgSize holds.
    constexpr qsizetype kMaxMessageChars = 64LL * 1024 * 1024;

    // Reads status.error.message; a missing error or message gives an empty text.
    QString ErrorMessageOf(const TJsonNode& status)
    {
        const TJsonNode* error = status.Find(QStringLiteral("error"));
        const TJsonNode* message = error ? error->Find(QStringLiteral("message")) : nullptr;
        return message ? message->ScalarText() : QString();
    }

} // namespace

// The decoder state is cleared so that a multi-byte sequence cut at the end of the old stream is
// not joined to the new one. Keeping the telegram number makes telegrams the service sends again
// with numbers already handled be skipped in ParseBatch.
void TFSChannelParser::Reset(bool KeepTelegramNo)
{
    fDecoder.resetState();
    Load(QString());
    if (!KeepTelegramNo)
        fLastTelegramNo = 0;
}

// Replaces the buffer and sets every position back to its start. fLastMarker goes to -1 before the
// new text is scanned, because the old marker index pointed into the old text.
void TFSChannelParser::Load(const QString& Text)
{
    fPartialResp = Text;
    fReadPos = 0;
    fScanned = 0;
    fLastMarker = -1;
    fMsgSize = -1;
    ScanMarkers();
}

// Returns the index, relative to Text, of the last "document" directly followed by Change, Delete
// or Remove at or after From, or -1. For example, in "ab documentDelete" it gives 3; a bare
// "document" is passed over and the search goes on before it.
qsizetype TFSChannelParser::LastChangeMarker(QStringView Text, qsizetype From)
{
    // Backwards from the end: the last marker is usually in the last telegram.
    static const QString document = QStringLiteral("document");
    qsizetype from = -1;
    while (from != 0) {
        const qsizetype at = Text.lastIndexOf(document, from);
        if (at < From)
            return -1;
        const QStringView kind = Text.mid(at + document.size(), 6);
        if (kind == QLatin1String("Change") || kind == QLatin1String("Delete") || kind == QLatin1String("Remove"))
            return at;
        from = at - 1;
        if (from < 0)
            return -1;
    }
    return -1;
}

// fLastMarker is an index into the whole buffer and only grows until the buffer is compacted or
// reloaded. With fReadPos 0 and fScanned 100, the scan starts at 100 − 14 = 86, so a
// "documentChange" cut between two chunks is still found.
void TFSChannelParser::ScanMarkers()
{
    // Only the new text (and a marker that the previous chunk cut) is looked at.
    const qsizetype from = std::max(fReadPos, fScanned - kDocumentChange.size());
    const qsizetype last = LastChangeMarker(QStringView(fPartialResp).mid(from));
    if (last >= 0)
        fLastMarker = std::max(fLastMarker, from + last);
    fScanned = fPartialResp.size();
}

// Text is appended whole; messages are only cut out when some of the buffer is still unread.
void TFSChannelParser::Receive(const QString& Text)
{
    fPartialResp += Text;
    ScanMarkers();
    if (fReadPos < fPartialResp.size())
        ProcessPartialResponse();
}

// The decoder keeps an unfinished multi-byte sequence between calls, so a character split across
// two network reads is decoded once its last byte arrives. On invalid data its state is cleared
// before the throw, so the next bytes start clean.
void TFSChannelParser::ReceiveBytes(const QByteArray& Bytes)
{
    const QString text = fDecoder(Bytes);
    if (fDecoder.hasError()) {
        fDecoder.resetState();
        RaiseListener(QStringLiteral("Invalid UTF-8 data received"));
    }
    Receive(text);
}

// Up to 80 unread characters are kept for the error text before Load empties the buffer. The sink
// is asked to close before the throw, because the throw ends the caller's reading.
void TFSChannelParser::OutOfStep(const QString& What)
{
    // The stream is out of step (or hostile): drop it so that the owner
    // starts over instead of waiting, or reading, for ever.
    const QString bad = fPartialResp.mid(fReadPos, 80);
    Load(QString());
    fSink.CloseRequested();
    RaiseListener(What + bad);
}

// A message is a decimal length line followed by that many characters. With "5\nabcde" at read
// position 0: lf is 1, length is 5, the 5 characters after lf are all present, so Start is 2,
// Length 5, and fReadPos moves to 7. While the message is incomplete, false is returned and
// fMsgSize keeps the announced length.
bool TFSChannelParser::NextMessage(qsizetype& Start, qsizetype& Length)
{
    fMsgSize = -1;
    const qsizetype lf = fPartialResp.indexOf(u'\n', fReadPos);
    // More than 20 unread characters with no line feed cannot be a length line, so the stream is
    // dropped instead of waiting for ever.
    if (lf < 0 && fPartialResp.size() - fReadPos > kMaxLengthLine)
        OutOfStep(QStringLiteral("Invalid packet received: "));
    if (lf <= fReadPos)
        return false;
    const QStringView lengthText = QStringView(fPartialResp).mid(fReadPos, lf - fReadPos).trimmed();
    // The trimmed length must be at most 20 characters and digits only; anything else means the
    // reader has lost the message boundaries.
    if (lengthText.size() > kMaxLengthLine || !IsDecimal(lengthText.toString()))
        OutOfStep(QStringLiteral("Invalid packet received: "));
    const qsizetype length = lengthText.toLongLong();
    // What a message may announce is bounded: the stream is read in pieces,
    // but a message is kept whole until it is complete.
    if (length > kMaxMessageChars)
        OutOfStep(QStringLiteral("Message too long (%1 characters): ").arg(length));
    // Set before the completeness check, so that a caller sees the announced size while the rest
    // of the message is still on its way.
    fMsgSize = static_cast<int>(length);
    if (fPartialResp.size() - lf - 1 < length)
        return false;
    Start = lf + 1;
    Length = length;
    fReadPos = lf + 1 + length;
    fMsgSize = -1;
    return true;
}

bool TFSChannelParser::TakeNextMessage(QString& Message)
{
    qsizetype start = 0;
    qsizetype length = 0;
    if (!NextMessage(start, length))
        return false;
    Message = fPartialResp.mid(start, length);
    return true;
}

// NextMessage moves fReadPos past a message before it is parsed, so a message whose parse throws
// is skipped, not read again. OutOfStep empties the buffer before it throws, so the next round
// finds no message and the loop ends.
void TFSChannelParser::ProcessPartialResponse()
{
    // A broken message is reported and dropped; the complete messages after
    // it are still read now rather than when the next bytes happen to come.
    for (;;) {
        try {
            qsizetype start = 0;
            qsizetype length = 0;
            if (TFirebaseHelpers::AppIsTerminated() || Stopped() || !NextMessage(start, length))
                break;
            ParseBatch(QStringView(fPartialResp).mid(start, length), start);
        } catch (const std::exception& e) {
            fSink.ReportError(QStringLiteral("Exception in event parser: ") + ErrorText(e));
        }
    }
    // What has been taken goes at once; the rest is short (an unfinished message).
    if (fReadPos > 0) {
        fPartialResp.remove(0, fReadPos);
        fScanned = std::max<qsizetype>(0, fScanned - fReadPos);
        fLastMarker = fLastMarker >= fReadPos ? fLastMarker - fReadPos : -1;
        fReadPos = 0;
    }
}

// Offset -1 tells ParseBatch that the message does not lie in the buffer, so the markers are
// looked for in the message itself.
void TFSChannelParser::ParseMessageBatch(const QString& Message) { ParseBatch(Message, -1); }

// Tells the sink whether more document changes follow: either the batch has a marker at or after
// the end of the current telegram, or the unread buffer still holds one.
void TFSChannelParser::ReportPending(qsizetype BatchMarker, qsizetype After)
{
    fSink.PendingDocumentChanges(BatchMarker >= After || fLastMarker >= fReadPos);
}

// A batch is "[" followed by telegrams such as [5,["noop"]] separated by commas, then "]". A
// telegram whose interpretation fails is reported and the next one is read; a broken telegram
// frame throws and drops the rest of the batch.
void TFSChannelParser::ParseBatch(QStringView Message, qsizetype Offset)
{
    QStringView m = Message;
    // A trailing line feed belongs to the framing, not to the batch.
    while (m.endsWith(u'\n') || m.endsWith(u'\r'))
        m.chop(1);
    if (!m.startsWith(u'[') || !m.endsWith(u']'))
        RaiseListener(QStringLiteral("Invalid packet received: ") + Message.toString());
    const QStringView inner = m.mid(1, m.size() - 2);
    // Inside the buffer the last marker of all is known; a batch of its own
    // is looked at once.
    const qsizetype batchMarker = Offset >= 0 ? fLastMarker - Offset - 1 : LastChangeMarker(inner);
    qsizetype pos = 0;
    while (!Stopped()) {
        while (pos < inner.size() && inner[pos].isSpace())
            ++pos;
        if (pos >= inner.size())
            break;
        const int number = ReadNumberAt(inner, pos);
        QString value;
        qsizetype after = CutValueAt(inner, pos, value) + 1;
        if (after < inner.size() && inner[after] == u'\n')
            ++after;
        ReportPending(batchMarker, after);
        // Only numbers above the last handled one are interpreted, so a telegram sent again after
        // a reconnect is skipped. A number that is not decimal reads as -1 and is skipped too.
        if (number > fLastTelegramNo) {
            fLastTelegramNo = number;
            try {
                Interprete(value);
            } catch (const std::exception& e) {
                fSink.ReportError(QStringLiteral("Exception in event interpreter: ") + ErrorText(e));
            }
        }
        while (after < inner.size() && (inner[after] == u'\n' || inner[after] == u'\r' || inner[after] == u' '))
            ++after;
        // For [5,["noop"]], ReadNumberAt skipped the value's opening "[", so after the value the
        // telegram's "]]" must follow.
        if (!inner.mid(after).startsWith(QLatin1String("]]")))
            RaiseListener(QStringLiteral("Invalid telegram end received: ") + inner.mid(after).toString());
        pos = after + 2;
        if (pos < inner.size() && inner[pos] == u',')
            ++pos;
    }
}

// Needs a comma followed by at least three characters, the next of them "[" or "{". After "[", Pos
// moves past it to the value; after "{", Pos stays on the brace. Returns -1 for a number that is
// not decimal.
int TFSChannelParser::ReadNumberAt(QStringView Text, qsizetype& Pos)
{
    if (Pos >= Text.size() || Text[Pos] != u'[')
        RaiseListener(QStringLiteral("Invalid telegram start: ") + Text.mid(Pos).toString());
    const qsizetype comma = Text.indexOf(u',', Pos);
    if (comma < 0 || Text.size() - comma - 1 < 3)
        RaiseListener(QStringLiteral("Invalid telegram received: ") + Text.mid(Pos).toString());
    const QChar next = Text[comma + 1];
    if (next != u'[' && next != u'{')
        RaiseListener(QStringLiteral("Invalid telegram received: ") + Text.mid(Pos).toString());
    const QString numberText = Text.mid(Pos + 1, comma - Pos - 1).trimmed().toString();
    Pos = next == u'[' ? comma + 2 : comma + 1;
    return IsDecimal(numberText) ? numberText.toInt() : -1;
}

// Same as ReadNumberAt, with the text after the number handed back in Rest.
int TFSChannelParser::ReadTelegramNumber(const QString& Text, QString& Rest)
{
    qsizetype pos = 0;
    const int number = ReadNumberAt(Text, pos);
    Rest = Text.mid(pos);
    return number;
}

// Returns the index of the value's last character. Only the kind of bracket that opens the value
// decides where it ends, so a value opened with "[" ends at the "]" that balances it, whatever
// braces lie inside.
qsizetype TFSChannelParser::CutValueAt(QStringView Text, qsizetype From, QString& Value)
{
    // This length failure raises ECloudAssertion, unlike the EFirestoreListener errors raised
    // everywhere else in this parser.
    if (Text.size() - From <= 2)
        throw ECloudAssertion(QStringLiteral("Too short telegram: ") + Text.mid(From).toString());
    const QChar first = Text[From];
    if (first != u'[' && first != u'{' && first != u'"')
        RaiseListener(QStringLiteral("Invalid telegram start char: ") + Text.mid(From).toString());
    bool inString = first == u'"';
    bool lineBreaks = false;
    int backslashes = 0;
    int braces = first == u'{' ? 1 : 0;
    int brackets = first == u'[' ? 1 : 0;
    qsizetype end = -1;
    // The value must be followed by at least one more character.
    for (qsizetype i = From + 1; i < Text.size() - 1 && end < 0; ++i) {
        const QChar c = Text[i];
        if (inString) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // A quote ends the string unless an odd number of backslashes escapes it.
            if (c == u'"' && backslashes % 2 == 0) {
                inString = false;
                if (first == u'"')
                    end = i;
            }
            backslashes = 0;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
            lineBreaks = true;
            break;
        case u'"':
            inString = true;
            backslashes = 0;
            break;
        case u'{':
            ++braces;
            break;
        case u'}':
            if (--braces == 0 && first == u'{')
                end = i;
            break;
        case u'[':
            ++brackets;
            break;
        case u']':
            if (--brackets == 0 && first == u'[')
                end = i;
            break;
        default:
            break;
        }
    }
    if (end < 0)
        RaiseListener(QStringLiteral("Invalid telegram end received: ") + Text.mid(From).toString());
    const QStringView whole = Text.mid(From, end - From + 1);
    // lineBreaks is set only outside strings, so a compact value is copied as it stands and only a
    // pretty-printed one is rebuilt.
    if (!lineBreaks) {
        Value = whole.toString();
        return end;
    }
    // Pretty-printed: the line breaks outside strings go.
    Value.clear();
    Value.reserve(whole.size());
    inString = false;
    backslashes = 0;
    for (const QChar c : whole) {
        if (inString) {
            if (c == u'"' && backslashes % 2 == 0)
                inString = false;
            backslashes = c == u'\\' ? backslashes + 1 : 0;
        } else if (c == u'\n' || c == u'\r') {
            continue;
        } else if (c == u'"') {
            inString = true;
            backslashes = 0;
        }
        Value += c;
    }
    return end;
}

// A marker at or after the end of the value means more document changes follow in the remaining
// text.
QString TFSChannelParser::CutJSONValue(const QString& Text, QString& Rest)
{
    QString value;
    qsizetype after = CutValueAt(Text, 0, value) + 1;
    if (after < Text.size() && Text[after] == u'\n')
        ++after;
    Rest = Text.mid(after);
    ReportPending(LastChangeMarker(Text, after), 0);
    return value;
}

// "noop" and "close" are bare strings; any other telegram must be an object, and its first member
// name chooses the handler. A "filter" telegram is read and ignored.
void TFSChannelParser::Interprete(const QString& Value)
{
    if (Value == QLatin1String("\"noop\"")) {
        fSink.KeepAlive();
        return;
    }
    if (Value == QLatin1String("\"close\"")) {
        fSink.CloseRequested();
        return;
    }
    if (!Value.startsWith(u'{') || !Value.endsWith(u'}'))
        RaiseListener(QStringLiteral("Unknown telegram: ") + Value);
    const TJsonNode obj = TJsonNode::Parse(Value);
    const QString name = obj.Count() > 0 ? obj.NameAt(0) : QString();
    if (name == QLatin1String("targetChange"))
        HandleTargetChangeMsg(obj.ValueAt(0));
    else if (name == QLatin1String("filter"))
        return;
    else if (name == kDocumentChange)
        HandleDocChanged(obj.ValueAt(0));
    else if (name == kDocumentDelete || name == kDocumentRemove)
        HandleDocDeleted(obj.ValueAt(0));
    else if (name == QLatin1String("__sm__"))
        HandleStatusMsg(obj.ValueAt(0), Value);
    else
        RaiseListener(QStringLiteral("Unknown JSON telegram: ") + Value);
}

// Target ids are read as 64-bit numbers and cut to 32 bits. A change with no known type but a read
// time means the targets are consistent at that time. A resume token is handed on whatever the
// type is.
void TFSChannelParser::HandleTargetChangeMsg(const TJsonNode& Change)
{
    std::vector<quint32> ids;
    if (const TJsonNode* arr = Change.Find(QStringLiteral("targetIds")); arr && arr->IsArray())
        for (int i = 0; i < arr->Count(); ++i)
            ids.push_back(static_cast<quint32>(arr->At(i).AsInt64()));
    const TJsonNode* type = Change.Find(QStringLiteral("targetChangeType"));
    const QString typeText = type && type->IsString() ? type->AsString() : QString();
    TDateTime readTime = 0;
    if (const TJsonNode* t = Change.Find(QStringLiteral("readTime")); t && t->IsString())
        FSDecodeISO8601ToUTC(t->AsString(), readTime);
    if (SameTextASCII(typeText, QStringLiteral("RESET"))) {
        fSink.TargetReset(ids);
    } else if (SameTextASCII(typeText, QStringLiteral("CURRENT"))) {
        fSink.TargetCurrent(ids, readTime);
    } else if (SameTextASCII(typeText, QStringLiteral("ADD"))) {
        fSink.TargetAdded(ids);
    } else if (SameTextASCII(typeText, QStringLiteral("REMOVE"))) {
        fSink.TargetRemoved(ids);
        if (const TJsonNode* cause = Change.Find(QStringLiteral("cause"))) {
            const TJsonNode* message = cause->Find(QStringLiteral("message"));
            const QString text = message ? message->ScalarText() : QString();
            const TJsonNode* code = cause->Find(QStringLiteral("code"));
            // Status code 7 means the rules refused the target, so it goes to AccessRefused; any
            // other cause that has a message is reported as an error.
            if (code && code->IsNumber() && code->AsInt64() == kPermissionDenied)
                fSink.AccessRefused(text);
            else if (message)
                fSink.ReportError(text);
        }
    } else if (readTime > 0) {
        // "NO_CHANGE" (the service leaves the default type out)
        fSink.ConsistentAt(ids, readTime);
    }
    if (const TJsonNode* token = Change.Find(QStringLiteral("resumeToken")))
        fSink.ResumeToken(token->AsString());
}

namespace {

    // A missing member, or one that is not an array, gives an empty list.
    std::vector<quint32> TargetIdsOf(const TJsonNode& change, const char* member)
    {
        std::vector<quint32> ids;
        if (const TJsonNode* arr = change.Find(QLatin1String(member)); arr && arr->IsArray())
            for (int i = 0; i < arr->Count(); ++i)
                ids.push_back(static_cast<quint32>(arr->At(i).AsInt64()));
        return ids;
    }

} // namespace

// The change is delivered first; targets listed under removedTargetIds then lose the document,
// with read time 0.
void TFSChannelParser::HandleDocChanged(const TJsonNode& Change)
{
    const TJsonNode& document = Change.Get(QStringLiteral("document"));
    fSink.DocumentChanged(document, TargetIdsOf(Change, "targetIds"));
    // A changed document that no longer matches a query leaves that target.
    const std::vector<quint32> removed = TargetIdsOf(Change, "removedTargetIds");
    if (!removed.empty())
        fSink.DocumentDeleted(document.Get(QStringLiteral("name")).AsString(), 0, removed);
}

// Handles both documentDelete and documentRemove; here "document" holds the document's name, not
// the document itself.
void TFSChannelParser::HandleDocDeleted(const TJsonNode& Change)
{
    const QString name = Change.Get(QStringLiteral("document")).AsString();
    TDateTime readTime = 0;
    if (const TJsonNode* t = Change.Find(QStringLiteral("readTime")); t && t->IsString())
        FSDecodeISO8601ToUTC(t->AsString(), readTime);
    fSink.DocumentDeleted(name, readTime, TargetIdsOf(Change, "removedTargetIds"));
}

// The status is read as an array of arrays. For each entry, error.code 401 means the token has
// expired, 403 or 7 means access is refused, and any other code is reported with the whole
// telegram.
void TFSChannelParser::HandleStatusMsg(const TJsonNode& Status, const QString& Whole)
{
    const TJsonNode& outer = Status.Get(QStringLiteral("status"));
    for (int i = 0; i < outer.Count(); ++i) {
        const TJsonNode& inner = outer.At(i);
        for (int k = 0; k < inner.Count(); ++k) {
            const std::int64_t code = inner.At(k).GetPath(QStringLiteral("error.code")).AsInt64();
            if (code == 401)
                fSink.TokenExpired();
            else if (code == 403 || code == kPermissionDenied)
                fSink.AccessRefused(ErrorMessageOf(inner.At(k)));
            else
                fSink.ReportError(QStringLiteral("Unknown status msg %1: %2").arg(code).arg(Whole));
        }
    }
}

} // namespace hl
