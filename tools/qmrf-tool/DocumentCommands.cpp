// qmrf-tool roundtrip IN OUT: read a document and write it again.
// qmrf-tool dump IN: the document model as JSON (Base64 payloads as length and CRC-32).
#include "Command.h"
#include "RichTextJson.h"

#include "document/DesignLimits.h"
#include "document/QMRFFile.h"
#include "platform/FileBytes.h"
#include "document/QMRFValueText.h"
#include "library/DataHelper.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

using Resource = QMRFFile::Resource;
using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

// A small JSON writer that keeps fields in the model's declared order. With
// a sink, the text goes out in pieces of about a megabyte as it is made, so a
// design of a hundred thousand sites is never held whole as JSON.
class Json {
public:
    Json() = default;
    // An empty function counts as no sink: the `{}` default of dumpJson() arrives here, and the
    // writer then holds the whole text until text().
    explicit Json(std::function<void(const QByteArray&)> sink) : m_sink(std::move(sink))
    {
        // Room for two pieces, because the size is only checked at a line break: the buffer can
        // pass one piece by whatever was added since the last break, and the spare megabyte
        // normally takes that without a reallocation.
        if (m_sink)
            m_out.reserve(2 * pieceBytes);
    }

    // What is still held, with the closing newline; everything when no sink took pieces.
    QByteArray text()
    {
        m_out += '\n';
        // The buffer is moved out, so this has to be the last call on the writer. With a sink the
        // caller still has to write what is returned here, after all the pieces.
        return std::move(m_out);
    }

    // Calls must be balanced: close() neither checks which bracket was opened nor copes with an
    // empty level stack.
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Writes a member's name and leaves the writer waiting for its value; returning the writer
    // lets the value follow in the same expression. The name is copied without escaping, so it
    // must hold no quote, backslash or control character.
    Json& key(const char* name)
    {
        separator();
        m_out += '"';
        m_out += name;
        m_out += "\": ";
        // Makes the value's own separator() do nothing, so that the value follows the colon on the
        // same line instead of getting a comma and a line break.
        m_afterKey = true;
        return *this;
    }

    void string(const QString& value)
    {
        separator();
        // Plain ASCII, the usual text, goes out as it is.
        const bool plain = std::all_of(value.cbegin(), value.cend(), [](QChar c) {
            // Every unit that passes is one UTF-8 byte that JSON takes unescaped, which is what
            // lets the fast path below copy unit by unit.
            return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'"' && c != u'\\';
        });
        if (plain) {
            // The offset is taken after separator(), which may have handed the buffer to the sink
            // and emptied it. Example: with 10 bytes held, "abc" grows the buffer to 15, three
            // letters and two quotes.
            const qsizetype at = m_out.size();
            m_out.resize(at + value.size() + 2);
            // Fetched only after the resize, which may move the buffer.
            char* p = m_out.data() + at;
            *p++ = '"';
            for (QChar c : value)
                *p++ = static_cast<char>(c.unicode());
            *p = '"';
            return;
        }
        // Built as UTF-16 and converted in one go at the end: a character outside the basic plane
        // is two QChars, and converting them one at a time would break the pair.
        QString escaped;
        escaped.reserve(value.size() + 2);
        escaped += QLatin1Char('"');
        for (QChar c : value) {
            const char16_t u = c.unicode();
            switch (u) {
            case u'"': escaped += QLatin1String("\\\""); break;
            case u'\\': escaped += QLatin1String("\\\\"); break;
            case u'\n': escaped += QLatin1String("\\n"); break;
            case u'\r': escaped += QLatin1String("\\r"); break;
            case u'\t': escaped += QLatin1String("\\t"); break;
            default:
                if (u < 0x20)
                    escaped += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
                else
                    escaped += c;
            }
        }
        escaped += QLatin1Char('"');
        m_out += escaped.toUtf8();
    }
    void integer(qint64 value)
    {
        separator();
        // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars cannot run
        // out of room. It adds no terminator; the length comes from the returned end pointer.
        char digits[24];
        m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    }
    void real(double value)
    {
        separator();
        // JSON has no NaN or infinity, so such a number becomes null. In an optional field it then
        // looks the same as an absent value.
        if (std::isfinite(value))
            QMRFValueText::appendDouble(m_out, value);
        else
            m_out += "null";
    }
    void boolean(bool value) { raw(value ? "true" : "false"); }
    void null() { raw("null"); }
    // A value already in JSON form.
    void embed(const QByteArray& json) { raw(json); }

    // An empty optional becomes null, so the key just written still gets a value. `write` must
    // write exactly one value, for the same reason.
    template <typename Optional, typename Write>
    void optional(const Optional& value, Write write)
    {
        if (value)
            write(*value);
        else
            null();
    }

private:
    // The text goes in unchanged and unindented after the usual separator; it must be one complete
    // JSON value.
    void raw(const QByteArray& text)
    {
        separator();
        m_out += text;
    }
    void open(char bracket)
    {
        // Before the push, so that the bracket is placed as a member of the enclosing level, with
        // that level's comma and indentation.
        separator();
        m_out += bracket;
        m_first.push_back(true);
    }
    void close(char bracket)
    {
        // Read before the pop discards it. The pop comes before newline() so that the closing
        // bracket is indented like the line that opened it; an empty container stays on one line,
        // as {} or [].
        const bool empty = m_first.back();
        m_first.pop_back();
        if (!empty)
            newline();
        m_out += bracket;
    }
    // Called before every key and value, and decides what stands between it and the text so far.
    // In an array of 1 and 2, the 1 finds the level's flag true and gets only a line break; the 2
    // finds it false and gets a comma first.
    void separator()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        // No open bracket means this is the outermost value, which nothing precedes.
        if (m_first.empty())
            return;
        // The comma goes in before newline(), so it ends the previous line and leaves with that
        // line's piece if the buffer is handed over.
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
        newline();
    }
    void newline()
    {
        // The one place where text leaves for the sink, so a piece never ends inside a string or
        // number. A piece can be larger than pieceBytes, since a single long string is added whole
        // before the next check.
        if (m_sink && m_out.size() >= pieceBytes) {
            // The sink must be done with the bytes when it returns: the same memory is filled
            // again afterwards.
            m_sink(m_out);
            // Emptied with its memory kept: each piece fills the same buffer.
            m_out.resize(0);
        }
        m_out += '\n';
        // Two spaces for each open bracket; the depth is the size of m_first.
        m_out.append(static_cast<qsizetype>(m_first.size()) * 2, ' ');
    }

    static constexpr qsizetype pieceBytes = 1 << 20;
    std::function<void(const QByteArray&)> m_sink;
    QByteArray m_out;
    // One entry per open bracket, innermost last: true until that level gets its first member.
    std::vector<bool> m_first;
    // True only between key() and the separator() call of its value.
    bool m_afterKey = false;
};

// Length and checksum are taken over the Base64 text itself, which is not decoded. The same data
// encoded with different line breaks would therefore show different numbers.
void payload(Json& j, const QString& base64)
{
    const QByteArray bytes = base64.toUtf8();
    j.beginObject();
    j.key("length").integer(bytes.size());
    // Padded with zeros to eight hex digits: 0x1a2b is shown as 00001a2b.
    j.key("crc32").string(QStringLiteral("%1").arg(DataHelper::crc32(bytes), 8, 16, QLatin1Char('0')));
    j.endObject();
}

// A template because FillColor and OutlineColor are separate types that share these four fields.
template <typename Colour>
void colourRecord(Json& j, const Colour& c)
{
    j.beginObject();
    j.key("redComponent").real(c.redComponent);
    j.key("greenComponent").real(c.greenComponent);
    j.key("blueComponent").real(c.blueComponent);
    j.key("alphaComponent").real(c.alphaComponent);
    j.endObject();
}

// Writes the same keys in the same order for each site, with null for an absent optional, so that
// dumps of two documents can be compared line by line.
void site(Json& j, const Site& s)
{
    auto optionalInt = [&](const char* name, const std::optional<qint64>& v) {
        j.key(name).optional(v, [&](qint64 x) { j.integer(x); });
    };
    auto optionalString = [&](const char* name, const std::optional<QString>& v) {
        j.key(name).optional(v, [&](const QString& x) { j.string(x); });
    };
    j.beginObject();
    j.key("type").integer(s.type);
    j.key("status").integer(s.status);
    j.key("placement").beginObject();
    j.key("length").real(s.placement.length);
    j.key("breadth").real(s.placement.breadth);
    j.key("pivot").beginObject();
    j.key("x").real(s.placement.pivot.x);
    j.key("y").real(s.placement.pivot.y);
    j.endObject();
    j.key("baselineAngle").real(s.placement.baselineAngle);
    j.key("skew").real(s.placement.skew);
    j.key("angleRange").real(s.placement.angleRange);
    j.key("type").integer(s.placement.type);
    optionalInt("stretch", s.placement.stretch);
    j.endObject();
    j.key("crop").beginObject();
    j.key("left").real(s.crop.left);
    j.key("right").real(s.crop.right);
    j.key("top").real(s.crop.top);
    j.key("bottom").real(s.crop.bottom);
    j.endObject();
    optionalInt("alignment", s.alignment);
    optionalInt("category", s.category);
    optionalString("miscGraphicName", s.miscGraphicName);
    optionalString("miscGraphicFile", s.miscGraphicFile);
    optionalInt("userGraphicFlag", s.userGraphicFlag);
    optionalInt("graphicCrc", s.graphicCrc);
    optionalString("siteUUID", s.siteUUID);
    optionalString("originalPath", s.originalPath);
    optionalInt("refType", s.refType);
    // Compact form keeps the rich text on a single line: embed() does not indent, so a text of
    // several lines would break the layout around it.
    j.key("keyedData").optional(s.keyedData, [&](const RichText& t) {
        j.embed(QJsonDocument(richTextJson(t)).toJson(QJsonDocument::Compact));
    });
    optionalString("photoPath", s.photoPath);
    optionalString("photoOriginalPath", s.photoOriginalPath);
    optionalString("photoUUID", s.photoUUID);
    optionalInt("photoCrc", s.photoCrc);
    j.key("photoPlacement").optional(s.photoPlacement, [&](const Site::PhotoPlacement& p) {
        j.beginObject();
        j.key("delta").beginObject();
        j.key("x").real(p.delta.x);
        j.key("y").real(p.delta.y);
        j.endObject();
        j.key("scale").real(p.scale);
        j.key("rotate").real(p.rotate);
        j.endObject();
    });
    j.key("outlineThickness").optional(s.outlineThickness, [&](double v) { j.real(v); });
    j.key("fillColor").optional(s.fillColor, [&](const Site::FillColor& c) { colourRecord(j, c); });
    j.key("outlineColor").optional(s.outlineColor, [&](const Site::OutlineColor& c) { colourRecord(j, c); });
    j.endObject();
}

// The document as JSON, handed to `sink` piece by piece; what is left over is returned.
QByteArray dumpJson(const QMRFFile& file, std::function<void(const QByteArray&)> sink = {})
{
    const QMRFFile::ZEDocument& doc = file.zedocument;
    Json j(std::move(sink));
    j.beginObject();
    j.key("zedocument").beginObject();

    j.key("resource").beginObject();
    j.key("layoutThumbnail").optional(doc.resource.layoutThumbnail, [&](const Resource::LayoutThumbnail& l) {
        j.beginObject();
        // The count as stored, not the length of the list written after it, so a disagreement
        // between the two stays visible. The same goes for dataCount, panelCount and siteCount.
        j.key("thumbnailCount").integer(l.thumbnailCount);
        j.key("data").beginArray();
        for (const auto& d : l.data) {
            j.beginObject();
            j.key("id").integer(d.id);
            j.key("size").integer(d.size);
            // The comma operator runs key() first; payload() then supplies the object that is its
            // value.
            j.key("dataBase64"), payload(j, d.dataBase64);
            j.endObject();
        }
        j.endArray();
        j.endObject();
    });
    j.key("thumbnails").beginArray();
    for (const auto& t : doc.resource.thumbnails) {
        j.beginObject();
        j.key("image").beginObject();
        j.key("id").integer(t.image.id);
        j.key("text"), payload(j, t.image.text);
        j.endObject();
        j.key("id").integer(t.id);
        j.endObject();
    }
    j.endArray();
    j.key("graphicData").beginObject();
    j.key("dataCount").integer(doc.resource.graphicData.dataCount);
    j.key("entries").beginArray();
    for (const auto& e : doc.resource.graphicData.entries) {
        j.beginObject();
        j.key("resID").string(e.resID);
        j.key("category").integer(e.category);
        j.key("dataBase64"), payload(j, e.dataBase64);
        j.key("path").string(e.path);
        j.endObject();
    }
    j.endArray();
    j.endObject();
    j.endObject();

    const QMRFFile::GreetingCard& card = doc.greetingCard;
    j.key("greetingCard").beginObject();
    j.key("projectType").string(ProjectTypes::rawValue(card.projectType));
    j.key("cardType").integer(CardTypes::rawValue(card.cardType));
    j.key("layoutInch").real(card.layoutInch);
    j.key("dpi").real(card.dpi);
    j.key("printFlags").integer(card.printFlags);
    j.key("panelCount").integer(card.panelCount);
    j.key("panels").beginArray();
    for (const Panel& panel : card.panels) {
        j.beginObject();
        j.key("layoutWidth").real(panel.layoutWidth);
        j.key("layoutHeight").real(panel.layoutHeight);
        j.key("siteCount").integer(panel.siteCount);
        j.key("sites").beginArray();
        for (const Site& s : panel.sites)
            site(j, s);
        j.endArray();
        // Written as a constant empty dict: nothing is read from the panel for it, unlike the
        // document's exProps further down.
        j.key("exProps").beginObject();
        j.key("dict").beginObject();
        j.endObject();
        j.endObject();
        j.endObject();
    }
    j.endArray();
    j.endObject();

    j.key("exProps").beginObject();
    j.key("dict").beginObject();
    j.key("key").string(doc.exProps.dict.key);
    j.key("string").string(doc.exProps.dict.string);
    j.endObject();
    j.endObject();
    // A calendar's kind and first month, as the file keeps them; absent for
    // a document that keeps none.
    if (const std::optional<QMRFFile::CalendarSetup>& calendar = doc.calendarSetup) {
        j.key("calendarSetup").beginObject();
        j.key("kind").string(calendar->kind);
        j.key("design").string(calendar->design);
        j.key("start").string(calendar->start);
        j.endObject();
    }
    j.key("xmlns").string(doc.xmlns);
    j.key("version").string(doc.version);
    j.key("modelType").string(ModelTypes::rawValue(doc.modelType));
    // The stacking order (bottom first) and the groups as the file keeps
    // them, entries naming no site included; absent for a document that
    // keeps none (it is stacked as it always was: texts over the rest).
    if (const std::optional<QMRFFile::Arrangement>& arrangement = doc.arrangement) {
        j.key("arrangement").beginObject();
        j.key("order").beginArray();
        for (const QString& id : arrangement->order)
            j.string(id);
        j.endArray();
        j.key("groups").beginArray();
        for (const QMRFFile::Arrangement::Group& group : arrangement->groups) {
            j.beginObject();
            j.key("id").string(group.id);
            j.key("members").beginArray();
            for (const QString& id : group.members)
                j.string(id);
            j.endArray();
            j.endObject();
        }
        j.endArray();
        j.endObject();
    }
    j.endObject();
    j.endObject();
    // With a sink this is only the tail after the last piece; without one it is the whole
    // document.
    return j.text();
}

// On failure returns nothing and puts the result of fail() in `status`, for the caller to return
// as its exit status. On success `status` is left untouched, so callers set it beforehand.
std::optional<QMRFFile> readDocument(const QString& path, int& status)
{
    QString error;
    const std::optional<FileBytes> file = FileBytes::read(path, &error);
    if (!file) {
        status = fail(QStringLiteral("cannot read %1: %2").arg(path, error));
        return std::nullopt;
    }
    auto result = QMRFFile::parse(file->bytes());
    if (!result) {
        status = fail(QStringLiteral("%1: %2 (%3, %4)")
                          .arg(path, result.error().description, result.error().domain)
                          .arg(result.error().code));
        return std::nullopt;
    }
    // Moved out of the result, so the whole model is not copied.
    return std::move(result).value();
}

// A usage error for a wrong number of file arguments: names the first one missing.
int wrongFileArguments(const QString& command, const QStringList& args, const QStringList& expected)
{
    // The number of arguments given is also the index of the first one missing: roundtrip with
    // only IN has one argument, and expected[1] names OUT.
    if (args.size() < expected.size())
        return usageError(command, QStringLiteral("missing %1").arg(expected[args.size()]));
    // Reached with too many arguments: for roundtrip a b c it names args[2], c. Callers must have
    // found the counts to differ, since with equal counts this index would be out of range.
    return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(args[expected.size()]));
}

// The output is not opened until the input has been read, parsed and checked, so a bad input
// leaves OUT untouched.
int roundtrip(const QStringList& args)
{
    if (args.size() != 2)
        return wrongFileArguments(QStringLiteral("roundtrip"), args,
                                  {QStringLiteral("IN, the document to read"), QStringLiteral("OUT, the file to write")});
    int status = 0;
    auto document = readDocument(args[0], status);
    if (!document)
        return status;
    // What the window would refuse or leave out is not written back either:
    // the copy holds no number nothing can draw.
    if (const std::optional<QString> impossible = DesignLimits::impossiblePagesReason(*document))
        return fail(QStringLiteral("%1 cannot be written again: %2").arg(args[0], *impossible));
    // Works on the document in place, so what is serialized below lacks those sites. The note is
    // only a message: the command still goes on and can return 0.
    if (const QString note = DesignLimits::leaveOutImpossibleSites(*document); !note.isEmpty())
        std::fprintf(stderr, "qmrf-tool: %s: %s\n", qUtf8Printable(args[0]), qUtf8Printable(note));
    // Streamed into the save file: the old file stays until the whole new one is written.
    QSaveFile out(args[1]);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(args[1], out.errorString()));
    if (const auto written = document->serialize(out); !written) {
        // Gives up the partly written temporary file, so an existing OUT keeps its old content.
        out.cancelWriting();
        return fail(QStringLiteral("cannot write the document: %1").arg(written.error().description));
    }
    // Only here does the new file take the name OUT. Write errors that went unnoticed until now
    // are reported here too, so the result has to be checked.
    if (!out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(args[1], out.errorString()));
    return 0;
}

int dump(const QStringList& args)
{
    if (args.size() != 1)
        return wrongFileArguments(QStringLiteral("dump"), args, {QStringLiteral("IN, the document to read")});
    // The reader's log lines go to standard error here, so standard output
    // carries nothing but the JSON.
    std::fflush(stdout);
    // Keeps a second descriptor for the real standard output while descriptor 1 points to standard
    // error. The flush before it sends text already buffered to where it was meant to go.
    const int savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    int status = 0;
    const auto document = readDocument(args[0], status);
    // Has to come before the descriptor is restored: log text still in the buffer would otherwise
    // land in front of the JSON.
    std::fflush(stdout);
    if (savedStdout >= 0) {
        ::dup2(savedStdout, STDOUT_FILENO);
        ::close(savedStdout);
    }
    // Checked only after standard output is restored, so a failed read does not leave it
    // redirected.
    if (!document)
        return status;
    // The model is printed as read; what the window would refuse or leave
    // out of it is said beside it.
    QMRFFile checked = *document;
    // Run on the copy, since the check for sites alters the document it is given. Neither message
    // changes the exit status, and sites are looked at only when the pages pass.
    if (const std::optional<QString> impossible = DesignLimits::impossiblePagesReason(checked))
        std::fprintf(stderr, "qmrf-tool: %s: cannot be opened: %s\n", qUtf8Printable(args[0]), qUtf8Printable(*impossible));
    else if (const QString note = DesignLimits::leaveOutImpossibleSites(checked); !note.isEmpty())
        std::fprintf(stderr, "qmrf-tool: %s: %s\n", qUtf8Printable(args[0]), qUtf8Printable(note));
    bool written = true;
    // After one failed piece `written` stays false and the && skips all later writes, so the
    // output is cut short rather than left with a gap.
    const auto write = [&written](const QByteArray& piece) {
        written = written
                  && std::fwrite(piece.constData(), 1, static_cast<std::size_t>(piece.size()), stdout)
                         == static_cast<std::size_t>(piece.size());
    };
    // The pieces go out while dumpJson() runs, and the outer call then adds the tail, which keeps
    // the order. The copy of `write` held by the writer refers to the same `written` flag.
    write(dumpJson(*document, write));
    // fwrite may only fill the stdio buffer, so a full disk or closed pipe can show up first at
    // the flush. The flush stands first in the condition so that it runs even after a failed
    // write.
    if (std::fflush(stdout) != 0 || !written)
        return fail(QStringLiteral("cannot write the JSON: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return 0;
}

} // namespace

// An object at namespace scope: its constructor takes the command's name, argument summary,
// description and function at program start, with no call from elsewhere in this code.
static CommandRegistration roundtripCommand({QStringLiteral("roundtrip"), QStringLiteral("IN OUT"),
                                             QStringLiteral("read a document and write it again"), roundtrip,
                                             /*filesOnly=*/true});
static CommandRegistration dumpCommand({QStringLiteral("dump"), QStringLiteral("IN"),
                                        QStringLiteral("print the document model as JSON (payloads as length and CRC-32)"),
                                        dump});
