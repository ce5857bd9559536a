// Decoding of the identification dump: hex digits, the byte swap, the line grammar of a block, and
// reading values out of the decoded blocks.
#include <cstdio>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "gtest/gtest.h"
#include "vyn/core_logger.h"

using NZORVYN20::TRecordingLogger;

namespace {

// Builds identification dumps from known 512-byte records, has LSIIDEHelper decode them and
// compares the result with the record. The builders swap each byte pair when listing a record and
// the parser swaps it back, so decoded entries line up with record offsets. parseHex appends 512
// entries per block to hexData, one byte to a string, and getValuefromHex then reads a range of
// them. The other tests cover the digit conversion and the search for the first block line
// directly.
typedef std::vector<unsigned char> TBytes;

// One dump line: 16 byte fields "xx " (48 columns) and 16 columns of character rendering.
std::string DumpLine(const TBytes& bytes, size_t first) {
    std::string line;
    char field[4];
    for (size_t i = first; i < first + 16; ++i) {
        // Two digits, a blank and the terminating zero fill the four characters of field exactly.
        std::snprintf(field, sizeof field, "%02x ", bytes[i]);
        line += field;
    }
    for (size_t i = first; i < first + 16; ++i) {
        // Unprintable bytes become a dot, so that the line keeps its 64 characters; the parser
        // tells data lines by that length.
        line += (bytes[i] >= 0x20 && bytes[i] < 0x7f) ? static_cast<char>(bytes[i]) : '.';
    }
    return line + "\n";
}

// A 512-byte record as the utility lists it: words low byte first, so each pair is swapped.
std::string DumpBlock(const TBytes& record) {
    TBytes listed(record);
    for (size_t i = 0; i + 1 < listed.size(); i += 2) std::swap(listed[i], listed[i + 1]);
    std::string dump;
    for (size_t line = 0; line < 32; ++line) dump += DumpLine(listed, line * 16);
    return dump;
}

TBytes Record(unsigned char seed) {
    TBytes record(512);
    // The sum wraps at 256, and different seeds give different bytes at the same offset, so
    // mixed-up blocks are noticed.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(seed + i);
    return record;
}

void PutText(TBytes& record, size_t at, const std::string& text) {
    // There is no bounds check: at plus the length of the text must stay within the record.
    for (size_t i = 0; i < text.size(); ++i) record[at + i] = static_cast<unsigned char>(text[i]);
}

std::string Decoded(const LSIIDEHelper& helper, size_t first, size_t count) {
    std::string bytes;
    // at() throws for a missing entry instead of reading past the end, and an entry left empty
    // shortens the result, so the comparison fails.
    for (size_t i = first; i < first + count; ++i) bytes += helper.hexData.at(i);
    return bytes;
}

std::string Raw(const TBytes& record, size_t first, size_t count) {
    return std::string(record.begin() + first, record.begin() + first + count);
}

TEST(IdeHexDecodingTest, AxtoiReadsUpToFourHexDigits) {
    // Reading stops at the first character that is no digit, as in "1g", and after four digits, so
    // "12345" gives 0x1234. Null and empty texts give 0.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1F", 31}, {"zz", 0}, {"1g", 1},  {"12345", 0x1234}, {"ff", 255},
        {"", 0},    {" 5", 0}, {"0a", 10}, {"?", 15},         {nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, LSIIDEHelper::axtoi(c.text)) << (c.text ? c.text : "null");
    }
}

TEST(IdeHexDecodingTest, SwapsTheBytesOfEachPair) {
    TBytes listed(512, 0x11);
    listed[0] = 0x00;
    listed[1] = 0x40;
    listed[2] = 0xff;
    listed[3] = 0x3f;
    std::string dump;
    // Listed without DumpBlock, so that its swap cannot hide a wrong one in the parser: 00 40 ff
    // 3f must come out as 40 00 3f ff.
    for (size_t line = 0; line < 32; ++line) dump += DumpLine(listed, line * 16);

    LSIIDEHelper helper;
    helper.parseHex(dump, 1);
    ASSERT_EQ(512u, helper.hexData.size());
    EXPECT_EQ(std::string("\x40"), helper.hexData[0]);
    // The length is given because a plain "\0" literal would make an empty string.
    EXPECT_EQ(std::string(1, '\0'), helper.hexData[1]);
    EXPECT_EQ(std::string("\x3f"), helper.hexData[2]);
    EXPECT_EQ(std::string("\xff"), helper.hexData[3]);
}

TEST(IdeHexDecodingTest, DecodesBlocksInDumpOrderSkippingShortLines) {
    TRecordingLogger::Instance().Clear();
    const TBytes first = Record(1);
    const TBytes second = Record(100);
    std::string secondDump = DumpBlock(second);
    // A 30-character line and a blank line inside the block do not count as data lines.
    secondDump.insert(10 * 65, std::string(30, '-') + "\n\n");

    const std::string dump = "Identify data, channel 0 master\n\n" + DumpBlock(first) +
                             "\nIdentify data, channel 0 slave\r\n" + secondDump + "end\n";
    LSIIDEHelper helper;
    helper.parseHex(dump, 2);

    ASSERT_EQ(1024u, helper.hexData.size());
    EXPECT_EQ(Raw(first, 0, 512), Decoded(helper, 0, 512));
    EXPECT_EQ(Raw(second, 0, 512), Decoded(helper, 512, 512));

    const auto& entries = TRecordingLogger::Instance().Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(3, entries[0].level);
    EXPECT_EQ("Entering Parse Hex", entries[0].message);
    EXPECT_EQ("Leaving Parse Hex", entries[1].message);
    TRecordingLogger::Instance().Clear();
}

TEST(IdeHexDecodingTest, DumpEndingEarlyKeepsUnwrittenSlotsAndEnds) {
    const TBytes first = Record(1);
    const TBytes second = Record(100);
    const std::string secondDump = DumpBlock(second);

    LSIIDEHelper helper;
    helper.parseHex(DumpBlock(first), 1);
    // Three lines of the next block, the last one without its line end, then nothing.
    helper.parseHex(secondDump.substr(0, 3 * 65 - 1), 3);

    // Three blocks were asked for, but only the one that had begun is added.
    ASSERT_EQ(1024u, helper.hexData.size());
    EXPECT_EQ(Raw(second, 0, 48), Decoded(helper, 512, 48));
    // Three lines fill 48 entries; the other 464 still hold the bytes of the block decoded before.
    EXPECT_EQ(Raw(first, 48, 464), Decoded(helper, 512 + 48, 464));

    // A short last line without a line end is no data line either.
    LSIIDEHelper shortEnd;
    shortEnd.parseHex(secondDump.substr(0, 65) + "0f 0e 0d", 1);
    ASSERT_EQ(512u, shortEnd.hexData.size());
    EXPECT_EQ(Raw(second, 0, 16), Decoded(shortEnd, 0, 16));
    // With no earlier block, the entries that were not filled are empty strings.
    EXPECT_EQ("", shortEnd.hexData[16]);
}

TEST(IdeHexDecodingTest, DumpWithoutBlockLinesAddsNothing) {
    LSIIDEHelper helper;
    helper.parseHex("", 2);
    // Lines of 63 and 65 characters both miss the length of a block line.
    helper.parseHex("no identify data\n" + std::string(63, '0') + "\n" + std::string(65, '0'), 2);
    EXPECT_TRUE(helper.hexData.empty());
}

TEST(IdeHexDecodingTest, FindEndCharDropsLinesBeforeTheFirstBlockLine) {
    LSIIDEHelper helper;
    const std::string blockLine = std::string(64, 'x') + "\n";
    std::string dump = "banner\n" + std::string(65, 'y') + "\n" + blockLine + "rest\n";
    // The string is cut in place and starts with the block line itself; without such a line it
    // ends up empty.
    helper.findEndChar(dump);
    EXPECT_EQ(blockLine + "rest\n", dump);

    std::string noBlock = "banner\nlast line";
    helper.findEndChar(noBlock);
    EXPECT_EQ("", noBlock);
}

TEST(IdeHexDecodingTest, FirmwareRevisionDropsBlanks) {
    const struct {
        std::string field;  // bytes 46 to 53 of the record
        std::string revision;
    } cases[] = {
        {"3.0     ", "3.0"},
        {"3.A 06  ", "3.A06"},
        {"8.01.12X", "8.01.12X"},
        {"        ", ""},
    };
    for (const auto& c : cases) {
        TBytes record = Record(7);
        PutText(record, 46, c.field);
        LSIIDEHelper helper;
        helper.parseHex(DumpBlock(record), 1);
        // Both ends of the range are included, so 46 to 53 is 8 bytes; blanks inside the text go
        // too, as in "3.A 06".
        EXPECT_EQ(c.revision, helper.getValuefromHex(46, 53, 0)) << c.field;
    }
}

TEST(IdeHexDecodingTest, GetValueBeyondTheDecodedBlocks) {
    TBytes record = Record(7);
    PutText(record, 46, "FW01    ");
    // The text fills the last eight entries, 504 to 511, so a read from 508 finds "EFGH" and then
    // the end.
    PutText(record, 504, "ABCDEFGH");
    LSIIDEHelper helper;
    helper.parseHex(DumpBlock(record), 1);

    EXPECT_EQ("", helper.getValuefromHex(46, 53, 1));
    EXPECT_EQ("", helper.getValuefromHex(512, 520, 0));
    EXPECT_EQ("", helper.getValuefromHex(-1, 3, 0));
    EXPECT_EQ("", helper.getValuefromHex(53, 46, 0));
    EXPECT_EQ("EFGH", helper.getValuefromHex(508, 530, 0));  // cut at the last entry
}

}  // namespace
