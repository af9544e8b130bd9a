#pragma once

#include <string>
#include <string_view>
#include <vector>

// A small pull reader of a UTF-8 XML document, read the way QXmlStreamReader reads one, for the
// launcher's Info.plist: elements, character data (references resolved, CDATA sections
// included), and comments, processing instructions, the XML declaration and a document type
// declaration skipped after checking their form. A document that is not well-formed ends in an
// error. Nesting is followed without recursion, so any depth is safe.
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

    // The current element's name.
    std::string_view name() const { return tokenName; }
    bool hasError() const { return error; }
    bool atEnd() const { return error || ended; }

  private:
    Token fail();
    bool startsWith(std::string_view prefix) const;
    void skipSpace();
    bool readName(std::string_view& result);
    bool readQuoted(std::string& value, bool attribute);
    bool decode(std::string_view raw, std::string& result, bool attribute) const;
    bool readDeclaration();
    bool readDocumentType();
    bool readAttributes(bool& empty);

    std::string_view document;
    size_t pos = 0;
    std::vector<std::string_view> open;
    Token token = Token::None;
    std::string_view tokenName;
    std::string tokenText;
    bool rootSeen = false;
    bool documentTypeSeen = false;
    bool pendingEnd = false;
    bool error = false;
    bool ended = false;
};
