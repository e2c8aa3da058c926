// The order-keeping JSON tree: member order, exact integers, ASCII output,
// and malformed text refused without crashing.
#include "cloud/firestorejson.h"

#include <gtest/gtest.h>

using namespace hl;

// Parsing and writing keep members in the order they arrived, not sorted: zeta stays before alpha,
// and inside alpha, y stays before b.
TEST(FirestoreJson, KeepsMemberOrderAsReceived)
{
    const TJsonNode n = TJsonNode::Parse(QByteArray(R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,"x"]})"));
    ASSERT_TRUE(n.IsObject());
    ASSERT_EQ(n.Count(), 3);
    EXPECT_EQ(n.NameAt(0), "zeta");
    EXPECT_EQ(n.NameAt(1), "alpha");
    EXPECT_EQ(n.NameAt(2), "mid");
    EXPECT_EQ(n.Get("alpha").NameAt(0), "y");
    EXPECT_EQ(n.ToJson(), QByteArray(R"({"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,"x"]})"));
}

TEST(FirestoreJson, WritesPureAsciiWithEscapes)
{
    TJsonNode o = TJsonNode::MakeObject();
    o.Add(QStringLiteral("t\u00e4g"),
        TJsonNode::MakeString(QString::fromUtf8("\xc3\xbc \"q\" \\ \n\t\x01 \xf0\x9f\x98\x80 a/b")));
    const QByteArray text = o.ToJson();
    EXPECT_EQ(text, QByteArray(R"({"t\u00e4g":"\u00fc \"q\" \\ \n\t\u0001 \ud83d\ude00 a/b"})"));
    // and it reads back to the same characters
    EXPECT_EQ(TJsonNode::Parse(text), o);
}

TEST(FirestoreJson, NumbersKeepTheirTextAndConvertStrictly)
{
    // Element 0 is the largest int64, beyond exact double range, yet it converts exactly and is
    // written back with the same text.
    const TJsonNode n = TJsonNode::Parse(QByteArray(R"([9223372036854775807,"-42","4.2e1",1.5,"x",-0.25,"NaN",true])"));
    EXPECT_EQ(n.At(0).AsInt64(), INT64_C(9223372036854775807));
    EXPECT_EQ(n.At(0).ToJson(), QByteArray("9223372036854775807"));
    EXPECT_EQ(n.At(1).AsInt64(), -42);
    // The string "4.2e1" converts to the whole number 42, while 1.5 has a fraction and "x" is no
    // number, so both throw.
    EXPECT_EQ(n.At(2).AsInt64(), 42);
    EXPECT_THROW(n.At(3).AsInt64(), EJSONReader);
    EXPECT_THROW(n.At(4).AsInt64(), EJSONReader);
    EXPECT_DOUBLE_EQ(n.At(5).AsDouble(), -0.25);
    EXPECT_TRUE(std::isnan(n.At(6).AsDouble()));
    // A boolean is refused both as a number and as a string.
    EXPECT_THROW(n.At(7).AsDouble(), EJSONReader);
    EXPECT_THROW(n.At(7).AsString(), EJSONReader);
    // A double is written in its shortest form: 0.1 rather than its full binary expansion, and 5
    // without a decimal point.
    EXPECT_EQ(TJsonNode::MakeDouble(0.1).ToJson(), QByteArray("0.1"));
    EXPECT_EQ(TJsonNode::MakeDouble(5).ToJson(), QByteArray("5"));
}

TEST(FirestoreJson, EscapedSlashAndUnicodeEscapesAreRead)
{
    const TJsonNode n = TJsonNode::Parse(QByteArray(R"("projects\/p\/x \u00FC\ud83d\ude00")"));
    EXPECT_EQ(n.AsString(), QString::fromUtf8("projects/p/x \xc3\xbc\xf0\x9f\x98\x80"));
}

TEST(FirestoreJson, MalformedTextIsRefused)
{
    const char* cases[] = {
        "",
        " ",
        "{",
        "[1,]",
        R"({"a" 1})",
        R"({"a":1,})",
        "01",
        "1.",
        "-",
        R"("\x")",
        "tru",
        "[1] x",
        "\"unterminated",
        "{\"a\":1}}",
        "[\"a\nb\"]",
        "{1:2}",
        R"("\u12")",
        "nul",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(TJsonNode::Parse(QByteArray(c)), EJSONReader);
    }
}

TEST(FirestoreJson, DeepNestingIsRefusedNotOverflowed)
{
    // 100000 levels of nesting must end in an EJSONReader exception rather than a stack overflow.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_THROW(TJsonNode::Parse(deep), EJSONReader);
}

TEST(FirestoreJson, RequiredMembersRaiseWhenMissing)
{
    const TJsonNode n = TJsonNode::Parse(QByteArray(R"({"a":{"b":{"c":7}}})"));
    EXPECT_EQ(n.GetPath("a.b.c").AsInt64(), 7);
    // GetPath walks dot-separated names and throws on a missing middle member, while Find returns
    // nullptr; At on an object throws.
    EXPECT_THROW(n.GetPath("a.x.c"), EJSONReader);
    EXPECT_EQ(n.Find("nope"), nullptr);
    EXPECT_THROW(n.At(0), EJSONReader);
}

TEST(FirestoreJson, RemoveAndAddKeepTheRestInOrder)
{
    TJsonNode n = TJsonNode::Parse(QByteArray(R"({"a":1,"b":2,"c":3})"));
    EXPECT_TRUE(n.Remove("b"));
    EXPECT_FALSE(n.Remove("b"));
    // Remove reports whether a member was there, and Add appends at the end, not at the removed
    // member's old place.
    n.Add("b", TJsonNode::MakeInt(4));
    EXPECT_EQ(n.ToJson(), QByteArray(R"({"a":1,"c":3,"b":4})"));
}
