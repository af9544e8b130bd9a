// The documents the status menu opens come from the bundle's Docs folder, so the build must put
// exact copies there, and the manual must open in a browser without anything beside it.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Compares the built bundle's documents with their sources and inspects the bundled manual's
// structure. The parameterised test checks each copy's bytes and a folder test rules out extra
// files. The manual tests share outline(), which reads the page once as XML and gathers its title,
// anchors, links and sources for them to judge.
const QString kSourceDocs = QStringLiteral(CORVELLA_DOCS_SOURCE);
const QString kBundleDocs = QStringLiteral(CORVELLA_TEST_BUNDLE "/Contents/Resources/Docs");

// A file that cannot be opened reads as empty, so callers must rule out emptiness themselves.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct ShippedDoc {
    // Kept apart from the file name because GoogleTest's case names cannot hold the space or dot
    // in "AI Guide.md".
    std::string caseName;
    QString fileName;
};

void PrintTo(const ShippedDoc& doc, std::ostream* out) {
    *out << doc.caseName;
}

class BundledDocs : public testing::TestWithParam<ShippedDoc> {};

TEST_P(BundledDocs, CopyIsByteForByteTheSource) {
    const QByteArray source = readAll(kSourceDocs + QLatin1Char('/') + GetParam().fileName);
    // Without this floor, a missing source and a missing copy would both read as empty and compare
    // equal.
    ASSERT_GT(source.size(), 1000) << "missing or nearly empty source";
    const QByteArray bundled = readAll(kBundleDocs + QLatin1Char('/') + GetParam().fileName);
    EXPECT_EQ(bundled.size(), source.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole documents; the size
    // check above gives the useful numbers.
    EXPECT_TRUE(bundled == source);
}

INSTANTIATE_TEST_SUITE_P(Docs, BundledDocs,
                         testing::Values(ShippedDoc{"Manual", QStringLiteral("Manual.html")},
                                         ShippedDoc{"AIGuide", QStringLiteral("AI Guide.md")}),
                         [](const auto& test) { return test.param.caseName; });

// The menu takes the first name with the wanted ending, so a stale copy must not sit beside them.
TEST(BundledDocsFolder, HoldsExactlyTheTwoDocuments) {
    // Hidden and system entries are included so that dotfiles and broken links count as strays
    // too. Sorting by name makes the order predictable for the comparison.
    const QStringList names =
        QDir(kBundleDocs)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("AI Guide.md"), QStringLiteral("Manual.html")}));
}

struct ManualOutline {
    QString title;
    QSet<QString> ids;
    QStringList links;
    QStringList externalSources;
    QString parseError;
};

ManualOutline outline(const QByteArray& html) {
    ManualOutline result;
    // An XML reader is stricter than a browser: an unclosed tag is an error, which ends the loop
    // and leaves the outline partly filled.
    QXmlStreamReader reader(html);
    bool inTitle = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.hasAttribute(QLatin1String("id")))
                result.ids.insert(attributes.value(QLatin1String("id")).toString());
            // The element's name is not checked, so a stylesheet's href is collected along with
            // ordinary links and must pass the same test.
            if (attributes.hasAttribute(QLatin1String("href")))
                result.links.append(attributes.value(QLatin1String("href")).toString());
            if (attributes.hasAttribute(QLatin1String("src")))
                result.externalSources.append(attributes.value(QLatin1String("src")).toString());
            // Any start tag resets the flag, so text inside an element nested in the title is not
            // collected.
            inTitle = reader.name() == QLatin1String("title");
        } else if (reader.isEndElement()) {
            inTitle = false;
        } else if (inTitle && reader.isCharacters()) {
            // Appended because the reader may deliver one text in several pieces; a second title
            // element would lengthen the result and fail the comparison.
            result.title += reader.text();
        }
    }
    if (reader.hasError())
        result.parseError = QStringLiteral("line %1: %2")
                                .arg(QString::number(reader.lineNumber()), reader.errorString());
    return result;
}

TEST(ManualPage, IsWellFormedAndSelfContained) {
    const ManualOutline manual = outline(readAll(kBundleDocs + QStringLiteral("/Manual.html")));
    // Stops here on a parse error, since a partial outline would make the later checks
    // meaningless. An empty or missing manual ends up here as well.
    ASSERT_EQ(manual.parseError, QString());
    EXPECT_EQ(manual.title, QStringLiteral("Corvella 0.1.1 Manual"));
    EXPECT_EQ(manual.externalSources, QStringList());
    for (const QString& link : manual.links) {
        // Only links within the page are allowed: "#groups" passes, and its ID "groups" must then
        // exist. A link to another file or site ends the test.
        ASSERT_TRUE(link.startsWith(QLatin1Char('#'))) << link.toStdString();
        EXPECT_TRUE(manual.ids.contains(link.mid(1))) << "no anchor for " << link.toStdString();
    }
}

TEST(ManualPage, KeepsItsSectionAnchors) {
    const ManualOutline manual = outline(readAll(kBundleDocs + QStringLiteral("/Manual.html")));
    // These IDs must all be present, while additional ones are allowed. Renaming an anchor in the
    // manual means changing it here too.
    const QStringList sections{QStringLiteral("contents"),     QStringLiteral("groups"),
                               QStringLiteral("first-start"),  QStringLiteral("plus-button"),
                               QStringLiteral("creating"),     QStringLiteral("names"),
                               QStringLiteral("panel"),        QStringLiteral("deleting"),
                               QStringLiteral("reordering"),   QStringLiteral("from-dock"),
                               QStringLiteral("missing"),      QStringLiteral("status-menu"),
                               QStringLiteral("name-mark"),    QStringLiteral("redraw"),
                               QStringLiteral("command-line"), QStringLiteral("files"),
                               QStringLiteral("updates"),      QStringLiteral("troubleshooting"),
                               QStringLiteral("uninstall"),    QStringLiteral("messages")};
    for (const QString& id : sections)
        EXPECT_TRUE(manual.ids.contains(id)) << id.toStdString();
}

} // namespace
