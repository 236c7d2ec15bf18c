// File names made from design names, the attachments' folder and its
// clean-up at start.
#include "ExportTestSupport.h"

#include "editing/RecentDocuments.h"
#include "export/ExportTemporaryFiles.h"
#include "platform/LastFolders.h"
#include "platform/SettingsStore.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testexport;
namespace Files = ExportTemporaryFiles;

// These tests check how a design name becomes a file name, which folder may hold attachments, and
// what two clean-ups delete or leave alone. Each builds its own temporary folder where it needs
// files, sets modes, ages or leftover names there, and then compares the result on disk with a
// table of cases. The attachment clean-up judges by age and by the folder's mode, while the
// clean-up of interrupted writes takes its folders from the settings and looks at the hidden files
// in them. Every table pairs what must go with what must stay, so deleting too much fails as
// surely as deleting too little.
TEST(ExportFileNames, SlashesBecomeColonsSoTheNameStaysOneFile)
{
    struct Case {
        QString design;
        QString exported;
    };
    const QList<Case> cases = {
        {QStringLiteral("Birthday"), QStringLiteral("Birthday.pdf")},
        {QStringLiteral("a/b"), QStringLiteral("a:b.pdf")},
        {QStringLiteral("../../etc/x"), QStringLiteral("..:..:etc:x.pdf")},
        {QStringLiteral("/"), QStringLiteral(":.pdf")},
    };
    // The trailing $ matters: the unique part has to sit directly before the extension, in
    // upper-case hex.
    const QRegularExpression uuid(
        QStringLiteral("_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design.toStdString());
        EXPECT_EQ(Files::exportFileName(c.design), c.exported);
        const QString attachment = Files::attachmentName(c.design);
        EXPECT_FALSE(attachment.contains(QLatin1Char('/')));
        // Dropping the four characters of ".pdf" leaves the cleaned name. For "a/b" that is "a:b",
        // so the attachment has to begin with "a:b_".
        EXPECT_TRUE(attachment.startsWith(c.exported.chopped(4) + QLatin1Char('_')));
        EXPECT_TRUE(uuid.match(attachment).hasMatch()) << attachment.toStdString();
    }
    // Two attachments of the same design must not share a name, or the second could overwrite one
    // still in use.
    EXPECT_NE(Files::attachmentName(QStringLiteral("a")), Files::attachmentName(QStringLiteral("a")));
}

TEST(AttachmentFolder, OnlyAPrivateFolderOfThisUserIsUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Made when missing, for this user alone.
    const QString made = dir.filePath(QStringLiteral("made"));
    ASSERT_EQ(Files::prepareFolder(made), made);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
    // The mask strips the file type bits from st_mode and leaves only the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second call has to accept the folder that the first one made.
    EXPECT_EQ(Files::prepareFolder(made), made);

    const QString open = dir.filePath(QStringLiteral("open"));
    // The mode is set by a separate chmod because the umask can take bits away from a newly made
    // folder.
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0770);
    const QString link = dir.filePath(QStringLiteral("link"));
    // The link points at the folder accepted above, so a refusal here can only be about the link
    // itself.
    ASSERT_TRUE(QFile::link(made, link));
    const QString file = dir.filePath(QStringLiteral("file"));
    writeFile(file, "x");
    for (const QString& refused : {open, link, file}) {
        QString reason;
        EXPECT_EQ(Files::prepareFolder(refused, &reason), std::nullopt) << refused.toStdString();
        EXPECT_FALSE(reason.isEmpty());
    }

    // Named for this user, inside the temporary folder.
    EXPECT_EQ(QFileInfo(Files::defaultFolder()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // The effective user id at the end gives users who share one temporary folder different names.
    EXPECT_TRUE(Files::defaultFolder().endsWith(QString::number(::geteuid())));
}

TEST(AttachmentFolder, FilesOlderThanADayAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = *Files::prepareFolder(dir.filePath(QStringLiteral("mail")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Sets a file's modification time back from the same `now` that is later given to the
    // clean-up, so the time the test takes cannot shift a case. 25 hours is 90000 seconds, past
    // the 86400 of a day; 23 hours is 82800 and stays.
    auto age = [&](const QString& path, std::chrono::hours hours) {
        QFile f(path);
        // ReadWrite keeps the contents, where WriteOnly alone would truncate them; setFileTime
        // needs the file open.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-hours.count() * 3600), QFileDevice::FileModificationTime));
    };
    struct Case {
        const char* name;
        std::chrono::hours age;
        bool removed;
    };
    const QList<Case> cases = {
        {"two days.pdf", std::chrono::hours(48), true},
        {"a day and an hour.pdf", std::chrono::hours(25), true},
        {".left by a broken run.pdf.a1B2c3", std::chrono::hours(30), true},
        {"still in a mail.pdf", std::chrono::hours(23), false},
        {"just sent.pdf", std::chrono::hours(0), false},
    };
    for (const Case& c : cases) {
        writeFile(folder + QLatin1Char('/') + QLatin1String(c.name), "pdf");
        age(folder + QLatin1Char('/') + QLatin1String(c.name), c.age);
    }
    // An old file outside, reached through a link, and an old sub-folder stay.
    const QString outside = dir.filePath(QStringLiteral("outside.pdf"));
    writeFile(outside, "mine");
    age(outside, std::chrono::hours(72));
    // The target is 72 hours old, so a clean-up that followed the link would count it as old.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.pdf")));
    QDir().mkpath(folder + QStringLiteral("/sub"));

    // Three of the five cases are past a day. The link and the sub-folder must not add to the
    // count.
    EXPECT_EQ(Files::removeOldAttachments(folder, now), 3);
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(folder + QLatin1Char('/') + QLatin1String(c.name)), !c.removed) << c.name;
    EXPECT_EQ(readFile(outside), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link.pdf")).isSymLink());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub")).isDir());

    // A folder others can write into is not cleaned: its files may not be ours.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    writeFile(shared + QStringLiteral("/old.pdf"), "theirs");
    age(shared + QStringLiteral("/old.pdf"), std::chrono::hours(48));
    // The file is 48 hours old and would go by age alone, so the folder's mode is what saves it.
    EXPECT_EQ(Files::removeOldAttachments(shared, now), 0);
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/old.pdf")));
    // A missing folder is nothing to clean.
    EXPECT_EQ(Files::removeOldAttachments(dir.filePath(QStringLiteral("missing")), now), 0);
}

// The hidden files of writes that were killed (a save, a PDF, a print to a
// file) are removed at the next start in the folders written to, whatever
// their names: not those of a write still going, nor hidden files of others.
TEST(KilledWrites, LeftoversInTheFoldersWrittenToGoAtTheNextStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString designs = dir.filePath(QStringLiteral("designs"));
    const QString pdfs = dir.filePath(QStringLiteral("pdfs"));
    QDir().mkpath(designs);
    QDir().mkpath(pdfs);
    SettingsStore settings(dir.filePath(QStringLiteral("settings.conf")));
    // Only the paths are recorded and neither file exists yet; the folders are worked out from the
    // noted paths.
    RecentDocuments(settings).note(designs + QStringLiteral("/Card.qmrf"));
    LastFolders::rememberFolder(settings, LastFolders::FileKind::pdf, pdfs + QStringLiteral("/Card.pdf"));
    const QStringList folders = Files::foldersWrittenTo(settings);
    EXPECT_TRUE(folders.contains(designs)) << folders.join(u' ').toStdString();
    EXPECT_TRUE(folders.contains(pdfs)) << folders.join(u' ').toStdString();

    // A process that is gone.
    const pid_t child = ::fork();
    // The child leaves through _exit so that it neither goes on with the test nor runs destructors
    // that would delete the parent's temporary folder.
    if (child == 0)
        ::_exit(0);
    // A failed fork gives -1, which would make waitpid wait for any child and put "-1" into the
    // file names.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // Once waited for, the child is no longer even a zombie, so its number stands for a process
    // that has ended.
    const QString dead = QString::number(child);
    struct Case {
        QString path;
        bool removed;
    };
    // The names that go consist of a dot, the target's name, the dead process's number, a dash,
    // eight hex digits and ".part". "Card Printed.pdf" was never noted in the settings, only its
    // folder was. Ending in ".part" without the number is not enough to be removed.
    const QList<Case> cases = {
        {designs + "/.Card.qmrf." + dead + "-0a1b2c3d.part", true},
        {pdfs + "/.Card.pdf." + dead + "-deadbeef.part", true},
        {pdfs + "/.Card Printed.pdf." + dead + "-12345678.part", true},
        {pdfs + "/.someone else's.part", false},
        {pdfs + "/.notes.txt", false},
    };
    for (const Case& c : cases)
        writeFile(c.path, "half");
    // A write still going in this process keeps its file.
    WholeFile going(designs + QStringLiteral("/Going.qmrf"));
    ASSERT_TRUE(going.create());
    ASSERT_EQ(going.write("half", 4), 4);

    Files::finishInterruptedWrites(folders);
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(c.path), !c.removed) << c.path.toStdString();
    // The commit comes after the clean-up so that the write is still open while the clean-up runs
    // over its folder.
    EXPECT_TRUE(going.commit()) << going.failure().value_or(QString()).toStdString();
    EXPECT_EQ(readFile(designs + QStringLiteral("/Going.qmrf")), QByteArray("half"));
}
