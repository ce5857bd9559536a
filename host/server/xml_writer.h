// A small XML writer for CIM-XML answers. Escaping lives here alone: text and attribute values
// are written as raw UTF-8 with only & < > " replaced by their entities.
#pragma once

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string> > TXmlAttributes;

// The text with & < > " replaced by &amp; &lt; &gt; &quot;.
std::string EscapeXml(const std::string& text);
// Appends EscapeXml(text) to out, without a copy when nothing in text needs escaping.
void AppendEscapedXml(std::string& out, const std::string& text);

class TXmlWriter {
  public:
    // Starts the document with its <?xml ...?> declaration; a fragment starts empty.
    enum EStart { eDocument, eFragment };
    explicit TXmlWriter(EStart start = eDocument);

    // <name attr="...">; closed by Close(). An element closed without content is written as
    // <name></name>, never in the self-closing form.
    TXmlWriter& Open(const std::string& name, const TXmlAttributes& attributes = TXmlAttributes());
    // The same with one or two attributes, without a list made for them.
    TXmlWriter& Open(const char* name, const char* attribute, const std::string& value);
    TXmlWriter& Open(const char* name, const char* attribute, const std::string& value,
                     const char* second, const std::string& secondValue);
    TXmlWriter& Close();
    // <name attr="..."/>, for elements that never have content.
    TXmlWriter& Empty(const std::string& name, const TXmlAttributes& attributes = TXmlAttributes());
    // <name attr="...">text</name>
    TXmlWriter& Leaf(const std::string& name, const std::string& text,
                     const TXmlAttributes& attributes = TXmlAttributes());
    TXmlWriter& Text(const std::string& text);
    // Markup written before, by a fragment writer, as it stands.
    TXmlWriter& Raw(const std::string& markup);

    // The document; every element still open is closed first.
    const std::string& Finish();
    // The same, handed over: the writer is left empty.
    std::string TakeFinished();
    // What is written so far.
    const std::string& Written() const { return fText; }

  private:
    void StartTag(const std::string& name, const TXmlAttributes& attributes);

    std::string fText;
    bool fDocument;
    std::vector<std::string> fOpen;
};
