#include "xml_writer.h"

#include "text_escaping.h"

namespace {

// True for a code point that XML 1.0 does not allow (U+FFFE, U+FFFF) or that Unicode reserves as
// a non-character (U+FDD0 to U+FDEF, and the last two of every plane): neither belongs in an
// answer.
bool IsXmlNonCharacter(unsigned long point) {
    return (point >= 0xFDD0 && point <= 0xFDEF) || (point & 0xFFFE) == 0xFFFE;
}

}  // namespace

// Besides the four entities, a character that XML 1.0 does not allow (a control character other
// than tab, line feed and carriage return, U+FFFE and U+FFFF), any other non-character and a
// byte that is not well-formed UTF-8 become U+FFFD, so that the answer always parses.
std::string EscapeXml(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
    const std::string valid = IsASCII(text) ? text : ValidUTF8(text);
    std::string escaped;
    escaped.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\t':
            case '\n':
            case '\r':
                escaped += c;
                break;
            default: {
                const unsigned char lead = static_cast<unsigned char>(c);
                if (lead < 0x20) {
                    escaped += kReplacement;
                } else if (lead < 0xEF) {
                    escaped += c;  // ASCII, or a sequence below U+F000 or its continuation
                } else {
                    // A sequence from U+F000 on, whole after ValidUTF8: three or four bytes.
                    const size_t length = lead < 0xF0 ? 3 : 4;
                    unsigned long point = lead & (length == 3 ? 0x0F : 0x07);
                    for (size_t k = 1; k < length; ++k)
                        point = (point << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
                    if (IsXmlNonCharacter(point))
                        escaped += kReplacement;
                    else
                        escaped.append(valid, i, length);
                    i += length - 1;
                }
            }
        }
    }
    return escaped;
}

void AppendEscapedXml(std::string& out, const std::string& text) {
    // Printable ASCII without an entity's character stands as it is (the common case, tested
    // sixteen bytes at a time); anything else takes the full escaping.
    bool plain = textscan::SkipPlain(text, 0) == text.size();
    for (size_t i = 0; plain && i < text.size(); ++i)
        plain = text[i] != '&' && text[i] != '<' && text[i] != '>';
    if (plain) {
        out += text;
        return;
    }
    out += EscapeXml(text);
}

TXmlWriter::TXmlWriter(EStart start)
    : fText(start == eDocument ? "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n" : ""),
      fDocument(start == eDocument) {}

void TXmlWriter::StartTag(const std::string& name, const TXmlAttributes& attributes) {
    fText += '<';
    fText += name;
    for (const std::pair<std::string, std::string>& attribute : attributes) {
        fText += ' ';
        fText += attribute.first;
        fText += "=\"";
        AppendEscapedXml(fText, attribute.second);
        fText += '"';
    }
}

TXmlWriter& TXmlWriter::Open(const std::string& name, const TXmlAttributes& attributes) {
    StartTag(name, attributes);
    fText += '>';
    fOpen.push_back(name);
    return *this;
}

TXmlWriter& TXmlWriter::Open(const char* name, const char* attribute, const std::string& value) {
    fText += '<';
    fText += name;
    fText += ' ';
    fText += attribute;
    fText += "=\"";
    AppendEscapedXml(fText, value);
    fText += "\">";
    fOpen.emplace_back(name);
    return *this;
}

TXmlWriter& TXmlWriter::Open(const char* name, const char* attribute, const std::string& value,
                             const char* second, const std::string& secondValue) {
    Open(name, attribute, value);
    fText.pop_back();
    fText += ' ';
    fText += second;
    fText += "=\"";
    AppendEscapedXml(fText, secondValue);
    fText += "\">";
    return *this;
}

TXmlWriter& TXmlWriter::Close() {
    if (fOpen.empty()) return *this;
    fText += "</";
    fText += fOpen.back();
    fText += '>';
    fOpen.pop_back();
    return *this;
}

TXmlWriter& TXmlWriter::Empty(const std::string& name, const TXmlAttributes& attributes) {
    StartTag(name, attributes);
    fText += "/>";
    return *this;
}

TXmlWriter& TXmlWriter::Leaf(const std::string& name, const std::string& text,
                             const TXmlAttributes& attributes) {
    Open(name, attributes);
    Text(text);
    return Close();
}

TXmlWriter& TXmlWriter::Text(const std::string& text) {
    AppendEscapedXml(fText, text);
    return *this;
}

TXmlWriter& TXmlWriter::Raw(const std::string& markup) {
    // A large piece gets room for the markup that closes the document too, so that the text is
    // not copied again for a few closing tags.
    if (markup.size() > 4096 && fText.capacity() < fText.size() + markup.size())
        fText.reserve(fText.size() + markup.size() + 4096);
    fText += markup;
    return *this;
}

const std::string& TXmlWriter::Finish() {
    while (!fOpen.empty()) Close();
    if (fDocument) fText += '\n';
    return fText;
}

std::string TXmlWriter::TakeFinished() {
    Finish();
    return std::move(fText);
}
