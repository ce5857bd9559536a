#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "parse/text_scanning.h"
#include "support/parse_fixture.h"
#include "vyn/core_logger.h"

namespace {

using NZORVYN20::TRecordingLogger;

const std::string kLogPrefix = "RemoveSpaces inString encounter not alpha numeric :";

class TextScanning : public ParseTest {};

struct CleanCase {
    std::string input;
    std::string expected;
    bool logged;
};

TEST_F(TextScanning, RemoveSpacesCleansValuesAndCutsAtForeignCharacters) {
    const std::vector<CleanCase> cases = {
        {"", "", false},
        {"  Okay  ", "Okay", false},
        {"   ", "", false},
        {"a b  c", "a b  c", false},
        {"value\r\n", "value", false},
        {"first\nsecond", "first", false},
        {"a\rb\nc", "a", false},
        {"\tx\t ", "\tx\t", false},  // tabs are not trimmed
        {"1.2/3-4 (ok)", "1.2/3-4 (ok)", false},
        {"ab\x01"
         "cd",
         "ab", true},
        {"caf\xc3\xa9", "caf", true},
        {"\x7f", "", true},
    };
    for (const CleanCase& c : cases) {
        TRecordingLogger::Instance().Clear();
        EXPECT_EQ(c.expected, lsiparse::removeSpaces(c.input)) << c.input;
        EXPECT_EQ(c.logged ? 1u : 0u, TRecordingLogger::Instance().Entries().size()) << c.input;
    }
}

TEST_F(TextScanning, RemoveSpacesLogsTheCleanedTextOnceAtLevelThree) {
    EXPECT_EQ("ab", lsiparse::removeSpaces("  ab\x02x\x03y \r\nz"));
    const auto& entries = TRecordingLogger::Instance().Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(3, entries[0].level);
    EXPECT_EQ(kLogPrefix + "ab\x02x\x03y", entries[0].message);
}

struct ReadCase {
    std::string text;
    std::string marker;
    std::string value;
    std::string rest;  // what remains of the working text
};

TEST_F(TextScanning, ParseColonValueReadsTheValueAndConsumesThroughItsLine) {
    const std::vector<ReadCase> cases = {
        {"Controller type : SAS1064\nBIOS version : 6.0\n", "Controller type", "SAS1064",
         "BIOS version : 6.0\n"},
        {"x\n  Firmware version  :  1.2.3  \r\nnext\n", "Firmware version", "1.2.3", "next\n"},
        // No colon on the marker's line: the value comes from the next line that has one.
        {"Device is a Hard disk\n  Slot # : 4\nmore\n", "Device is a", "4", "more\n"},
        {"Volume ID :    \nrest", "Volume ID", "", "rest"},
        {"Model : A  B\n", "Model", "A  B", ""},
        // A last line without a line end comes back as it stands, untrimmed.
        {"Protocol :  SAS  ", "Protocol", "  SAS  ", "  SAS  "},
        // Missing marker: default, nothing consumed.
        {"State : ONL\n", "Serial No", "", "State : ONL\n"},
        {"x\n", "Size (in MB)/(in sectors)", "0", "x\n"},
        {"x\n", "Logical drive size (in sectors)", "0", "x\n"},
        {"x\n", "Number of remaining sectors", "0", "x\n"},
        {"x\n", "Percentage complete", "0", "x\n"},
        // Marker without any colon after it: default, text cut after the marker.
        {"a Percentage complete none\n", "Percentage complete", "0", " none\n"},
        {"a State none\n", "State", "", " none\n"},
    };
    for (const ReadCase& c : cases) {
        TLSIWorkingText text(c.text);
        EXPECT_EQ(c.value, lsiparse::parseColonValue(text, c.marker)) << c.text;
        EXPECT_EQ(c.rest, text.str()) << c.text;
    }
}

// CR, LF and CR LF all end a line: the reads see the same lines whichever a report uses.
TEST_F(TextScanning, EveryLineEndReadsAsALineFeed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\rb\r", "a\nb\n"},       {"a\r\nb\r\n", "a\nb\n"}, {"a\r\rb", "a\n\nb"},
        {"a\n\r\nb\r", "a\n\nb\n"}, {"plain\n", "plain\n"},   {"\r", "\n"},
    };
    TLSIWorkingText reused("held before\n");
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, TLSIWorkingText(c.first).str()) << c.first;
        reused.assign(c.first);
        EXPECT_EQ(c.second, reused.str()) << c.first;
    }

    // One line per value, not one line of 1,000 characters.
    TLSIWorkingText text("Model Number : ST973401SS\rFirmware Revision : B512\rDrive Type : SAS\r");
    EXPECT_EQ("ST973401SS", lsiparse::parseColonValue(text, "Model Number"));
    EXPECT_EQ("B512", lsiparse::parseValue(text, "Firmware Revision :"));
    EXPECT_EQ("SAS", lsiparse::parseColonValue(text, "Drive Type"));
}

TEST_F(TextScanning, ReadingIsSequentialSoAMarkerAboveTheCursorYieldsItsDefault) {
    TLSIWorkingText text(
        "Percentage complete : 40\nCurrent operation : Rebuild\nVolume state : Optimal\n");
    EXPECT_EQ("Rebuild", lsiparse::parseColonValue(text, "Current operation"));
    EXPECT_EQ("0", lsiparse::parseColonValue(text, "Percentage complete"));
    EXPECT_EQ("Optimal", lsiparse::parseColonValue(text, "Volume state"));
    EXPECT_TRUE(text.empty());
}

TEST_F(TextScanning, ParseValueReadsTheRestOfTheMarkerLine) {
    const std::vector<ReadCase> cases = {
        {"head\nChannel # 1 \nnext\n", "Channel #", "1", "next\n"},
        {"IR volume 2\r\n", "IR volume", "2", ""},
        {"Target on ID #3\n", "Channel #", "", "Target on ID #3\n"},
        // No line end: nothing read, text cut after the marker.
        {"Channel #1", "Channel #", "", "1"},
        // No "0" default here.
        {"x\n", "Percentage complete", "", "x\n"},
    };
    for (const ReadCase& c : cases) {
        TLSIWorkingText text(c.text);
        EXPECT_EQ(c.value, lsiparse::parseValue(text, c.marker)) << c.text;
        EXPECT_EQ(c.rest, text.str()) << c.text;
    }
}

TEST_F(TextScanning, CheckColonPropAndCountPhrase) {
    EXPECT_TRUE(lsiparse::checkColonProp("a Size (in MB)/(in sectors) : 1\n", "Size (in MB)/"));
    EXPECT_FALSE(lsiparse::checkColonProp("size (in mb)", "Size (in MB)"));

    struct CountCase {
        std::string text;
        std::string phrase;
        unsigned int count;
    };
    const std::vector<CountCase> cases = {
        {"", "Volume ID", 0},
        {"no such words", "Volume ID", 0},
        {"Target on ID #0\nTarget on ID #1\nTarget on ID #2\n", "Target on ID #", 3},
        {"aaa", "aa", 1},  // occurrences never overlap
        {"aaaa", "aa", 2},
        {"TOTAL_PHYSICAL_DRIVES: 2\nPHYSICAL_DRIVE: 0\n", "PHYSICAL_DRIVE", 2},
        {"Enclosure # 1\nEnclosure#1\n", "Enclosure#", 1},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(c.count, lsiparse::countPhrase(c.text, c.phrase)) << c.text;
    }
}

TEST_F(TextScanning, ParseListOptCutsOneFixedColumnField) {
    const std::string row = "   0  SAS1064    1000h  50h  0054h  00h   00h   0000h   0\n";
    const unsigned int column = 29, width = 6;
    struct ListCase {
        std::string line;
        unsigned int start;
        std::string expected;
    };
    const std::vector<ListCase> cases = {
        {row, column, "0054h"},
        {"", column, ""},
        {"   0  53C1030    0030h  50h  0054h  00h\n", column, ""},
        {"   1  53C1020    0020h  50h  0054h  00h\n", column, ""},
        {"   0  SAS1064\n", column, ""},      // the row ends before the column
        {"   0  SAS1064", 13, ""},            // start exactly at the end
        {"   0  SAS1064    10\n", 17, "10"},  // fewer characters than the width
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(c.expected, lsiparse::parseListOpt(c.line, c.start, width)) << c.line;
    }
    // The largest column, as left by a heading without "Dev ID", yields nothing.
    EXPECT_EQ("", lsiparse::parseListOpt(row, 4294967295u, width));
}

TEST_F(TextScanning, RemoveRightPastSkipsTheRestOfTheMarkerLine) {
    struct SkipCase {
        std::string text;
        std::string rest;
    };
    const std::vector<SkipCase> cases = {
        {"x OPTIONS: 0\nLOGICAL_ARRAY: 0\n", "LOGICAL_ARRAY: 0\n"},
        {"no marker\n", "no marker\n"},
        {"OPTIONS none\nnext\n", " none\nnext\n"},  // no colon: cut after the marker only
        {"OPTIONS: 0", "0"},                        // no line end after the colon
        // An empty value: the line end after the colon closes this line, the next one stays.
        {"OPTIONS:\nLOGICAL_ARRAY: 0\n", "LOGICAL_ARRAY: 0\n"},
        {"OPTIONS:", ""},
    };
    for (const SkipCase& c : cases) {
        TLSIWorkingText text(c.text);
        lsiparse::removeRightPastSomething(text, "OPTIONS");
        EXPECT_EQ(c.rest, text.str()) << c.text;
    }
}

TEST_F(TextScanning, ParseBusDeviceReadsThePciLocation) {
    struct BusCase {
        std::string text;
        std::string bus;
        std::string device;
        std::string rest;
    };
    const std::vector<BusCase> cases = {
        {"PCI Bus: 02 Device:1F Function:0\n", "02 ", "1F", " Function:0\n"},
        // A blank after the device's colon counts as the first of the two characters.
        {"PCI Bus: 0, Device: 0f\n", "0, ", " 0", "f\n"},
        // No "Device": the whole rest is the bus.
        {"PCI Bus: 3\nrest\n", "3\nrest\n", "", ""},
        // The first colon of the text is used, wherever it stands.
        {"Note: x PCI Bus 5 Device:07\n", "x PCI Bus 5 ", "07", "\n"},
        {"PCI Bus: 1 Device:7", "1 ", "7", ""},
    };
    for (const BusCase& c : cases) {
        TLSIWorkingText text(c.text);
        std::string pair[2];
        lsiparse::parseBusDevice(text, pair);
        EXPECT_EQ(c.bus, pair[0]) << c.text;
        EXPECT_EQ(c.device, pair[1]) << c.text;
        EXPECT_EQ(c.rest, text.str()) << c.text;
    }

    for (const std::string unread : {"Bus: 1 Device: 2\n", "PCI Bus 1 Device 2\n"}) {
        TLSIWorkingText text(unread);
        std::string pair[2] = {"kept", "kept"};
        lsiparse::parseBusDevice(text, pair);
        EXPECT_EQ("kept", pair[0]);
        EXPECT_EQ("kept", pair[1]);
        EXPECT_EQ(unread, text.str());
    }
}

TEST_F(TextScanning, ParseInitIdSplitsAtTheFirstSlash) {
    {
        TLSIWorkingText text("0/7\nrest\n");
        std::string pair[2];
        lsiparse::parseInitID(text, pair);
        EXPECT_EQ("0", pair[0]);
        EXPECT_EQ("7", pair[1]);
        EXPECT_EQ("7\nrest\n", text.str());  // consumed through the "/" only
    }
    {
        TLSIWorkingText text("1/9");
        std::string pair[2] = {"old", "old"};
        lsiparse::parseInitID(text, pair);
        EXPECT_EQ("1", pair[0]);
        EXPECT_EQ("old", pair[1]);  // no line end: the right part is not taken
        EXPECT_EQ("9", text.str());
    }
    {
        TLSIWorkingText text("7\n");
        std::string pair[2] = {"old", "old"};
        lsiparse::parseInitID(text, pair);
        EXPECT_EQ("old", pair[0]);
        EXPECT_EQ("7\n", text.str());
    }
}

// The working text remembers where each needle was last found; whatever order the searches and
// consumptions come in, each answer must be the one a plain search of the remaining text gives.
TEST_F(TextScanning, WorkingTextSearchesAnswerAsAPlainSearchOfTheRestWould) {
    const std::string reports[] = {
        "Target on ID #0\nDevice is a Hard disk\n  Slot # : 0\n  State : Online (ONL)\n"
        "Target on ID #1\nDevice is a Enclosure services device\n  State : Ready\n"
        "  Slot # 5 without colon\nTarget on ID #2\n  Slot # : 2/3\n  Protocol : SAS",
        "Device is a Hard disk\n  Slot # : 7\n  Serial No : X/1\nTarget on ID #3\n"};
    // Markers asked for in changing orders, single characters, a marker that is missing, and
    // the same marker text in two different strings.
    const std::string slot = "Slot #";
    const std::string slotAgain = std::string("Slot") + " #";
    const std::vector<std::string> needles = {
        "Target on ID #", slot, ":", "\n", "State", "/", "Serial No", slotAgain, "#", "Protocol"};
    unsigned int seed = 12345;
    auto next = [&seed](unsigned int bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    // The later rounds read the reports in turn through one working text, which must answer for
    // each as a new one would, whatever it found in the one before.
    TLSIWorkingText reused;
    for (int round = 0; round < 100; ++round) {
        const std::string& report = reports[round % 2];
        TLSIWorkingText fresh(report);
        if (round >= 50) reused.assign(report);
        TLSIWorkingText& text = round >= 50 ? reused : fresh;
        size_t consumed = 0;
        while (!text.empty()) {
            const std::string& needle = needles[next(needles.size())];
            const size_t from = next(4);
            const size_t rest = report.size() - consumed;
            const size_t at = std::string_view(report).substr(consumed).find(needle, from);
            const size_t expected = from > rest ? TLSIWorkingText::npos : at;
            ASSERT_EQ(expected, text.find(needle, from))
                << "round " << round << ", needle \"" << needle << "\" at " << consumed;
            const size_t step = at == std::string::npos || next(3) == 0 ? next(7) : at + 1;
            text.consume(step);
            consumed = std::min(report.size(), consumed + step);
        }
    }
}

}  // namespace
