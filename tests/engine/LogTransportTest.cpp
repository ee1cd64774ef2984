// The log-transport file's bytes, written and read back.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/LogTransport.h"
#include "engine/Sha256.h"
#include "fib/FIBError.h"

namespace {

// Each int is narrowed to one char, so values such as 0xFF and 0x80 become single raw bytes in the
// expected file image.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Fills text with zero bytes up to width, matching the fixed 32-byte name fields; callers pass
// text no longer than width.
std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), '\0');
}

}  // namespace

// An operation record is a marker 1, a 4-byte id, a 32-byte name, a 4-byte oper field, then
// DdReplDb and DdReplKey: 1+4+32+4+4+4 = 49 bytes. The value record adds marker 2, a 32-byte field
// name and a 4-byte log id (37 bytes), then "^Smith^" for an empty old and a new value: 49+37+7 =
// 93.
TEST(LogTransportTest, WorkedUpdateIsExactly93Bytes) {
    std::ostringstream out;
    TLogTransportWriter writer(out);
    writer.WriteOperation({42, "ORDERS", 'U', 3, 157});
    writer.WriteValue({"NAME", 42, "", "Smith"});
    const std::string expected = Bytes({1, 0x2A, 0, 0, 0}) + Padded("ORDERS", 32) + Bytes({0x55, 0, 0, 0}) +
                                 Bytes({3, 0, 0, 0, 0x9D, 0, 0, 0}) + Bytes({2}) + Padded("NAME", 32) +
                                 Bytes({0x2A, 0, 0, 0}) + "^Smith^";
    EXPECT_EQ(out.str().size(), 93u);
    EXPECT_EQ(out.str(), expected);

    // Reading the bytes back must recover every field written and then report End, not another
    // record.
    std::istringstream in(out.str());
    TLogTransportReader reader(in);
    ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Operation);
    EXPECT_EQ(reader.Operation().Id, 42);
    EXPECT_EQ(reader.Operation().TableName, "ORDERS");
    EXPECT_EQ(reader.Operation().Oper, 'U');
    EXPECT_EQ(reader.Operation().DdReplDb, 3);
    EXPECT_EQ(reader.Operation().DdReplKey, 157);
    ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Value);
    EXPECT_EQ(reader.Value().FieldName, "NAME");
    EXPECT_EQ(reader.Value().DdLogId, 42);
    EXPECT_EQ(reader.Value().OldValue, "");
    EXPECT_EQ(reader.Value().NewValue, "Smith");
    EXPECT_EQ(reader.Next(), TLogTransportReader::TRecord::End);
}

TEST(LogTransportTest, EdgeLayouts) {
    std::ostringstream out;
    TLogTransportWriter writer(out);
    const std::string name31(31, 'N');
    // 31 letters is the longest table name that still leaves the terminating zero inside the 32
    // bytes. The id of -7 and the key of 2147483647 check that signed 4-byte values round-trip at
    // both signs and the top of the range.
    writer.WriteOperation({-7, name31, 'D', -1, 2147483647});  // a delete: 49 bytes
    EXPECT_EQ(out.str().size(), 49u);
    // Offset 1+4 skips the marker and the id, so index 35 is the name's last letter and index 36
    // its terminating zero.
    EXPECT_EQ(out.str()[1 + 4 + 30], 'N');
    EXPECT_EQ(out.str()[1 + 4 + 31], '\0');  // the zero in the name field's last byte
    writer.WriteValue({name31, -7, "", ""});  // both values empty: 5E 5E
    // The value record's header is 37 bytes, so after the 49-byte operation only the two
    // separators of the empty values remain.
    EXPECT_EQ(out.str().substr(49 + 37), "^^");

    std::istringstream in(out.str());
    TLogTransportReader reader(in);
    ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Operation);
    EXPECT_EQ(reader.Operation().Id, -7);
    EXPECT_EQ(reader.Operation().TableName, name31);
    EXPECT_EQ(reader.Operation().DdReplDb, -1);
    EXPECT_EQ(reader.Operation().DdReplKey, 2147483647);
    ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Value);
    EXPECT_EQ(reader.Value().FieldName, name31);
    EXPECT_EQ(reader.Next(), TLogTransportReader::TRecord::End);

    // An empty stream is a file with no records and yields End at once, not an error.
    std::istringstream empty("");
    EXPECT_EQ(TLogTransportReader(empty).Next(), TLogTransportReader::TRecord::End);
}

TEST(LogTransportTest, ReaderFollowsTheFormatsLooseRules) {
    // Residue after the terminating zero is ignored, OPER is its first byte alone, and
    // any marker other than 1 starts a value record.
    const std::string op = Bytes({1, 5, 0, 0, 0}) + "T" + std::string(1, '\0') + std::string(30, 'x') + "Ixyz" +
                           Bytes({1, 0, 0, 0, 2, 0, 0, 0});
    // Marker 9 is neither 1 nor 3, so it is read as a plain value record; the 30 'r' bytes after
    // the name's zero are residue and are skipped like the 'x' bytes of the operation.
    const std::string value =
        Bytes({9}) + "F" + std::string(1, '\0') + std::string(30, 'r') + Bytes({5, 0, 0, 0}) + "old^new^";
    std::istringstream in(op + value);
    TLogTransportReader reader(in);
    ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Operation);
    EXPECT_EQ(reader.Operation().TableName, "T");
    EXPECT_EQ(reader.Operation().Oper, 'I');
    ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Value);
    EXPECT_EQ(reader.Value().FieldName, "F");
    EXPECT_EQ(reader.Value().OldValue, "old");
    EXPECT_EQ(reader.Value().NewValue, "new");
}

// Cut 10 falls inside the operation, 69 inside the value's field name, and the last two inside the
// value text; each must throw EFIBError rather than stop at End or return part of a record.
TEST(LogTransportTest, ATruncatedFileIsAnErrorNotAHalfRecord) {
    std::ostringstream out;
    TLogTransportWriter writer(out);
    writer.WriteOperation({1, "T", 'I', 1, 1});
    writer.WriteValue({"F", 1, "", "value"});
    const std::string whole = out.str();
    for (std::size_t cut : {std::size_t{10}, std::size_t{49 + 20}, whole.size() - 3, whole.size() - 1}) {
        std::istringstream in(whole.substr(0, cut));
        TLogTransportReader reader(in);
        EXPECT_THROW(
            {
                while (reader.Next() != TLogTransportReader::TRecord::End) {
                }
            },
            EFIBError)
            << "cut at " << cut;
    }
}

// A '^' inside a plain value would read back as a separator, and a 32-character table name leaves
// no room for its terminating zero; both are refused before any byte reaches the stream.
TEST(LogTransportTest, WriterRefusesWhatCannotTravel) {
    std::ostringstream out;
    TLogTransportWriter writer(out);
    EXPECT_THROW(writer.WriteValue({"F", 1, "a^b", ""}), EFIBError);
    EXPECT_THROW(writer.WriteOperation({1, std::string(32, 'T'), 'I', 1, 1}), EFIBError);
    EXPECT_EQ(out.str(), "");  // nothing of a refused record was written

    std::ostringstream full;
    // With badbit set, every write to the stream fails, and the writer must turn that into an
    // exception.
    full.setstate(std::ios::badbit);  // a stream that cannot take more, like a full disk
    TLogTransportWriter failing(full);
    EXPECT_THROW(failing.WriteOperation({1, "T", 'D', 1, 1}), EFIBError);
}

// The empty text checks the padding of input with no data; a million characters spans many 64-byte
// blocks.
TEST(LogTransportTest, Sha256OfKnownTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [text, digest] : cases) {
        std::istringstream in(text);
        EXPECT_EQ(sha256::Hex(in), digest) << text.size();
    }
}

// Values the plain record carries keep its bytes; every other one takes the typed record
// (marker 3) and reads back exactly.
TEST(LogTransportTest, ValuesThePlainRecordCannotCarryTakeTheTypedRecord) {
    using valueform::TValue;
    // The cases show that null and an empty text differ, that 255 bytes still fit the plain record
    // while 256 do not, that '^' and an embedded zero force the typed record, and that doubles are
    // always typed.
    const TValue null, empty = TValue::FromBytes(""), text = TValue::FromBytes("Smith");
    struct Case {
        TValue old, now;
        bool typed;
    };
    const Case cases[] = {
        {null, text, false},
        {null, null, false},
        {text, TValue::FromBytes(std::string(255, 'x')), false},
        {null, TValue::FromBytes(std::string(256, 'x')), true},
        {text, empty, true},
        {empty, null, true},
        {null, TValue::FromBytes("up^down"), true},
        {null, TValue::FromBytes(std::string("a\0b", 3)), true},
        {null, TValue::FromDouble(-0.0), true},
        {TValue::FromDouble(4.9406564584124654e-324), TValue::FromDouble(1.7976931348623157e308), true},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        TLogTransportWriter writer(out);
        writer.WriteOperation({1, "T", 'U', 1, 1});
        // The record's marker sits at offset 49, right after the 49-byte operation record.
        const TLogValue value = logtransport::MakeValue("F", 1, c.old, c.now);
        EXPECT_EQ(value.Typed, c.typed);
        writer.WriteValue(value);
        EXPECT_EQ(out.str()[49], c.typed ? 3 : 2);
        std::istringstream in(out.str());
        // typed starts as the opposite of the expected answer, so the check below fails unless
        // Check sets it.
        bool typed = !c.typed;
        EXPECT_EQ(logtransport::Check(in, &typed), 1);
        EXPECT_EQ(typed, c.typed);
        // Check read the stream to its end; clear drops the eof state so seekg can rewind it for
        // the reader.
        in.clear();
        in.seekg(0);
        TLogTransportReader reader(in);
        reader.Next();
        ASSERT_EQ(reader.Next(), TLogTransportReader::TRecord::Value);
        // The plain record reads an empty text as NULL, which is why empty texts are typed.
        EXPECT_TRUE(reader.Value().Old == c.old);
        EXPECT_TRUE(reader.Value().New == c.now);
        EXPECT_EQ(reader.Next(), TLogTransportReader::TRecord::End);
    }

    // The typed record's bytes: form 0 NULL; form 1 a 32-bit count and the bytes; form 2
    // the double's eight bytes, little-endian.
    std::ostringstream out;
    // Old null takes form 0 in one byte; the empty new text takes form 1 with a count of 0. In the
    // second record "a^" travels as form 1 with a count of 2, since a counted value needs no
    // separator; -0.0 is form 2 with its sign bit in the last byte.
    TLogTransportWriter(out).WriteValue(logtransport::MakeValue("F", 1, null, empty));
    TLogTransportWriter(out).WriteValue(
        logtransport::MakeValue("F", 1, TValue::FromBytes("a^"), TValue::FromDouble(-0.0)));
    EXPECT_EQ(out.str(), Bytes({3}) + Padded("F", 32) + Bytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + Bytes({3}) +
                             Padded("F", 32) + Bytes({1, 0, 0, 0, 1, 2, 0, 0, 0}) + "a^" +
                             Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0x80}));
}

// A form this version does not know, and a typed value cut short or claiming more than
// the file holds, are errors that name the cause; nothing is misread.
TEST(LogTransportTest, AnUnknownOrDamagedTypedValueIsRefused) {
    // The header ends with a null old value (form 0), so each tail below is the new value.
    const std::string head = Bytes({1, 1, 0, 0, 0}) + Padded("T", 32) + Bytes({'I', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) +
                             Bytes({3}) + Padded("F", 32) + Bytes({1, 0, 0, 0}) + Bytes({0});
    struct Case {
        std::string tail;
        std::string message;
    };
    // A count of 0x7FFFFFFF passes the size limit but finds only 3 bytes, so it is cut short.
    // 0xFFFFFFFF is over the 2 GiB limit. Form 2 with 3 of its 8 bytes is cut short too.
    const Case cases[] = {
        {Bytes({7}), "A value of field F has the form 7, which this version does not know"},
        {Bytes({1, 5, 0, 0, 0}) + "abc", "ends inside a typed value"},
        {Bytes({1, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc", "ends inside a typed value"},
        {Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF}), "claims more than 2 GiB"},
        {Bytes({2, 0, 0, 0}), "ends inside a typed value"},
    };
    for (const auto& c : cases) {
        std::istringstream in(head + c.tail);
        // Check must throw. Reaching ADD_FAILURE means the damaged value was accepted, and the
        // expected message is printed as the reason it should have been refused.
        try {
            logtransport::Check(in);
            ADD_FAILURE() << c.message;
        } catch (const EFIBError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
