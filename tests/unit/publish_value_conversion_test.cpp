/*
 * Checks createCIMValue, the template that turns controller text into a number of a given CIM
 * kind, by calling it with a text, a default and a kind. The tests cover which leading part of a
 * text is read, the range of each kind, the result when reading fails and what is logged then. The
 * conversions themselves need no set-up, but the logging test reads a shared recording logger and
 * must empty it before each conversion.
 */
#include <gtest/gtest.h>

#include <string>

#include "publish/cim_value_conversion.h"
#include "vyn/core_logger.h"

namespace {

struct TConversionCase {
    std::string text;
    unsigned long long expected;
};

TEST(ValueConversion, Unsigned32ReadsLikeStreamExtraction) {
    const TConversionCase cases[] = {
        {"", 0},
        {"   ", 0},
        {"  17", 17},
        {"17 MB", 17},
        {"1,024", 1},
        {"0x10", 0},
        {"010", 10},
        {"N/A", 0},
        {"+7", 7},
        {"+", 0},
        {"- 5", 0},
        {"\t\r\n8", 8},
        {"4294967295", 4294967295ull},
        {"4294967296", 0},
        {"99999999999999999999999", 0},
    };
    // The default is 0 here, so a row expecting 0 does not tell a refused text from a zero that
    // was read. Reading stops at the first character that does not fit: "1,024" gives 1, and "010"
    // is decimal, not octal.
    for (const TConversionCase& c : cases)
        EXPECT_EQ(c.expected, createCIMValue<unsigned int>(c.text, 0, eLsiValueUint32))
            << "text '" << c.text << "'";
}

TEST(ValueConversion, MinusSignIsRefusedForEveryUnsignedKind) {
    // Stream extraction would wrap "-1" into the largest value of the width.
    for (const char* text : {"-1", "-0", " -5 MB"}) {
        EXPECT_EQ(0u, createCIMValue<unsigned int>(text, 0, eLsiValueUint32)) << text;
        EXPECT_EQ(0ull, createCIMValue<unsigned long long>(text, 0, eLsiValueUint64)) << text;
        EXPECT_EQ(0, createCIMValue<unsigned char>(text, 0, eLsiValueUint16)) << text;
    }
    // A default other than 0 shows that the refusal yields the default: 7, neither 0 nor the
    // wrapped 4294967295.
    EXPECT_EQ(7u, createCIMValue<unsigned int>("-1", 7, eLsiValueUint32));
}

TEST(ValueConversion, EachKindHasItsOwnRange) {
    // Eight-bit properties are read at 16 bits and must then fit 8 bits: "258" never becomes 2.
    EXPECT_EQ(0, createCIMValue<unsigned char>("300", 0, eLsiValueUint16));
    EXPECT_EQ(0, createCIMValue<unsigned char>("258", 0, eLsiValueUint16));
    EXPECT_EQ(255, createCIMValue<unsigned char>("255", 0, eLsiValueUint16));
    // 65535 still fits the 16-bit reading and fails only the 8-bit check, while 65536 already
    // fails the first; both end in the default.
    EXPECT_EQ(0, createCIMValue<unsigned char>("65535", 0, eLsiValueUint16));
    EXPECT_EQ(0, createCIMValue<unsigned char>("65536", 0, eLsiValueUint16));

    EXPECT_EQ(286749488ull, createCIMValue<unsigned long long>("286749488", 0, eLsiValueUint64));
    EXPECT_EQ(18446744073709551615ull,
              createCIMValue<unsigned long long>("18446744073709551615", 0, eLsiValueUint64));
    EXPECT_EQ(0ull, createCIMValue<unsigned long long>("18446744073709551616", 0, eLsiValueUint64));

    EXPECT_EQ(-5, createCIMValue<int>("-5", 0, eLsiValueSint32));
    // Written as a subtraction because 2147483648 does not fit an int, so the literal cannot be
    // negated as one.
    EXPECT_EQ(-2147483647 - 1, createCIMValue<int>("-2147483648", 0, eLsiValueSint32));
    EXPECT_EQ(2147483647, createCIMValue<int>("2147483647", 0, eLsiValueSint32));
    EXPECT_EQ(0, createCIMValue<int>("2147483648", 0, eLsiValueSint32));
    EXPECT_EQ(0, createCIMValue<int>("-2147483649", 0, eLsiValueSint32));
}

// A number out of range is logged once at level 3, a text that is no number at all is not.
TEST(ValueConversion, OutOfRangeNumbersAreLoggedMissingOnesAreNot) {
    NZORVYN20::TRecordingLogger& log = NZORVYN20::TRecordingLogger::Instance();
    const struct {
        // A plain function pointer lets one table hold conversions to different types; the lambdas
        // convert to it because they capture nothing.
        unsigned long long (*convert)(const std::string&);
        const char* text;
        const char* message;
    } cases[] = {
        {[](const std::string& t) -> unsigned long long {
             return createCIMValue<unsigned char>(t, 0, eLsiValueUint16);
         },
         "258", "LSIController: value \"258\" is out of range for uint8; the default is used"},
        {[](const std::string& t) -> unsigned long long {
             return createCIMValue<unsigned int>(t, 0, eLsiValueUint32);
         },
         " 4294967296 MB",
         "LSIController: value \" 4294967296 MB\" is out of range for uint32; the default is used"},
        {[](const std::string& t) -> unsigned long long {
             return createCIMValue<unsigned int>(t, 0, eLsiValueUint32);
         },
         "-1", "LSIController: value \"-1\" is out of range for uint32; the default is used"},
        {[](const std::string& t) -> unsigned long long {
             // A lone sign has no digits and so counts as no number, unlike "-1" above, which is
             // logged as out of range.
             return createCIMValue<unsigned char>(t, 0, eLsiValueUint16);
         },
         "-", nullptr},
        {[](const std::string& t) -> unsigned long long {
             return createCIMValue<unsigned int>(t, 0, eLsiValueUint32);
         },
         "N/A", nullptr},
    };
    for (const auto& c : cases) {
        // The logger is shared, so entries of the previous case would spoil the count below.
        log.Clear();
        EXPECT_EQ(0u, c.convert(c.text)) << c.text;
        if (c.message == nullptr) {
            EXPECT_TRUE(log.Entries().empty()) << c.text;
        } else {
            // ASSERT ends the test here if the count is wrong, so Entries()[0] is not read from an
            // empty list.
            ASSERT_EQ(1u, log.Entries().size()) << c.text;
            EXPECT_EQ(3, log.Entries()[0].level);
            EXPECT_EQ(c.message, log.Entries()[0].message);
        }
    }
}

TEST(ValueConversion, FailureGivesTheDefaultAndAnUnknownKindGivesZero) {
    EXPECT_EQ(9u, createCIMValue<unsigned int>("N/A", 9, eLsiValueUint32));
    EXPECT_EQ(-3, createCIMValue<int>("", -3, eLsiValueSint32));
    // The result is 0, neither the readable 12 nor the default 9.
    EXPECT_EQ(0u, createCIMValue<unsigned int>("12", 9, static_cast<eLsiValueTypes>(7)));
}

}  // namespace
