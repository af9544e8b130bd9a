#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small pull reader of an XML document, read the way QXmlStreamReader reads one, for the
// launcher's Info.plist: elements, character data (references resolved, CDATA sections
// included), and comments, processing instructions, the XML declaration and document type
// declarations skipped after checking their form; entities declared in the internal subset are
// expanded when they hold text, and those of an external subset read as nothing. The document
// is UTF-8, or Latin-1 or ASCII when its declaration says so. A document that is not well-formed
// ends in an error. Nesting is followed without recursion, so any depth is safe.
class XmlReader {
  public:
    enum class Token { None, StartElement, EndElement, Characters, EndDocument, Invalid };

    explicit XmlReader(std::string_view document);

    Token readNext();
    // Reads on to the next start element inside the current element: false at its end, at the
    // document's end or on an error.
    bool readNextStartElement();
    // On a start element: the text up to its end element; an error when it holds an element.
    std::string readElementText();
    // On a start element: reads past its end element.
    void skipCurrentElement();

    // The current element's local name (without its namespace prefix).
    std::string_view name() const { return tokenName; }
    bool hasError() const { return error; }
    bool atEnd() const { return error || ended; }

  private:
    Token fail();
    void closeElement();
    bool startsWith(std::string_view prefix) const;
    void skipSpace();
    bool readName(std::string_view& result);
    bool readQuoted(std::string& value, bool attribute);
    bool decode(std::string_view raw, std::string& result, bool attribute, int depth = 0) const;
    bool readDeclaration();
    bool readDocumentType();
    bool readAttributes(bool& empty, std::vector<std::string_view>& names);
    bool namespacesDeclared(std::string_view element, const std::vector<std::string_view>& names);

    // The document as UTF-8, when it had to be converted.
    std::string converted;
    std::string_view document;
    // Entities of the internal subset: their text with character references resolved.
    std::map<std::string, std::string, std::less<>> entities;
    bool externalSubset = false;
    size_t pos = 0;
    std::vector<std::string_view> open;
    // Namespace prefixes declared, with the depth of the element that declares each.
    std::vector<std::pair<size_t, std::string_view>> prefixes;
    Token token = Token::None;
    std::string_view tokenName;
    std::string tokenText;
    bool rootSeen = false;
    bool pendingEnd = false;
    bool error = false;
    bool ended = false;
};
