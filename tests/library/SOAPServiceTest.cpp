/*
 * Exercises the SOAP client from request building to answer reading. The fixture tests send
 * requests through `soap`, mostly to a ContentServer whose files and faults are set up before the
 * request goes out, and collect the outcome with awaitFuture or failureCode. RawServer replaces
 * that server where a test must choose the exact bytes and timing of an answer. The remaining
 * tests call the envelope builders, answer parsers and message cleaning directly, with no
 * connection at all. Both kinds of server answer on the test's own thread, so a request is served
 * only while the test waits and lets events run.
 */
#include "LibraryTestSupport.h"

#include "library/BatchImageDataParser.h"
#include "platform/SettingsStore.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <mutex>

namespace {

// QUILLORY_FIXTURES has to be a string literal, since it is joined to the folder name at compile
// time.
QByteArray golden(const char* name)
{
    return readAll(QStringLiteral(QUILLORY_FIXTURES "/soap/") + QLatin1String(name));
}

// Waits for the operation and turns its URLError into a code that can be compared. An operation
// that succeeds is recorded as a test failure and gives `unknown`, so callers that only check for
// "not unknown" still notice it. Exceptions of other types pass through and fail the test.
template <typename T>
URLError::Code failureCode(QFuture<T> future)
{
    try {
        awaitFuture(future);
    } catch (const URLError& e) {
        return e.code();
    }
    ADD_FAILURE() << "the operation did not fail with a URL error";
    return URLError::Code::unknown;
}

// The golden paths hold the characters that XML gives a meaning to: ampersand, angle brackets and
// both kinds of quote. An envelope that escaped one of them differently would no longer equal its
// golden file.
const QString goldenPath = QStringLiteral("Graphics/Fun & Games/Kite's <Tail> \"2\".jpg");
const QStringList goldenBatch{QStringLiteral("Layouts/Birthday/a&b.jpg"), QStringLiteral("Layouts/Birthday/x.jpg"),
                              QStringLiteral("Layouts/<odd> \"one\".jpg")};

// A server on 127.0.0.1 with a test's own answers: `answer` is handed, on
// this thread, each whole request (headers and body) with its connection.
class RawServer {
public:
    using Answer = std::function<void(QTcpSocket* socket, const QByteArray& request)>;

    // No port is named, so the system picks a free one, and tests can run beside each other. The
    // port is known only once listen has succeeded, which is why endpoint() asks the server for
    // it.
    explicit RawServer(Answer answer) : answer_(std::move(answer))
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // The socket is also the context object of the connection, so the lambda is dropped
            // together with the socket and never runs on a deleted one.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }

    QString endpoint() const
    {
        return QStringLiteral("http://127.0.0.1:%1/ESDWebservice.asmx").arg(server_.serverPort());
    }

private:
    // Cuts the byte stream of one connection into whole requests. TCP may deliver a request in
    // several pieces or several requests in one piece, so bytes left over are kept on the socket
    // itself, as a property, and put ahead of the next read. Each connection thereby has its own
    // remainder.
    void read(QTcpSocket* socket)
    {
        QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                break;
            const QRegularExpressionMatch length = QRegularExpression("(?i)content-length: *(\\d+)")
                                                       .match(QString::fromLatin1(buffer.left(headerEnd)));
            // The 4 is the blank line's own "\r\n\r\n". With headers ending at 120 and a
            // Content-Length of 300 the request is 424 bytes long. Without that header the capture
            // is empty and converts to 0, so the request ends with its headers.
            const qsizetype whole = headerEnd + 4 + length.captured(1).toLongLong();
            if (buffer.size() < whole)
                break;
            // The request is taken out of the buffer before it is answered, so the next round of
            // the loop starts at the following request.
            const QByteArray request = buffer.left(whole);
            buffer.remove(0, whole);
            answer_(socket, request);
        }
        socket->setProperty("request", buffer);
    }

    QTcpServer server_;
    Answer answer_;
};

} // namespace

// The three request bodies equal their golden files, both as built and as
// they arrive at the server, with the SOAPAction of their operation.
TEST_F(LibraryTest, RequestEnvelopesMatchGoldenFiles)
{
    EXPECT_EQ(SOAPService::helloWorldEnvelope(), golden("HelloWorld.xml"));
    EXPECT_EQ(SOAPService::downloadImageDataEnvelope(0, "TQY2022MAC", goldenPath), golden("DownloadImageDataMAC.xml"));
    EXPECT_EQ(SOAPService::downloadImageDataBatchEnvelope(5706, "TQY2022MAC", goldenBatch),
              golden("DownloadImageDataMAC2.xml"));

    EXPECT_TRUE(awaitFuture(soap.helloWorld()));
    // Nothing is served under the golden paths. A single download reports that as an error, while
    // a batch succeeds with an empty list. Both requests still reach the server, and its log is
    // what the rest of the test reads.
    EXPECT_EQ(failureCode(soap.downloadImageData(0, "TQY2022MAC", goldenPath)), URLError::Code::badServerResponse);
    EXPECT_TRUE(awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", goldenBatch)).isEmpty());

    const auto requests = server->requests();
    // An assertion that ends the test, because the loop below indexes the three requests without
    // checking.
    ASSERT_EQ(requests.size(), 3);
    const char* files[] = {"HelloWorld.xml", "DownloadImageDataMAC.xml", "DownloadImageDataMAC2.xml"};
    const char* operations[] = {"HelloWorld", "DownloadImageDataMAC", "DownloadImageDataMAC2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].body, golden(files[i])) << files[i];
        EXPECT_EQ(requests[i].soapAction, QLatin1String(SOAPService::namespaceURI) + QLatin1String(operations[i]));
        EXPECT_EQ(requests[i].operation, QLatin1String(operations[i]));
    }
    // The server read back exactly the paths that were sent.
    EXPECT_EQ(requests[1].paths, QStringList{goldenPath});
    EXPECT_EQ(requests[2].paths, goldenBatch);
}

// With no paths the envelope keeps the line where they would stand: index 7 holds its eight spaces
// and nothing else. The product ID is on index 4, and a negative one is written with its sign.
TEST(SOAPEnvelope, EmptyBatchLeavesTheIndentOnly)
{
    const QList<QByteArray> lines = SOAPService::downloadImageDataBatchEnvelope(5706, "TQY2022MAC", {}).split('\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[7], QByteArray(8, ' '));
    EXPECT_EQ(lines[4], "      <productID>5706</productID>");
    EXPECT_EQ(SOAPService::downloadImageDataBatchEnvelope(-3, "L", {}).split('\n')[4], "      <productID>-3</productID>");
}

TEST_F(LibraryTest, HelloWorldAnswersAndFailures)
{
    EXPECT_TRUE(awaitFuture(soap.helloWorld()));
    setFaults([](auto& f) { f.httpStatus = 500; });
    EXPECT_EQ(failureCode(soap.helloWorld()), URLError::Code::badServerResponse);
}

TEST_F(LibraryTest, ServerKeepsOnlyItsLatestRequests)
{
    // Five batches numbered 0 to 4 against a limit of 3 leave 2, 3 and 4 in the log, oldest first.
    // The count is separate from the log and goes on rising: with a limit of 0 the sixth request
    // is counted but not kept.
    server->setRequestLogLimit(3);
    for (int i = 0; i < 5; ++i)
        awaitFuture(soap.downloadImageDataBatch(i, "TQY2022MAC", {QStringLiteral("Layouts/%1.qmrf").arg(i)}));
    EXPECT_EQ(server->requestCount(), 5);
    const auto kept = server->requests();
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept.first().productID, "2");
    EXPECT_EQ(kept.last().paths, QStringList{"Layouts/4.qmrf"});
    server->setRequestLogLimit(0);
    awaitFuture(soap.helloWorld());
    EXPECT_EQ(server->requestCount(), 6);
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(LibraryTest, SingleDownloadReturnsTheFileAndReportsProgress)
{
    QByteArray bytes(300000, '\0');
    // 7 is odd, so i * 7 cut to a byte runs through all 256 values before it repeats. The download
    // is thus checked with each byte value, zero included, and not only with text.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    serve("Graphics/Clip Art/Star.jpg", bytes);

    // The progress callback may run on another thread than the test, so both sides take the lock
    // before they touch the list.
    std::mutex mutex;
    QList<double> fractions;
    const QByteArray result = awaitFuture(soap.downloadImageData(0, "TQY2022MAC", "Graphics/Clip Art/Star.jpg",
                                                                 [&](double f) {
                                                                     std::lock_guard lock(mutex);
                                                                     fractions << f;
                                                                 }));
    EXPECT_EQ(result, bytes);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(fractions.isEmpty());
    for (double f : fractions) {
        // Progress is never reported as zero and never passes one, and the last report says the
        // download is complete.
        EXPECT_GT(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
}

// Each hostile or broken answer fails the download; none yields bytes.
TEST_F(LibraryTest, SingleDownloadFailures)
{
    serve("Graphics/a.jpg", QByteArray(5000, 'a'));
    struct Case {
        const char* name;
        std::function<void(ContentServer::Faults&)> faults;
        QString path;
        URLError::Code expected;
    };
    // The expected codes tell apart where a download broke: an answer that reports a failure is
    // badServerResponse, a complete answer without usable data is cannotParseResponse, and one
    // that ends early is networkConnectionLost.
    const Case cases[] = {
        {"missing file", [](auto&) {}, "Graphics/none.jpg", URLError::Code::badServerResponse},
        {"status 500", [](auto& f) { f.httpStatus = 500; }, "Graphics/a.jpg", URLError::Code::badServerResponse},
        {"status 404", [](auto& f) { f.httpStatus = 404; }, "Graphics/a.jpg", URLError::Code::badServerResponse},
        {"invalid Base64", [](auto& f) { f.invalidBase64 = true; }, "Graphics/a.jpg", URLError::Code::cannotParseResponse},
        {"empty data", [](auto& f) { f.emptyData = true; }, "Graphics/a.jpg", URLError::Code::cannotParseResponse},
        {"truncated body", [](auto& f) { f.truncate = true; }, "Graphics/a.jpg", URLError::Code::networkConnectionLost},
    };
    for (const Case& c : cases) {
        setFaults(c.faults);
        EXPECT_EQ(failureCode(soap.downloadImageData(0, "TQY2022MAC", c.path)), c.expected) << c.name;
    }
}

TEST_F(LibraryTest, StallPastTheInactivityLimitTimesOut)
{
    serve("Graphics/a.jpg", "abc");
    // The server waits 5000 ms and the client only 150 ms, so the client gives up well before an
    // answer could come, for a single download as for a batch.
    setFaults([](auto& f) { f.delay = std::chrono::milliseconds(5000); });
    soap.setTransferTimeout(std::chrono::milliseconds(150));
    EXPECT_EQ(failureCode(soap.downloadImageData(0, "TQY2022MAC", "Graphics/a.jpg")), URLError::Code::timedOut);
    EXPECT_EQ(failureCode(soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Graphics/a.jpg"})), URLError::Code::timedOut);
}

// A server that sends half an answer and then nothing, the connection left
// open: given up once the answer has been silent for the stall limit, long
// before the transfer limit, and told as a timeout.
TEST_F(LibraryTest, AnAnswerThatHangsHalfWayIsGivenUpAtTheStallLimit)
{
    serve("Graphics/a.jpg", QByteArray(200000, 'a'));
    setFaults([](auto& f) { f.stall = true; });
    // The transfer limit is set so high that a timeout seen within the 30 seconds below can only
    // come from the stall limit of 200 ms.
    soap.setTransferTimeout(std::chrono::minutes(10));
    soap.setStallTimeout(std::chrono::milliseconds(200));
    // Both downloads are started before either is waited for, so the two hang at the same time.
    const QFuture<QByteArray> single = soap.downloadImageData(0, "TQY2022MAC", "Graphics/a.jpg");
    const QFuture<QList<SOAPService::BatchEntry>> batch = soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Graphics/a.jpg"});
    // Far less than the transfer limit; a stall limit that did nothing would
    // leave both running for ten minutes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return single.isFinished() && batch.isFinished(); }, 30000));
    // Asking an unfinished future for its code would block until the transfer limit ends it, so
    // the codes are read only when both are done.
    if (single.isFinished() && batch.isFinished()) {
        EXPECT_EQ(failureCode(single), URLError::Code::timedOut);
        EXPECT_EQ(failureCode(batch), URLError::Code::timedOut);
    }
    setFaults([](auto&) {});
    soap.shutdown();
}

TEST_F(LibraryTest, EndpointProblems)
{
    soap.setEndpoint(QStringLiteral("not a url"));
    // The address is refused before anything is sent, which the request count of zero confirms.
    EXPECT_EQ(failureCode(soap.helloWorld()), URLError::Code::badURL);
    EXPECT_EQ(server->requestCount(), 0);

    // A port nobody listens on.
    quint16 closedPort;
    {
        // Port 0 lets the system choose a free port. The server is destroyed at the end of the
        // block and gives the port up again, so the number has to be copied out inside the block
        // and the request sent after it.
        ContentServer other(served.path());
        ASSERT_TRUE(other.listen(0));
        closedPort = other.port();
    }
    soap.setEndpoint(QStringLiteral("http://127.0.0.1:%1/ESDWebservice.asmx").arg(closedPort));
    EXPECT_EQ(failureCode(soap.helloWorld()), URLError::Code::cannotConnectToHost);
}

TEST_F(LibraryTest, EndpointComesFromTheSettingsStore)
{
    // This service exists before the setting is stored and follows it all the same, so the
    // endpoint is looked up at each call and not fixed at construction. The steps below climb the
    // order of precedence: default, setting, environment, the instance's own endpoint.
    SOAPService fresh;
    EXPECT_EQ(fresh.endpoint(), QLatin1String(SOAPService::defaultEndpoint));
    SettingsStore::standard().setString(SOAPService::endpointSettingsKey, server->endpoint());
    EXPECT_EQ(fresh.endpoint(), server->endpoint());
    EXPECT_TRUE(awaitFuture(fresh.helloWorld()));

    // The environment names an endpoint for one run: ahead of the setting,
    // behind the instance's own, and never stored.
    const QString forThisRun = QStringLiteral("http://127.0.0.1:9/ESDWebservice.asmx");
    qputenv(SOAPService::endpointEnvironmentVariable, forThisRun.toUtf8());
    EXPECT_EQ(fresh.endpoint(), forThisRun);
    EXPECT_EQ(SettingsStore::standard().stringValue(SOAPService::endpointSettingsKey), server->endpoint());
    fresh.setEndpoint(server->endpoint());
    EXPECT_EQ(fresh.endpoint(), server->endpoint());
    // The environment and the standard settings are shared by the whole process, so both are put
    // back for the tests that run after this one.
    qunsetenv(SOAPService::endpointEnvironmentVariable);
    SettingsStore::standard().remove(SOAPService::endpointSettingsKey);
}

TEST_F(LibraryTest, BatchDownloadKeepsAnswerOrderAndLeavesOutWhatIsMissing)
{
    serve("Layouts/A/one.jpg", "1111");
    serve("Layouts/A/two.jpg", "2222");
    serve("Layouts/A/three.jpg", "3333");
    // two.jpg is served but left out of the answer, and missing.jpg is not served at all. Of the
    // four paths asked for, three.jpg and one.jpg remain, in the order of the request and not the
    // order in which they were served.
    setFaults([](auto& f) { f.omitPaths = {"Layouts/A/two.jpg"}; });
    const auto entries = awaitFuture(soap.downloadImageDataBatch(
        5706, "TQY2022MAC", {"Layouts/A/three.jpg", "Layouts/A/missing.jpg", "Layouts/A/two.jpg", "Layouts/A/one.jpg"}));
    const QList<SOAPService::BatchEntry> expected{{"Layouts/A/three.jpg", "3333"}, {"Layouts/A/one.jpg", "1111"}};
    EXPECT_EQ(entries, expected);

    // Data that cannot be decoded costs a batch only that entry, while a single download fails
    // over it. An answer that is cut off fails the batch as a whole; the check below accepts
    // whichever URL error tells so.
    setFaults([](auto& f) { f.invalidBase64 = true; });
    EXPECT_TRUE(awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Layouts/A/one.jpg"})).isEmpty());
    setFaults([](auto& f) { f.truncate = true; });
    EXPECT_NE(failureCode(soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Layouts/A/one.jpg"})),
              URLError::Code::unknown);
}

TEST_F(LibraryTest, BatchAnswersAreReadOffTheMainAndNetworkThreads)
{
    serve("Layouts/A/one.jpg", "1111");
    // The server answers on this thread, so the continuation is attached
    // before the answer can arrive; it runs where the answer was read.
    QThread* readOn = nullptr;
    QString readerName;
    // Launch::Sync runs the continuation on the thread that finishes the future, so the thread it
    // sees is the one the answer was read on. Waiting for `observed`, and not for the download
    // itself, makes sure both variables are written before they are checked.
    const auto observed = soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Layouts/A/one.jpg"})
                              .then(QtFuture::Launch::Sync, [&](const QList<SOAPService::BatchEntry>& entries) {
                                  readOn = QThread::currentThread();
                                  readerName = readOn->objectName();
                                  return entries;
                              });
    EXPECT_EQ(awaitFuture(observed).size(), 1);
    EXPECT_NE(readOn, qApp->thread());
    EXPECT_NE(readerName.toStdString(), "SOAPService network");
}

namespace {

// Wraps the given entries in the envelope of a batch answer. The text goes in as it stands,
// without escaping, so that callers can pass markup, character references and broken entries.
QByteArray batchAnswer(const QString& responds)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                           "<soap:Body><DownloadImageDataMAC2Response><DownloadImageDataMAC2Result>")
            + responds + QStringLiteral("</DownloadImageDataMAC2Result></DownloadImageDataMAC2Response></soap:Body></soap:Envelope>"))
        .toUtf8();
}

} // namespace

TEST(BatchAnswer, EntriesArePairedWithinTheirRespond)
{
    struct Case {
        const char* name;
        QString responds;
        QList<SOAPService::BatchEntry> expected;
    };
    const QString ab = QString::fromLatin1(QByteArray("ab").toBase64());
    const QString cd = QString::fromLatin1(QByteArray("cd").toBase64());
    // 200 bytes make 268 characters of Base64, long enough to be broken after the 76th. That line
    // break alone makes the entry invalid.
    const QString longData = QString::fromLatin1(QByteArray(200, 'x').toBase64());
    // An empty expected list means the entry is dropped without an error. Path and Data may come
    // in either order, but they pair up only inside one ThumbnailRespond; nothing carries over to
    // the next. In the last case the data arrives as "YW", "I" from the CDATA section and "=" from
    // the reference &#61;, which join to "YWI=" and decode to "ab".
    const Case cases[] = {
        {"path then data", "<ThumbnailRespond><Path>p/1.jpg</Path><Data>" + ab + "</Data></ThumbnailRespond>",
         {{"p/1.jpg", "ab"}}},
        {"data before path",
         "<ThumbnailRespond><Data>" + ab + "</Data><Path>p/1.jpg</Path></ThumbnailRespond>"
         "<ThumbnailRespond><Data>" + cd + "</Data><Path>p/2.jpg</Path></ThumbnailRespond>",
         {{"p/1.jpg", "ab"}, {"p/2.jpg", "cd"}}},
        {"Base64 broken over lines",
         "<ThumbnailRespond><Path>p/1.jpg</Path><Data>" + longData.left(76) + "\n" + longData.mid(76) + "</Data></ThumbnailRespond>",
         {}},
        {"empty data", "<ThumbnailRespond><Path>p/1.jpg</Path><Data></Data></ThumbnailRespond>", {}},
        {"no path", "<ThumbnailRespond><Data>" + ab + "</Data></ThumbnailRespond>", {}},
        {"a path without data does not lend itself to the next entry",
         "<ThumbnailRespond><Path>p/1.jpg</Path></ThumbnailRespond><ThumbnailRespond><Data>" + cd + "</Data></ThumbnailRespond>",
         {}},
        {"same path twice",
         "<ThumbnailRespond><Path>p/1.jpg</Path><Data>" + ab + "</Data></ThumbnailRespond>"
         "<ThumbnailRespond><Path>p/1.jpg</Path><Data>" + cd + "</Data></ThumbnailRespond>",
         {{"p/1.jpg", "ab"}, {"p/1.jpg", "cd"}}},
        {"escaped path and wrapped elements",
         "<ThumbnailRespond><x><Path>p/a&amp;b.jpg</Path></x><Data>" + ab + "</Data></ThumbnailRespond>",
         {{"p/a&b.jpg", "ab"}}},
        {"Path and Data outside a respond are ignored", "<Path>p/1.jpg</Path><Data>" + ab + "</Data>", {}},
        {"names count without their prefix",
         "<r:ThumbnailRespond xmlns:r=\"urn:x\"><r:Path>p/1.jpg</r:Path><Data>" + ab + "</Data></r:ThumbnailRespond>",
         {{"p/1.jpg", "ab"}}},
        {"a U+FEFF where the parser cuts the path",
         "<ThumbnailRespond><Path>p/a&amp;" + QString(QChar(0xfeff)) + "b.jpg</Path><Data>" + ab + "</Data></ThumbnailRespond>",
         {{"p/a&" + QString(QChar(0xfeff)) + "b.jpg", "ab"}}},
        {"data in character references and sections", "<ThumbnailRespond><Path>p/&#x31;.jpg</Path><Data>YW<![CDATA[I]]>&#61;</Data></ThumbnailRespond>",
         {{"p/1.jpg", "ab"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SOAPService::parseBatchResponse(batchAnswer(c.responds)), c.expected) << c.name;
}

TEST(BatchAnswer, LargeAnswersAreReadWhole)
{
    // Entries of a few megabytes in all, their data cut wherever the reader
    // takes its slices.
    QByteArray answer = "<a>";
    QList<SOAPService::BatchEntry> expected;
    for (int i = 0; i < 12; ++i) {
        // The lengths leave remainders of 2, 1 and 0 when divided by 3, in turn: 200000, 207919,
        // 215838. Base64 with one, two and no padding characters therefore all occur. The fill
        // letter and the odd byte at position i differ for each entry, so swapped or shifted data
        // would show.
        QByteArray bytes(200000 + i * 7919, char('a' + i));
        bytes[i] = char(i);
        expected.append({QStringLiteral("p/%1.qmrf").arg(i), bytes});
        answer += "<ThumbnailRespond><Path>p/" + QByteArray::number(i) + ".qmrf</Path><Data>" + bytes.toBase64()
            + "</Data></ThumbnailRespond>";
    }
    answer += "</a>";
    EXPECT_EQ(SOAPService::parseBatchResponse(answer), expected);
}

// Long Base64 texts are read past the XML parser: whatever the pieces the
// answer comes in, the entries and the errors are those of the whole answer,
// where the text is cut, broken, escaped or not the data at all.
TEST(BatchAnswer, PiecesReadAsTheWholeAnswer)
{
    // 150 bytes divide by 3, giving 200 characters with no padding. The second text has 101 bytes
    // and so 136 characters ending in one "=", which the answer below writes as a character
    // reference.
    const QByteArray first(150, 'x');
    const QByteArray second = QByteArray(100, 'y') + "z";
    const QString one = QString::fromLatin1(first.toBase64());
    const QString two = QString::fromLatin1(second.toBase64());
    // A path that is itself valid Base64 of 108 characters. It has to come out as the path it is,
    // not decoded as data.
    const QString path = QString::fromLatin1(QByteArray(80, 'p').toBase64());
    const QByteArray answer = batchAnswer(
        "<ThumbnailRespond><Path>p/1.jpg</Path><Data>" + one + "</Data></ThumbnailRespond>"
        "<ThumbnailRespond><Path>p/2.jpg</Path><Data>" + two.chopped(1) + "&#61;</Data></ThumbnailRespond>"
        "<ThumbnailRespond><Path>p/3.jpg</Path><Data>" + one + "\n</Data></ThumbnailRespond>"
        "<ThumbnailRespond><Path>p/4.jpg</Path><Data><x/>" + one + "</Data></ThumbnailRespond>"
        "<ThumbnailRespond><Path>" + path + "</Path><Data>" + one.left(60) + "<![CDATA[" + one.mid(60) + "]]></Data></ThumbnailRespond>"
        "<ThumbnailRespond><Path>p/6.jpg</Path><Data>" + one + "*" + one + "</Data></ThumbnailRespond>");
    // Entries 3 and 6 are missing: a line break at the end of the text and a "*" in its middle
    // both make the data invalid. The empty element ahead of the text in entry 4 and the CDATA
    // section in the fifth do no harm.
    const QList<SOAPService::BatchEntry> expected{
        {"p/1.jpg", first}, {"p/2.jpg", second}, {"p/4.jpg", first}, {path, first}};
    QByteArray broken = answer;
    // The wrong end tag goes right behind the first long text. 206 bytes of markup, 200 of Base64
    // and the "</" come before its name, which puts the name at column 409. The column in the
    // message must therefore count the text that never passed through the XML parser.
    broken.insert(broken.indexOf("</Data>"), "</Dat>");

    // Pieces of 1 byte cut every tag and every group of four Base64 characters; the larger sizes
    // cut at ever different places. The last size feeds the whole answer at once, as the case to
    // compare with.
    for (const qsizetype size : {qsizetype(1), qsizetype(3), qsizetype(64), qsizetype(65), qsizetype(1000), answer.size()}) {
        SCOPED_TRACE(size);
        BatchImageDataParser pieces;
        for (qsizetype at = 0; at < answer.size(); at += size)
            ASSERT_TRUE(pieces.feed(answer.mid(at, size)));
        ASSERT_TRUE(pieces.finish());
        EXPECT_EQ(pieces.results(), expected);

        BatchImageDataParser failing;
        // The result of each feed is ignored, because the piece that uncovers the error depends on
        // the size. The first error has to survive the pieces fed after it, since it is read only
        // at the end.
        for (qsizetype at = 0; at < broken.size(); at += size)
            failing.feed(broken.mid(at, size));
        EXPECT_FALSE(failing.finish());
        EXPECT_EQ(failing.errorString().toStdString(), "mismatched tag (line 1, column 409)");
    }
    // The end of the answer in the middle of a text.
    BatchImageDataParser cut;
    // 206 bytes of markup and 100 characters of the text make 306 bytes, so the input ends at
    // column 307.
    EXPECT_FALSE(cut.parse(answer.left(answer.indexOf(one.toLatin1()) + 100)));
    EXPECT_EQ(cut.errorString().toStdString(), "no element found (line 1, column 307)");
}

TEST(BatchAnswer, MalformedXmlIsAnError)
{
    EXPECT_THROW(SOAPService::parseBatchResponse("<a><ThumbnailRespond></a>"), URLError);
    EXPECT_THROW(SOAPService::parseBatchResponse(""), URLError);
}

TEST(SingleAnswer, ResultExtraction)
{
    const QByteArray ok = "<x><DownloadImageDataMACResult>" + QByteArray("hello").toBase64() + "</DownloadImageDataMACResult></x>";
    EXPECT_EQ(SOAPService::extractDownloadResult(ok), "hello");
    // In turn: no result element, no end tag, a line break inside the Base64, a character outside
    // its alphabet, an empty element, and bytes that are not UTF-8 ahead of an element that is
    // otherwise right. Unlike in a batch, where a bad entry is left out, each of these is an
    // error.
    const QByteArray bad[] = {
        "<x>no result</x>",
        "<DownloadImageDataMACResult>aGVsbG8=",
        "<DownloadImageDataMACResult>aGVs\nbG8=</DownloadImageDataMACResult>",
        "<DownloadImageDataMACResult>a*b=</DownloadImageDataMACResult>",
        "<DownloadImageDataMACResult></DownloadImageDataMACResult>",
        "\xff\xfe<DownloadImageDataMACResult>aGVsbG8=</DownloadImageDataMACResult>",
    };
    for (const QByteArray& body : bad) {
        try {
            SOAPService::extractDownloadResult(body);
            ADD_FAILURE() << body.constData();
        } catch (const URLError& e) {
            EXPECT_EQ(e.code(), URLError::Code::cannotParseResponse) << body.constData();
        }
    }
}

TEST(ImageFormat, DetectedFromTheFirstBytes)
{
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000000100000001008060000");
    const QByteArray jfif = QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000");
    const QByteArray exif = QByteArray::fromHex("FFD8FFE1001845786966000049492A00080000000000");
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    // Seven bytes are too few to judge, while the ten further down are enough.
    const Case cases[] = {
        {"1234567", "UNKNOWN (too small)"},
        {png, "PNG"},
        {jfif, "JPEG"},
        {"%PDF-1.5\r%\xe2\xe3\xcf\xd3\r\n", "PDF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchImageDataParser::detectImageFormat(c.bytes), c.expected);
    // The match is narrower than the family of a format: this header differs from the JPEG one
    // above in its fourth byte and counts as unknown, and so does a PDF of another version.
    // Unknown headers are quoted in Base64 and hex, so the ten letters A to J appear as 41 to 4A.
    EXPECT_TRUE(BatchImageDataParser::detectImageFormat(exif).startsWith("UNKNOWN (header: "));
    EXPECT_TRUE(BatchImageDataParser::detectImageFormat("%PDF-1.4\n%abcdefgh").startsWith("UNKNOWN (header: "));
    EXPECT_EQ(BatchImageDataParser::detectImageFormat("ABCDEFGHIJ"),
              "UNKNOWN (header: QUJDREVGR0hJSg==... | hex: 41 42 43 44 45 46 47 48 49 4A)");
}

// The reason a failed answer gives, as the server wrote it.
TEST(ServerMessage, FaultTextIsFoundInTheAnswer)
{
    // The text is inserted unescaped, so a case that needs an ampersand has to write it as an
    // entity.
    const auto fault11 = [](const QByteArray& text) {
        return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)"
               "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>"
            + text + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
    };
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        QString expected;
    };
    // An empty expectation means no message was found, and the caller is left with the error's own
    // description. HTML pages and text that is not valid UTF-8 are passed over in that way. In the
    // last case the spaces fill up the bytes that are searched, so the fault behind them is not
    // seen.
    const Case cases[] = {
        {"SOAP 1.1 fault", fault11("File not found: Layouts/a &amp; b.qmrf"), "text/xml", "File not found: Layouts/a & b.qmrf"},
        {"SOAP 1.2 fault",
         R"(<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope"><env:Body><env:Fault><env:Code>)"
         R"(<env:Value>env:Receiver</env:Value></env:Code><env:Reason><env:Text xml:lang="en">Out of order</env:Text>)"
         R"(</env:Reason></env:Fault></env:Body></env:Envelope>)",
         "application/soap+xml", "Out of order"},
        {"plain text answer", "Service is down for maintenance", "text/plain; charset=utf-8",
         "Service is down for maintenance"},
        {"HTML error page", "<html><body><h1>Internal Server Error</h1></body></html>", "text/html", ""},
        {"XML without a fault", "<a><b>text</b></a>", "text/xml", ""},
        {"plain text, not UTF-8", "bad \xff\xfe bytes", "text/plain", ""},
        {"empty answer", "", "text/xml", ""},
        {"fault past the bytes looked at", QByteArray(SOAPService::maximumFaultBytes, ' ') + fault11("late"), "text/xml", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SOAPService::faultMessage(c.body, c.contentType), c.expected) << c.name;
}

// The server's text is untrusted: it is cleaned and bounded before anyone shows it.
TEST(ServerMessage, CleanedAndBounded)
{
    // Three emoji held together by U+200D. That character is invisible like the override U+202E,
    // yet it has to stay, or the one picture would fall apart into three.
    const QString family = QStringLiteral(u"👨\u200D👩\u200D👧");
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Only the control characters go, so the printable rest of an escape sequence, such as "[31m",
    // stays behind. The NUL case passes its length of 5, as the text would otherwise end at the
    // NUL, and its literal is split so that the "c" is not read as part of the hex escape.
    const Case cases[] = {
        {"plain", "File not found: Cards/x.qmrf", "File not found: Cards/x.qmrf"},
        {"line breaks and tabs", "  first\r\n\tsecond  \n", "first second"},
        {"terminal escapes and bell", "\x1b[31mred\x1b[0m\a", "[31mred[0m"},
        {"bidirectional override", QStringLiteral(u"file\u202Egpj.exe"), "filegpj.exe"},
        {"NUL and DEL", QString::fromLatin1("a\0b\x7f" "c", 5), "abc"},
        {"emoji sequence kept whole", "Hi " + family, "Hi " + family},
        {"only controls", "\x01\x02\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLError::cleanServerMessage(c.text), c.expected) << c.name;

    const qsizetype limit = URLError::maximumServerMessageLength;
    // A text of exactly the limit is left alone. A longer one keeps limit - 1 characters and gets
    // an ellipsis as the last, so the result never exceeds the limit.
    EXPECT_EQ(URLError::cleanServerMessage(QString(limit, 'a')), QString(limit, 'a'));
    const QString cut = URLError::cleanServerMessage(QString(limit * 100, 'a'));
    EXPECT_EQ(cut.size(), limit);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // Cut by characters: a pair of surrogates is never split.
    const QString emoji = URLError::cleanServerMessage(QStringLiteral(u"😀").repeated(limit + 5));
    EXPECT_TRUE(emoji.endsWith(QStringLiteral(u"😀…")));
    // The limit counts code points, not UTF-16 units: limit - 1 emoji and the ellipsis make up the
    // limit, though each emoji takes two units in the string.
    EXPECT_EQ(emoji.toUcs4().size(), limit);

    // With a message the error reads as the server wrote it, and keeps its code.
    const URLError error = URLError::fromServer(URLError::Code::badServerResponse, {}, "  Gone\n");
    EXPECT_EQ(error.code(), URLError::Code::badServerResponse);
    EXPECT_EQ(error.localizedDescription(), "Gone");
    // A message that is empty after cleaning counts as none, and the description falls back to
    // that of the code.
    EXPECT_EQ(URLError::fromServer(URLError::Code::badServerResponse, {}, "\x07").localizedDescription(),
              URLError(URLError::Code::badServerResponse).localizedDescription());
}

TEST_F(LibraryTest, FailedAnswersCarryTheServersReason)
{
    serve("Graphics/a.jpg", "abc");
    try {
        awaitFuture(soap.downloadImageData(0, "TQY2022MAC", "Graphics/none.jpg"));
        ADD_FAILURE() << "a missing file was downloaded";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::badServerResponse);
        EXPECT_EQ(e.localizedDescription(), "File not found: Graphics/none.jpg");
    }
    setFaults([](auto& f) { f.httpStatus = 503; });
    try {
        awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Graphics/a.jpg"}));
        ADD_FAILURE() << "a failed batch answered";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::badServerResponse);
        EXPECT_EQ(e.localizedDescription(), "Injected failure");
    }
}

// A hostile error answer: long, with escapes, as plain text. What reaches the
// error is bounded and clean.
TEST_F(LibraryTest, HostileErrorTextIsCleanedOnItsWayIn)
{
    QByteArray body = "\x1b]0;owned\x07" + QByteArray(200000, 'x');
    RawServer raw([&](QTcpSocket* socket, const QByteArray&) {
        socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes the connection only after the bytes already queued have been written, so the long
        // body still goes out whole.
        socket->disconnectFromHost();
    });
    soap.setEndpoint(raw.endpoint());
    try {
        awaitFuture(soap.helloWorld());
        ADD_FAILURE() << "the error answer was taken";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::Code::badServerResponse);
        const QString text = e.localizedDescription();
        EXPECT_EQ(text.size(), URLError::maximumServerMessageLength);
        // Of the opening sequence only ESC and BEL are removed. The "]0;owned" between them is
        // printable and runs straight on into the body.
        EXPECT_TRUE(text.startsWith("]0;ownedxxx")) << qPrintable(text.left(40));
        EXPECT_FALSE(text.contains(QChar(0x1b)));
        EXPECT_FALSE(text.contains(QChar(0x07)));
    }
}

// While one answer keeps coming as fast as it can be read, requests sent
// beside it are still sent and answered: a long download must not hold
// up the rest of a sync's requests until it is over.
TEST_F(LibraryTest, AnAnswerStillComingDoesNotHoldUpTheNext)
{
    // The length promised for the slow answer. The client keeps waiting for more as long as fewer
    // bytes have come.
    constexpr qint64 endlessBytes = qint64(64) * 1024 * 1024;
    const QByteArray chunk(1024 * 1024, 'x');
    const QByteArray batch = batchAnswer(QStringLiteral("<ThumbnailRespond><Path>Layouts/A/one.jpg</Path>"
                                                        "<Data>MTExMQ==</Data></ThumbnailRespond>"));
    QPointer<QTcpSocket> endless;
    constexpr int batches = 3;
    int batchesAnswered = 0;
    RawServer raw([&](QTcpSocket* socket, const QByteArray& request) {
        if (request.contains("DownloadImageDataMAC2")) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                          + QByteArray::number(batch.size()) + "\r\n\r\n" + batch);
            ++batchesAnswered;
            return;
        }
        // Keeps the connection full until the other answers are out.
        endless = socket;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                      + QByteArray::number(endlessBytes) + "\r\n\r\n");
        // The socket is captured by value, because the parameter is gone by the time the signal
        // calls this again; the counters are taken by reference to see their later values. Each
        // call tops the queue up to 16 chunks, 16 MiB, so the client always finds something to
        // read without the whole answer being held in memory.
        auto refill = [&, socket] {
            while (batchesAnswered < batches && socket->bytesToWrite() < 16 * chunk.size())
                socket->write(chunk);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    });
    soap.setEndpoint(raw.endpoint());

    const QFuture<bool> longAnswer = soap.helloWorld();
    // The batches may start only once the long request has arrived, or they would have nothing to
    // compete with.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !endless.isNull(); }, 10000));
    for (int i = 0; i < batches; ++i) {
        const auto entries = awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Layouts/A/one.jpg"}));
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].data, "1111");
    }
    EXPECT_FALSE(longAnswer.isFinished()) << "the other answers waited for the first to end";
    // The pointer is null if the socket is already gone. Dropping the connection ends the long
    // answer with an error, so the wait below does not go on for bytes that will not come.
    if (endless)
        endless->abort();
    EXPECT_NE(failureCode(longAnswer), URLError::Code::unknown);
}

// A cookie the server set goes back with every later request, also with
// those sent while another one is still out.
TEST_F(LibraryTest, CookiesGoBackWithRequestsSentSideBySide)
{
    const QByteArray batch = batchAnswer(QStringLiteral("<ThumbnailRespond><Path>Layouts/A/one.jpg</Path>"
                                                        "<Data>MTExMQ==</Data></ThumbnailRespond>"));
    // `headers` must be empty or end with its own line break, as Content-Length follows directly.
    const auto ok = [](QTcpSocket* socket, const QByteArray& headers, const QByteArray& body) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + headers
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    QList<QByteArray> cookies; // the Cookie header of each request after the first
    QPointer<QTcpSocket> held;
    RawServer raw([&](QTcpSocket* socket, const QByteArray& request) {
        const QRegularExpressionMatch cookie = QRegularExpression("(?im)^cookie: *([^\r]*)").match(QString::fromLatin1(request));
        if (request.contains("DownloadImageDataMAC2")) {
            cookies << cookie.captured(1).toLatin1();
            ok(socket, {}, batch);
            // The batch request releases the one held back, which proves that both were out at the
            // same time.
            if (held)
                ok(held, {}, "Hello World");
        } else if (!cookie.hasMatch()) {
            ok(socket, "Set-Cookie: session=s1; Path=/\r\n", "Hello World");
        } else {
            // Held back until the batch comes, so both are out at once.
            cookies << cookie.captured(1).toLatin1();
            held = socket;
        }
    });
    soap.setEndpoint(raw.endpoint());

    EXPECT_TRUE(awaitFuture(soap.helloWorld()));
    const QFuture<bool> waiting = soap.helloWorld();
    // The held request must arrive before the batch is sent. In the other order the batch would
    // find nothing to release, and the held request would never be answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !held.isNull(); }, 10000));
    EXPECT_EQ(awaitFuture(soap.downloadImageDataBatch(5706, "TQY2022MAC", {"Layouts/A/one.jpg"})).size(), 1);
    EXPECT_TRUE(awaitFuture(waiting));
    // The first request carries no cookie and is not recorded, so exactly two entries are
    // expected: the held request's and the batch's.
    EXPECT_EQ(cookies.join('|').toStdString(), "session=s1|session=s1");
}
