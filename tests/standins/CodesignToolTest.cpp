// The codesign stand-in, run as a child process exactly as the main program runs it.
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Case tables print as their names in test logs, not as raw bytes.
template <typename Case>
requires requires(const Case& c) {
    // The constraint keeps this overload to types with a name member. Without it the template
    // would also compete for any other type of this namespace that googletest prints.
    c.name;
}
// Googletest finds PrintTo by argument-dependent lookup, so this has to stay in the same namespace
// as the case structs it prints.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// CORVELLA_TEST_BUNDLE has to be defined by the build as a string literal, because it is joined to
// the rest of the path at compile time.
const QString kTool = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Helpers/codesign");
// The whole of standard error for wrong arguments, final newline included; CodesignUsage compares
// it exactly, so a change of wording in the tool must be made here too.
const QString kUsage = QStringLiteral("Usage: codesign --force --sign - --identifier ID PATH | "
                                      "codesign --verify --strict PATH\n");

// What one finished run of the tool left behind. The two standard error fields hold the same
// output, once decoded and once raw.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray errBytes; // as written, for names that are not UTF-8
};

// Runs the tool to its end and returns its exit code and output. The checks in here are EXPECTs,
// since an ASSERT cannot be used in a function that returns a value; a run that timed out or
// crashed is recorded as a failure and the caller still gets a result.
ToolRun runTool(const QStringList& arguments) {
    QProcess process;
    // Root reads every file whatever its mode bits say. The tool runs without the two
    // capabilities that allow that, so mode bits hold for it as for any other user (outside root
    // the drop fails and changes nothing).
    process.setChildProcessModifier([] {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    });
    // The modifier runs in the child between fork and exec, so it must be set before this call.
    // Dropping from the bounding set takes effect at the exec that follows, and the test process
    // keeps its own capabilities, which it needs to build and clean up the entries.
    process.start(kTool, arguments);
    // The limit is 60 seconds. A tool that blocks, for example by opening a pipe nobody writes to,
    // fails here and is killed when the QProcess is destroyed, so it cannot hang the whole test
    // run.
    EXPECT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
    // After a crash the exit code means nothing, so the kind of exit is checked separately.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // Reading empties the buffer of the process, so the bytes are read once and kept for both
    // error fields.
    const QByteArray err = process.readAllStandardError();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(err), err};
}

// Signs with --force, so it also replaces an existing seal. A test of the refusal to sign twice
// has to call runTool itself.
ToolRun signBundle(const QString& bundle,
                   const QString& identifier = QStringLiteral("com.example.t")) {
    return runTool({QStringLiteral("--force"), QStringLiteral("--sign"), QStringLiteral("-"),
                    QStringLiteral("--identifier"), identifier, bundle});
}

ToolRun verifyBundle(const QString& bundle) {
    return runTool({QStringLiteral("--verify"), QStringLiteral("--strict"), bundle});
}

// Creates a link holding the target text as given. A relative target counts from the folder of the
// link, and it need not exist. An entry already at the link path makes create_symlink throw, so
// callers that replace something remove it first.
void symlink(const QString& target, const QString& link) {
    std::filesystem::create_symlink(QFile::encodeName(target).toStdString(),
                                    QFile::encodeName(link).toStdString());
}

// Lines joined as the tool prints them, "%1" standing for the bundle path.
QString lines(const QStringList& text, const QString& bundle) {
    // With the bundle path B, the lines "%1: x" and "file added: %1/Contents/a" become "B: x\nfile
    // added: B/Contents/a\n". An empty list gives an empty text, which is what a silent run
    // prints.
    QString joined;
    for (const QString& line : text)
        joined += line.arg(bundle) + QLatin1Char('\n');
    return joined;
}

// The launcher executable is larger than one read chunk, so a change past the first chunk
// shows whether the whole file is hashed.
QByteArray executableBytes() {
    // Writes "0 1 2 3 ..." until at least 700 * 1024 = 716800 bytes are reached. The last number
    // is 118272, which brings the size to 716801 with its trailing space. The result is the same
    // on each call, so tests can build it again to compute a digest or to make an edited copy.
    QByteArray bytes;
    for (int i = 0; bytes.size() < 700 * 1024; ++i)
        bytes += QByteArray::number(i) + ' ';
    return bytes;
}

// A bundle shaped like a launcher (name with a mark and spaces), with a link inside it.
class CodesignTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a tool that was not built
        // shows up as this one message with its path.
        ASSERT_TRUE(QFileInfo(kTool).isExecutable()) << kTool.toStdString();
        writeAll(file(QStringLiteral("Info.plist")), "<plist version=\"1.0\"><dict/></plist>\n");
        writeAll(file(QStringLiteral("PkgInfo")), "APPL????");
        writeAll(file(QStringLiteral("MacOS/CorvellaLauncher")), executableBytes());
        writeAll(file(QStringLiteral("Resources/Icon-1700000000000.icns")), "icns-bytes");
        // This comes after the icon is written because create_symlink does not create folders, and
        // Resources has to exist by then. The link leads to a folder, so a tool that followed it
        // would list the launcher a second time under Resources/Current.
        symlink(QStringLiteral("../MacOS"), file(QStringLiteral("Resources/Current")));
    }

    // Takes a path relative to Contents, without a leading slash; the keys in the seal have the
    // same form.
    QString file(const QString& relative) const {
        return bundle + QStringLiteral("/Contents/") + relative;
    }

    // Has to be declared before bundle: members are initialised in the order of declaration, and
    // bundle is computed from home.
    TempHome home;
    const QString bundle = home.file(QStringLiteral("★ Demo Tools.app"));
};

// Both commands have to print nothing on success, so a stray message fails this test even when the
// exit codes are right.
TEST_F(CodesignTool, SealThenVerifyPassesSilently) {
    const ToolRun signing = signBundle(bundle);
    EXPECT_EQ(signing.exitCode, 0);
    EXPECT_EQ(signing.out, QString());
    EXPECT_EQ(signing.err, QString());

    const ToolRun verifying = verifyBundle(bundle);
    EXPECT_EQ(verifying.exitCode, 0);
    EXPECT_EQ(verifying.out, QString());
    EXPECT_EQ(verifying.err, QString());
}

TEST_F(CodesignTool, SealHoldsIdentifierFileDigestsAndLinkTargets) {
    ASSERT_EQ(signBundle(bundle, QStringLiteral("com.qorm.corvella.group.0a1b2c3d")).exitCode, 0);
    // The seal is a JSON object. If the file is missing or is not valid JSON, the object is empty
    // and the comparisons below fail.
    const QJsonObject seal =
        QJsonDocument::fromJson(readAll(file(QStringLiteral("_CodeSignature/CodeResources"))))
            .object();
    const auto sha256 = [](const QByteArray& bytes) {
        return QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    EXPECT_EQ(seal.value(QLatin1String("identifier")).toString(),
              QStringLiteral("com.qorm.corvella.group.0a1b2c3d"));
    // The whole object is compared, not just these four keys. An extra entry, such as the seal
    // listing itself or a file reached through Resources/Current, would fail the test.
    const QJsonObject files{
        {QStringLiteral("Info.plist"), sha256("<plist version=\"1.0\"><dict/></plist>\n")},
        {QStringLiteral("PkgInfo"), sha256("APPL????")},
        {QStringLiteral("MacOS/CorvellaLauncher"), sha256(executableBytes())},
        {QStringLiteral("Resources/Icon-1700000000000.icns"), sha256("icns-bytes")},
    };
    EXPECT_EQ(seal.value(QLatin1String("files")).toObject(), files);
    // A link is sealed by its target text, just as it was created, not by a resolved path or by
    // the content it leads to.
    EXPECT_EQ(seal.value(QLatin1String("links")).toObject(),
              (QJsonObject{{QStringLiteral("Resources/Current"), QStringLiteral("../MacOS")}}));
}

// Shows that only --force replaces a seal: a changed bundle fails to verify, a plain signing is
// refused, and a forced one seals the new content so that verifying passes again.
TEST_F(CodesignTool, ResigningWithForceAcceptsChangesWithoutForceRefuses) {
    ASSERT_EQ(signBundle(bundle).exitCode, 0);
    writeAll(file(QStringLiteral("PkgInfo")), "APPLCRVL");
    ASSERT_EQ(verifyBundle(bundle).exitCode, 1);

    // Kept so that the refused signing can be shown to leave the old seal byte for byte as it was.
    const QByteArray sealBefore = readAll(file(QStringLiteral("_CodeSignature/CodeResources")));
    // Everything but --force is a complete signing request, so the refusal can come only from the
    // existing seal and not from the arguments.
    const ToolRun unforced = runTool({QStringLiteral("--sign"), QStringLiteral("-"),
                                      QStringLiteral("--identifier"), QStringLiteral("x"), bundle});
    EXPECT_EQ(unforced.exitCode, 1);
    EXPECT_EQ(unforced.err, bundle + QStringLiteral(": is already signed\n"));
    EXPECT_EQ(readAll(file(QStringLiteral("_CodeSignature/CodeResources"))), sealBefore);

    EXPECT_EQ(signBundle(bundle).exitCode, 0);
    EXPECT_EQ(verifyBundle(bundle).exitCode, 0);
}

// ---- Changes after sealing ----

struct Change {
    // Also becomes the last part of the test name, so it must be unique within the suite and use
    // only letters, digits and underscores. The same holds for the name field of the other case
    // structs.
    const char* name;
    // Receives the path of Contents with a trailing slash, so a case appends a relative name to
    // it; "../extra" lands in the bundle root beside Contents.
    std::function<void(const QString& contents)> apply;
    // Lines without their newline, "%1" standing for the bundle. They are compared as one text, so
    // their order counts as well as their wording.
    QStringList expected; // standard error of verify; empty: it still verifies
};

// The bundle comes from CodesignTool and the case from WithParamInterface. CodesignTool already
// derives from testing::Test, so TestWithParam, which would bring a second one, cannot be used
// here.
class CodesignChange : public CodesignTool, public ::testing::WithParamInterface<Change> {};

// Seals first, then applies the change, so that a difference between the seal and the bundle is
// the only thing verify can report.
TEST_P(CodesignChange, VerifyReportsIt) {
    ASSERT_EQ(signBundle(bundle).exitCode, 0);
    GetParam().apply(bundle + QStringLiteral("/Contents/"));

    const ToolRun verifying = verifyBundle(bundle);
    EXPECT_EQ(verifying.err, lines(GetParam().expected, bundle));
    // The exit code follows from the expected text: no lines mean success, any line means exit
    // code 1.
    EXPECT_EQ(verifying.exitCode, GetParam().expected.isEmpty() ? 0 : 1);
    EXPECT_EQ(verifying.out, QString());
}

// First line of each report about changed, added or missing entries; the lines after it name the
// entries.
const QString kResourceChanged = QStringLiteral("%1: a sealed resource is missing or invalid");

// Moves the modification time three days ahead and leaves the content alone, which shows that
// verify goes by content and not by date.
void setModified(const QString& path) {
    QFile file(path);
    // ReadWrite matters here: opening with WriteOnly alone would empty the file, and the case
    // would then test an edit. A failed ASSERT leaves only this helper, not the test that called
    // it, but the test still counts as failed.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(3),
                                 QFileDevice::FileModificationTime));
}

INSTANTIATE_TEST_SUITE_P(
    AfterSealing, CodesignChange,
    ::testing::Values(
        Change{"OnlyModificationDatesChanged",
               [](const QString& c) {
                   setModified(c + QStringLiteral("Info.plist"));
                   setModified(c + QStringLiteral("MacOS/CorvellaLauncher"));
               },
               {}},
        Change{"SameSizeEdit",
               [](const QString& c) { writeAll(c + QStringLiteral("PkgInfo"), "APPLCRVL"); },
               {kResourceChanged, QStringLiteral("file modified: %1/Contents/PkgInfo")}},
        Change{"EditPastFirstChunk",
               [](const QString& c) {
                   // The last byte is a space and the one before it the final digit of 118272, so
                   // the edit turns the "2" at offset 716799 into "x". The size stays the same and
                   // only the very end of the file differs.
                   QByteArray bytes = executableBytes();
                   bytes[bytes.size() - 2] = 'x';
                   writeAll(c + QStringLiteral("MacOS/CorvellaLauncher"), bytes);
               },
               {kResourceChanged,
                QStringLiteral("file modified: %1/Contents/MacOS/CorvellaLauncher")}},
        Change{"EmptiedFile",
               [](const QString& c) { writeAll(c + QStringLiteral("Info.plist"), {}); },
               {kResourceChanged, QStringLiteral("file modified: %1/Contents/Info.plist")}},
        Change{"AddedHiddenFile",
               [](const QString& c) { writeAll(c + QStringLiteral(".DS_Store"), "x"); },
               {kResourceChanged, QStringLiteral("file added: %1/Contents/.DS_Store")}},
        Change{"AddedFileInNewFolder",
               [](const QString& c) { writeAll(c + QStringLiteral("Frameworks/a/b"), {}); },
               {kResourceChanged, QStringLiteral("file added: %1/Contents/Frameworks/a/b")}},
        Change{"AddedBesideTheSeal",
               [](const QString& c) {
                   // Only the seal itself is exempt from being listed. Another file in the same
                   // folder counts as an addition like anywhere else in the bundle.
                   writeAll(c + QStringLiteral("_CodeSignature/CodeDirectory"), "x");
               },
               {kResourceChanged,
                QStringLiteral("file added: %1/Contents/_CodeSignature/CodeDirectory")}},
        Change{"RemovedFile",
               [](const QString& c) { QFile::remove(c + QStringLiteral("PkgInfo")); },
               {kResourceChanged, QStringLiteral("file missing: %1/Contents/PkgInfo")}},
        Change{"RemovedFolderWithFileAndLink",
               [](const QString& c) { QDir(c + QStringLiteral("Resources")).removeRecursively(); },
               {kResourceChanged, QStringLiteral("file missing: %1/Contents/Resources/Current"),
                QStringLiteral("file missing: %1/Contents/Resources/Icon-1700000000000.icns")}},
        Change{"RenamedFile",
               [](const QString& c) {
                   // Verify does not match entries by content, so a rename is reported as one
                   // addition and one loss.
                   QFile::rename(c + QStringLiteral("Resources/Icon-1700000000000.icns"),
                                 c + QStringLiteral("Resources/Icon-1800000000000.icns"));
               },
               {kResourceChanged,
                QStringLiteral("file added: %1/Contents/Resources/Icon-1800000000000.icns"),
                QStringLiteral("file missing: %1/Contents/Resources/Icon-1700000000000.icns")}},
        Change{"FileReplacedByLink",
               [](const QString& c) {
                   // The new link leads to a file inside the bundle, so the destination check has
                   // no objection and the report is about the change of kind.
                   QFile::remove(c + QStringLiteral("PkgInfo"));
                   symlink(QStringLiteral("Info.plist"), c + QStringLiteral("PkgInfo"));
               },
               {kResourceChanged, QStringLiteral("file modified: %1/Contents/PkgInfo")}},
        Change{"LinkReplacedByFile",
               [](const QString& c) {
                   // The file holds the same text that was the target of the link. Only the kind
                   // of the entry differs, so a tool comparing just the texts would miss it.
                   QFile::remove(c + QStringLiteral("Resources/Current"));
                   writeAll(c + QStringLiteral("Resources/Current"), "../MacOS");
               },
               {kResourceChanged, QStringLiteral("file modified: %1/Contents/Resources/Current")}},
        Change{"LinkRetargeted",
               [](const QString& c) {
                   // The new target leads back to Resources, inside the bundle, so the altered
                   // text is what gets reported and not an invalid destination.
                   QFile::remove(c + QStringLiteral("Resources/Current"));
                   symlink(QStringLiteral("../Resources"), c + QStringLiteral("Resources/Current"));
               },
               {kResourceChanged, QStringLiteral("file modified: %1/Contents/Resources/Current")}},
        Change{"AddedLinkLeadingOutside",
               [](const QString& c) {
                   // The link is also an unsealed addition, yet one line about its destination is
                   // all that is expected: that error replaces the list of changed entries.
                   symlink(QStringLiteral("/etc/hosts"), c + QStringLiteral("MacOS/hosts"));
               },
               {QStringLiteral("%1: invalid destination for symbolic link in bundle")}},
        Change{"AddedBesideContents",
               [](const QString& c) { writeAll(c + QStringLiteral("../extra"), "x"); },
               {QStringLiteral("%1: unsealed contents present in the bundle root")}},
        Change{"SealRemoved",
               [](const QString& c) {
                   // With the whole folder gone the bundle counts as unsigned. The next three
                   // cases keep something at the seal path and expect an invalid signature
                   // instead.
                   QDir(c + QStringLiteral("_CodeSignature")).removeRecursively();
               },
               {QStringLiteral("%1: code object is not signed at all")}},
        Change{"SealGarbled",
               [](const QString& c) {
                   writeAll(c + QStringLiteral("_CodeSignature/CodeResources"), "{\"format\":");
               },
               {QStringLiteral("%1: invalid signature (code or signature have been modified)")}},
        Change{"SealReplacedByPipe",
               [](const QString& c) {
                   // Nobody writes to this pipe, so a tool that simply opened it for reading would
                   // block until the time limit in runTool. The tool has to look at the kind of
                   // the entry first.
                   const QString seal = c + QStringLiteral("_CodeSignature/CodeResources");
                   QFile::remove(seal);
                   ASSERT_EQ(::mkfifo(QFile::encodeName(seal).constData(), 0644), 0);
               },
               {QStringLiteral("%1: invalid signature (code or signature have been modified)")}},
        Change{"SealReplacedByLink",
               [](const QString& c) {
                   // The seal moves out of the bundle into the temporary home, and a link takes
                   // its place. From _CodeSignature, "../../.." climbs through Contents and the
                   // bundle to that home, so the link does reach the intact seal; verify refuses
                   // because the seal is not a regular file.
                   const QString seal = c + QStringLiteral("_CodeSignature/CodeResources");
                   QFile::rename(seal, c + QStringLiteral("../../seal-copy"));
                   symlink(QStringLiteral("../../../seal-copy"), seal);
               },
               {QStringLiteral("%1: invalid signature (code or signature have been modified)")}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Entries that cannot be read ----

void makeSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The limit is strict so that at least one zero byte from the initialisation above remains
    // after the name. The path includes the temporary home, so a long location for it can fail
    // here.
    ASSERT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The result is kept and the descriptor closed before the check, because a failing ASSERT
    // returns at once and would leave the descriptor open.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    ASSERT_EQ(bound, 0);
}

// Takes away all mode bits: a file can then not be read, and a folder can be neither listed nor
// entered. This holds under root as well because of the capabilities runTool drops.
void lock(const QString& path) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
}

// An entry the tool can neither hash nor record as a link, and the reason it has to give for it.
struct Unreadable {
    const char* name;
    QString entry; // below Contents/: the entry the tool names
    // Receives the full path of the entry, not the part below Contents, so that lock and
    // makeSocket can be used directly.
    std::function<void(const QString& entry)> make;
    QString reason;
};

class CodesignUnreadable : public CodesignTool, public ::testing::WithParamInterface<Unreadable> {
  protected:
    // Modes put back, so a non-root run can remove the temporary home.
    void TearDown() override {
        ::chmod(QFile::encodeName(file(GetParam().entry)).constData(), 0700);
    }
    void make() { GetParam().make(file(GetParam().entry)); }
    // Example: for the pipe the line reads bundle path, ": unsupported file type: ", then the full
    // path of Resources/pipe. The single line is the whole output, so the tool has to stop at the
    // first such entry.
    QString expected() const {
        return bundle + QStringLiteral(": ") + GetParam().reason + QStringLiteral(": ") +
               file(GetParam().entry) + QLatin1Char('\n');
    }
};

// Not even the signature folder may be left behind. An unreadable entry therefore has to be found
// before anything is written to the bundle.
TEST_P(CodesignUnreadable, SigningFailsAndWritesNoSeal) {
    make();
    const ToolRun signing = signBundle(bundle);
    EXPECT_EQ(signing.exitCode, 1);
    EXPECT_EQ(signing.err, expected());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("_CodeSignature"))));
}

// The entry appears after a good signing. Verify has to report that it could not read it, without
// the lines about added or modified files.
TEST_P(CodesignUnreadable, VerifyFailsWhenItTurnsUpAfterSealing) {
    ASSERT_EQ(signBundle(bundle).exitCode, 0);
    make();
    const ToolRun verifying = verifyBundle(bundle);
    EXPECT_EQ(verifying.exitCode, 1);
    EXPECT_EQ(verifying.err, expected());
}

const QString kUnreadable = QStringLiteral("unable to read");
const QString kUnsupported = QStringLiteral("unsupported file type");

INSTANTIATE_TEST_SUITE_P(
    Entries, CodesignUnreadable,
    ::testing::Values(
        Unreadable{"FolderOfModeZero", QStringLiteral("Resources/Locked"),
                   [](const QString& e) {
                       // The file goes in before the folder is locked; afterwards a user bound by
                       // the mode bits could no longer create it.
                       writeAll(e + QStringLiteral("/secret"), "x");
                       lock(e);
                   },
                   kUnreadable},
        Unreadable{"SealedFolderLocked", QStringLiteral("Resources"), lock, kUnreadable},
        Unreadable{"FileOfModeZero", QStringLiteral("MacOS/secret"),
                   [](const QString& e) {
                       writeAll(e, "x");
                       lock(e);
                   },
                   kUnreadable},
        Unreadable{"LinkToItself", QStringLiteral("Resources/Loop"),
                   [](const QString& e) { symlink(QStringLiteral("Loop"), e); }, kUnreadable},
        Unreadable{"LinksInACircle", QStringLiteral("Resources/a"),
                   [](const QString& e) {
                       // The links a and b lead to each other. Both are unreadable, but only a is
                       // expected in the message, so the order in which the tool visits entries
                       // matters here.
                       symlink(QStringLiteral("b"), e);
                       symlink(QStringLiteral("a"),
                               QFileInfo(e).dir().filePath(QStringLiteral("b")));
                   },
                   kUnreadable},
        Unreadable{"Pipe", QStringLiteral("Resources/pipe"),
                   [](const QString& e) {
                       ASSERT_EQ(::mkfifo(QFile::encodeName(e).constData(), 0644), 0);
                   },
                   kUnsupported},
        Unreadable{"Socket", QStringLiteral("MacOS/socket"), makeSocket, kUnsupported},
        Unreadable{"Device", QStringLiteral("MacOS/null"),
                   [](const QString& e) {
                       // Creating a device node needs the CAP_MKNOD capability in the test
                       // process; without it this ASSERT fails the case.
                       ASSERT_EQ(
                           ::mknod(QFile::encodeName(e).constData(), S_IFCHR | 0666, makedev(1, 3)),
                           0);
                   },
                   kUnsupported}),
    [](const auto& test) { return std::string(test.param.name); });

// The pipe lies in the temporary home, three levels above Resources. Strict verify rejects links
// that lead out of the bundle, so this test looks only at signing. A tool that opened the target
// would block until the time limit.
TEST_F(CodesignTool, LinkToAPipeIsSealedByItsTextWithoutOpeningThePipe) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QStringLiteral("pipe"))).constData(), 0644), 0);
    symlink(QStringLiteral("../../../pipe"), file(QStringLiteral("Resources/pipe")));
    ASSERT_EQ(signBundle(bundle).exitCode, 0);
    const QJsonObject seal =
        QJsonDocument::fromJson(readAll(file(QStringLiteral("_CodeSignature/CodeResources"))))
            .object();
    EXPECT_EQ(seal.value(QLatin1String("links")).toObject(),
              (QJsonObject{{QStringLiteral("Resources/Current"), QStringLiteral("../MacOS")},
                           {QStringLiteral("Resources/pipe"), QStringLiteral("../../../pipe")}}));
}

// ---- Names that are not UTF-8 ----

// Writes a file named by raw bytes: a QString cannot hold every name the file system allows.
void writeNamed(const QByteArray& path, const QByteArray& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    // Closing flushes what is still buffered, so a late write error sets the state of the stream
    // only here. Checking before the close could miss it.
    out.close();
    ASSERT_TRUE(out.good()) << path.toStdString();
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Lower-case hex, two digits for each byte: "caf\xe9" becomes "636166e9". The seal uses this form
// because a JSON string cannot hold bytes that are not UTF-8.
QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

TEST_F(CodesignTool, NamesThatAreNotUtf8AreSealedAndReportedByTheirBytes) {
    // Kept as bytes with a trailing slash, so that raw names can be appended without passing
    // through QString.
    const QByteArray resources = QFile::encodeName(file(QStringLiteral("Resources/")));
    // The byte e9 is é in Latin-1 but is not valid UTF-8 here, while c3 a9 is the same letter in
    // UTF-8. They are two different files, and the seal has to keep them apart.
    writeNamed(resources + "caf\xe9", "Latin-1 name");
    writeNamed(resources + "caf\xe8", "another one");
    writeNamed(resources + "caf\xc3\xa9", "UTF-8 name");
    std::filesystem::create_symlink("caf\xe9", (resources + "to-latin").toStdString());
    ASSERT_EQ(signBundle(bundle).exitCode, 0);

    const QJsonObject seal =
        QJsonDocument::fromJson(readAll(file(QStringLiteral("_CodeSignature/CodeResources"))))
            .object();
    // Files whose path is not UTF-8 are kept in an object of their own, with the hex of the whole
    // path as the key and the usual digest as the value.
    EXPECT_EQ(seal.value(QLatin1String("rawFiles")).toObject(),
              (QJsonObject{{hex("Resources/caf\xe8"), sha256Hex("another one")},
                           {hex("Resources/caf\xe9"), sha256Hex("Latin-1 name")}}));
    // The name of this link is plain ASCII; its target is what is not UTF-8. One such side is
    // enough to move the link to rawLinks, and both sides are then written as hex.
    EXPECT_EQ(seal.value(QLatin1String("rawLinks")).toObject(),
              (QJsonObject{{hex("Resources/to-latin"), hex("caf\xe9")}}));
    // The valid UTF-8 name stays among the ordinary files under its readable key.
    EXPECT_EQ(
        seal.value(QLatin1String("files")).toObject().value(QStringLiteral("Resources/caf\u00e9")),
        sha256Hex("UTF-8 name"));
    EXPECT_EQ(verifyBundle(bundle).exitCode, 0);

    // The new text is as long as the old one, so the change cannot be seen from the file size.
    writeNamed(resources + "caf\xe9", "Latin-1 NAME");
    ASSERT_EQ(::unlink((resources + "caf\xe8").constData()), 0);
    const ToolRun verifying = verifyBundle(bundle);
    EXPECT_EQ(verifying.exitCode, 1);
    // Compared as bytes because decoding would turn e8 and e9 into the same replacement character
    // and hide a mix-up of the two names. The modified file is listed before the missing one
    // although its name sorts after it.
    EXPECT_EQ(verifying.errBytes, bundle.toUtf8() +
                                      ": a sealed resource is missing or invalid\n"
                                      "file modified: " +
                                      resources + "caf\xe9\n" + "file missing: " + resources +
                                      "caf\xe8\n");
}

// ---- Where links inside the bundle may lead ----

struct LinkCase {
    const char* name;
    // Created in the given order. An "@" in a target is replaced by the full path of the bundle,
    // which is not known until the test runs.
    QList<std::pair<QString, QString>> links; // path below Contents/Resources, target text
    // Whether strict verify accepts the links; signing has to accept them in each case.
    bool verifies;
};

class CodesignLink : public CodesignTool, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(CodesignLink, StrictVerifyChecksDestination) {
    for (const auto& [name, target] : GetParam().links)
        symlink(QString(target).replace(QLatin1String("@"), bundle),
                file(QStringLiteral("Resources/") + name));
    // Signing must succeed even for links that lead outside. Checking destinations is left to
    // verify, and the links are already sealed, so the destination is all it can object to.
    ASSERT_EQ(signBundle(bundle).exitCode, 0);

    const ToolRun verifying = verifyBundle(bundle);
    if (GetParam().verifies) {
        EXPECT_EQ(verifying.exitCode, 0);
        EXPECT_EQ(verifying.err, QString());
    } else {
        EXPECT_EQ(verifying.exitCode, 1);
        EXPECT_EQ(verifying.err,
                  bundle + QStringLiteral(": invalid destination for symbolic link in bundle\n"));
    }
}

// Targets count from Contents/Resources: "../.." is the bundle itself and still allowed, while
// "../../.." is its parent and refused. A target that does not exist passes as long as it would
// lie inside the bundle.
INSTANTIATE_TEST_SUITE_P(
    Destinations, CodesignLink,
    ::testing::Values(
        LinkCase{
            "SiblingFolderFile", {{QStringLiteral("l"), QStringLiteral("../Info.plist")}}, true},
        LinkCase{"BundleItself", {{QStringLiteral("l"), QStringLiteral("../..")}}, true},
        LinkCase{"DanglingInside", {{QStringLiteral("l"), QStringLiteral("not-there")}}, true},
        LinkCase{"ParentOfBundle", {{QStringLiteral("l"), QStringLiteral("../../..")}}, false},
        LinkCase{"OtherBundle",
                 {{QStringLiteral("l"), QStringLiteral("../../../Other.app/Contents")}},
                 false},
        LinkCase{"AbsoluteOutside", {{QStringLiteral("l"), QStringLiteral("/etc/hosts")}}, false},
        // Absolute even into the bundle: it breaks as soon as the bundle moves.
        LinkCase{"AbsoluteIntoBundle",
                 {{QStringLiteral("l"), QStringLiteral("@/Contents/Info.plist")}},
                 false},
        // Lexically "up/../../.." stays in, but "up" is Contents, so it climbs two levels out.
        LinkCase{"OutThroughLinkedFolder",
                 {{QStringLiteral("up"), QStringLiteral("..")},
                  {QStringLiteral("l"), QStringLiteral("up/../../..")}},
                 false},
        LinkCase{"ChainLeadingOutside",
                 {{QStringLiteral("out"), QStringLiteral("../../../..")},
                  {QStringLiteral("l"), QStringLiteral("out")}},
                 false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Paths that are no signed bundle ----

struct TargetCase {
    // One path the tool has to refuse, with the command to try on it and the single line it must
    // print.
    const char* name;
    // Runs inside the test, once the temporary home exists, and may create files there before it
    // returns the path.
    std::function<QString(const TempHome&)> make; // returns the path given to the tool
    bool signing;
    QString expected; // "%1" is the path
};

// Starts from an empty temporary home and not from the CodesignTool bundle, since each case builds
// its own target.
class CodesignTarget : public ::testing::TestWithParam<TargetCase> {
  protected:
    TempHome home;
};

TEST_P(CodesignTarget, Fails) {
    const QString path = GetParam().make(home);
    const ToolRun run = GetParam().signing ? signBundle(path) : verifyBundle(path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, GetParam().expected.arg(path) + QLatin1Char('\n'));
    // Holds for signing and verifying alike: a refused target gets no signature folder. For a path
    // that does not exist or is a plain file this is true in any case.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/Contents/_CodeSignature")));
}

QString missing(const TempHome& home) {
    return home.file(QStringLiteral("Gone.app"));
}
// The trailing underscore is needed because unsigned is a keyword.
QString unsigned_(const TempHome& home) {
    return makeAppBundle(home.path(), QStringLiteral("Plain"));
}
// Named like a bundle but a regular file. Verify calls it unsigned, while signing says the bundle
// format is not recognised.
QString plainFile(const TempHome& home) {
    writeAll(home.file(QStringLiteral("file.app")), "x");
    return home.file(QStringLiteral("file.app"));
}
QString noContents(const TempHome& home) {
    QDir().mkpath(home.file(QStringLiteral("Empty.app")));
    return home.file(QStringLiteral("Empty.app"));
}
// The README lies beside Contents, where the seal does not reach. Signing has to refuse, with the
// message verify gives when such a file appears later.
QString extraAtRoot(const TempHome& home) {
    const QString bundle = makeAppBundle(home.path(), QStringLiteral("Extra"));
    writeAll(bundle + QStringLiteral("/README"), "x");
    return bundle;
}
// Contents is a link into another bundle, so a signing that followed it would write its seal into
// Real.app. The check for a signature folder in the test follows the same link and would find a
// seal written there.
QString linkedContents(const TempHome& home) {
    const QString real = makeAppBundle(home.path(), QStringLiteral("Real"));
    QDir().mkpath(home.file(QStringLiteral("Linked.app")));
    symlink(real + QStringLiteral("/Contents"), home.file(QStringLiteral("Linked.app/Contents")));
    return home.file(QStringLiteral("Linked.app"));
}

// Each text is one whole line of standard error; the test fills in the path and adds the newline.
const QString kNoSuchFile = QStringLiteral("%1: No such file or directory");
const QString kNotSigned = QStringLiteral("%1: code object is not signed at all");
const QString kNotBundle = QStringLiteral("%1: bundle format unrecognized, invalid, or unsuitable");

// The missing path gives the same message for both commands, whereas the plain file is tried with
// both because the messages differ.
INSTANTIATE_TEST_SUITE_P(
    Paths, CodesignTarget,
    ::testing::Values(TargetCase{"SignMissing", missing, true, kNoSuchFile},
                      TargetCase{"VerifyMissing", missing, false, kNoSuchFile},
                      TargetCase{"VerifyUnsigned", unsigned_, false, kNotSigned},
                      TargetCase{"VerifyPlainFile", plainFile, false, kNotSigned},
                      TargetCase{"SignPlainFile", plainFile, true, kNotBundle},
                      TargetCase{"SignFolderWithoutContents", noContents, true, kNotBundle},
                      TargetCase{"SignLinkedContents", linkedContents, true, kNotBundle},
                      TargetCase{"SignWithFileBesideContents", extraAtRoot, true,
                                 QStringLiteral("%1: unsealed contents present in the bundle "
                                                "root")}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Wrong arguments ----

struct UsageCase {
    const char* name;
    // Passed to the tool unchanged apart from the "@". The path is filled in late because the
    // bundle is created anew for each test.
    QStringList arguments; // "@" is an unsigned bundle
};

class CodesignUsage : public ::testing::TestWithParam<UsageCase> {
  protected:
    TempHome home;
};

// Exit code 2 sets wrong usage apart from the 1 that stands for a failed signing or verification,
// so a caller can tell the two apart.
TEST_P(CodesignUsage, PrintsUsageAndExits2) {
    const QString bundle = makeAppBundle(home.path(), QStringLiteral("Plain"));
    QStringList arguments = GetParam().arguments;
    // Works on a copy, since the parameter is const. It replaces "@" wherever it occurs in an
    // argument, so no case may use that character for anything else.
    arguments.replaceInStrings(QStringLiteral("@"), bundle);

    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, kUsage);
    EXPECT_EQ(run.out, QString());
    // Several cases contain most of a valid signing request. The arguments have to be judged as a
    // whole before the bundle is touched.
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/Contents/_CodeSignature")));
}

// Lets the cases below be written as plain string literals. Each literal becomes one argument, so
// "Apple Development" reaches the tool as a single value despite its space.
QStringList args(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* arg : list)
        result << QString::fromUtf8(arg);
    return result;
}

// Covers options that are unknown, lack a value, or do not belong together, and a path that is
// absent or given twice. In IdentifierWithoutValue the path comes before --identifier, so the
// option is the last argument and nothing can be taken as its value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CodesignUsage,
    ::testing::Values(
        UsageCase{"Nothing", {}},
        UsageCase{"UnknownOption", args({"--verify", "--strict", "--deep", "@"})},
        UsageCase{"ShortOption", args({"-v", "@"})},
        UsageCase{"RealIdentity",
                  args({"--force", "--sign", "Apple Development", "--identifier", "x", "@"})},
        UsageCase{"NoIdentifier", args({"--force", "--sign", "-", "@"})},
        UsageCase{"EmptyIdentifier", args({"--force", "--sign", "-", "--identifier", "", "@"})},
        UsageCase{"SignWithoutValue", args({"--sign"})},
        UsageCase{"IdentifierWithoutValue", args({"--force", "--sign", "-", "@", "--identifier"})},
        UsageCase{"SignWithoutPath", args({"--force", "--sign", "-", "--identifier", "x"})},
        UsageCase{"VerifyWithoutPath", args({"--verify", "--strict"})},
        UsageCase{"TwoPaths", args({"--verify", "--strict", "@", "@"})},
        UsageCase{"VerifyWithoutStrict", args({"--verify", "@"})},
        UsageCase{"SignAndVerify", args({"--sign", "-", "--identifier", "x", "--verify", "@"})},
        UsageCase{"StrictWhileSigning",
                  args({"--strict", "--sign", "-", "--identifier", "x", "@"})},
        UsageCase{"ForceWhileVerifying", args({"--force", "--verify", "--strict", "@"})}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
