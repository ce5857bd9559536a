// CIM values and references of the stand-in host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "vyn/cim_interfaces.h"
#include "vyn/cim_value.h"
#include "vyn/core_logger.h"

using namespace NZORVYN20;

namespace {

// Shared builder for the string arrays expected below. The iterator-range constructor turns each
// text into a string TCIMValue, so an empty vector gives an array without elements, not a null
// value.
TCIMValue TextArray(const std::vector<std::string>& texts) {
    std::vector<TCIMValue> elements(texts.begin(), texts.end());
    return TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 0, elements);
}

}  // namespace

// One table drives the three conversions: type name, text and unsigned number. An array converts
// to an empty text and to 0 whatever its elements are, so its content has to be read through
// GetArray.
TEST(HostCIMValue, EveryConstructorGivesItsTypeAndConversions) {
    struct TCase {
        TCIMValue value;
        std::string typeName;
        std::string text;
        unsigned int number;
    };
    // A uint64 converts to its low 32 bits: 72057594037927935 is 2^56 - 1, whose low half is all
    // ones and gives 4294967295, while one more gives 0. The text conversion keeps the full number
    // in both cases.
    const TCase cases[] = {
        {TCIMValue(), "null", "", 0},
        {TCIMValue(std::string("abc")), "string", "abc", 0},
        {TCIMValue("12"), "string", "12", 0},  // texts do not convert to numbers
        {TCIMValue(static_cast<unsigned char>(200)), "uint8", "200", 200},
        {TCIMValue(static_cast<unsigned short>(58)), "uint16", "58", 58},
        {TCIMValue(4294967295u), "uint32", "4294967295", 4294967295u},
        {TCIMValue(-1), "sint32", "-1", 4294967295u},  // the 32-bit pattern
        {TCIMValue(286749488123ull), "uint64", "286749488123",
         static_cast<unsigned int>(286749488123ull)},
        // Either side of what fits in the value itself: 7 bytes of text, 56 bits of number.
        {TCIMValue(std::string("1234567")), "string", "1234567", 0},
        {TCIMValue(std::string("12345678")), "string", "12345678", 0},
        {TCIMValue(std::string("a\0b", 3)), "string", std::string("a\0b", 3), 0},
        {TCIMValue(72057594037927935ull), "uint64", "72057594037927935", 4294967295u},
        {TCIMValue(72057594037927936ull), "uint64", "72057594037927936", 0},
        {TCIMValue(18446744073709551615ull), "uint64", "18446744073709551615", 4294967295u},
        {TCIMValue(-2147483647 - 1), "sint32", "-2147483648", 2147483648u},
        {TextArray({"a", "b"}), "string[]", "", 0},
        {TCIMValue(TCIMValue::TCIMType(eCIMTypeSInt32), 0, {TCIMValue(0), TCIMValue(-3)}),
         "sint32[]", "", 0},
    };
    for (const TCase& c : cases) {
        // All cases share the same three assertion lines, so the trace is what tells which value
        // failed.
        SCOPED_TRACE(c.typeName + " " + c.text);
        EXPECT_EQ(c.value.GetTypeName(), c.typeName);
        EXPECT_EQ(static_cast<std::string>(c.value), c.text);
        EXPECT_EQ(static_cast<unsigned int>(c.value), c.number);
    }
}

TEST(HostCIMValue, ArraysKeepTheirElementsAndSetReplacesAScalar) {
    TCIMValue value(std::string("scalar"));
    // Set changes both type and content of a value that already holds a text. The second argument
    // is 5 here and 0 in TextArray, yet the two compare equal below, so it takes no part in
    // equality.
    value.Set(TCIMValue::TCIMType(eCIMTypeString), 5, {TCIMValue("x"), TCIMValue("y")});
    EXPECT_TRUE(value.IsArray());
    EXPECT_EQ(value.GetType(), eCIMTypeString);
    ASSERT_EQ(value.GetArray().size(), 2u);
    EXPECT_EQ(static_cast<std::string>(value.GetArray()[1]), "y");
    EXPECT_EQ(value, TextArray({"x", "y"}));
    // A shorter array with the same first element must differ: the element count is part of the
    // comparison.
    EXPECT_NE(value, TextArray({"x"}));

    // An array without elements is still a typed value. It must not be confused with the null
    // value, whose type name is "null".
    TCIMValue empty(TCIMValue::TCIMType(eCIMTypeString), 0, {});
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.GetTypeName(), "string[]");
}

TEST(HostCIMValue, TextArraysOfAnyLengthsReadBackAsBuilt) {
    // Lengths around the one-byte limit of 255, and more elements than one group of 64.
    std::vector<std::string> texts;
    // Lengths step by 37 modulo 700, so short and long texts alternate: element 6 has 222
    // characters, element 7 has 259, element 19 only 3. The letter changes with the index, so a
    // text read from a neighbouring element shows up.
    for (size_t i = 0; i < 300; ++i) texts.push_back(std::string((i * 37) % 700, 'a' + i % 26));
    texts.push_back(std::string(70000, 'z'));
    // An empty text in last place, at index 301, makes 302 elements: four full groups of 64 and a
    // partial one of 46.
    texts.push_back("");
    const TCIMValue array = TextArray(texts);
    const TCIMValue::TArrayView elements = array.GetArray();
    ASSERT_EQ(elements.size(), texts.size());
    EXPECT_TRUE(elements.HoldsTexts());
    for (size_t i = 0; i < texts.size(); ++i) {
        // TextAt and the element operator are two ways to the same text and must agree. ASSERT
        // stops at the first difference, as hundreds more would follow.
        ASSERT_EQ(elements.TextAt(i), texts[i]) << i;
        ASSERT_EQ(static_cast<std::string>(elements[i]), texts[i]) << i;
    }
    // Reading one past the last element gives a null value and does not throw.
    EXPECT_TRUE(elements[texts.size()].IsNull());
    // Out of order, backwards and across groups, as well as in order.
    for (size_t i = texts.size(); i-- > 0;) ASSERT_EQ(elements.TextAt(i), texts[i]) << i;
    // These indexes jump between groups: 64 and 63 are the first of one group and the last of the
    // one before, 301 is the final element. A position remembered from the previous read must not
    // spoil the next.
    for (size_t i : {200u, 5u, 64u, 63u, 301u, 0u, 130u}) ASSERT_EQ(elements.TextAt(i), texts[i]);
    size_t index = 0;
    for (const TCIMValue& element : elements) ASSERT_EQ(element.GetString(), texts[index++]);
    // The loop would also pass if iteration ended early, so the count of visited elements is
    // checked too.
    EXPECT_EQ(index, texts.size());

    TCIMValue copy(array);
    EXPECT_EQ(copy, array);
    // Element 150 grows from 650 to 651 characters. The array was built earlier and keeps its own
    // content, so a single longer text among 302 must make the two unequal.
    texts[150] += 'x';
    EXPECT_NE(TextArray(texts), array);

    // An array with an element that is not a text keeps its elements as they are.
    const TCIMValue mixed(TCIMValue::TCIMType(eCIMTypeString), 0,
                          {TCIMValue("a"), TCIMValue(7u), TCIMValue(std::string(20, 'b'))});
    // HoldsTexts depends on the elements, not on the declared type: one uint32 in a string array
    // makes it false. That element keeps its own type, and TextAt still works for the text after
    // it.
    EXPECT_FALSE(mixed.GetArray().HoldsTexts());
    EXPECT_EQ(mixed.GetArray()[1], TCIMValue(7u));
    EXPECT_EQ(mixed.GetArray().TextAt(2), std::string(20, 'b'));
}

// The texts are longer than the 7 bytes that fit in the value itself, so copying, moving and
// destroying values has to keep the content alive for whoever still holds it.
TEST(HostCIMValue, CopiesOutliveTheOriginalAndAssignmentReplaces) {
    TCIMValue kept;
    {
        TCIMValue original(std::string(100, 'q'));
        TCIMValue array = TextArray({"one long line of text", "two"});
        kept = array;
        // After the move only moved is read; nothing is expected of original.
        TCIMValue moved(std::move(original));
        kept = moved;  // drops the array, which the copy of array still holds
        EXPECT_EQ(array.GetArray().TextAt(0), "one long line of text");
        array = array;  // self-assignment keeps it
        EXPECT_EQ(array.GetArray().size(), 2u);
    }
    // original, moved and array are gone here, so kept must hold the text by itself.
    EXPECT_EQ(kept.GetString(), std::string(100, 'q'));
}

// Values of different types are unequal even when they print the same: 5 as uint8, uint32, sint32
// and text are distinct. Two null values are equal.
TEST(HostCIMValue, EqualityComparesTypeAndContent) {
    EXPECT_EQ(TCIMValue(5u), TCIMValue(5u));
    EXPECT_NE(TCIMValue(5u), TCIMValue(5));  // uint32 against sint32
    EXPECT_NE(TCIMValue(static_cast<unsigned char>(5)), TCIMValue(5u));
    EXPECT_NE(TCIMValue("5"), TCIMValue(5u));
    EXPECT_EQ(TCIMValue(), TCIMValue());
}

TEST(HostCIMReference, ObjectPathHasKeysInNameOrderWithQuotedEscapedStrings) {
    // The keys are added with SystemName first, but the path must start with CreationClassName:
    // order comes from the names, not from insertion.
    TCIMKeyMap keys;
    keys["SystemName"] = TCIMValue("LOCALHOST");
    keys["DeviceID"] = TCIMValue("LSISCSIController1Physical Device2");
    keys["CreationClassName"] = TCIMValue("ZORSG_LSIDiskDrive");
    keys["SystemCreationClassName"] = TCIMValue("ZOR");
    // A null namespace is enough here, since building a path needs only the class name and the
    // keys.
    TCIMReference drive(boost::shared_ptr<ICIMNamespace>(), "ZORSG_LSIDiskDrive", keys);
    EXPECT_EQ(drive.ToObjectPath(),
              "ZORSG_LSIDiskDrive.CreationClassName=\"ZORSG_LSIDiskDrive\","
              "DeviceID=\"LSISCSIController1Physical Device2\",SystemCreationClassName=\"ZOR\","
              "SystemName=\"LOCALHOST\"");

    // Quotes and backslashes in a text key each get a backslash in front, while a uint16 key is
    // written as a bare number without quotes.
    TCIMKeyMap odd;
    odd["Name"] = TCIMValue("say \"hi\" C:\\dir");
    odd["SoftwareElementState"] = TCIMValue(static_cast<unsigned short>(3));
    EXPECT_EQ(TCIMReference(boost::shared_ptr<ICIMNamespace>(), "X", odd).ToObjectPath(),
              "X.Name=\"say \\\"hi\\\" C:\\\\dir\",SoftwareElementState=3");

    // A reference key is written as the quoted, escaped path of the instance it designates.
    TCIMKeyMap association;
    association["Dependent"] = TCIMValue(drive);
    EXPECT_EQ(TCIMReference(boost::shared_ptr<ICIMNamespace>(), "A", association).ToObjectPath(),
              "A.Dependent=\"ZORSG_LSIDiskDrive.CreationClassName=\\\"ZORSG_LSIDiskDrive\\\","
              "DeviceID=\\\"LSISCSIController1Physical Device2\\\","
              "SystemCreationClassName=\\\"ZOR\\\",SystemName=\\\"LOCALHOST\\\"\"");
}

TEST(HostCIMReference, ClassWithoutKeysAndTheTwoArgumentForm) {
    // Without keys the path is the class name alone, with no dot after it.
    EXPECT_EQ(TCIMReference(boost::shared_ptr<ICIMNamespace>(), "ZORSG_lsiRawData", TCIMKeyMap())
                  .ToObjectPath(),
              "ZORSG_lsiRawData");

    TCIMKeyMap keys;
    keys["CreationClassName"] = TCIMValue("ZORSG_LSILogicalDisk");
    keys["DeviceID"] = TCIMValue("LSISCSIController1Volume1");
    // With no class name argument, the reference takes its class from the CreationClassName key,
    // which also stays in the path.
    TCIMReference reference(boost::shared_ptr<ICIMNamespace>(), keys);
    EXPECT_EQ(reference.GetClassName(), "ZORSG_LSILogicalDisk");
    EXPECT_EQ(reference.ToObjectPath(),
              "ZORSG_LSILogicalDisk.CreationClassName=\"ZORSG_LSILogicalDisk\","
              "DeviceID=\"LSISCSIController1Volume1\"");

    TCIMValue wrapped(reference);
    EXPECT_EQ(wrapped.GetTypeName(), "reference");
    EXPECT_EQ(wrapped.GetReference(), reference);
    // A reference held in a value converts to text as its object path.
    EXPECT_EQ(static_cast<std::string>(wrapped), reference.ToObjectPath());
}

TEST(HostAssertionHandler, NullHandleThrowsAndIsLoggedInsteadOfBeingUsed) {
    // The logger is one instance shared by the whole process, so entries left by earlier tests
    // would upset the count below.
    NZORVYN20::TRecordingLogger::Instance().Clear();
    boost::shared_ptr<ICIMNamespace> none;
    // The arrow operator of boost::shared_ptr asserts px != 0 before giving out the pointer. The
    // handler must throw from there, or GetClass would be called on a null object.
    EXPECT_THROW(none->GetClass("ZORSG_LSIDiskDrive", TCIMContext()), std::logic_error);
    const std::vector<TLogEntry>& log = NZORVYN20::TRecordingLogger::Instance().Entries();
    // ASSERT, since log[0] is read next and an empty log has no such element.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, 2);
    EXPECT_NE(log[0].message.find("px != 0"), std::string::npos) << log[0].message;
}
