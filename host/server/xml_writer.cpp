#include "xml_writer.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when it is not one.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned int code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates, and code points past U+10FFFF are not well formed.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return length;
}

}  // namespace

// Besides the four entities, a character that XML 1.0 does not allow (a control character other
// than tab, line feed and carriage return) and a byte that is not well-formed UTF-8 become U+FFFD,
// so that the answer always parses.
std::string EscapeXml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            escaped += kReplacement;
            ++i;
            continue;
        }
        if (length > 1) {
            escaped.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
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
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    escaped += kReplacement;
                else
                    escaped += c;
        }
    }
    return escaped;
}

TXmlWriter::TXmlWriter() : fText("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n") {}

void TXmlWriter::StartTag(const std::string& name, const TXmlAttributes& attributes) {
    fText += '<';
    fText += name;
    for (const std::pair<std::string, std::string>& attribute : attributes) {
        fText += ' ';
        fText += attribute.first;
        fText += "=\"";
        fText += EscapeXml(attribute.second);
        fText += '"';
    }
}

TXmlWriter& TXmlWriter::Open(const std::string& name, const TXmlAttributes& attributes) {
    StartTag(name, attributes);
    fText += '>';
    fOpen.push_back(name);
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
    fText += EscapeXml(text);
    return *this;
}

const std::string& TXmlWriter::Finish() {
    while (!fOpen.empty()) Close();
    fText += '\n';
    return fText;
}
